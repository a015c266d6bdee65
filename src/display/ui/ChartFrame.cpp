/*
 * Joins a chart, its view, a toolbar and a popup menu in one frame and carries out their commands
 * on the chart, which the frame owns. The view passes mouse events back: a double click is
 * hit-tested to pick a modal editor, and a right click without a drag opens the menu. The methods
 * that fill series forward to free functions of the same names. Saving, copying and printing draw
 * the chart anew through the view at a size of their own. CreateChartFrame puts a frame on a tab
 * page or straight into a given parent.
 */
#include "display/ui/ChartFrame.h"
#include "controls/SaveFileDialog.h"
#include "data/AtomicFileSet.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColorDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "display/ui/ChartAxisUnit.h"
#include "display/ui/ChartLegendUnit.h"
#include "display/ui/ChartSeriesUnit.h"
#include "display/ui/ChartTitle.h"
#include "display/ui/ChartView.h"
#include "display/ui/DialogHelp.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"

// Sets the starting look, builds the parts, then links them. The chart callbacks come after
// BuildMenu because AddSeriesMenuItem needs the m_seriesMenu created there.
TFrameChart::TFrameChart(QWidget* parent) : QFrame(parent), m_chart(std::make_unique<TChart>()) {
    setObjectName(QStringLiteral("FrameChart"));
    TChart& c = *m_chart;
    c.Color = clChartWhite;
    c.BackWallTransparent = true;
    c.LeftWallColor = clChartAqua;
    c.View3D = true;
    c.Chart3DPercent = 30;
    c.Legend.LegendStyle = lsSeries;
    c.Legend.ShadowColor = clChartGray;
    c.Legend.ShadowSize = 2;
    c.Title.Visible = false;
    c.Title.Text.clear();
    c.AllowZoom = false;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolBar->setMovable(false);
    layout->addWidget(m_toolBar);
    m_view = new TChartView(m_chart.get(), this);
    m_view->setObjectName(QStringLiteral("Chart"));
    layout->addWidget(m_view, 1);
    BuildToolBar();
    BuildMenu();

    c.OnSeriesCreated = [this](TChartSeries* s) { AddSeriesMenuItem(s); };
    // take() drops the map entry and returns its action, or null for a series without one.
    // Deleting the action also removes it from the menu.
    c.OnRemoveSeries = [this](TChartSeries* s) {
        if (QAction* a = m_seriesActions.take(s)) delete a;
    };
    m_view->OnMousePress = [this](QMouseEvent* e) { ChartMouseDown(e->button(), e->position().toPoint()); };
    m_view->OnMouseRelease = [this](QMouseEvent* e) { ChartMouseUp(e->button(), e->position().toPoint()); };
    m_view->OnDoubleClick = [this](QMouseEvent* e) { ChartDblClick(e->position().toPoint()); };
}

// Members are destroyed after this body, and child widgets only later in the base class, so a view
// left to its parent would outlive the chart. The callbacks are cleared first so that the chart
// can't call back into the frame while it is being taken down.
TFrameChart::~TFrameChart() {
    m_chart->OnSeriesCreated = nullptr;
    m_chart->OnRemoveSeries = nullptr;
    // The view observes the chart: free it first.
    delete m_view;
    m_view = nullptr;
}

