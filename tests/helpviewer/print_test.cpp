// Printing help pages to PDF: the text of every page, the header and footer.
#include <gtest/gtest.h>

#include <QDate>
#include <QImage>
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
    // An empty string comes back when the tool cannot be started or takes longer than 30 seconds.
    // Checks that some text is missing would pass on it, so a test also needs a check that some
    // text is present.
    QProcess process;
    process.start("pdftotext", {"-layout", pdf, "-"});
    if (!process.waitForFinished(30000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PrintToPdf(const QTemporaryDir& dir, const QTextDocument& doc, const THelpPrintHeader& header, int from = 1,
                   int to = 9999) {
    // from and to are page numbers counted from 1, and the default 9999 stands for the end of the
    // document. Further calls with the same dir overwrite out.pdf.
    const QString pdf = dir.filePath("out.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    PrintHelpDocument(&printer, doc, header, from, to);
    // The printer still exists while the PDF is read, so PrintHelpDocument has to finish its
    // painting before it returns.
    return PdfText(pdf);
}

TEST(HelpPrinting, EveryPageHasHeaderAndFooter) {
    QTemporaryDir dir;
    QString html = "<html><head><title>Kernel estimates</title></head><body>";
    // The 150 paragraphs are there to fill several pages; the test goes on only if there are at
    // least three.
    for (int i = 0; i < 150; ++i) html += QStringLiteral("<p>Paragraph number %1 of the kernel page.</p>").arg(i);
    html += "</body></html>";
    QTextDocument doc;
    doc.setHtml(html);
    const QString text = PrintToPdf(dir, doc, THelpPrintHeader{true, "Kernel estimates", "kernel.htm"});
    // pdftotext ends a page with a form feed, which would leave an empty piece after the last one.
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 3);
    const QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    for (int i = 0; i < pages.size(); ++i) {
        // A page of blanks alone is passed over but still counted in i, so the expected page
        // numbers stay in step.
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
    // The range picks page 2 of the whole document, and the page keeps that number instead of
    // starting again at 1. With the first header field false the file name is not printed, while
    // the page number still is.
    const QString text = PrintToPdf(dir, doc, THelpPrintHeader{false, "Title", "file.htm"}, 2, 2);
    EXPECT_FALSE(text.contains("Page 1"));
    EXPECT_TRUE(text.contains("Page 2"));
    EXPECT_FALSE(text.contains("Page 3"));
    EXPECT_FALSE(text.contains("file.htm"));
    EXPECT_FALSE(text.contains("Line 0\n"));
}

// Text prints in black, links and coloured text included; table backgrounds
// keep their colour.
TEST(HelpPrinting, TextInBlackOnTableBackgrounds) {
    QTemporaryDir dir;
    QTextDocument doc;
    // The large font gives strokes thick enough to stay dark at 40 dots per inch, where thin ones
    // would blur to grey.
    doc.setHtml("<p><font color=red size=7>RED TEXT</font> <a href=\"x.htm\"><font size=7>LINK</font></a></p>"
                "<table><tr><td bgcolor=\"#ffff00\" width=300 height=200>cell</td></tr></table>");
    const QString pdf = dir.filePath("colours.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    PrintHelpDocument(&printer, doc, THelpPrintHeader{});
    QProcess process;
    // Only the first page is drawn. pdftoppm pads the number to the digits of the page count, so
    // page-1.png is the name for a document of fewer than ten pages.
    process.start("pdftoppm", {"-r", "40", "-f", "1", "-l", "1", "-png", pdf, dir.filePath("page")});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QImage image(dir.filePath("page-1.png"));
    ASSERT_FALSE(image.isNull());
    // The bands leave room for blended edges and keep the colours apart: pure yellow has green at
    // 255 and so does not count as red, which wants green below 100.
    int red = 0, blue = 0, yellow = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            blue += c.blue() > 150 && c.red() < 100;
            yellow += c.red() > 200 && c.green() > 200 && c.blue() < 80;
            dark += c.red() < 60 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_EQ(red, 0);
    EXPECT_EQ(blue, 0);
    // A blank picture would also be free of red and blue. These lower limits make sure that the
    // text and the cell were drawn at all.
    EXPECT_GT(yellow, 500);
    EXPECT_GT(dark, 50);
}

TEST(HelpPrinting, CategoryOfTheArchive) {
    QTemporaryDir dir;
    TFormHelp w({WriteFile(dir, "help.rhf", SampleManual().File())});
    w.show();
    THelpBrowser view;
    // The category takes in the whole branch: "Kernel width" lies two levels below the heading,
    // and "Included note" comes from the include in mcp.htm. Statistics is the next heading at the
    // same level and must stay out.
    view.SetHtmlDocument(w.CategoryHtml(w.Contents().FindText("Home range"), false));
    const QString text = PrintToPdf(dir, *view.document(), THelpPrintHeader{true, "Home range", "help.rhf"});
    for (const char* expected : {"Home range", "Minimum convex polygon", "Included note", "Kernel width", "Page 1"})
        EXPECT_TRUE(text.contains(expected)) << expected;
    EXPECT_FALSE(text.contains("Statistics"));
}
}  // namespace
