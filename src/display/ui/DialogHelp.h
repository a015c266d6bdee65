#pragma once
// F1 in a dialog asks the host for the dialog's help page; a dialog's Help
// button shows its page through the host, or the dialogs' own launcher when
// the host set no handler.
#include <QDialog>
#include <QKeySequence>
#include <QShortcut>

#include "helplauncher/RynHelp.h"
#include "helplauncher/ui/HelpDialogs.h"

inline void ShowDialogHelp(QObject* sender, const TRYNOnHelp& handler, const QString& topic) {
    if (handler) handler(sender, topic);
    else DialogHelpLauncher().ShowTopic(topic);
}

// The handler is read when F1 is pressed, so the host may set it later.
inline void InstallHelpKey(QDialog* dialog, const QString& topic, const TRYNOnHelp* handler) {
    auto* key = new QShortcut(QKeySequence::HelpContents, dialog);
    QObject::connect(key, &QShortcut::activated, dialog, [dialog, topic, handler] {
        if (handler && *handler) (*handler)(dialog, topic);
    });
}
