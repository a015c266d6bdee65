#pragma once
// The "Pie Charts" dialog: switches the canvas's pie-chart painter on for one
// layer and a set of numeric columns, with a smallest and a largest radius.
#include <QDialog>

#include "helplauncher/RynHelp.h"

class QComboBox;
class QListWidget;
class QPushButton;
class QSpinBox;
class TKVRGISImage;

class TFormPieCharts : public QDialog {
    Q_OBJECT
public:
    explicit TFormPieCharts(QWidget* parent = nullptr);

    void SetCanvas(TKVRGISImage* canvas);

    QComboBox* ComboBoxShapes;        // "Select Shape:"
    QListWidget* CheckListBoxFields;  // "Select One or More Fields to Display:"
    QSpinBox* SpinEditMin;            // "Min:"
    QSpinBox* SpinEditMax;            // "Max:"
    QPushButton* ButtonApply;
    QPushButton* BitBtnClose;
    QPushButton* BitBtnStop;          // "&Stop Current Pie Charts"
    TRYNOnHelp RYNOnHelp;

    void ComboBoxShapesChange();
    void CheckListBoxFieldsClickCheck();
    void ButtonApplyClick();
    void BitBtnClick();

private:
    TKVRGISImage* m_canvas = nullptr;
};
