#pragma once
// The Movements dialog and its results window: each selected point layer is
// an animal's path; per step distance, velocity, bearing, angle and change of
// bearing in a table, the steps as arrows from a common origin on the
// "Movement Directions" chart, the path as a line layer with arrows, and
// Rayleigh's, Rao's and runs tests.
#include <QDialog>
#include <QPointer>

#include "display/ui/ResultsForm.h"
#include "homerange/MovementPaths.h"
#include "model/Progress.h"
#include "helplauncher/RynHelp.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TDataFileList;
class TFrameSelectedShapes;
class TKVRGISImage;

class TFormMovementsResults : public TFormGenericResults {
    Q_OBJECT
public:
    explicit TFormMovementsResults(QWidget* parent = nullptr);

    TMovementSettings Settings;
    QPointer<TKVRGISImage> Canvas; // where the vector layers go
    TProgressEvent OnProgress;
    TRYNOnHelp RYNOnHelp;

    // AnalyseLayers, then the window is shown (also when the analysis raised).
    void Run(TDataFileList& list);
    void AnalyseLayers(TDataFileList& list);
    // One layer: chart, report, table and (with Vector Plots) the line layer.
    void AnalysePath(TKVRShapeList* layer);
    // Layers the last runs put on the canvas.
    int VectorLayersMade() const { return m_vectorLayers; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_vectorLayers = 0;
};

class TMovementsForm : public QDialog {
    Q_OBJECT
public:
    explicit TMovementsForm(QWidget* parent = nullptr);
    ~TMovementsForm() override;

    void SetCanvas(TKVRGISImage* canvas);

    TFrameSelectedShapes* SelectedShapes;
    QTabWidget* PageControl1;
    QCheckBox *CheckBoxRayleighsTest, *CheckBoxRaoTest, *CheckBox3, *CheckBox4;
    QGroupBox* RadioGroup1;
    QCheckBox *RunsTestCheckBox, *AverageRunsCheckBox;
    QSpinBox* SpinEditMovingAverage;
    QCheckBox *CheckBoxDistances, *CheckBoxAngles, *CheckBoxVelocities, *CheckBoxAngleChange, *CheckBoxDriectionChange;
    QCheckBox* CheckBoxVectorPlots;
    QGroupBox* RadioGroupArrows;
    QRadioButton* ArrowButtons[3];
    QComboBox* ComboBoxModifiers;
    QPushButton* DataModifiersGoButton;
    TFormMovementsResults* Results() const { return m_results.get(); }

    // The settings the controls stand for.
    TMovementSettings ReadSettings() const;

    void CheckBoxVectorPlotsClick();
    void AverageRunsCheckBoxClick();
    void RunsTestCheckBoxClick();
    void DataModifiersGoButtonClick();
    void BitBtnHelpClick();
    void CalculateButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<TFormMovementsResults> m_results;
};
