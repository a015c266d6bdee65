/*
 * Supplies the working parts of the habitat results windows: a merging table, an interval chart,
 * printing and a report menu. The table turns a drag into a pair of row numbers for OnRowDropped
 * and leaves its own rows alone; its text goes through HabitatTableLines, which SaveHabitatTable
 * also uses. The chart is rebuilt from scratch by Plot and tells its owner about the zoom state
 * through OnZoomChanged. For printing, a QPrinter is first set up by ChooseHabitatPrinter and then
 * passed to PrintHabitatPage; print and preview share PaintChart, so they scale alike.
 */
#include "homerange/ui/HabitatWidgets.h"

#include <QCategoryAxis>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QToolBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QTextEdit>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTextStream>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

#include "data/AtomicFileSet.h"
#include "display/ui/PrinterFunctions.h"
#include "display/ui/TextEditUnit.h"
#include "model/ErrorReporter.h"

THabitatListView::THabitatListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setStretchLastSection(false);
}

// Shared entry for real drags and direct calls. Invalid pairs are dropped silently: with 5 rows,
// (2, 2), (-1, 3) and (1, 5) do nothing, while (1, 4) reaches the callback. The -1 case occurs in
// practice, as indexOfTopLevelItem returns it for an item that is not top-level.
void THabitatListView::DropRow(int source, int target) {
    if (source < 0 || target < 0 || source == target || source >= topLevelItemCount() || target >= topLevelItemCount())
        return;
    if (OnRowDropped) OnRowDropped(source, target);
}

void THabitatListView::dragEnterEvent(QDragEnterEvent* event) {
    // Accepts drags that began in this very list; rows of another list would carry no meaningful
    // source index here.
    if (event->source() == this) event->acceptProposedAction();
    else event->ignore();
}

void THabitatListView::dragMoveEvent(QDragMoveEvent* event) {
    // Also needs a row under the cursor, so blank space below the last row refuses the drop.
    if (event->source() == this && itemAt(event->position().toPoint())) event->acceptProposedAction();
    else event->ignore();
}

void THabitatListView::dropEvent(QDropEvent* event) {
    // Rows are merged, never moved: the drop is handled here and Qt's move is refused.
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // The dragged row is taken to be the current one, which relies on the single-selection mode
    // set in the constructor.
    QTreeWidgetItem* source = currentItem();
    // A Qt item view removes the dragged rows itself when the drag ends as a move. Reporting
    // IgnoreAction prevents that, and it is set before the early return so that a drop on nothing
    // deletes no row either.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (!target || !source) return;
    DropRow(indexOfTopLevelItem(source), indexOfTopLevelItem(target));
}

