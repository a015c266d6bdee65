#pragma once
// "Kernel": the fixed and adaptive kernel home ranges of the ticked point
// layers, one contour layer per level, with the window width given, ad hoc
// or cross-validated; points displaced at random or expanded by a count
// field on request; kernel statistics and the grid densities reported.
// "Adaptive Kernel" holds the sensitivity parameter and "Expand Data" the
// expansion field.
#include <QDialog>

#include <memory>
#include <vector>

#include "helplauncher/RynHelp.h"
#include "display/DataFileList.h"
#include "homerange/KernelHomeRange.h"
#include "homerange/ui/HomeRangeDialogSupport.h"

class QComboBox;
class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class TFormGenericResults;
class TFrameSelectedShapes;
class TGridDefinitionsForm;
class TKVRGISImage;
class TKVRGISObject;
class TRYNRegIniFile;

class TKernelSensitivityParamForm : public QDialog {
    Q_OBJECT
public:
    explicit TKernelSensitivityParamForm(QWidget* parent = nullptr);
    QLineEdit* EditSensitivity;  // "Adaptive Kernel Sensitivity Parameter:"
    QPushButton* ButtonBack;     // "<<"
    // The number in the edit; raises for text that is not a number.
    double SensitivityParameter() const;
};

class TFormExpandData : public QDialog {
    Q_OBJECT
public:
    explicit TFormExpandData(QWidget* parent = nullptr);
    QListWidget* ListBoxFields;
    QPushButton* ButtonApply;   // "&Apply"
    QPushButton* ButtonCancel;  // "&Cancel"
    QPushButton* ButtonHelp;
    TRYNOnHelp RYNOnHelp;
    // The numeric fields of the layers, each name once, in order met.
    void FillFields(const std::vector<TKVRShapeList*>& Layers);
    void SelectField(const QString& Name);
    QString SelectedField() const;
};

class TKernelHRForm : public QDialog {
    Q_OBJECT
public:
    explicit TKernelHRForm(QWidget* parent = nullptr);
    ~TKernelHRForm() override;

    TFrameSelectedShapes* FrameSelectedShapes;
    QTabWidget* PageControl;
    // "Estimator"
    QLineEdit* EditConfidenceInterval;
    QRadioButton* RadioFixedKernel;
    QRadioButton* RadioAdaptiveKernel;
    QPushButton* ButtonSensitivity;  // "Sensitivity >>"
    // "Window Width (h)"
    QComboBox* ComboBoxWindowWidth;
    QStackedWidget* WidthPanels;
    QLineEdit* EditUseValue;
    QRadioButton* RadioMeanSquare;
    QRadioButton* RadioIQRange;
    QLineEdit* EditMinWindowWidth;  // "From:"
    QLineEdit* EditMaxWindowWidth;  // "To:"
    // "Options"
    QCheckBox* CheckBoxRandomDisplacement;
    QDoubleSpinBox* SpinDisplacement;
    QCheckBox* CheckBoxAutoRange;
    QCheckBox* CheckBoxOptimalEdge;
    QCheckBox* CheckBoxLinearTransform;
    QPushButton* ButtonExpandData;
    // "Output"
    QCheckBox* CheckBoxKernelStatistics;
    THomeRangeOutputPage Output;
    THomeRangeModifierPage Modifiers;
    QPushButton* ButtonFormatGrid;  // "Format Grid..."

    TKernelSensitivityParamForm* SensitivityForm;
    TGridDefinitionsForm* GridForm;
    TFormGenericResults* Results;
    TRYNOnHelp RYNOnHelp;  // used when the frame has no help handler
    // Shows a modal child dialog and answers its result (tests answer it themselves).
    std::function<int(QDialog& Dialog)> ExecDialog;

    bool GridFollowsWidth = true;
    double RangeEstimate = -1.7e308;
    QString ExpansionField;

    // The dialog's values as a run takes them (raises for a number field the
    // run needs that holds no number), and back.
    TKernelSettings Settings() const;
    void SetSettings(const TKernelSettings& s);
    static TKernelSettings SavedSettings(TRYNRegIniFile& Store);
    // Edit mode: the dialog edits a copy of the settings for another dialog.
    void SetEditMode(bool on);
    bool EditMode() const { return m_editMode; }

    void SetCanvas(TKVRGISImage* Canvas);
    // "Calc&ulate": the layers made, in the order made.
    std::vector<TKVRShapeList*> BitBtnCalculateClick();
    void FormatGridClick();
    void ExpandDataClick();
    void SensitivityClick();
    void BitBtnHelpClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LayerChecked(TKVRGISObject* Data, bool Checked);
    void KernelTypeClicked();
    // Hands the layers to the grid dialog; while the grid follows the width,
    // its offsets and cell size come from "From:".
    void PrepareGrid(TDataFileList& List);
    bool CollectForGrid(TDataFileList& List, std::unique_ptr<TKVRShapeList>& Combined);
    int Exec(QDialog& d);
    void SaveOnce();

    bool m_editMode = false;
    bool m_saved = false;
    QPushButton* m_okButton = nullptr;
    TDataFileList m_gridList;  // the layers the grid dialog was last handed
};
