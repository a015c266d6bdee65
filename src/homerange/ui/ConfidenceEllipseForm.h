#pragma once
// "Confidence Ellipse": one ellipse layer per level of "Confidence Interval"
// for every ticked point layer, scaled by the chosen probability function.
#include "homerange/EllipseFunctions.h"
#include "homerange/ui/HomeRangeForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class TRYNRegIniFile;

class TConfidenceEllipseForm : public THomeRangeForm {
    Q_OBJECT
public:
    explicit TConfidenceEllipseForm(QWidget* parent = nullptr);
    ~TConfidenceEllipseForm() override;

    QLineEdit* ConfidanceIntervalEdit;
    QComboBox* ComboBoxProbability;
    QCheckBox* CheckBoxWeighted;

    TEllipseSettings Settings() const;
    void SetSettings(const TEllipseSettings& s);
    static TEllipseSettings SavedSettings(TRYNRegIniFile& Store);

    std::vector<TKVRShapeList*> BitBtnCalculateClick();

protected:
    void RunCalculate() override { BitBtnCalculateClick(); }
};
