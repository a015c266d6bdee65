#pragma once
// The two nearest-neighbour windows: "Nearest Neighbor - Dispersion Analysis"
// (the Clark and Evans test) and "Refined Nearest Neighbor Analysis" (the
// F(r) Monte Carlo test). Both list point layers in the layer-selection frame,
// take a sample and a study boundary per layer, run the headless computation
// and write a report, a table of neighbours and (dispersion) a histogram into
// a results window of their own.
#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

#include "model/DynamicArrayUnit.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QPushButton;
class TFormGenericResults;
class TFrameSelectedShapes;
class TKVRGISImage;
class TKVRShapeList;

class TNearestNeighborFormBase : public QDialog {
    Q_OBJECT
public:
    ~TNearestNeighborFormBase() override;

    TFrameSelectedShapes* FrameSelectedShapes;
    TFormGenericResults* ResultsForm;
    QTabWidget* PageControl;
    // "Sample"
    QRadioButton *RadioButtonAllData, *RadioButtonSample;
    QSpinBox* SpinEditSampleSize;
    QCheckBox* CheckBoxReplacement;
    // "Boundary"
    QRadioButton *RadioButtonRectangle, *RadioButtonConvex, *RadioButtonUseShape;
    QComboBox* ComboBoxShapes;
    QCheckBox* CheckBoxPlotBoundary;
    // "Modifiers"
    QComboBox* ComboBoxModifiers;
    QPushButton* ButtonModifier;

    // Binds the frame to the canvas and lists its polygon layers for "Use Shape : ".
    void SetCanvas(TKVRGISImage* canvas);
    // Runs the analysis over the checked layers; true when every layer ran.
    bool Calculate();

protected:
    TNearestNeighborFormBase(QWidget* parent, const QString& caption, const QString& objectName, int sampleMax,
                             int sampleStep, int sampleDefault, bool replacementDefault, const QString& sampleCaption,
                             const QString& sizeCaption);
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    virtual void UpdateEnabled();
    // The boundary of a layer for the chosen method; nullptr with "Use Shape"
    // (the chosen layer is then used as it is, neither plotted nor freed).
    std::unique_ptr<TKVRShapeList> MakeBoundary(TKVRShapeList* layer, const std::vector<TDoublePoint>& points,
                                                double buffer, TKVRShapeList*& used);
    std::vector<TDoublePoint> SamplePoints(TKVRShapeList* layer);
    void AddTable(const QString& title, const std::vector<struct TNNTableRow>& rows);
    void Terminated(const QString& text);
    // The analysis of one layer.
    virtual void AnalyseLayer(TKVRShapeList* layer) = 0;
    void RefillShapeCombo();

private:
    std::vector<TKVRShapeList*> m_shapeLayers;
};

class TFormNearestNeigbhorDispersion : public TNearestNeighborFormBase {
    Q_OBJECT
public:
    explicit TFormNearestNeigbhorDispersion(QWidget* parent = nullptr);
    // "Edge Effects"
    QRadioButton *RadioButtonDisregard, *RadioButtonBuffer, *RadioButtonCorrection, *RadioButtonTorus;
    QDoubleSpinBox* EditBuffer;

protected:
    void UpdateEnabled() override;
    void AnalyseLayer(TKVRShapeList* layer) override;
};

class TFormNearestNeigbhorRefined : public TNearestNeighborFormBase {
    Q_OBJECT
public:
    explicit TFormNearestNeigbhorRefined(QWidget* parent = nullptr);
    // "Permutations"
    QCheckBox* CheckBoxPermutations;
    QSpinBox* SpinEditPermutations;

protected:
    void UpdateEnabled() override;
    void AnalyseLayer(TKVRShapeList* layer) override;
};
