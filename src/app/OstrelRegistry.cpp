/*
 * One table pairs each stored key with a pointer into the program settings, and both loading and
 * saving walk it, so a value is written under the same section and name it is later read from.
 * Loading first checks the store for a format error, then reads through the pointers straight into
 * the settings, and last derives the area divisor from them. Saving writes the same entries back
 * inside one batch. The overloads without a parameter use the program's own settings file.
 */
#include "app/OstrelRegistry.h"

#include "settings/ProgramIniFile.h"
#include "model/ErrorReporter.h"

#include <variant>
#include <vector>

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
        {"Grids", "Cell Limit", &s.GridCellLimit},
    };
}

} // namespace

bool LoadSettings(TRYNRegIniFile& store) {
    // This check comes before any read, so on failure the program settings and the area divisor
    // keep the values they had.
    if (store.HasFormatError()) {
        store.MoveBrokenFileAside();
        ReportError(SettingsFileErrorText());
        return false;
    }
    TProgramSettings& s = ProgramSettings();
    for (const TSettingEntry& e : StoredSettings(s)) {
        const QString section = QString::fromLatin1(e.section);
        const QString name = QString::fromLatin1(e.name);
        // The current value goes in as the default, and the result is assigned back through the
        // pointer.
        if (auto* i = std::get_if<qint32*>(&e.value)) **i = store.ReadInteger(section, name, **i);
        else if (auto* b = std::get_if<bool*>(&e.value)) **b = store.ReadBool(section, name, **b);
        else if (auto* t = std::get_if<QString*>(&e.value)) **t = store.ReadString(section, name, **t);
    }
    // This has to follow the loop, since AreaUnits is only up to date once its entry has been
    // read.
    ProgramAreaDivisor = AreaDivisorForUnits(s.AreaUnits, ProgramAreaDivisor);
    return true;
}

bool LoadSettings() { return LoadSettings(ProgramIniFile()); }

void SaveSettings(TRYNRegIniFile& store) {
    // The batch object lives until the function returns, so it spans all the writes below.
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
