// Printing of help documents with a header and a footer on every page.
#pragma once

#include <QString>

class QPrinter;
class QTextDocument;
class QWidget;

struct THelpPrintHeader {
    bool Show = false;  // the header is drawn only while a page is active
    QString Title;      // left: the document title
    QString FileName;   // right: the entry name of the page
};

// Prints pages fromPage to toPage (counted from 1) of doc; the footer holds
// the date and "Page n".
void PrintHelpDocument(QPrinter* printer, const QTextDocument& doc, const THelpPrintHeader& header,
                       int fromPage = 1, int toPage = 9999);

// The print preview window for doc, modal.
void PreviewHelpDocument(QWidget* parent, const QTextDocument& doc, const THelpPrintHeader& header);
