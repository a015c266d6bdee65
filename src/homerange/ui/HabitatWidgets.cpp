#include "homerange/ui/HabitatWidgets.h"

#include <QCategoryAxis>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineSeries>
#include <QSaveFile>
#include <QScatterSeries>
#include <QTextStream>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

THabitatListView::THabitatListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setStretchLastSection(false);
}

void THabitatListView::DropRow(int source, int target) {
    if (source < 0 || target < 0 || source == target || source >= topLevelItemCount() || target >= topLevelItemCount())
        return;
    if (OnRowDropped) OnRowDropped(source, target);
}

void THabitatListView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this) event->acceptProposedAction();
    else event->ignore();
}

void THabitatListView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == this && itemAt(event->position().toPoint())) event->acceptProposedAction();
    else event->ignore();
}

void THabitatListView::dropEvent(QDropEvent* event) {
    // Rows are merged, never moved: the drop is handled here and Qt's move is refused.
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    QTreeWidgetItem* source = currentItem();
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (!target || !source) return;
    DropRow(indexOfTopLevelItem(source), indexOfTopLevelItem(target));
}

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
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (message) *message = QStringLiteral("Can not write \"%1\": %2").arg(fileName, file.errorString());
        return false;
    }
    QTextStream out(&file);
    for (const QString& line : HabitatTableLines(view, checkedOnly)) out << line << "\r\n";
    out.flush();
    if (!file.commit()) {
        if (message) *message = QStringLiteral("Can not write \"%1\": %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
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
        const double a = v.HasInterval ? v.Lower : v.Mean, b = v.HasInterval ? v.Upper : v.Mean;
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
    for (int k = 0; k < labels.size(); ++k) x->append(labels[k], k);
    auto* y = new QValueAxis;
    y->setTitleText(yTitle);
    const double pad = (hi - lo) > 0 ? 0.1 * (hi - lo) : 0.5;
    y->setRange(lo - pad, hi + pad);
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    // Colours are set after adding: adding a series gives it the theme's colour.
    for (QLineSeries* bar : bars) {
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
    QChartView::mouseReleaseEvent(event);
    if (OnZoomChanged) OnZoomChanged(chart()->isZoomed());
}