void TFrameChart::BuildToolBar() {
    const auto add = [this](const QString& text, const QString& hint) {
        QAction* a = m_toolBar->addAction(text);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        return a;
    };
    m_close = add(QStringLiteral("Cl&ose"), QStringLiteral("Close Chart Window"));
    m_save = add(QStringLiteral("&Save"), QStringLiteral("Save Chart"));
    m_copy = add(QStringLiteral("&Copy"), QStringLiteral("Copy Chart"));
    m_print = add(QStringLiteral("&Print"), QStringLiteral("Print Chart"));
    m_zoomIn = add(QStringLiteral("&Zoom In"), QStringLiteral("Zoom In"));
    m_zoomIn->setCheckable(true);
    m_zoomOut = add(QStringLiteral("Zoom &Out"), QStringLiteral("Zoom Out"));
    m_help = add(QStringLiteral("&Help"), QStringLiteral("Chart Help"));

    connect(m_close, &QAction::triggered, this, [this] {
        // Only a parent that is itself a window is closed; on a tab page the command does nothing.
        if (parentWidget() && parentWidget()->isWindow()) parentWidget()->close();
    });
    connect(m_save, &QAction::triggered, this, [this] {
        // A handler in OnAskFileName takes the place of the dialog. An empty name means cancelled;
        // a name without a suffix becomes a metafile, so "plot" is saved as "plot.emf".
        const QString name = OnAskFileName ? OnAskFileName()
                                           : ChooseSaveFileName(
                                                 this, ProgramPaths::TSaveDialogKind::Results, QStringLiteral("Save Chart"),
                                                 QStringLiteral("Enhanced Metafiles (*.emf);;Bitmaps (*.bmp)"));
        if (name.isEmpty()) return;
        QString file = name;
        if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".emf");
        SaveChart(file);
    });
    connect(m_copy, &QAction::triggered, this, [this] { CopyChart(); });
    connect(m_print, &QAction::triggered, this, [this] { PrintChart(); });
    // toggled also fires when code sets the check mark, so the button, the chart's flag and the
    // view's flag change together.
    connect(m_zoomIn, &QAction::toggled, this, [this](bool on) {
        m_chart->AllowZoom = on;
        m_view->SetZoomAllowed(on);
    });
    connect(m_zoomOut, &QAction::triggered, this, [this] { m_view->UndoZoom(); });
    connect(m_help, &QAction::triggered, this, [this] {
        ShowDialogHelp(this, RYNOnHelp, QStringLiteral("charts.htm"));
    });
}

