#include "app/ui/MessageBoxReporter.h"

#include <QApplication>
#include <QMessageBox>

void TMessageBoxReporter::Report(const QString& text, TMessageKind kind) {
    QWidget* parent = QApplication::activeWindow();
    const QString title = QApplication::applicationDisplayName();
    switch (kind) {
    case TMessageKind::mkError: QMessageBox::critical(parent, title, text, QMessageBox::Ok); break;
    case TMessageKind::mkWarning: QMessageBox::warning(parent, title, text, QMessageBox::Ok); break;
    case TMessageKind::mkInformation: QMessageBox::information(parent, title, text, QMessageBox::Ok); break;
    }
}

bool TMessageBoxReporter::Ask(const QString& question, bool DefaultAnswer) {
    const auto answer = QMessageBox::question(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                                              question, QMessageBox::Yes | QMessageBox::No,
                                              DefaultAnswer ? QMessageBox::Yes : QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void InstallMessageBoxReporter() { SetErrorReporter(std::make_unique<TMessageBoxReporter>()); }
