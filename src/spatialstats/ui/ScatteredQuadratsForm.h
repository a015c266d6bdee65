#pragma once
// The "CSR - Scattered Quadrats" dialog: circular quadrats scattered at random
// over the grid's limits (or centred on a reference layer's points on the first
// pass), kept or dropped by the grid's confinements, tested for complete
// spatial randomness in the CSR results window, optionally over further passes
// of freshly scattered quadrats.
#include <QDialog>

#include <memory>

#include "spatialstats/ui/GridAnalysisSupport.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TFormQuadratCSRResults;
class TFrameSelectedShapes;
class TGridDefinitionsForm;
class TKVRShapeList;

class TFormScatteredQuadrats : public QDialog {
    Q_OBJECT
public:
    explicit TFormScatteredQuadrats(QWidget* parent = nullptr);
    ~TFormScatteredQuadrats() override;

    TFrameSelectedShapes* Frame;
    QTabWidget* PageControl;
    QDoubleSpinBox* EditRadius;
    QSpinBox* SpinEditNumber;
    QComboBox* ComboReferenceCenters;
    QCheckBox* CheckBoxPermutate;
    QSpinBox* SpinEditPermutate;
    QCheckBox *CheckBoxGroupBelow, *CheckBoxShowGrids;
    QSpinBox* SpinEditGroupBelow;
    QComboBox* ComboBoxModifiers;
    QPushButton *ButtonModifier, *ButtonQuadratProperties;

    std::unique_ptr<TGridDefinitionsForm> GridForm;
    std::unique_ptr<TFormQuadratCSRResults> Results;
    TExecDialog ExecDialog = DefaultExecDialog();

    // Rebuilds "Reference Centers :" from "None" and the point layers listed,
    // keeping the entry chosen before while it is still there.
    void RebuildReferenceList();
    TKVRShapeList* ReferenceLayer() const;
    bool Calculate();
    void QuadratPropertiesClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void UpdateEnabled();
    TGridLayerBinding m_binding;
    bool m_saved = false;
};
