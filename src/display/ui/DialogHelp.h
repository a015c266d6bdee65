#pragma once
// F1 in a dialog asks the host for the dialog's help page.
#include <QDialog>
#include <QKeySequence>
#include <QShortcut>

#include "helplauncher/RynHelp.h"

// The handler is read when F1 is pressed, so the host may set it later.
inline void InstallHelpKey(QDialog* dialog, const QString& topic, const TRYNOnHelp* handler) {
    auto* key = new QShortcut(QKeySequence::HelpContents, dialog);
    QObject::connect(key, &QShortcut::activated, dialog, [dialog, topic, handler] {
        if (handler && *handler) (*handler)(dialog, topic);
    });
}
