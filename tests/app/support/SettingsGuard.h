#pragma once
// Gives a test the program settings at their defaults (area divisor 1) and no
// remembered dialog folders, as at a program start, and puts back the settings
// that were there before when the test ends.
#include "app/OstrelRegistry.h"
#include "settings/ProgramPaths.h"

class TSettingsGuard {
public:
    TSettingsGuard() : m_saved(ProgramSettings()), m_savedDivisor(ProgramAreaDivisor) {
        ProgramSettings() = TProgramSettings{};
        ProgramAreaDivisor = 1.0;
        ProgramPaths::ForgetFolders();
    }
    ~TSettingsGuard() {
        ProgramSettings() = m_saved;
        ProgramAreaDivisor = m_savedDivisor;
        ProgramPaths::ForgetFolders();
    }
    TSettingsGuard(const TSettingsGuard&) = delete;
    TSettingsGuard& operator=(const TSettingsGuard&) = delete;

private:
    TProgramSettings m_saved;
    double m_savedDivisor;
};
