#pragma once
// The save dialog of the windows that write files of one kind (results
// tables, report pictures): it starts in the folder of its kind
// (ProgramPaths::StartFolder) and remembers where the user chose to save.
#include <QString>

#include "settings/ProgramPaths.h"

class QWidget;

// Shows a modal save dialog of `kind` starting in its kind's folder (`setting`
// first, when the kind has a folder setting) and returns the chosen file, or
// an empty text when cancelled. The chosen file's folder is remembered for the
// next dialog of the kind. `selectedFilter`, when given, receives the filter
// the user chose; a name typed without an extension takes `defaultSuffix`
// when one is given.
QString ChooseSaveFileName(QWidget* parent, ProgramPaths::TSaveDialogKind kind, const QString& caption,
                           const QString& filter, const QString& setting = QString(),
                           QString* selectedFilter = nullptr, const QString& defaultSuffix = QString());
