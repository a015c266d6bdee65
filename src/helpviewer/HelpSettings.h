// The viewer's settings: the window placement in section "Help Form" and the
// table of moved archives, under "Tenvald/RYN Help".
#pragma once

#include <QString>
#include <memory>

class QSettings;

struct THelpPlacement {
    int WindowsState = 0;  // 0 normal, 1 minimised, 2 maximised
    int Left = -1;         // -1: not stored, the window system places it
    int Top = -1;
    int Width = 600;
    int Height = 497;
    int LegendWidth = 211;
};

std::unique_ptr<QSettings> OpenHelpSettings();

// With a "Windows State" other than 0 only the state is read.
THelpPlacement ReadPlacement();
void WritePlacement(const THelpPlacement& placement);

// The stored location of a moved archive, by the archive's file name.
QString MovedArchive(const QString& fileName);
void StoreMovedArchive(const QString& fileName, const QString& path);
