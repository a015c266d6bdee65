#pragma once
// The "Space Time Clustering" dialog: Knox's test and Mantel's test of
// whether points close in space are also close in time, each with a
// permutation test, and bar charts of the permutation values.
#include <QDialog>

#include <memory>

#include "homerange/SpaceTimeClustering.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TFormGenericResults;
class TFrameSelectedShapes;
class TKVRGISImage;

class TMantelsForm : public QDialog {
    Q_OBJECT
public:
    explicit TMantelsForm(QWidget* parent = nullptr);
    ~TMantelsForm() override;

    void SetCanvas(TKVRGISImage* canvas);

    TFrameSelectedShapes* SelectedShapes;
    QTabWidget* PageControl1;
    QCheckBox *CheckBoxKnoxTest, *CheckBoxMantelsUTest;
    QDoubleSpinBox *DBNumberEditEhCriticalDistance, *DBNumberEditEhCriticalTimeDifference;
    QCheckBox *CheckBoxCharts, *CheckBoxPrintStats, *CheckBoxPermutations;
    QSpinBox* DBNumberEditEhPermutations;
    QComboBox* ComboBoxDataTransform;
    QDoubleSpinBox *DBNumberEditEhZeroDistCorrection, *DBNumberEditEhZeroTimeCorrection;
    QComboBox* DBComboBoxEhModifiers;
    QPushButton *DataModifiersGoButton, *ButtonDefineTimeFields;
    TFormGenericResults* Results() const { return m_results.get(); }
    // The permutation order of the runs (tests fix it; default: the program's generator).
    TPermutationSource PermutationSource;

    TSpaceTimeSettings ReadSettings() const;

    void SelectedShapesKVRLegendListCheck();
    void ButtonDefineTimeFieldsClick();
    void CheckBoxMantelsUTestClick();
    void CheckBoxPermutationsClick();
    void DataModifiersGoButtonClick();
    void BitBtnHelpClick();
    void CalculateButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void AddPermutationChart(const QString& title, const QString& layerName, const std::vector<double>& values);
    std::unique_ptr<TFormGenericResults> m_results;
};
