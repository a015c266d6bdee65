#pragma once
// The "File Modifiers" window: one tab per shape layer of a canvas and a tree
// of what modifies the chosen layer (file, variables, styles, filter, sort,
// strata, subsets). It stays on top; whoever opens it frees it (the main
// window's command, once the window closed).
#include <QDialog>
#include <QPointer>

#include <functional>

class QPushButton;
class QTabBar;
class QTreeWidget;
class TKVRGISImage;

class TFormFileInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFormFileInfo(QWidget* parent = nullptr);

    void SetCanvas(TKVRGISImage* Canvas);
    std::function<void(const QString& Topic)> OnHelp; // "datamodifiers.htm"

    QTabBar* TabControl;
    QTreeWidget* TreeView;
    QPushButton* ButtonClose;
    QPushButton* ButtonHelp;

    // Fills the tree for tab Index's layer.
    void ShowLayer(int Index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillTabs();
    QPointer<TKVRGISImage> m_canvas;
};
