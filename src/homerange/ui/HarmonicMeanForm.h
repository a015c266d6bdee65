#pragma once
// "Harmonic Mean": contour layers of the harmonic-mean distance at each level
// of "Confidence Interval" for every ticked point layer, over a grid of
// squares from the dialog's own grid dialog, with the harmonic-mean centre on
// request, and the polygons reported as chosen.
#include "homerange/HarmonicMeanFunctions.h"
#include "homerange/ui/HomeRangeForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TDataFileList;
class TGridDefinitionsForm;
class TRYNRegIniFile;

class THarmonicMeanForm : public THomeRangeForm {
    Q_OBJECT
public:
    explicit THarmonicMeanForm(QWidget* parent = nullptr);
    ~THarmonicMeanForm() override;

    QLineEdit* ConfidanceIntervalEdit;
    QCheckBox* CheckBoxCenters;
    QPushButton* ButtonFormatGrid;
    TGridDefinitionsForm* GridForm;
    // Shows the grid dialog modally (tests answer it themselves).
    std::function<int(QDialog& dialog)> ExecDialog;

    THarmonicMeanSettings Settings() const;
    void SetSettings(const THarmonicMeanSettings& s);
    static THarmonicMeanSettings SavedSettings(TRYNRegIniFile& Store);

    std::vector<TKVRShapeList*> BitBtnCalculateClick();
    void ButtonFormatGridClick();
    // Checks "Confidence Interval" as leaving it does; false after the message.
    bool ConfidanceIntervalEditExit();

protected:
    void RunCalculate() override { BitBtnCalculateClick(); }
    void Shown() override;

private:
    void UpdateFormatGrid();
    // Hands the layers to the grid dialog and asks about changed limits.
    void PrepareGridDialog(TDataFileList& List);
    int Exec(QDialog& dialog);
};
