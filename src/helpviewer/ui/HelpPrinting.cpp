#include "helpviewer/ui/HelpPrinting.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QLocale>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

namespace {
// Header and footer positions are given in points from the corners of their
// bands; the bands sit above and below the text of each page.
constexpr double kHeaderBand = 54.0;
constexpr double kFooterBand = 36.0;
constexpr double kInset = 50.0;
constexpr double kHeaderTop = 40.0;
constexpr double kFooterBottom = 20.0;
}  // namespace

void PrintHelpDocument(QPrinter* printer, const QTextDocument& doc, const THelpPrintHeader& header, int fromPage,
                       int toPage) {
    QPainter painter;
    if (!painter.begin(printer)) return;
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    const double unit = printer->logicalDpiY() / 72.0;  // device pixels per point
    const double headerBand = kHeaderBand * unit;
    const double footerBand = kFooterBand * unit;
    const QSizeF body(page.width(), std::max(1.0, page.height() - headerBand - footerBand));

    std::unique_ptr<QTextDocument> clone(doc.clone());
    // Text and links print in black; table and cell backgrounds and pictures
    // keep their colours.
    QTextCursor all(clone.get());
    all.select(QTextCursor::Document);
    QTextCharFormat black;
    black.setForeground(QColor(Qt::black));
    all.mergeCharFormat(black);
    clone->documentLayout()->setPaintDevice(printer);
    clone->setPageSize(body);
    const int pages = clone->pageCount();
    const int first = std::max(1, fromPage);
    const int last = std::min(pages, toPage);

    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8);
    const QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    const double width = page.width();

    for (int number = first; number <= last; ++number) {
        if (number > first) printer->newPage();
        painter.save();
        painter.translate(0, headerBand - (number - 1) * body.height());
        const QRectF clip(0, (number - 1) * body.height(), body.width(), body.height());
        painter.setClipRect(clip);
        clone->drawContents(&painter, clip);
        painter.restore();

        painter.save();
        painter.setFont(QFont(font, printer));
        painter.setPen(Qt::black);
        painter.setBackgroundMode(Qt::TransparentMode);
        const double inset = kInset * unit;
        if (header.Show) {
            const double top = kHeaderTop * unit;
            painter.drawText(QRectF(inset, top, width / 2 - inset, painter.fontMetrics().height() * 1.5),
                             Qt::AlignLeft | Qt::AlignTop, header.Title);
            painter.drawText(QRectF(width / 2, top, width / 2 - inset, painter.fontMetrics().height() * 1.5),
                             Qt::AlignRight | Qt::AlignTop, header.FileName);
        }
        const double footerTop = page.height() - footerBand;
        const double bottom = footerTop + kFooterBottom * unit;
        const double h = painter.fontMetrics().height() * 1.5;
        painter.drawText(QRectF(inset, bottom - h, width / 2 - inset, h), Qt::AlignLeft | Qt::AlignBottom, date);
        painter.drawText(QRectF(width / 2, bottom - h, width / 2 - inset, h), Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("Page ") + QString::number(number));
        painter.restore();
    }
    painter.end();
}

void PreviewHelpDocument(QWidget* parent, const QTextDocument& doc, const THelpPrintHeader& header) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, parent);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&doc, &header](QPrinter* p) { PrintHelpDocument(p, doc, header); });
    preview.exec();
}
