#include "app/OstrelRegistry.h"

#include "app/ProgramIniFile.h"
#include "model/ErrorReporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <variant>
#include <vector>

double ProgramAreaDivisor = 1.0;
TColorRef ReportHeadingColor = 0xFF0000;  // blue
TColorRef ReportEmphasisColor = 0x0000FF; // red

TProgramSettings& ProgramSettings() {
    static TProgramSettings settings;
    return settings;
}

double AreaDivisorForUnits(int areaUnits, double current) {
    switch (areaUnits) {
    case 0: return 1.0;
    case 1: return 10000.0;
    case 2: return 1000000.0;
    default: return current;
    }
}

QStringList AreaUnitNames(int areaUnits) {
    switch (areaUnits) {
    case 0: return {QStringLiteral("square meters"), QStringLiteral("sqr.m."), QStringLiteral("m2")};
    case 1: return {QStringLiteral("hectares"), QStringLiteral("hec."), QStringLiteral("h")};
    case 2: return {QStringLiteral("square kilometers"), QStringLiteral("sqr.k."), QStringLiteral("k2")};
    default: return {};
    }
}

QStringList AreaUnitCaptions() {
    return {QStringLiteral("Square Meters"), QStringLiteral("Hectares"), QStringLiteral("Square Kilometers")};
}

QString FormatFloat(double value, int precision, int digits, const QLocale& locale) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    char buf[64];
    // Rounded to `precision` significant digits: tells how many digits the integer part has.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    const QString sci = QString::fromLatin1(buf);
    const qsizetype ePos = sci.indexOf(QLatin1Char('e'));
    const int exponent = sci.mid(ePos + 1).toInt();
    const QString point = locale.decimalPoint();
    QString text;
    if (exponent + 1 > precision) {
        // Scientific: the significant digits without trailing zeros, then the exponent.
        QString mantissa = sci.left(ePos);
        if (mantissa.contains(QLatin1Char('.'))) {
            while (mantissa.endsWith(QLatin1Char('0'))) mantissa.chop(1);
            if (mantissa.endsWith(QLatin1Char('.'))) mantissa.chop(1);
        }
        text = mantissa + QStringLiteral("E+") + QString::number(exponent);
    } else if (exponent + 1 + digits <= precision) {
        // Every requested decimal is within the precision: one rounding, at the decimals.
        std::snprintf(buf, sizeof buf, "%.*f", digits, value);
        text = QString::fromLatin1(buf);
    } else {
        // The precision ends before the last decimal: its digits, then zeros.
        const bool negative = sci.startsWith(QLatin1Char('-'));
        QString significant = sci.left(ePos);
        significant.remove(QLatin1Char('-')).remove(QLatin1Char('.'));
        QString intPart, fracPart;
        if (exponent >= 0) {
            intPart = significant.left(exponent + 1);
            fracPart = significant.mid(exponent + 1);
        } else {
            intPart = QStringLiteral("0");
            fracPart = QString(-exponent - 1, QLatin1Char('0')) + significant;
        }
        fracPart = fracPart.leftJustified(digits, QLatin1Char('0'), true);
        text = (negative ? QStringLiteral("-") : QString()) + intPart;
        if (digits > 0) text += QLatin1Char('.') + fracPart;
    }
    // No "-0.00".
    if (text.startsWith(QLatin1Char('-'))) {
        bool allZero = true;
        for (QChar c : text.mid(1))
            if (c.isDigit() && c != QLatin1Char('0')) allZero = false;
        if (allZero && !text.contains(QLatin1Char('E'))) text.remove(0, 1);
    }
    if (point != QLatin1String(".")) text.replace(QLatin1Char('.'), point);
    return text;
}

QString FormatReportNumber(double value) {
    const TProgramSettings& s = ProgramSettings();
    return FormatFloat(value, s.FloatPrecision, s.FloatAccuracy);
}

QString FormatReportArea(double squareMetres) {
    const double divisor = ProgramAreaDivisor != 0.0 ? ProgramAreaDivisor : 1.0;
    return FormatReportNumber(squareMetres / divisor);
}

QString SettingsFileErrorText() {
    return QStringLiteral("Your Ostrel.ini file has errors.  Please restart Ostrel to reset the values.");
}