void TFrameChart::BuildMenu() {
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenuChart"));
    connect(m_popup->addAction(QStringLiteral("Edit &X Axis")), &QAction::triggered, this,
            [this] { EditAxis(&m_chart->BottomAxis); });
    connect(m_popup->addAction(QStringLiteral("Edit &Y Axis")), &QAction::triggered, this,
            [this] { EditAxis(&m_chart->LeftAxis); });
    connect(m_popup->addAction(QStringLiteral("Edit &Title")), &QAction::triggered, this, [this] { EditTitle(); });
    connect(m_popup->addAction(QStringLiteral("Edit &Legend")), &QAction::triggered, this, [this] { EditLegend(); });
    m_popup->addSeparator();
    m_seriesMenu = m_popup->addMenu(QStringLiteral("Edit &Series"));
    QMenu* props = m_popup->addMenu(QStringLiteral("Chart &Properties"));
    QMenu* colours = props->addMenu(QStringLiteral("&Backgroud Colors"));
    connect(colours->addAction(QStringLiteral("&White")), &QAction::triggered, this,
            [this] { SetChartColor(clChartWhite); });
    connect(colours->addAction(QStringLiteral("&Black")), &QAction::triggered, this,
            [this] { SetChartColor(clChartBlack); });
    connect(colours->addAction(QStringLiteral("&Other")), &QAction::triggered, this, [this] {
        const TChartColor c = m_chart->Color;
        const QColor chosen = QColorDialog::getColor(ChartQColor(c), this);
        // A cancelled dialog returns an invalid colour and the background stays. Red is the low
        // byte, so pure blue becomes 0xFF0000.
        if (chosen.isValid())
            SetChartColor(TChartColor(chosen.red()) | (TChartColor(chosen.green()) << 8) |
                          (TChartColor(chosen.blue()) << 16));
    });
    m_popup->addSeparator();
    m_3d = m_popup->addAction(QStringLiteral("3D &Image"));
    m_showLegend = m_popup->addAction(QStringLiteral("Show &Legend"));
    m_showFrame = m_popup->addAction(QStringLiteral("Show &Frame"));
    for (QAction* a : {m_3d, m_showLegend, m_showFrame}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    // triggered fires on a click or a call to trigger(), but not on setChecked(), so the initial
    // ticks set above don't write to the chart.
    connect(m_3d, &QAction::triggered, this, [this](bool on) {
        m_chart->View3D = on;
        m_chart->Changed();
    });
    connect(m_showLegend, &QAction::triggered, this, [this](bool on) {
        m_chart->Legend.Visible = on;
        m_chart->Changed();
    });
    connect(m_showFrame, &QAction::triggered, this, [this](bool on) {
        m_chart->FrameVisible = on;
        m_chart->Changed();
    });
}

// The text must match exactly, ampersand included, as in "Edit &X Axis". The first match wins;
// null means there is none.
QAction* TFrameChart::MenuAction(const QString& text) const {
    for (QAction* a : m_popup->findChildren<QAction*>())
        if (a->text() == text) return a;
    for (QMenu* m : m_popup->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            if (a->text() == text) return a;
    return nullptr;
}

QAction* TFrameChart::SeriesAction(const TChartSeries* s) const { return m_seriesActions.value(s, nullptr); }

void TFrameChart::SetChartColor(TChartColor c) {
    m_chart->Color = c;
    m_chart->Changed();
}

// The item keeps the title the series has at this moment. The click handler holds the action and
// not the series, and finds the series by searching the map for that action.
void TFrameChart::AddSeriesMenuItem(TChartSeries* s) {
    QAction* a = m_seriesMenu->addAction(s->Title);
    m_seriesActions.insert(s, a);
    connect(a, &QAction::triggered, this, [this, a] {
        for (auto it = m_seriesActions.cbegin(); it != m_seriesActions.cend(); ++it)
            if (it.value() == a) {
                // Editing may remove the series and, through OnRemoveSeries, its map entry, which
                // would invalidate the iterator. The loop must therefore end right after this
                // call.
                EditSeries(const_cast<TChartSeries*>(it.key()));
                return;
            }
    });
}

bool TFrameChart::AddSeries(const QString& title, int kind) { return AddKindSeries(*m_chart, title, kind) != nullptr; }

TChartSeries* TFrameChart::GetSeries(int i) const { return m_chart->Series(i); }

// The :: is needed here and in the methods below: without it the name would mean the member
// itself, which would call itself without end.
void TFrameChart::FillSeries(const TDoubleArray& values, const QStringList& labels, TChartSeries* series) {
    ::FillSeries(values, labels, series);
}

void TFrameChart::FillSeriesFromList(const QList<double>& values, const QStringList& labels, TChartSeries* series) {
    TDoubleArray a;
    for (double v : values) a.Add(v);
    ::FillSeries(a, labels, series);
}

void TFrameChart::FillSeriesFromStrings(const QStringList& values, const QStringList& labels, TChartSeries* series) {
    TDoubleArray a;
    for (const QString& t : values) {
        double v = 0;
        // Text that isn't a number still takes a place, so later values keep their positions: "1",
        // "x", "3" gives 1, ChartMissingValue, 3.
        a.Add(TryTextToFloat(t.trimmed(), v) ? v : ChartMissingValue);
    }
    ::FillSeries(a, labels, series);
}

void TFrameChart::FillSeriesXY(const TDoublePointArray& points, const QStringList& labels, TChartSeries* series) {
    ::FillSeriesXY(points, labels, series);
}

void TFrameChart::FillSeriesXYArrays(const TDoubleArray& xValues, const TDoubleArray& yValues, TChartSeries* series,
                                     const QStringList& labels) {
    ::FillSeriesXYArrays(xValues, yValues, series, labels);
}

void TFrameChart::FillHistogram(const TDoubleArray& values, TChartSeries* series, int binCount) {
    ::FillHistogram(values, series, binCount);
}

void TFrameChart::FillErrorBar(const TDoubleArray& values, TChartSeries* series) { ::FillErrorBar(values, series); }

void TFrameChart::FillPie(const TDoubleArray& values, const QStringList& labels, TChartSeries* series) {
    ::FillPie(values, labels, series);
}

void TFrameChart::FillSeriesByKind(TChartSeries* series, const TDoubleArray& xValues, int kind,
                                   const QStringList& labels, const TDoubleArray& yValues) {
    ::FillSeriesByKind(series, xValues, kind, labels, yValues);
}

bool TFrameChart::AddSeriesFromLayer(TKVRShapeList* layer, const QString& labelField, int kind,
                                     const QStringList& entries) {
    return ::AddSeriesFromLayer(*m_chart, layer, labelField, kind, entries);
}

// Callers must go on with the returned pointer, as a change of kind can put a new series in place
// of the one passed in.
TChartSeries* TFrameChart::ChangeSeriesKind(TChartSeries* series, const TSeriesInfo& info) {
    return ::ChangeSeriesKind(*m_chart, series, info);
}

void TFrameChart::RemoveSeries(TChartSeries* series) { m_chart->RemoveSeries(series); }

void TFrameChart::HideToolButtons(bool hide) {
    m_hideToolButtons = hide;
    ApplyToolButtonVisibility();
}

// The two zoom buttons are not affected by hiding. Close needs more than the others: the parent
// must be a window and m_closeHidden unset. The result depends on the parent at the time of the
// call, so run this again after moving the frame.
void TFrameChart::ApplyToolButtonVisibility() {
    for (QAction* a : {m_copy, m_save, m_print, m_help}) a->setVisible(!m_hideToolButtons);
    const bool onWindow = parentWidget() && parentWidget()->isWindow();
    m_close->setVisible(!m_hideToolButtons && onWindow && !m_closeHidden);
}

void TFrameChart::ChartMouseDown(Qt::MouseButton, const QPoint& pixel) { m_downPixel = pixel; }

// Tells a right click from a right drag by the distance to the point ChartMouseDown stored, up to
// 2 pixels each way. Pressed at (100, 100), a release at (102, 98) is a click and one at (103,
// 100) is not. With popup false it only answers whether the menu would open.
bool TFrameChart::ChartMouseUp(Qt::MouseButton button, const QPoint& pixel, bool popup) {
    if (button != Qt::RightButton) return false;
    if (std::abs(pixel.x() - m_downPixel.x()) > 2 || std::abs(pixel.y() - m_downPixel.y()) > 2) return false;
    if (popup) m_popup->popup(m_view->viewport()->mapToGlobal(pixel));
    return true;
}

void TFrameChart::ChartDblClick(const QPoint& pixel) {
    const TChartHit hit = m_view->HitTest(pixel);
    switch (hit.Part) {
    case cpLegend: EditLegend(); break;
    case cpAxisLeft: EditAxis(&m_chart->LeftAxis); break;
    case cpAxisBottom: EditAxis(&m_chart->BottomAxis); break;
    case cpSeries: EditSeries(hit.Series); break;
    case cpTitle:
    case cpFoot: EditTitle(); break;
    default: break;
    }
}

// The form works directly on the frame's own axis, so there is nothing to copy back after exec().
// The help handler must be handed over before exec(), which returns only when the form closes.
void TFrameChart::EditAxis(TChartAxis* axis) {
    TFormChartAxis form(this);
    form.SetChart(m_chart.get());
    form.SetAxis(axis);
    form.RYNOnHelp = RYNOnHelp;
    form.exec();
}

void TFrameChart::EditTitle() {
    TFormChartTitle form(this);
    form.SetChart(m_chart.get());
    form.RYNOnHelp = RYNOnHelp;
    form.exec();
}

void TFrameChart::EditLegend() {
    TFormLegendProperties form(this);
    form.SetChart(m_chart.get());
    form.RYNOnHelp = RYNOnHelp;
    form.exec();
}

// A null series, or one that isn't in this chart, is ignored. The form only records the wish to
// delete; the removal waits until exec() has returned, so the series isn't freed under the open
// dialog.
void TFrameChart::EditSeries(TChartSeries* series) {
    if (!series || m_chart->IndexOf(series) < 0) return;
    TFormSeriesProperties form(this);
    form.OwnerFrame = this;
    form.RYNOnHelp = RYNOnHelp;
    form.SetSeries(series);
    form.exec();
    // After a change of kind the series edited is the replacement.
    if (form.DeleteSeries && form.EditedSeries && m_chart->IndexOf(form.EditedSeries) >= 0)
        RemoveSeries(form.EditedSeries);
}

namespace {
// Uses the size asked for if valid, otherwise the viewport's. A viewport with a side of 10 pixels
// or less, as before the first layout, gives 640 by 480: 5 by 300 is replaced, 800 by 500 is kept.
QSize PictureSize(const TChartView* view, const QSize& size) {
    if (size.isValid()) return size;
    const QSize s = view->viewport()->size();
    return s.isValid() && s.width() > 10 && s.height() > 10 ? s : QSize(640, 480);
}
}  // namespace

// The suffix picks the format, whatever its case: "Plot.EMF" is a metafile, and any other suffix
// or none gives a bitmap. Failures are reported to the user here, so callers need only the result.
bool TFrameChart::SaveChart(const QString& fileName, const QSize& size) {
    const QSize picture = PictureSize(m_view, size);
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    QString error;
    if (suffix == QLatin1String("emf")) {
        if (!SaveChartMetafile(m_view, fileName, picture, &error)) {
            ReportError(QStringLiteral("Could not save the chart: %1").arg(error));
            return false;
        }
        return true;
    }
    // A bitmap on white, written whole or not at all.
    const QImage img = m_view->RenderImage(picture, Qt::white).convertToFormat(QImage::Format_RGB888);
    const bool written = WriteFileThrough(
        fileName,
        [&](QIODevice& device, QString& reason) {
            if (img.save(&device, "BMP")) return true;
            reason = QStringLiteral("the picture could not be encoded");
            return false;
        },
        error);
    if (!written) {
        ReportError(QStringLiteral("Could not save the chart: %1").arg(error));
        return false;
    }
    return true;
}

// trigger() flips the menu's check mark and runs its handler, so the tick and View3D change
// together.
void TFrameChart::Toggle3D() { m_3d->trigger(); }

void TFrameChart::CopyChart() {
    const QSize picture = PictureSize(m_view, QSize());
    auto* mime = new QMimeData();
    mime->setImageData(m_view->RenderImage(picture, Qt::white));
    QByteArray svg;
    {
        // The block ends the painter before the generator and the buffer, which completes the SVG
        // text. svg must not be read before that.
        QBuffer buffer(&svg);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator gen;
        gen.setOutputDevice(&buffer);
        gen.setSize(picture);
        gen.setViewBox(QRect(QPoint(0, 0), picture));
        QPainter p(&gen);
        m_view->RenderTo(p, QRectF(QPointF(0, 0), QSizeF(picture)));
    }
    mime->setData(QStringLiteral("image/svg+xml"), svg);
    const QByteArray emf = ChartMetafileBytes(m_view, picture);
    // Without metafile bytes both entries are left out, and the image and SVG still go to the
    // clipboard.
    if (!emf.isEmpty()) {
        mime->setData(QStringLiteral("image/emf"), emf);
        mime->setData(QStringLiteral("image/x-emf"), emf);
    }
    // The clipboard takes ownership of mime, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(mime);
}

void TFrameChart::PrintChart() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, this);
    // The preview asks for the page whenever it needs to draw it and again to print, so
    // PaintChartPage can run several times and must not change the chart.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PaintChartPage(*p); });
    preview.exec();
}

