#pragma once
// "Minimum Convex Polygon": one MCP layer per ticked point layer (or of all of
// them combined), after peeling the share of points the centroid type names,
// with the areas, perimeters and vertices reported as chosen.
#include "homerange/MCP.h"
#include "homerange/ui/HomeRangeForm.h"

class QComboBox;
class QSpinBox;
class TRYNRegIniFile;

class TMinimumCPForm : public THomeRangeForm {
    Q_OBJECT
public:
    explicit TMinimumCPForm(QWidget* parent = nullptr);
    ~TMinimumCPForm() override;

    QComboBox* ComboBoxCentroidType;
    QSpinBox* DBNumberEditEhDataPercent;

    // The dialog's values as a run takes them, and back.
    TMCPSettings Settings() const;
    void SetSettings(const TMCPSettings& s);
    // The settings the dialog saved last (defaults where nothing is stored),
    // read from the store without a dialog.
    static TMCPSettings SavedSettings(TRYNRegIniFile& Store);

    // "Calc&ulate": the layers made, in the order made.
    std::vector<TKVRShapeList*> BitBtnCalculateClick();

protected:
    void RunCalculate() override { BitBtnCalculateClick(); }
};
