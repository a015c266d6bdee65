// Printing help pages to PDF: the text of every page, the header and footer.
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>

#include "helpviewer/ui/HelpBrowser.h"
#include "helpviewer/ui/HelpPrinting.h"
#include "helpviewer/ui/RynHelpUnit.h"
#include "support/ArchiveWriter.h"

namespace {
// The text of a PDF, pages separated by form feeds (Debian poppler-utils).
QString PdfText(const QString& pdf) {
    QProcess process;
    process.start("pdftotext", {"-layout", pdf, "-"});
    if (!process.waitForFinished(30000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PrintToPdf(const QTemporaryDir& dir, const QTextDocument& doc, const THelpPrintHeader& header, int from = 1,
                   int to = 9999) {
    const QString pdf = dir.filePath("out.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    PrintHelpDocument(&printer, doc, header, from, to);
    return PdfText(pdf);
}

TEST(HelpPrinting, EveryPageHasHeaderAndFooter) {
    QTemporaryDir dir;
    QString html = "<html><head><title>Kernel estimates</title></head><body>";
    for (int i = 0; i < 150; ++i) html += QStringLiteral("<p>Paragraph number %1 of the kernel page.</p>").arg(i);
    html += "</body></html>";
    QTextDocument doc;
    doc.setHtml(html);
    const QString text = PrintToPdf(dir, doc, THelpPrintHeader{true, "Kernel estimates", "kernel.htm"});
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 3);
    const QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    for (int i = 0; i < pages.size(); ++i) {
        if (pages[i].trimmed().isEmpty()) continue;
        SCOPED_TRACE(i);
        EXPECT_TRUE(pages[i].contains("Kernel estimates"));
        EXPECT_TRUE(pages[i].contains("kernel.htm"));
        EXPECT_TRUE(pages[i].contains(date));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1").arg(i + 1)));
    }
    EXPECT_TRUE(text.contains("Paragraph number 0 "));
    EXPECT_TRUE(text.contains("Paragraph number 149 "));
}

TEST(HelpPrinting, PageRangeAndNoHeaderWithoutActivePage) {
    QTemporaryDir dir;
    QString html;
    for (int i = 0; i < 150; ++i) html += QStringLiteral("<p>Line %1</p>").arg(i);
    QTextDocument doc;
    doc.setHtml(html);
    const QString text = PrintToPdf(dir, doc, THelpPrintHeader{false, "Title", "file.htm"}, 2, 2);
    EXPECT_FALSE(text.contains("Page 1"));
    EXPECT_TRUE(text.contains("Page 2"));
    EXPECT_FALSE(text.contains("Page 3"));
    EXPECT_FALSE(text.contains("file.htm"));
    EXPECT_FALSE(text.contains("Line 0\n"));
}

TEST(HelpPrinting, CategoryOfTheArchive) {
    QTemporaryDir dir;
    TFormHelp w({WriteFile(dir, "help.rhf", SampleManual().File())});
    w.show();
    THelpBrowser view;
    view.SetHtmlDocument(w.CategoryHtml(w.Contents().FindText("Home range"), false));
    const QString text = PrintToPdf(dir, *view.document(), THelpPrintHeader{true, "Home range", "help.rhf"});
    for (const char* expected : {"Home range", "Minimum convex polygon", "Included note", "Kernel width", "Page 1"})
        EXPECT_TRUE(text.contains(expected)) << expected;
    EXPECT_FALSE(text.contains("Statistics"));
}
}  // namespace