namespace {

using TSettingRef = std::variant<qint32*, bool*, QString*>;

struct TSettingEntry {
    const char* section;
    const char* name;
    TSettingRef value;
};

// The stored settings in the order they are read and written.
std::vector<TSettingEntry> StoredSettings(TProgramSettings& s) {
    return {
        {"Graphics", "ColorShapeChange", &s.ColorShapeChange},
        {"Graphics", "CanvasColor", &s.CanvasColor},
        {"Printer", "BPrintHeaderText", &s.PrintHeaderText},
        {"Printer", "BPrintFooterText", &s.PrintFooterText},
        {"Canvas", "BFillShape", &s.FillShape},
        {"Canvas", "BCanvasBlinkShape", &s.CanvasBlinkShape},
        {"Canvas", "BCanvasBlinkPersist", &s.CanvasBlinkPersist},
        {"Canvas", "BCanvasBlinkRate", &s.CanvasBlinkRate},
        {"Canvas", "BCanvasBlinkCount", &s.CanvasBlinkCount},
        {"Graphic Styles", "Color Change", &s.ColorChange},
        {"Ostrel", "ShowQuickTips", &s.ShowQuickTips},
        {"Ostrel", "QuickTipsIndex", &s.QuickTipsIndex},
        {"Ostrel", "ShowToolBar", &s.ShowToolBar},
        {"Ostrel", "ShowToolBarHints", &s.ShowToolBarHints},
        {"Ostrel", "ToolbarButtonBoarders", &s.ToolbarButtonBoarders},
        {"Ostrel", "SaveSettingOnExit", &s.SaveSettingOnExit},
        {"Ostrel", "OpenFolder", &s.OpenFolder},
        {"Ostrel", "OpenExtension", &s.OpenExtension},
        {"Ostrel", "OverlayFolder", &s.OverlayFolder},
        {"Ostrel", "OverlayExtension", &s.OverlayExtension},
        {"Ostrel", "WorkspaceFolder", &s.WorkspaceFolder},
        {"Ostrel", "ConfirmWorkspaceOverwrite", &s.ConfirmWorkspaceOverwrite},
        {"Ostrel", "AreaUnits", &s.AreaUnits},
        {"Ostrel", "LegendWidth", &s.LegendWidth},
        {"Ostrel", "Area As", &s.AreaAs},
        {"Ostrel", "Float Precision", &s.FloatPrecision},
        {"Ostrel", "Float Accuracy", &s.FloatAccuracy},
        {"Ostrel", "X Variables", &s.XVariables},
        {"Ostrel", "Y Variables", &s.YVariables},
        {"Ostrel", "Date Variable", &s.DateVariable},
        {"Ostrel", "Use Stored Vars", &s.UseStoredVars},
        {"Updates", "Update Reminder", &s.UpdateReminder},
        {"Updates", "Last Update", &s.LastUpdate},
        {"Legend", "Check Mark", &s.CheckMark},
        {"Legend", "Mark Location", &s.MarkLocation},
        {"Menu", "Menu Images", &s.MenuImages},
    };
}

} // namespace

bool LoadSettings(TRYNRegIniFile& store) {
    if (store.HasFormatError()) {
        store.MoveBrokenFileAside();
        ReportError(SettingsFileErrorText());
        return false;
    }
    TProgramSettings& s = ProgramSettings();
    for (const TSettingEntry& e : StoredSettings(s)) {
        const QString section = QString::fromLatin1(e.section);
        const QString name = QString::fromLatin1(e.name);
        if (auto* i = std::get_if<qint32*>(&e.value)) **i = store.ReadInteger(section, name, **i);
        else if (auto* b = std::get_if<bool*>(&e.value)) **b = store.ReadBool(section, name, **b);
        else if (auto* t = std::get_if<QString*>(&e.value)) **t = store.ReadString(section, name, **t);
    }
    ProgramAreaDivisor = AreaDivisorForUnits(s.AreaUnits, ProgramAreaDivisor);
    return true;
}

bool LoadSettings() { return LoadSettings(ProgramIniFile()); }

void SaveSettings(TRYNRegIniFile& store) {
    TSettingsBatch batch(store);
    for (const TSettingEntry& e : StoredSettings(ProgramSettings())) {
        const QString section = QString::fromLatin1(e.section);
        const QString name = QString::fromLatin1(e.name);
        if (auto* i = std::get_if<qint32*>(&e.value)) store.WriteInteger(section, name, **i);
        else if (auto* b = std::get_if<bool*>(&e.value)) store.WriteBool(section, name, **b);
        else if (auto* t = std::get_if<QString*>(&e.value)) store.WriteString(section, name, **t);
    }
}

void SaveSettings() { SaveSettings(ProgramIniFile()); }
