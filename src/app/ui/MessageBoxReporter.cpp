#include "app/ui/MessageBoxReporter.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

QWidget* MessageParent() {
    // The modal dialog in front, else the active window, else the main window:
    // a box without an owner can end up behind the program's other windows,
    // where nobody can answer it while it blocks them all.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    QWidget* fallback = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) continue;
        if (qobject_cast<QMainWindow*>(w)) return w;
        if (!fallback) fallback = w;
    }
    return fallback;
}

namespace {
int ShowBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, QApplication::applicationDisplayName(), text, buttons, MessageParent());
    box.setDefaultButton(defaultButton);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}
}  // namespace

void TMessageBoxReporter::Report(const QString& text, TMessageKind kind) {
    switch (kind) {
    case TMessageKind::mkError: ShowBox(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok); break;
    case TMessageKind::mkWarning: ShowBox(QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok); break;
    case TMessageKind::mkInformation: ShowBox(QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok); break;
    }
}

bool TMessageBoxReporter::Ask(const QString& question, bool DefaultAnswer) {
    const int answer = ShowBox(QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No,
                               DefaultAnswer ? QMessageBox::Yes : QMessageBox::No);
    return answer == QMessageBox::Yes;
}

bool TMessageBoxReporter::AskOkCancel(const QString& question, TMessageKind kind, bool DefaultAnswer) {
    const QMessageBox::Icon icon = kind == TMessageKind::mkError         ? QMessageBox::Critical
                                   : kind == TMessageKind::mkInformation ? QMessageBox::Information
                                                                         : QMessageBox::Warning;
    const int answer = ShowBox(icon, question, QMessageBox::Ok | QMessageBox::Cancel,
                               DefaultAnswer ? QMessageBox::Ok : QMessageBox::Cancel);
    return answer == QMessageBox::Ok;
}

void InstallMessageBoxReporter() { SetErrorReporter(std::make_unique<TMessageBoxReporter>()); }