// The caption line is present even when no row qualifies, so the result has at least one entry.
// Two columns and three rows, one of them checked, give 2 lines with checkedOnly and 4 without.
QStringList HabitatTableLines(const QTreeWidget* view, bool checkedOnly) {
    QStringList lines;
    QStringList captions;
    for (int c = 0; c < view->columnCount(); ++c) captions << view->headerItem()->text(c);
    lines << captions.join(QLatin1Char('\t'));
    for (int r = 0; r < view->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = view->topLevelItem(r);
        if (checkedOnly && item->checkState(0) != Qt::Checked) continue;
        QStringList cells;
        for (int c = 0; c < view->columnCount(); ++c) cells << item->text(c);
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines;
}

bool SaveHabitatTable(const QTreeWidget* view, bool checkedOnly, const QString& fileName, QString* message) {
    QString text;
    // Every line, the last one included, ends in CR LF; the text is written as UTF-8.
    for (const QString& line : HabitatTableLines(view, checkedOnly)) text += line + QStringLiteral("\r\n");
    QString error;
    if (WriteFileAtomically(fileName, text.toUtf8(), error)) return true;
    // The caller may pass a null message to ignore the reason; the return value still tells of the
    // failure.
    if (message) *message = error;
    return false;
}

TIntervalChartView::TIntervalChartView(QWidget* parent) : QChartView(parent) {
    chart()->legend()->hide();
    setRubberBand(QChartView::RectangleRubberBand);
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(320, 220);
}

void TIntervalChartView::Plot(const std::vector<TChartInterval>& values, const QStringList& labels, double xMax,
                              const QString& pointKey, const QString& intervalKey, const QString& xTitle,
                              const QString& yTitle) {
    QChart* c = chart();
    c->zoomReset();
    c->removeAllSeries();
    // removeAxis hands ownership of the axis back to the caller, so it has to be deleted here or
    // repeated plots would pile up axes. The series need no such step, since removeAllSeries
    // deletes them.
    for (QAbstractAxis* axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    m_intervals = 0;
    auto* points = new QScatterSeries;
    points->setName(pointKey);
    points->setColor(Qt::red);
    points->setBorderColor(Qt::red);
    points->setMarkerSize(9);
    double lo = 0.0, hi = 0.0;
    bool first = true;
    std::vector<QLineSeries*> bars;
    for (const TChartInterval& v : values) {
        points->append(v.X, v.Mean);
        // A point without an interval counts as one of zero height at its mean, so it still widens
        // the vertical range.
        const double a = v.HasInterval ? v.Lower : v.Mean, b = v.HasInterval ? v.Upper : v.Mean;
        // The first value sets the limits instead of being compared with the initial 0, which
        // would otherwise pull zero into every plot. The mean is compared too, in case it lies
        // outside its interval.
        lo = first ? std::min(a, v.Mean) : std::min({lo, a, v.Mean});
        hi = first ? std::max(b, v.Mean) : std::max({hi, b, v.Mean});
        first = false;
        if (!v.HasInterval) continue;
        auto* bar = new QLineSeries;
        bar->setName(intervalKey);
        bar->setColor(Qt::black);
        bar->append(v.X, v.Upper);
        bar->append(v.X, v.Lower);
        bar->setPointsVisible(true);
        bars.push_back(bar);
        ++m_intervals;
    }
    auto* x = new QCategoryAxis;
    x->setTitleText(xTitle);
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setRange(-1, xMax);
    // Label k sits at position k, so points need X = 0, 1, 2 and so on to line up with their
    // captions. QCategoryAxis wants distinct labels.
    for (int k = 0; k < labels.size(); ++k) x->append(labels[k], k);
    auto* y = new QValueAxis;
    y->setTitleText(yTitle);
    // Leaves a tenth of the span free above and below. An interval 1 to 4 and a lone mean of 5
    // give lo 1, hi 5, pad 0.4 and an axis from 0.6 to 5.4. With no span, as for a single mean of
    // 3 or no values, the fixed 0.5 keeps the axis from collapsing.
    const double pad = (hi - lo) > 0 ? 0.1 * (hi - lo) : 0.5;
    y->setRange(lo - pad, hi + pad);
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    // Colours are set after adding: adding a series gives it the theme's colour.
    for (QLineSeries* bar : bars) {
        // A series must be in the chart before it can be attached to an axis, and so must the
        // axis, hence this order.
        c->addSeries(bar);
        bar->attachAxis(x);
        bar->attachAxis(y);
        bar->setPen(QPen(Qt::black, 2));
        bar->setColor(Qt::black);
    }
    c->addSeries(points);
    points->attachAxis(x);
    points->attachAxis(y);
    points->setColor(Qt::red);
    points->setBorderColor(Qt::red);
    c->legend()->hide();
    if (OnZoomChanged) OnZoomChanged(false);
}

void TIntervalChartView::ZoomOut() {
    chart()->zoomReset();
    if (OnZoomChanged) OnZoomChanged(false);
}

void TIntervalChartView::mouseReleaseEvent(QMouseEvent* event) {
    // The base class applies the rubber-band zoom on release, so isZoomed is asked afterwards. The
    // callback runs on every release, even if the zoom did not change.
    QChartView::mouseReleaseEvent(event);
    if (OnZoomChanged) OnZoomChanged(chart()->isZoomed());
}

// ---------------------------------------------------------------------------
// Printing

QString HabitatPrintTitle() {
    return QStringLiteral("Ostrel\u2122 Compositional Analysis Results -- ") +
           QLocale().toString(QDate::currentDate(), QLocale::LongFormat);
}

bool ChooseHabitatPrinter(QWidget* parent, QPrinter& printer, const std::function<QString()>& askPdfName) {
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        const QString name = askPdfName ? askPdfName() : QString();
        // A missing callback and an empty name both cancel, and the printer is left as it was.
        if (name.isEmpty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(name);
        return true;
    }
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

namespace {
// Paints the chart from the page's top left corner with one scale for both directions, so its
// proportions hold. A 600 by 500 chart on a 3000 by 2000 page gets min(5, 4) = 4 and covers 2400
// by 2000. An empty widget size is replaced by 640 by 400, which avoids dividing by zero.
void PaintChart(QPainter& painter, const QRectF& page, QChartView* chart) {
    const QSize screen = chart->size().isEmpty() ? QSize(640, 400) : chart->size();
    const double scale = std::min(page.width() / screen.width(), page.height() / screen.height());
    painter.save();
    painter.scale(scale, scale);
    chart->render(&painter, QRectF(QPointF(0, 0), QSizeF(screen)));
    painter.restore();
}
} // namespace

bool PrintHabitatPage(QPrinter& printer, const QString& title, QTextEdit* report, QChartView* chart) {
    printer.setDocName(title);
    QString fileError;
    const bool ok = PrintThroughTemporaryPdf(printer, [&] {
        if (report) {
            // Margins come before pageRect is read below, because that rectangle excludes them and
            // sets the text's page size.
            printer.setPageMargins(QMarginsF(1, 1, 1, 1), QPageLayout::Inch);
            // Works on a clone, so that the new page size does not reflow the report on the
            // screen.
            std::unique_ptr<QTextDocument> copy(report->document()->clone());
            copy->setPageSize(printer.pageRect(QPrinter::Point).size());
            copy->print(&printer);
            // QTextDocument::print returns nothing, so the outcome is read from the printer's
            // state.
            return printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
        }
        // With neither report nor chart there is nothing to paint, and that counts as success.
        if (!chart) return true;
        QPainter painter;
        if (!painter.begin(&printer)) return false;
        PaintChart(painter, printer.pageLayout().paintRectPixels(printer.resolution()), chart);
        return painter.end();
    }, &fileError);
    if (!ok) ReportError(PrinterErrorText(fileError), TMessageKind::mkInformation);
    return ok;
}

void PreviewHabitatChart(QWidget* parent, QChartView* chart, const QString& title) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, parent);
    // The preview asks for a repaint whenever its page settings change, so the paint rectangle is
    // worked out anew from the printer it passes.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [chart](QPrinter* p) {
        QPainter painter(p);
        PaintChart(painter, p->pageLayout().paintRectPixels(p->resolution()), chart);
    });
    preview.exec();
}

