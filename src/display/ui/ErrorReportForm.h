#pragma once
// The "KVR Error Report" window of the overlay reader/writer, and the rich-text
// report helpers of the text routines.
#include <QString>

class QTextEdit;
class QWidget;

// Makes TKVRGISReadWrite::ShowErrorReport use the error window: the one open
// window captioned "KVR Error Report" (created on first use, 450 x 200, centred,
// staying on top, holding the memo "Memo") gets the error list appended.
void InstallErrorReportWindow();
// Shows the errors in the window (creating it when there is none); returns it.
QWidget* ShowErrorReportWindow(const QStringList& errors);

namespace TextFileFunctions {
// Asks for a text file name ("Text files (*.txt)", starting in the results
// folder, see ChooseSaveFileName) and saves the report: only the
// selection when there is one and the user says so. The previous file is kept as
// its ".BAK" backup; on failure a warning is shown and the previous file restored.
void SaveRichEditText(QTextEdit* richEdit, QWidget* parent = nullptr);
// Saves Text as FileName with the backup rule above; false with Error on failure.
bool SaveReportText(const QString& text, const QString& fileName, QString& error);
// Appends Text as a new blue, bold heading two points larger than the default.
void AddHeading(QTextEdit* richEdit, const QString& text);
} // namespace TextFileFunctions
