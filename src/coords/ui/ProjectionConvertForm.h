#pragma once
// "Convert Projections": rewrites the coordinates of the ticked layers from
// the projection and datum last applied in a private projections dialog, and
// stretches layers horizontally or vertically.
#include "helplauncher/RynHelp.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QTabWidget;
class TFormProjections;
class TFrameSelectedShapes;
class TKVRGISImage;
class TRYNRegIniFile;

class TFormProjectionConvert : public QDialog {
public:
    TFormProjectionConvert(TKVRGISImage* canvas, QWidget* parent = nullptr, TRYNRegIniFile* store = nullptr);
    ~TFormProjectionConvert() override;

    TRYNOnHelp RYNOnHelp;

    // Calculate: for each ticked layer the projection step, then the stretch
    // step, then the canvas recalculates its extent.
    void Calculate();
    // Fills the two read-only boxes from the private dialog.
    void ShowProjections();

    QTabWidget* PageControl = nullptr;
    QLineEdit* EditFromProjection = nullptr;
    QLineEdit* EditToProjection = nullptr;
    QCheckBox* CheckBoxDoProjection = nullptr;
    QCheckBox* CheckBoxHorizontal = nullptr;
    QComboBox* ComboBoxHorizontal = nullptr;
    QDoubleSpinBox* DBNumberEditEhHorizontal = nullptr;
    QCheckBox* CheckBoxVertical = nullptr;
    QComboBox* ComboBoxVertical = nullptr;
    QDoubleSpinBox* DBNumberEditEhVertical = nullptr;
    TFrameSelectedShapes* FrameSelectedShapes = nullptr;
    TFormProjections* Projections = nullptr;

private:
    TKVRGISImage* m_Canvas;
};
