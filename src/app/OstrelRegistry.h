#pragma once
// Loading and saving the program-wide settings (model/ProgramValues.h) through
// the settings store: loaded when the main window is first shown, saved when it
// closes.
#include "model/ProgramValues.h"

class TRYNRegIniFile;

// Reads every stored setting (current values as defaults) and sets the area divisor
// from "AreaUnits". Answers false, after reporting "Your Ostrel.ini file has errors.
// ..." and moving the unreadable file aside so the next start has defaults, when the
// settings file could not be read; the caller then ends the program.
bool LoadSettings(TRYNRegIniFile& store);
bool LoadSettings();
// Writes every stored setting; each failed write is reported by the store.
void SaveSettings(TRYNRegIniFile& store);
void SaveSettings();

QString SettingsFileErrorText();