// ---------------------------------------------------------------------------
// Report pop-up

void FillHabitatReportMenu(TFrameMemo* memo, QMenu& menu) {
    memo->AddMenuItems(menu);
    // The memo's general pop-up also undoes and opens files; these reports do neither.
    for (QAction* a : menu.actions())
        if (a->text() == QLatin1String("Undo&ck") || a->text() == QLatin1String("&Open")) {
            // Removing an action only detaches it from the menu, so it is deleted as well.
            // actions() returns a copy of the list, which keeps the loop valid meanwhile.
            menu.removeAction(a);
            delete a;
        }
    // In this window's order: "Copy to Output &Log" before "Se&lect All" and "&Font".
    const QList<QAction*> items = menu.actions();
    QAction* log = nullptr;
    QAction* selectAll = nullptr;
    for (QAction* a : items) {
        if (a->text() == QLatin1String("Copy to Output &Log")) log = a;
        if (a->text() == QLatin1String("Se&lect All")) selectAll = a;
    }
    // Entries are recognised by their exact text, ampersands included. If either is not found the
    // order stays as it was; insertAction then places the log entry directly before the other.
    if (log && selectAll) {
        menu.removeAction(log);
        menu.insertAction(selectAll, log);
    }
}

void UseHabitatReportMenu(TFrameMemo* memo) {
    memo->ToolBar()->hide();
    QTextEdit* edit = memo->RichEdit();
    // Drops the connections from this signal to the memo, so that its own pop-up does not open as
    // well. The memo is also the context of the new connection, so a second call replaces the
    // handler instead of doubling it.
    QObject::disconnect(edit, &QTextEdit::customContextMenuRequested, memo, nullptr);
    QObject::connect(edit, &QTextEdit::customContextMenuRequested, memo, [memo, edit](const QPoint& pos) {
        // The menu is built afresh for each request and destroyed when it closes.
        QMenu menu(memo);
        FillHabitatReportMenu(memo, menu);
        menu.exec(edit->mapToGlobal(pos));
    });
}
