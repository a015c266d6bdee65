#pragma once
// Gives a test the program settings at their defaults (area divisor 1) and puts
// back what was there before when the test ends.
#include "app/OstrelRegistry.h"

class TSettingsGuard {
public:
    TSettingsGuard() : m_saved(ProgramSettings()), m_savedDivisor(ProgramAreaDivisor) {
        ProgramSettings() = TProgramSettings{};
        ProgramAreaDivisor = 1.0;
    }
    ~TSettingsGuard() {
        ProgramSettings() = m_saved;
        ProgramAreaDivisor = m_savedDivisor;
    }
    TSettingsGuard(const TSettingsGuard&) = delete;
    TSettingsGuard& operator=(const TSettingsGuard&) = delete;

private:
    TProgramSettings m_saved;
    double m_savedDivisor;
};
