#include "app/ui/MessageBoxReporter.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QAbstractButton>

#include <algorithm>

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
QMessageBox::Icon IconOf(TMessageKind kind) {
    switch (kind) {
    case TMessageKind::mkError: return QMessageBox::Critical;
    case TMessageKind::mkWarning: return QMessageBox::Warning;
    case TMessageKind::mkInformation: return QMessageBox::Information;
    case TMessageKind::mkConfirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton ButtonOf(TQuestionAnswer answer) {
    switch (answer) {
    case TQuestionAnswer::qaYes: return QMessageBox::Yes;
    case TQuestionAnswer::qaNo: return QMessageBox::No;
    case TQuestionAnswer::qaOK: return QMessageBox::Ok;
    case TQuestionAnswer::qaCancel: return QMessageBox::Cancel;
    case TQuestionAnswer::qaRetry: return QMessageBox::Retry;
    }
    return QMessageBox::NoButton;
}

// The answer Escape and the title bar's close button give: Cancel, else No,
// else Retry (OK/Retry: "Retry" goes back to what was asked for, so nothing
// is decided by leaving the box).
TQuestionAnswer EscapeAnswer(const std::vector<TQuestionAnswer>& answers) {
    for (TQuestionAnswer a : {TQuestionAnswer::qaCancel, TQuestionAnswer::qaNo, TQuestionAnswer::qaRetry})
        if (std::find(answers.begin(), answers.end(), a) != answers.end()) return a;
    return answers.back();
}
}  // namespace

void TMessageBoxReporter::Report(const QString& text, TMessageKind kind) {
    QMessageBox box(IconOf(kind), QApplication::applicationDisplayName(), text, QMessageBox::Ok, MessageParent());
    box.setDefaultButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

TQuestionAnswer TMessageBoxReporter::AskButtons(const QString& question, TQuestionButtons buttons,
                                                TQuestionAnswer DefaultAnswer, TMessageKind kind) {
    const std::vector<TQuestionAnswer> answers = QuestionButtonList(buttons);
    QMessageBox box(IconOf(kind), QApplication::applicationDisplayName(), question, QMessageBox::NoButton,
                    MessageParent());
    // Added in the set's order; the box lays them out by the platform's rules.
    for (TQuestionAnswer a : answers) box.addButton(ButtonOf(a));
    if (std::find(answers.begin(), answers.end(), DefaultAnswer) == answers.end()) DefaultAnswer = answers.front();
    box.setDefaultButton(ButtonOf(DefaultAnswer));
    const TQuestionAnswer escape = EscapeAnswer(answers);
    box.setEscapeButton(box.button(ButtonOf(escape)));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (TQuestionAnswer a : answers)
        if (clicked && clicked == box.button(ButtonOf(a))) return a;
    return escape;
}

void InstallMessageBoxReporter() { SetErrorReporter(std::make_unique<TMessageBoxReporter>()); }
