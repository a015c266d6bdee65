#pragma once
// The "Save Overlays" dialog: one layer of a map canvas saved as a shapefile,
// DXF drawing, tab-separated text, SVG or KML document through the data
// module's reader/writer.
#include <QDialog>
#include <QPointer>

#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class TKVRGISImage;
class TNewDBFile;
class TRadioGroup;

class TSaveOverlayForm : public QDialog {
    Q_OBJECT
public:
    explicit TSaveOverlayForm(QWidget* parent = nullptr);

    TKVRGISImage* MapCanvas() const { return m_canvas; }
    void SetMapCanvas(TKVRGISImage* Canvas);

    QComboBox* SaveCoverageAsComboBox;
    QLabel* ShapeCountTotalLabel;
    QLabel* ShapeTypeLabel;
    QPushButton* OKButton;
    QPushButton* CloseButton;
    TRadioGroup* RadioGroup1;
    QPushButton* ShapeInfoButton;
    QFrame* DisplayBevel;

    // Shows the structure dialog of a shapefile save (tests answer it
    // themselves); default: modal.
    std::function<int(TNewDBFile& Dialog)> ExecStructureDialog;

    // The default file name of a layer's display name: its first blank and any
    // character a file name cannot hold removed, with ".shp" (in place of a
    // layer file's own extension that ends the name).
    static QString DefaultFileName(const QString& DisplayName);

    void OKButtonClick();
    void ShapeInfoButtonClick();
    void SaveCoverageAsComboBoxChange();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FillLayers();
    QPointer<TKVRGISImage> m_canvas;
    int m_chosen = -1;
};
