/*
 * Keeps the window placement and the paths of moved archives in a per-user INI file. The functions
 * each open their own settings object and let it go on return, which also writes pending changes,
 * so no state is shared between calls. Numbers are stored as text and go through a strict parse
 * when read.
 */
#include "helpviewer/HelpSettings.h"

#include <QSettings>
#include <climits>

#include "helpviewer/HelpText.h"

// The caller owns the object. A group begun on it ends with it, which is why the functions below
// do not close theirs.
std::unique_ptr<QSettings> OpenHelpSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tenvald"),
                                       QStringLiteral("RYN Help"));
}

namespace {
const QString kSection = QStringLiteral("Help Form");

// A missing key reads as an empty string, which fails the strict parse just as "12px" or a number
// beyond int does; all of these give the fallback.
int ReadInt(QSettings& settings, const QString& name, int fallback) {
    qint64 value = 0;
    if (!helptext::StrictInteger(settings.value(name).toString().trimmed(), value) || value < INT_MIN || value > INT_MAX)
        return fallback;
    return int(value);
}
}  // namespace

THelpPlacement ReadPlacement() {
    THelpPlacement placement;
    auto settings = OpenHelpSettings();
    settings->beginGroup(kSection);
    placement.WindowsState = ReadInt(*settings, QStringLiteral("Windows State"), 0);
    // The other members keep their defaults here: a stored state of 2 returns Left -1 and Width
    // 600 whatever the file holds for them.
    if (placement.WindowsState != 0) return placement;
    placement.Left = ReadInt(*settings, QStringLiteral("Left"), placement.Left);
    placement.Top = ReadInt(*settings, QStringLiteral("Top"), placement.Top);
    placement.Width = ReadInt(*settings, QStringLiteral("Width"), placement.Width);
    placement.Height = ReadInt(*settings, QStringLiteral("Height"), placement.Height);
    placement.LegendWidth = ReadInt(*settings, QStringLiteral("Legend Width"), placement.LegendWidth);
    return placement;
}

// Writes all six values whatever the state is, so the caller's numbers replace the stored ones
// even for a window that is not normal.
void WritePlacement(const THelpPlacement& placement) {
    auto settings = OpenHelpSettings();
    settings->beginGroup(kSection);
    settings->setValue(QStringLiteral("Windows State"), QString::number(placement.WindowsState));
    settings->setValue(QStringLiteral("Left"), QString::number(placement.Left));
    settings->setValue(QStringLiteral("Top"), QString::number(placement.Top));
    settings->setValue(QStringLiteral("Width"), QString::number(placement.Width));
    settings->setValue(QStringLiteral("Height"), QString::number(placement.Height));
    settings->setValue(QStringLiteral("Legend Width"), QString::number(placement.LegendWidth));
}

// The file name itself serves as the section, outside "Help Form". An archive that was not stored
// gives an empty string.
QString MovedArchive(const QString& fileName) {
    auto settings = OpenHelpSettings();
    return settings->value(fileName + QStringLiteral("/File Name")).toString();
}

// The key must be built exactly as in MovedArchive, or the path is not found again. A second call
// for the same name replaces the path.
void StoreMovedArchive(const QString& fileName, const QString& path) {
    auto settings = OpenHelpSettings();
    settings->setValue(fileName + QStringLiteral("/File Name"), path);
}
