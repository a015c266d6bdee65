/*
 * Draws a map page and its legend with QPainter and sends them to a printer or PDF. Both public
 * print methods pass a drawing callback to Print, which opens the painter, hands over the page
 * size in device pixels and reports a failure. Print runs inside PrintThroughTemporaryPdf, so the
 * painter has ended before a finished PDF replaces its target. The legend is drawn after the page
 * and so lies over the map. Its measurements come from the painter's current font, which must
 * therefore be set before LegendBounds is called.
 */
#include "display/ui/PrinterFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>

#include "data/AtomicFileSet.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

namespace {
const QString PrinterError = QStringLiteral("Printer Error.");
}

QFont TKVRPrinter::DeviceFont(const QFont& font) {
    // A font sized in pixels means pixels of the screen it was chosen on; on a
    // printer of 600 or 1200 dots per inch the same number of device pixels
    // would be a speck. Its point size keeps the size the user saw.
    if (font.pixelSize() <= 0) return font;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, or with one that gives no usable resolution, 96 dots per inch is assumed,
    // which also keeps the division below valid.
    const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    QFont out = font;
    // A point is 1/72 inch: 16 pixels at 96 dots per inch become 16 * 72 / 96 = 12 points.
    out.setPointSizeF(font.pixelSize() * 72.0 / dpi);
    return out;
}

int TKVRPrinter::LineHeight(const QPainter& painter) {
    // The height a line of text takes (ascent and descent), in the painter's
    // device pixels: the unit the rows are drawn in. The ink box of the
    // letter alone is smaller than the words drawn, whose rows would overlap.
    return QFontMetrics(painter.font(), painter.device()).height();
}

// A null legend gives an empty list, and items without a layer are left out, so positions here can
// differ from the legend's. Hidden layers stay in; measuring and drawing skip them.
std::vector<TKVRGISObject*> TKVRPrinter::LegendLayers(TKVRLegend* legend) {
    std::vector<TKVRGISObject*> out;
    if (!legend) return out;
    for (int i = 0; i < legend->ItemCount(); ++i)
        if (TKVRGISObject* l = legend->GetItem(i)) out.push_back(l);
    return out;
}

QString PrinterErrorText(const QString& FileError) {
    return FileError.isEmpty() ? PrinterError : PrinterError + QStringLiteral("\r\n\r\n") + FileError;
}

bool PrintThroughTemporaryPdf(QPrinter& printer, const std::function<bool()>& produce, QString* FileError) {
    // Only a PDF with a file name takes the detour; for other output produce runs directly and its
    // result is returned unchanged.
    const QString target = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    if (target.isEmpty()) return produce();
    auto fail = [&](const QString& why) {
        if (FileError) *FileError = why;
        return false;
    };
    // A target that can not be written is refused before anything is printed.
    const QString problem = TargetWriteProblem(target);
    if (!problem.isEmpty()) return fail(problem);
    QString temp;
    {
        QTemporaryFile t(QFileInfo(target).absolutePath() + QStringLiteral("/.print-XXXXXX.pdf"));
        // The file has to outlive this block, because the printer opens it again by name. Leaving
        // the block closes the handle first; from then on each failure path before the commit
        // removes the file itself.
        t.setAutoRemove(false);
        if (!t.open())
            return fail(QStringLiteral("Can not create \"%1\": %2").arg(QDir::toNativeSeparators(target), t.errorString()));
        temp = t.fileName();
    }
    printer.setOutputFileName(temp);
    bool ok = false;
    try {
        ok = produce();
    } catch (...) {
        // The caller's printer gets its own file name back before the exception travels on, so a
        // later print does not go to the deleted temporary.
        printer.setOutputFileName(target);
        QFile::remove(temp);
        throw;
    }
    printer.setOutputFileName(target);
    // A missing file also has size 0 here. FileError is left alone, so the user sees the general
    // printer message without a file reason.
    if (!ok || QFileInfo(temp).size() == 0) {
        QFile::remove(temp);
        return false;
    }
    // Replaces the target only once the new file is whole, with the mode a
    // plain write would give it (the temporary is owner-only).
    TAtomicFileSet set;
    set.Adopt(target, temp);
    if (!set.Commit()) return fail(set.Error());
    return true;
}

