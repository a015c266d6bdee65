#pragma once
// The "Point In Polygon" dialog: writes into every point of the checked point
// layers a value of the polygon of the chosen polygon layer that holds it (a
// column of the polygon, an in/out flag or the polygon's row).
#include <QDialog>

class QComboBox;
class QLineEdit;
class TFrameSelectedShapes;
class TKVRGISImage;
class TKVRShapeList;

class TPointInPolygonForm : public QDialog {
    Q_OBJECT
public:
    explicit TPointInPolygonForm(QWidget* parent = nullptr);
    // Keeps the dialog's bounds and control values in the settings store.
    ~TPointInPolygonForm() override;

    TFrameSelectedShapes* SelectedShapes;
    QComboBox* PolygonFilesComboBox;
    QComboBox* PolygonFieldComboBox;
    QLineEdit* FieldNameEdit;
    bool TitleEdited = false;

    // Binds the canvas and refills the polygon list (no layer chosen).
    void SetCanvas(TKVRGISImage* canvas);
    // Tags the checked point layers; false when nothing was done.
    bool Calculate();
    TKVRShapeList* ChosenPolygons() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PolygonFileChanged();
    void SourceChanged();
    int SeparatorIndex() const;
    bool m_settingTitle = false;
    bool m_restored = false;
};
