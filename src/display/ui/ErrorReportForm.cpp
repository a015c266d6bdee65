/*
 * Shows overlay errors in one reusable tool window and writes rich-text reports to disk as plain
 * text. The window is looked up among the application's top-level widgets at each call, so no
 * pointer to it is kept here. Saving runs in a fixed order: choose the name, pick the whole text
 * or the selection, test the target, set the old file aside, write, and put the old file back if
 * the write fails.
 */
#include "display/ui/ErrorReportForm.h"

#include "controls/SaveFileDialog.h"
#include "data/AtomicFileSet.h"
#include "data/GISReadWrite.h"
#include "model/ErrorReporter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
const char* const Caption = "KVR Error Report";

// Gives the first QMainWindow found as the owner of the error window; with none the window is
// created without a parent.
QWidget* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w)) return w;
    return nullptr;
}
} // namespace

QWidget* ShowErrorReportWindow(const QStringList& errors) {
    QWidget* window = nullptr;
    // A closed window is only hidden, because deletion on close is off, and the search finds
    // hidden windows too. Later errors are therefore added below the earlier ones in the same
    // memo.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String(Caption) && w->findChild<QPlainTextEdit*>(QStringLiteral("Memo"))) {
            window = w;
            break;
        }
    if (!window) {
        window = new QWidget(MainWindow(), Qt::Tool | Qt::WindowStaysOnTopHint);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->setWindowTitle(QLatin1String(Caption));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* memo = new QPlainTextEdit(window);
        memo->setObjectName(QStringLiteral("Memo"));
        memo->setReadOnly(true);
        layout->addWidget(memo);
        window->resize(450, 200);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect r = screen->availableGeometry();
            // Half of the 450 x 200 size set above, so the window's middle lands on the middle of
            // the free screen area.
            window->move(r.center() - QPoint(225, 100));
        }
    }
    auto* memo = window->findChild<QPlainTextEdit*>(QStringLiteral("Memo"));
    for (const QString& e : errors) memo->appendPlainText(e);
    window->show();
    window->raise();
    return window;
}

void InstallErrorReportWindow() {
    TKVRGISReadWrite::ErrorReportWindow() = [](const QStringList& errors) { ShowErrorReportWindow(errors); };
}

namespace TextFileFunctions {

bool SaveReportText(const QString& text, const QString& fileName, QString& error) {
    const QString cannot = QStringLiteral("Can not create file.  Check to make sure the file name is valid and the file "
                                          "is not in use by another application.");
    // Nothing is moved aside for a file that can not be written at all.
    QString why = TargetWriteProblem(fileName);
    if (!why.isEmpty()) {
        error = cannot + QStringLiteral("\r\n\r\n") + why;
        return false;
    }
    QString backup;
    // From here on the old file sits under its backup name, so a failed write has to restore it
    // before returning.
    if (!MakeBackupFile(fileName, backup)) {
        error = cannot + QStringLiteral("\r\n\r\nCan not move \"%1\" aside as its backup.").arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    if (WriteFileAtomically(fileName, text.toUtf8(), why)) return true;
    // A file that could not be made says so; any other error shows as it is.
    error = why.startsWith(QLatin1String("Can not create")) ? cannot + QStringLiteral("\r\n\r\n") + why : why;
    RestoreBackupFile(backup, fileName);
    return false;
}

void SaveRichEditText(QTextEdit* richEdit, QWidget* parent) {
    // A report saves as results do: the dialog starts where results were last
    // saved, apart from the other kinds of save.
    QString name = ChooseSaveFileName(parent, ProgramPaths::TSaveDialogKind::Results, QStringLiteral("Save As"),
                                      QStringLiteral("Text files (*.txt)"), QString(), nullptr, QStringLiteral("txt"));
    if (name.isEmpty()) return;
    QString text = richEdit->toPlainText();
    QTextCursor cursor = richEdit->textCursor();
    // The question comes only when text is selected; answering no saves the whole report. The
    // selection is read as a fragment because selectedText() would give paragraph separator
    // characters instead of line feeds.
    if (cursor.hasSelection() && AskYesNo(QStringLiteral("Do you want to save only the selected section?")))
        text = cursor.selection().toPlainText();
    QString error;
    if (!SaveReportText(text, name, error)) ReportError(error, TMessageKind::mkWarning);
}

void AddHeading(QTextEdit* richEdit, const QString& text) {
    QTextCursor cursor(richEdit->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat heading;
    heading.setForeground(QColor(0, 0, 255));
    heading.setFontWeight(QFont::Bold);
    double size = richEdit->document()->defaultFont().pointSizeF();
    // pointSizeF() is -1 for a font sized in pixels, so 10 stands in: such a heading gets 12
    // points, and a default of 9 gives 11.
    heading.setFontPointSize((size > 0 ? size : 10) + 2);
    // An empty document already has its first block, and a further one would leave a blank line
    // above the heading.
    if (!richEdit->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(text, heading);
    cursor.setCharFormat(QTextCharFormat());
    // Without the reset, text added next through the edit could take on the blue bold heading
    // format.
    richEdit->setCurrentCharFormat(QTextCharFormat());
}

} // namespace TextFileFunctions