// Exceptions derived from std::exception become a false result and one message. Others pass
// through to PrintThroughTemporaryPdf, which cleans up for a PDF and rethrows, so nothing is
// reported here.
bool TKVRPrinter::Print(QPrinter& printer, const std::function<void(QPainter&, const QSize&)>& draw) {
    QString fileError;
    const bool ok = PrintThroughTemporaryPdf(printer, [&] {
        QPainter painter;
        if (!painter.begin(&printer)) return false;
        try {
            // Only the size is passed on, so the callbacks lay out the page in coordinates
            // starting at 0,0.
            const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
            draw(painter, page.size());
        } catch (const std::exception&) {
            printer.abort();
            painter.end();
            return false;
        }
        // Ending the painter finishes the document; this must happen before the caller checks the
        // temporary file's size and moves it.
        return painter.end();
    }, &fileError);
    if (!ok) ReportError(PrinterErrorText(fileError), TMessageKind::mkInformation);
    return ok;
}

bool TKVRPrinter::PrintMap(QPrinter& printer, const QString& header, const QString& footer, TKVRGISImage* canvas,
                           const TDoubleRect& extent, const TPrintMargins& margins) {
    return Print(printer, [&](QPainter& p, const QSize& page) { DrawPage(p, page, header, canvas, extent, margins, footer); });
}

bool TKVRPrinter::PrintMapWithLegend(QPrinter& printer, const QString& header, const QString& footer, bool border,
                                     const QFont& legendFont, const QRect& legendRect, TKVRLegend* legend,
                                     TKVRGISImage* canvas, const TDoubleRect& extent, const TPrintMargins& margins,
                                     const QString& comments) {
    return Print(printer, [&](QPainter& p, const QSize& page) {
        DrawPage(p, page, header, canvas, extent, margins, footer);
        DrawLegend(p, comments, border, LegendLayers(legend), legendFont, legendRect);
    });
}

void TKVRPrinter::DrawPage(QPainter& painter, const QSize& pageSize, const QString& header, TKVRGISImage* canvas,
                           const TDoubleRect& extent, const TPrintMargins& margins, const QString& footer) {
    // Taken once, so header and footer show the same date even when midnight passes during
    // drawing.
    const QDate today = Today.isValid() ? Today : QDate::currentDate();
    painter.save();
    if (canvas) painter.setFont(DeviceFont(canvas->font()));
    const QFontMetrics fm(painter.font(), painter.device());
    if (!header.isEmpty()) {
        const QString text = ReplaceDateTag(header, today);
        // Centres the line: a text 800 wide on a page 4800 wide starts at 2000. A text wider than
        // the page gives a negative start and runs over both edges.
        const int x = (pageSize.width() - fm.horizontalAdvance(text)) / 2;
        painter.setPen(Qt::black);
        // drawText expects the baseline, so adding the ascent puts the top of the text 100 device
        // pixels down.
        painter.drawText(x, 100 + fm.ascent(), text);
    }
    const QRect map = PrintMapRect(pageSize.width(), pageSize.height(), margins);
    if (canvas) {
        // The inner save keeps the clip, and whatever painter state the layers change, away from
        // the footer.
        painter.save();
        painter.setClipRect(map);
        canvas->DrawLayers(painter, ViewForRect(map, extent));
        painter.restore();
    }
    if (!footer.isEmpty()) {
        const QString text = ReplaceDateTag(footer, today);
        const int x = (pageSize.width() - fm.horizontalAdvance(text)) / 2;
        painter.setPen(Qt::black);
        painter.setBackgroundMode(Qt::TransparentMode);
        // The text ends 50 device pixels above the page bottom.
        painter.drawText(x, pageSize.height() - 50 - fm.descent(), text);
    }
    painter.restore();
}

namespace {
// Blank text gives no lines at all, but empty lines inside other text keep their row: "a", an
// empty line and "b" give three entries.
QStringList CommentLines(const QString& comments) {
    if (comments.trimmed().isEmpty()) return {};
    QString c = comments;
    c.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return c.split(QLatin1Char('\n'));
}
}  // namespace

