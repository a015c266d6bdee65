#pragma once
// Closing layers: CloseLayer closes one layer (asking first when it has
// changes that are not saved), and the "Close Files" dialog closes the layers
// ticked in its list.
#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QListWidget;
class QPushButton;
class TKVRGISImage;
class TKVRGISObject;

// Closes one layer: a shape layer's outside data set is closed and unlinked,
// then the layer is freed (which takes it off its canvas, legend and grid).
// A layer whose changes are not saved is closed only when the user agrees.
// False when nothing was closed ("No files are selected." without a layer).
bool CloseLayer(TKVRGISObject* Layer);

class TCloseFiles : public QDialog {
    Q_OBJECT
public:
    explicit TCloseFiles(QWidget* parent = nullptr);

    // The canvas whose layers are listed (set by the opener before showing).
    void SetCanvas(TKVRGISImage* Canvas);
    TKVRGISImage* Canvas() const { return m_canvas; }
    // Help asks for "closefile.htm" through this, when set.
    std::function<void(const QString& Topic)> OnHelp;

    QListWidget* CheckListBox;
    QCheckBox* CheckBoxSelectAll;
    QPushButton* ButtonClose;
    QPushButton* ButtonFinished;
    QPushButton* ButtonHelp;

    // Rebuilds the list from the canvas, every item unticked.
    void FillList();
    // Closes the ticked layers, last to first, and rebuilds the list.
    void CloseFilesClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<TKVRGISImage> m_canvas;
};
