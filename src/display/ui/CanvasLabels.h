#pragma once
// The "Labels" dialog: writes the values of chosen attribute columns as text
// labels beside the shapes of a layer, with a font, a placement around the
// shape and a rotation angle; a panel shows the sample label.
#include <QDialog>
#include <QFrame>

#include <functional>

#include "model/DrawMarkUnit.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class TFrameSelectedShapes;
class TKVRGISImage;
class TKVRShapeList;

// A panel that tells its owner after it has painted itself.
class TPanelPaint : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
    std::function<void(TPanelPaint* Sender, QPainter& painter)> OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TCanvasLabel : public QDialog {
    Q_OBJECT
public:
    explicit TCanvasLabel(QWidget* parent = nullptr);

    TFrameSelectedShapes* FrameSelectedShapes;
    QCheckBox* CheckBoxPreventOverlap; // hidden, not used
    QGroupBox* GroupBoxAngle;          // "Label Angle (%s°) :"
    TPanelPaint* PanelExample;
    QSpinBox* JvRadioControl;          // the angle, 0 to 360
    QTreeWidget* ListViewFields;       // "Field Source", "Sample Data..."
    QRadioButton* PlacementButtons[9];
    TKVRLabels SampleLabel;
    int Placement = 0;

    // Binds the frame to the canvas (the main window does it before showing).
    void AttachCanvas(TKVRGISImage* canvas);
    // The layer the field list shows.
    TKVRShapeList* ListedLayer() const { return m_layer; }
    void FrameSelectedShapesKVRLegendListCheck(TKVRShapeList* layer, bool checked);
    void JvRadioControlChange();
    void FrameSelectedShapes1CalculateButtonClick();
    void FrameSelectedShapes1BitBtnCloseClick();
    void SetLabelFont(const QFont& font);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void PaintExample(QPainter& painter);
    TKVRShapeList* m_layer = nullptr;
};
