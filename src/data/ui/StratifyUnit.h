#pragma once
// The "Stratify Data" dialog: fills each checked layer's strata settings (by
// record order, date period or column value, by increment or bin count, in
// colours of a two-colour ramp) and rebuilds its strata. The "Bin Color
// Gradient" window edits the ramp.
#include <QAbstractListModel>
#include <QDialog>

#include <cstdint>

#include "model/ShapeColors.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class TFrameSelectedShapes;
class TKVRGISImage;
class TKVRShapeList;
class TSpeedButtonColor;

namespace StratifyRules {
// The increment box: false with the message when it is not a positive number.
bool ParseIncrement(const QString& text, double& value, QString& message);
// The bins box: false with the message when it is not a positive integer.
bool ParseBins(const QString& text, int& value, QString& message);
// Spin steps of the increment and bins boxes: up adds 1; down subtracts 1 unless
// the result would fall below 1.
double SpinUp(double v);
double SpinDown(double v);
// The largest point scale factor: the screen width in pixels div 200 (at least 1).
int MaxScaleFactor(int screenWidth);
// The shortest decimal form of a box value.
QString ShortText(double v);

// What one run sets in a layer's strata settings.
struct TStrataPlan {
    int Mode = 0;          // 0 none, 1 record, 2 date/time, 3 variable
    int Period = 0;        // date mode: 0 Day .. 7 Second
    QString FieldName;     // variable mode
    QString InitialValue;  // empty when none
    bool UseIncrement = true;
    double Increment = 1;
    bool UseBins = false;
    int Bins = 4;
    bool UseScale = false;
    int ScaleFactor = 1;
    bool CaseSensitive = false;
    std::uint32_t StartColor = 0x00FFFF, EndColor = 0xFF00FF;
    bool UseFileColor = false;
    bool FileColorFromBorder = false; // "Boarder": the layer's pen colour, else its brush colour
};
// Steps c to i for one layer (the mode question is the dialog's): true when
// the strata were made.
bool ApplyPlan(TKVRShapeList* layer, const TStrataPlan& plan);
// The ramp's first colour for a layer under the plan.
std::uint32_t StartColorFor(const TKVRShapeList* layer, const TStrataPlan& plan);
} // namespace StratifyRules

// The colour swatches of the bin page: one item per ramp step.
class TSwatchModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TSwatchModel(const TKVRShapeColors* ramp, QObject* parent = nullptr)
        : QAbstractListModel(parent), m_ramp(ramp) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_count; }
    QVariant data(const QModelIndex& index, int role) const override;
    void SetCount(int n);

private:
    const TKVRShapeColors* m_ramp;
    int m_count = 0;
};

class TColorGradiantForm : public QDialog {
    Q_OBJECT
public:
    explicit TColorGradiantForm(QWidget* parent = nullptr);
    TKVRShapeColors Ramp;
    enum TPage { pgGradient, pgBins };
    void ShowPage(TPage page);
    // Shows the window modally with its bottom-right corner at the mouse.
    int ExecAtMouse(TPage page);

    QStackedWidget* Pages;
    QLabel* Strip;
    TSpeedButtonColor *ButtonStart, *ButtonEnd, *ButtonBinStart, *ButtonBinEnd;
    QCheckBox* CheckBoxFileColor;
    QRadioButton *RadioInterior, *RadioBoarder;
    QListView* ListSwatches;
    TSwatchModel* Swatches;
    QSpinBox* SpinUniqueColors;
    QPushButton* ButtonClose;

    void SetStartColor(std::uint32_t c);
    void SetEndColor(std::uint32_t c);
    void UniqueColorsChanged(int n);
    void DrawStrip();

protected:
    void showEvent(QShowEvent* event) override;
};

class TStratifyDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TStratifyDataForm(QWidget* parent = nullptr);
    ~TStratifyDataForm() override;

    // The last increment used, program-wide.
    static double LastIncrement;

    TFrameSelectedShapes* Frame;
    TColorGradiantForm* Gradient;
    QTabWidget* PageControl;
    QRadioButton *RadioNone, *RadioRecord, *RadioDate, *RadioVariable;
    QComboBox *ComboPeriod, *ComboVariable, *ComboInitial;
    QCheckBox *CheckIncrement, *CheckBins, *CheckScale, *CheckCaseSensitive;
    QLineEdit *EditIncrement, *EditBins, *EditScale;
    QToolButton *IncrementUp, *IncrementDown, *BinsUp, *BinsDown, *ScaleUp, *ScaleDown;
    QPushButton *ButtonIncrementColors, *ButtonBinColors;
    int Mode() const { return m_mode; }

    // Handlers.
    void ModeClicked(int mode);
    void VariableChosen();
    // A click on a layer of the list.
    void LayerClicked();
    void IncrementChecked(bool on);
    void BinsChecked(bool on);
    bool IncrementLeft();
    bool BinsLeft();
    void ScaleLeft();
    void OpenColors(TColorGradiantForm::TPage page);
    void Calculate();
    // The plan the controls describe now.
    StratifyRules::TStrataPlan Plan() const;

private:
    void enableBoxes();
    void setMode(int mode);
    void spin(QLineEdit* edit, bool up, bool integer);
    int m_mode = 0;
    bool m_dateAvailable = true;
};
