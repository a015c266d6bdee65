#pragma once
// "Overlaping Shapes" (a base layer overlaid with the ticked layers, each
// result a new child layer of the base) and "Merge Overlays" (the union of the
// ticked layers of one shape type in one new layer), both on the
// layer-selection frame.
#include <QDialog>
#include <QPixmap>

#include <vector>

#include "helplauncher/RynHelp.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPainter;
class QPushButton;
class QRadioButton;
class QStyleOptionViewItem;
class QTabWidget;
class TFrameSelectedShapes;
class TKVRGISImage;
class TKVRShapeList;
class TSpeedButtonColor;
class TSpinEditDouble;

class TFormShapeOverlap : public QDialog {
    Q_OBJECT
public:
    explicit TFormShapeOverlap(QWidget* parent = nullptr);
    // Attaches the frame to the canvas.
    void SetCanvas(TKVRGISImage* Canvas);

    TFrameSelectedShapes* SelectedShapes;
    QTabWidget* PageControl;
    QComboBox* ComboBoxBaseShape;
    QComboBox* ComboBoxOverlap;
    QRadioButton *RadioButtonCreateNewFile, *RadioButtonOverwriteBaseFile;
    QRadioButton *RadioButtonWithBase, *RadioButtonFillUsing;
    TSpeedButtonColor* SpeedButtonColor;
    QCheckBox* CheckBoxProximityTolerance;
    QLineEdit* EditProximity;
    QComboBox* ComboBoxCommonShapeField;
    QPushButton* BtnBtnFilters;
    // The pictures of the overlap types, one per item of ComboBoxOverlap.
    std::vector<QPixmap> ImageListOverlap;

    void LayerListCheck();
    // Draws item Index of the overlap-type list: the item's rectangle filled,
    // its picture at the left top, its text after the picture, centred vertically.
    void ComboBoxOverlapDrawItem(QPainter* Painter, const QStyleOptionViewItem& Option, int Index) const;
    void ComboBoxOverlapTypeChange();
    void UpdateCalculate();
    void BitBtnCalculateClick();
    void FieldsButtonClick();
    // Help on overlaying layers, through the frame's help callback.
    void HelpButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape cancels; Enter runs Calculate when it is enabled.

private:
    TKVRShapeList* BaseLayer() const;
};

class TMergeOverlaysForm : public QDialog {
    Q_OBJECT
public:
    explicit TMergeOverlaysForm(QWidget* parent = nullptr);
    void SetCanvas(TKVRGISImage* Canvas);
    TRYNOnHelp RYNOnHelp;

    TFrameSelectedShapes* FrameSelectedShapes;
    QComboBox* ComboBoxShapeType;
    QLineEdit* MergedFileNameEdit;
    QComboBox* ComboBoxCommonShapeField;
    QCheckBox* CheckBoxProximityTolerance;
    TSpinEditDouble* SpinEditDouble1;

    void ComboBoxShapeTypeChange();
    void LayerListCheck();
    // The merged layer (on the canvas), or null.
    TKVRShapeList* MergeButtonClick();
    // The frame's Help ("merge.htm", the frame's callback) and the dialog's own
    // ("mergeoverlays.htm", RYNOnHelp, also on F1).
    void BitBtnHelpClick();
    void HelpButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
};