bool TFrameChart::PaintChartPage(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The chart is laid out on the page's size in layout pixels and scaled to
    // the printer's resolution, so that its fonts print at their point size
    // and its lines and spaces at the size they have on the screen.
    const double sx = double(printer.logicalDpiX()) / ChartLayoutDpi();
    const double sy = double(printer.logicalDpiY()) / ChartLayoutDpi();
    painter.scale(sx, sy);
    // Dividing by the scale makes the chart fill the page again after scaling. If the printer had
    // 600 dpi and the layout 100, sx would be 6, and a page 6000 pixels wide would be laid out
    // 1000 wide.
    m_view->RenderTo(painter, QRectF(0, 0, page.width() / sx, page.height() / sy));
    return painter.end();
}

// A tab widget as parent gets a new page, labelled with title, to hold the frame; another parent
// holds the frame itself. With a null parent the frame has no owner and the caller must free it.
TFrameChart* CreateChartFrame(const QString& title, const QString& bottomCaption, const QString& leftCaption,
                              QWidget* parent) {
    auto* tabs = qobject_cast<QTabWidget*>(parent);
    QWidget* host = parent;
    if (tabs) {
        host = new QWidget();
        tabs->addTab(host, title);
    }
    auto* frame = new TFrameChart(host);
    if (host) {
        auto* layout = host->layout() ? qobject_cast<QVBoxLayout*>(host->layout()) : nullptr;
        if (!host->layout()) {
            layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        if (host->layout()) host->layout()->addWidget(frame);
        (void)layout;
    }
    // Must be set before ApplyToolButtonVisibility, which reads it to keep Close off a tab page.
    frame->m_closeHidden = tabs != nullptr;
    // Each line of title becomes one entry: "Sales\nNorth" gives two. Empty text is handled apart
    // because split() would return one empty line. The constructor turned the title off, so the
    // text is stored but not shown yet.
    frame->Chart()->Title.Text = title.isEmpty() ? QStringList() : title.split(QLatin1Char('\n'));
    frame->Chart()->LeftAxis.Title.Caption = leftCaption;
    frame->Chart()->BottomAxis.Title.Caption = bottomCaption;
    frame->ApplyToolButtonVisibility();
    frame->Chart()->Changed();
    return frame;
}