// Measures with the painter's current font, so the caller sets the legend font first. It must skip
// the same hidden layers and split the comments the same way as DrawLegend, or box and contents no
// longer match.
QRect TKVRPrinter::LegendBounds(QPainter& painter, const std::vector<TKVRGISObject*>& layers, const QRect& rect,
                                const QString& comments) {
    const int a = LineHeight(painter);
    const QFontMetrics fm(painter.font(), painter.device());
    std::vector<int> widths;
    for (TKVRGISObject* l : layers)
        if (l->Visible) widths.push_back(fm.horizontalAdvance(l->Name));
    int ch = 0, cw = 0;
    for (const QString& line : CommentLines(comments)) {
        ch += LegendRowStep(a);
        cw = std::max(cw, fm.horizontalAdvance(line));
    }
    return LegendBoundsFor(rect, a, widths, ch, cw);
}

void TKVRPrinter::DrawLegend(QPainter& painter, const QString& comments, bool border,
                             const std::vector<TKVRGISObject*>& layers, const QFont& font, const QRect& rect) {
    painter.save();
    painter.setFont(DeviceFont(font));
    const int a = LineHeight(painter);
    const QRect box = LegendBounds(painter, layers, rect, comments);
    if (border) {
        // Width 0 is a cosmetic pen, one device pixel wide at any resolution. The white fill
        // belongs to the border: without it the map shows through behind the rows.
        painter.setPen(QPen(Qt::black, 0, Qt::SolidLine));
        painter.setBrush(Qt::white);
        painter.drawRect(box);
    }
    const QFontMetrics fm(painter.font(), painter.device());
    int top = box.top() + a;
    // The step is added when the next visible row begins, so hidden layers leave no gap. With a
    // line height of 40 and the box top at 100, the first row is at 140 and the second one row
    // step lower.
    int previousStep = 0;
    for (TKVRGISObject* layer : layers) {
        if (!layer->Visible) continue;
        const int h = a;  // every caption is a line of the same font
        top += previousStep;
        previousStep = LegendRowStep(h);
        // The mark begins one line height inside the box and is one line height wide: for a box at
        // 0 and a height of 40 it spans 40 to 80, and the caption starts at 120.
        const QRect mark(QPoint(box.left() + h, top), QPoint(box.left() + 2 * h, top + h));
        TGraphicStyles& st = layer->Styles();
        switch (layer->ShapeType) {
        case stPoint:
        case stMultipoint:
            painter.setPen(st.Pen.ToQPen());
            painter.setBrush(st.Brush.ToQBrush());
            st.DrawMarker(layer, painter, QPoint(mark.left() + h / 2, mark.top() + h / 2));
            painter.setBrush(Qt::NoBrush);
            break;
        case stLine: {
            painter.setPen(st.Pen.ToQPen());
            // Four points make a zigzag: bottom left, top middle, bottom middle, top right.
            const QPoint pts[] = {{mark.left(), mark.bottom()}, {mark.left() + h / 2, mark.top()},
                                  {mark.left() + h / 2, mark.bottom()}, {mark.left() + h, mark.top()}};
            painter.drawPolyline(pts, 4);
            break;
        }
        case stPolygon:
            painter.setPen(st.Pen.ToQPen());
            painter.setBrush(st.Brush.ToQBrush());
            painter.drawRect(mark);
            painter.setBrush(Qt::NoBrush);
            break;
        default: break;
        }
        painter.setPen(Qt::black);
        const QRect text(QPoint(mark.right() + h, top), QPoint(box.right() - h, top + fm.height()));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, layer->Name);
    }
    // The comments, under the rows in the legend font.
    const QStringList lines = CommentLines(comments);
    if (!lines.isEmpty()) {
        // Moves past the last row drawn. With no visible layer the step is still 0 and the
        // comments start where the first row would be.
        top += previousStep;
        painter.setPen(Qt::black);
        for (const QString& line : lines) {
            painter.drawText(QRect(QPoint(box.left() + a, top), QPoint(box.right() - a / 2, top + fm.height())),
                             Qt::AlignLeft | Qt::AlignTop, line);
            top += LegendRowStep(a);
        }
    }
    painter.restore();
}
