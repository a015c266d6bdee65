#pragma once
// The "Random Select" dialog: random samples of the checked layers (counts or
// percentages, a range of sizes, repeats, by strata), shown as child layers of
// their source, and optionally a home-range area of every sample compared with
// the area of the whole layer in a results window (table, chart, report).
#include <QDialog>
#include <QPointer>
#include <QStandardItemModel>

#include <memory>
#include <vector>

#include "homerange/RandomSampleShapes.h"
#include "homerange/RandomSelect.h"
#include "homerange/ui/HomeRangeMethodSupport.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QToolButton;
class TFormGenericResults;
class TFrameSelectedShapes;
class TKVRGISImage;
class TKVRShapeList;
class TSpeedButtonColor;

// The strata table: "Field Values" (read-only) and "Strata %" (0 to 100); a
// percent that would take the total above 100 is refused.
class TStrataModel : public QStandardItemModel {
    Q_OBJECT
public:
    explicit TStrataModel(QObject* parent = nullptr);
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    int Total() const;
    // (value text, percent) after a percent was posted.
    std::function<void(const QString& value, int percent)> OnPosted;
};

class TRandomSelectForm : public QDialog {
    Q_OBJECT
public:
    explicit TRandomSelectForm(QWidget* parent = nullptr);
    ~TRandomSelectForm() override;

    TFrameSelectedShapes* SelectedShapes;
    QTabWidget* PageControl;
    // Select
    QRadioButton *RadioCount, *RadioPercent;
    QSpinBox *DBNumberEditEhCount, *DBNumberEditEhCount2, *DBNumberEditEhPercent, *DBNumberEditEhPercent2,
        *DBNumberEditEhRangeIncrement;
    QCheckBox *CheckRange, *CheckWithoutReplacement;
    // Strata
    QComboBox* ComboBoxStrataFields;
    QTableView* DBGridEhStrata;
    TStrataModel* StrataModel;
    QLabel* LabelAssigned;
    QToolButton* ButtonClearStrata;
    // Colors
    QCheckBox *CheckFill, *CheckBoundary;
    QRadioButton *RadioFillParent, *RadioFillCustom, *RadioBoundaryParent, *RadioBoundaryCustom;
    TSpeedButtonColor *ButtonFillColor, *ButtonBoundaryColor;
    // Modifiers
    QComboBox* DBComboBoxEhModifiers;
    QPushButton* ButtonModifier;
    // Permutations
    QSpinBox* SpinEditRepeatCount;
    QCheckBox* CheckProcess;
    QComboBox* DBComboBoxEhCalMethods;
    QPushButton* ButtonEditMethod;
    QCheckBox* CheckShowOnCanvas;

    TRandomSampleShapes Sampler;
    // The dialog's own copies of the method dialogs' settings ("&Edit Method"
    // edits them): those kept by the dialog's last session, else what the
    // method dialogs saved last.
    TSampleAreaComputer AreaComputer;
    // The grid of the harmonic mean and the kernels; it follows the layers of
    // each run until "&Edit Method" has formatted it.
    THomeRangeGrid MethodGrid;
    // Shows the method and grid dialogs modally (tests answer them themselves).
    TExecDialog ExecDialog;
    TKVRShapeList* StrataLayer = nullptr;
    int AssignedPercent = 0;
    std::vector<double> SampleAreas;
    QString MethodText;
    // Answers the strata question (tests); unset: a message box with Abort, Ignore and All.
    std::function<int(const QString&)> StrataQuestion;
    // Fixes the run's seed (tests); unset: the clock.
    std::function<std::uint64_t()> SeedSource;

    void SetCanvas(TKVRGISImage* canvas);
    void SetStrataLayer(TKVRShapeList* layer);
    void StrataFieldChanged();
    void ClearAllStrata();
    bool Calculate();
    // "&Edit Method": the chosen method's dialog on the settings copy (the
    // grid dialog for the harmonic mean).
    void EditMethod();
    TFormGenericResults* Results() const { return m_results.get(); }
    // The layers made by the last run and kept on the canvas.
    const std::vector<TKVRShapeList*>& SamplesShown() const { return m_shown; }

private:
    void RunLayer(TKVRShapeList* layer, bool combined);
    void OnSample(TKVRShapeList* source, TKVRShapeList* sample, bool combined);
    void OnSizeDone(TKVRShapeList* source, int size);
    void UpdateEnables();
    void SaveOnce();
    std::unique_ptr<TFormGenericResults> m_results;
    std::vector<TKVRShapeList*> m_shown;
    int m_repeatCount = 0;
    bool m_saved = false;
    bool m_restored = false;  // shown once: the controls hold the user's values

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
