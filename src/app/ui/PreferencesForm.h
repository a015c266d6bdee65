#pragma once
// "Program Default Properties": the dialog that edits the program settings. Its
// pages are chosen from a list on its left. Values are copied back only by Apply
// (or Enter); Cancel and Escape leave every setting as it was, the area unit, its
// divisor and its report name included.
#include <QDialog>

#include "app/OstrelRegistry.h"
#include "helplauncher/RynHelp.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class TPreferencesColorButton;

class TUserPreferencesForm : public QDialog {
    Q_OBJECT
public:
    explicit TUserPreferencesForm(QWidget* parent = nullptr);
    ~TUserPreferencesForm() override;

    // Chooses the page of item `index` of the page list (0 "Default Folders" ...
    // 5 "Map Canvas").
    void SelectItem(int index);
    int SelectedItem() const;

    // Raised by "&Help" with "preferences.htm"; without a handler the dialog opens
    // the help itself.
    TRYNOnHelp RYNOnHelp;

    // The dialog's controls, named for the settings store and for tests.
    QLineEdit* EditDataFolder;
    QComboBox* ComboOpenExtension;
    QLineEdit* EditOverlayFolder;
    QComboBox* ComboOverlayExtension;
    QCheckBox* CheckPlotDataFile;
    QCheckBox* CheckPlotCoverage;
    QLineEdit* EditWorkspaceFolder;
    QCheckBox* CheckConfirmOverwrite;
    TPreferencesColorButton* ButtonEvenRowColor;
    TPreferencesColorButton* ButtonCellBorderColor;
    TPreferencesColorButton* ButtonSelectionColor;
    TPreferencesColorButton* ButtonSelectedTextColor;
    QLabel* LabelEvenRowColor;
    QLabel* LabelCellBorderColor;
    QCheckBox* CheckColorEvenRows;
    QCheckBox* CheckFlatGrid;
    QCheckBox* CheckFocusCellBorder;
    QCheckBox* CheckShowNavigator;
    QCheckBox* CheckOutputSuccessful;
    QCheckBox* CheckReplotCanvas;
    QCheckBox* CheckShowGridToolbar;
    QComboBox* ComboAreaUnits;
    QComboBox* ComboReportAs;
    QSpinBox* SpinPrecision;
    QSpinBox* SpinDigits;
    QLabel* LabelExample;
    QPushButton* ButtonOutputFont;
    QCheckBox* CheckClosePolygon;
    QCheckBox* CheckUndoHistory;
    QCheckBox* CheckCursorGuides;
    QCheckBox* CheckShowToolbar;
    QCheckBox* CheckToolbarHints;
    QCheckBox* CheckFlatToolbar;
    QCheckBox* CheckMenuImages;
    QCheckBox* CheckBlinkShapes;
    QCheckBox* CheckBlinkPersist;
    QSpinBox* SpinBlinkCount;
    QSpinBox* SpinBlinkRate;
    QCheckBox* CheckFillShapes;
    QCheckBox* CheckFlatControls;
    QPushButton* ButtonApply;
    QPushButton* ButtonCancel;
    QPushButton* ButtonHelp;

    // The value shown by the example label.
    static constexpr double ExampleValue = 3681842.917449669;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildPages();
    void FormShow();
    void AreaUnitsChange();
    void UpdateExample();
    void Apply();
    void ChooseFolder(QLineEdit* edit);
    void ChooseFont();
    void ShowHelp();

    QListWidget* m_pageList;
    QStackedWidget* m_pages;
    int m_shownUnits = -1; // the unit whose names "Report As:" lists
    TRynHelp m_help;
};

// A button that shows and chooses a colour (0x00BBGGRR; system colours allowed).
class TPreferencesColorButton : public QWidget {
    Q_OBJECT
public:
    explicit TPreferencesColorButton(QWidget* parent = nullptr);
    TColorRef Color() const { return m_color; }
    void SetColor(TColorRef color);
    // The colour as it is painted (system colours from the palette).
    static QColor ToQColor(TColorRef color);
    static TColorRef FromQColor(const QColor& color);

private:
    void Choose();
    QToolButton* m_button;
    TColorRef m_color = 0;
};
