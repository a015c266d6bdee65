#pragma once
// The program-wide settings values: the preferences the application loads from
// its settings store at start and saves on exit, kept here, below every library
// that reads them, with the area unit and its divisor and the number format of
// reports and status texts. The store itself (loading and saving) belongs to the
// application.
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>

// A Windows-style colour 0x00BBGGRR; system colours have the top bit set
// (0x80000000 | system colour index).
using TColorRef = std::int32_t;
constexpr TColorRef SystemColor(int index) { return TColorRef(0x80000000u | std::uint32_t(index)); }
constexpr TColorRef clSystemWindow = SystemColor(5);         // -2147483643
constexpr TColorRef clSystemHighlight = SystemColor(13);
constexpr TColorRef clSystemHighlightText = SystemColor(14);
constexpr TColorRef clSystemInfoBk = SystemColor(24);

struct TProgramSettings {
    // Stored settings, in the order they are read and written.
    qint32 ColorShapeChange = 5;            // "Graphics"
    TColorRef CanvasColor = clSystemWindow; // "Graphics"
    QString PrintHeaderText;                // "Printer" "BPrintHeaderText"
    QString PrintFooterText = QStringLiteral("Created <Date> Using %s\u2122");
    bool FillShape = false;                 // "Canvas" "BFillShape"
    bool CanvasBlinkShape = true;
    bool CanvasBlinkPersist = false;
    qint32 CanvasBlinkRate = 150;
    qint32 CanvasBlinkCount = 3;
    qint32 ColorChange = 5;                 // "Graphic Styles" "Color Change"
    bool ShowQuickTips = true;              // "Ostrel" ...
    qint32 QuickTipsIndex = 0;
    bool ShowToolBar = true;
    bool ShowToolBarHints = true;
    bool ToolbarButtonBoarders = true;
    bool SaveSettingOnExit = true;
    QString OpenFolder;
    QString OpenExtension = QStringLiteral("DBase (*.dbf)");
    QString OverlayFolder;
    QString OverlayExtension = QStringLiteral("Shape File (*.shp)");
    QString WorkspaceFolder;
    bool ConfirmWorkspaceOverwrite = true;
    qint32 AreaUnits = 0;
    qint32 LegendWidth = 200;
    QString AreaAs = QStringLiteral("Square Meters");
    qint32 FloatPrecision = 15;
    qint32 FloatAccuracy = 2;
    QString XVariables;
    QString YVariables;
    QString DateVariable;
    bool UseStoredVars = false;
    qint32 UpdateReminder = 1;              // "Updates"
    QString LastUpdate;
    qint32 CheckMark = 1;                   // "Legend"
    qint32 MarkLocation = 0;
    bool MenuImages = true;                 // "Menu" "Menu Images"
    qint32 GridCellLimit = 4000000;         // "Grids" "Cell Limit": the most cells an analysis grid may have

    // Values that are not stored: they start with these defaults at every start.
    bool FlatGrid = true;
    TColorRef EvenRowColor = clSystemInfoBk;
    bool ColorEvenRows = true;
    bool ShowRecordNavigator = true;
    bool ShowGridToolbar = true;
    bool FocusCellBorder = true;
    bool ReplotCanvasOnRecordUpdate = true;
    TColorRef SelectedTextColor = clSystemHighlightText;
    TColorRef SelectionHighlightColor = clSystemHighlight;
    bool FlatControls = true;
    bool OutputOnlySuccessfulResults = true;
    bool PlotDataFileOnOpen = true;
    bool PlotCoverageOnOpen = true;
};

// The program's settings (one instance for the life of the program).
TProgramSettings& ProgramSettings();

// Areas in square metres are divided by this before they are reported (1, 10000 or
// 1000000 for square metres, hectares, square kilometres).
extern double ProgramAreaDivisor;
// Text colours of report headings and emphasised report lines (0x00BBGGRR).
extern TColorRef ReportHeadingColor;
extern TColorRef ReportEmphasisColor;

// The divisor of an "AreaUnits" index; `current` for an index out of range.
double AreaDivisorForUnits(int areaUnits, double current);
// The three report names of an area unit, the full name first; empty out of range.
QStringList AreaUnitNames(int areaUnits);
// The captions of the area units ("Square Meters", "Hectares", "Square Kilometers").
QStringList AreaUnitCaptions();

// A number in fixed-point notation with `precision` significant digits and `digits`
// decimals (zero-padded); scientific when its integer part has more digits than the
// precision. The decimal point is the locale's.
QString FormatFloat(double value, int precision, int digits, const QLocale& locale = QLocale());
// FormatFloat with the program's "Float Precision" and "Float Accuracy".
QString FormatReportNumber(double value);
// A reported area: divided by the area divisor and formatted.
QString FormatReportArea(double squareMetres);
