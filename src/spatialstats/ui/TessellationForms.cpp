/*
 * Holds two dialogs that turn the visible points of the selected layers into polygon layers, one
 * by Delaunay triangulation and one by Voronoi tiles with optional triangles. Both Calculate
 * methods read most options first, then let AnalysisRun call a lambda per source layer:
 * VisibleLocations gathers the points, ResultLayer makes an empty layer, the source's projection
 * is copied and the tessellator fills it. A result stays in a unique_ptr until it is released to
 * the canvas, so one that is not placed is freed. Controls are restored in showEvent and saved in
 * done.
 */
#include "spatialstats/ui/TessellationForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "controls/ControlSettings.h"
#include "controls/SpinEditDouble.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/LayerProjection.h"
#include "model/ProgramValues.h"
#include "spatialstats/Delaunay.h"
#include "spatialstats/Dirichlet.h"

namespace {

// addTab makes the tab widget the owner of the page. The caller still has to give the page a
// layout.
QWidget* Page(QTabWidget* tabs, const char* name, const QString& caption) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    tabs->addTab(page, caption);
    return page;
}

// The starting state is an argument here because the two dialogs mix options that begin on and
// off.
QCheckBox* Check(QWidget* parent, const char* name, const QString& caption, bool checked) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    return box;
}

// The "Modifiers" page: the list and its ">>" button.
void ModifierPage(QTabWidget* tabs, QComboBox*& combo, QPushButton*& button) {
    // Both controls are returned through the reference parameters, so the dialog's members are
    // valid only after this call. Signals must be connected after it.
    QWidget* page = Page(tabs, "TabSheetModifiers", QStringLiteral("Modifiers"));
    auto* row = new QHBoxLayout(page);
    row->addWidget(new QLabel(QStringLiteral("Data Modifiers"), page));
    combo = new QComboBox(page);
    combo->setObjectName(QStringLiteral("ComboBoxModifiers"));
    // The row order matters: both dialogs pass the current index to ModifierKind to choose the
    // modifier. Reordering these entries would start a different one from the label shown.
    combo->addItems({QStringLiteral("Stratify Data"), QStringLiteral("Subset Data"), QStringLiteral("Output Log")});
    combo->setCurrentIndex(0);
    button = new QPushButton(QStringLiteral(">>"), page);
    row->addWidget(combo, 1);
    row->addWidget(button);
}

// The x, y of every visible shape of a layer in row order (points, or the
// centres of other shapes).
TDoublePointArray VisibleLocations(TKVRShapeList* layer) {
    TDoublePointArray points;
    for (int i = 0; i < layer->ShapeCount(); ++i) {
        TKVRShapeObject* shape = layer->ShapeAt(i);
        // Missing and hidden shapes are left out, so a point's index is not its row number. With
        // five rows and row 2 hidden, point 2 comes from row 3.
        if (!shape || !shape->GetVisible()) continue;
        TDoublePoint p;
        // A shape that yields no centre is dropped in the same way, without a message.
        if (shape->GetCenter(p)) points.Add(p);
    }
    return points;
}

// Gives -1 both without a canvas and for a layer that is not on it, so the caller cannot tell the
// two apart by the result.
int CanvasIndexOf(TKVRGISImage* canvas, TKVRShapeList* layer) {
    if (!canvas) return -1;
    const auto& lists = canvas->ShapeLists;
    const auto at = std::find(lists.begin(), lists.end(), layer);
    return at == lists.end() ? -1 : int(at - lists.begin());
}

// The caller owns the returned layer, which has its settings but no shapes yet. The full name
// becomes the file name and its last part the display name: "data/wells Voronoi 50%" is shown as
// "wells Voronoi 50%".
std::unique_ptr<TKVRShapeList> ResultLayer(const QString& name) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->SetFileName(name);
    layer->Name = QFileInfo(name).fileName();
    layer->FileType = sftOther;
    // Triangles and tiles are both stored as polygons, which is why Calculate can read the
    // triangles back through Polygons.
    layer->ShapeType = stPolygon;
    // The divisor and the measures option are set before the layer is filled, because the callers
    // read areas and perimeters as soon as the tessellator returns.
    layer->SetAreaDivisor(ProgramAreaDivisor);
    layer->CalcMeasures(true);
    return layer;
}

} // namespace

// ---------------------------------------------------------------- Delaunay

TFormDelaunayTriangulation::TFormDelaunayTriangulation(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormDelaunayTriangulation"));
    setWindowTitle(QStringLiteral("Spatial Randomness -- Delaunay Triangulation"));
    setMinimumSize(450, 450);
    auto* layout = new QVBoxLayout(this);
    FrameSelectedShapes = new TFrameSelectedShapes(this);
    FrameSelectedShapes->setObjectName(QStringLiteral("FrameSelectedShapes"));
    // The legend is limited to point layers.
    FrameSelectedShapes->KVRLegendList->SetOptions({stPoint});
    layout->addWidget(FrameSelectedShapes, 1);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    QWidget* calc = Page(PageControl, "TabSheetCalculations", QStringLiteral("Calculations"));
    auto* c = new QFormLayout(calc);
    EditAlpha = new TSpinEditDouble(calc);
    EditAlpha->setObjectName(QStringLiteral("EditAlpha"));
    EditAlpha->SetDecimals(3);
    EditAlpha->SetIncrement(1);
    EditAlpha->SetMinValue(0.001);
    EditAlpha->SetMaxValue(0.99);
    EditAlpha->SetValue(0.05);
    c->addRow(QStringLiteral("Alpha:"), EditAlpha);
    CheckBoxIgnoreBoundary = Check(calc, "CheckBoxIgnoreBoundary", QStringLiteral("Ignore Boundary Triangles"), true);
    c->addRow(CheckBoxIgnoreBoundary);

    QWidget* output = Page(PageControl, "TabSheetOutput", QStringLiteral("Output"));
    auto* o = new QVBoxLayout(output);
    CheckBoxAreas = Check(output, "CheckBoxAreas", QStringLiteral("Polygon &Areas"), false);
    CheckBoxVertices = Check(output, "CheckBoxVertices", QStringLiteral("Polygon &Verticies"), false);
    CheckBoxPerimeters = Check(output, "CheckBoxPerimeters", QStringLiteral("&Polygon Perimeters"), false);
    ComboBoxDelimiter = new QComboBox(output);
    ComboBoxDelimiter->setObjectName(QStringLiteral("ComboBoxDelimiter"));
    ComboBoxDelimiter->addItems(
        {QStringLiteral("Tab Delineated"), QStringLiteral("Comma Delineated"), QStringLiteral("Space Delineated")});
    CheckBoxDraw = Check(output, "CheckBoxDraw", QStringLiteral("Draw Triangles"), false);
    // The casts give the braced list a single element type. Without them it would mix QCheckBox
    // and QComboBox pointers and the loop would not compile.
    for (QWidget* w : {static_cast<QWidget*>(CheckBoxAreas), static_cast<QWidget*>(CheckBoxVertices),
                       static_cast<QWidget*>(CheckBoxPerimeters), static_cast<QWidget*>(ComboBoxDelimiter),
                       static_cast<QWidget*>(CheckBoxDraw)})
        o->addWidget(w);
    o->addStretch();
    ModifierPage(PageControl, ComboBoxModifiers, ButtonModifier);

    connect(ButtonModifier, &QPushButton::clicked, this, [this] {
        FrameSelectedShapes->RunModifier(
            TFrameSelectedShapes::ModifierKind(TFrameSelectedShapes::mcOutputLog, ComboBoxModifiers->currentIndex()));
    });
    connect(FrameSelectedShapes->CalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    connect(FrameSelectedShapes->BitBtnHelp, &QPushButton::clicked, this, [this] {
        if (FrameSelectedShapes->RYNOnHelp) FrameSelectedShapes->RYNOnHelp(this, QStringLiteral("csr_delaunay_triangulation.htm"));
    });
    // Takes the address of the handler, not its present value, so one assigned after construction
    // can still be found. The frame must therefore live as long as the help key is in use.
    InstallHelpKey(this, QStringLiteral("csr_delaunay_triangulation.htm"), &FrameSelectedShapes->RYNOnHelp);
}

TFormDelaunayTriangulation::~TFormDelaunayTriangulation() = default;

void TFormDelaunayTriangulation::showEvent(QShowEvent* event) {
    RestoreControls(this);
    QDialog::showEvent(event);
}

void TFormDelaunayTriangulation::done(int result) {
    // Saving comes first, while the dialog is still open and its controls hold the user's choices.
    SaveControls(this);
    QDialog::done(result);
}

QString TFormDelaunayTriangulation::Delimiter() const {
    // The cases follow the order in which the constructor adds the entries. Row 0 falls to the
    // default, as does -1 for no selection, so tab is the fallback.
    switch (ComboBoxDelimiter->currentIndex()) {
    case 1: return QStringLiteral(",");
    case 2: return QStringLiteral(" ");
    default: return QStringLiteral("\t");
    }
}

bool TFormDelaunayTriangulation::Calculate() {
    TKVRGISImage* canvas = FrameSelectedShapes->Canvas();
    // Options are read once before the run, so the layers of one run share the same columns and
    // drawing choice.
    const bool areas = CheckBoxAreas->isChecked(), vertices = CheckBoxVertices->isChecked(),
               perimeters = CheckBoxPerimeters->isChecked(), draw = CheckBoxDraw->isChecked();
    const QString sep = Delimiter();
    // One triangulator serves the whole run; its boundary option has to be set before Execute
    // starts calling the lambda.
    TDelaunay delaunay;
    delaunay.IgnoreBoundary = CheckBoxIgnoreBoundary->isChecked();
    AnalysisRun run(*FrameSelectedShapes, this);
    return run.Execute([&](TKVRShapeList* source, int) {
        TDoublePointArray points = VisibleLocations(source);
        // Owned by this call until the last statement releases it to the canvas. If drawing is
        // off, there is no canvas or triangulation fails, the layer is freed on leaving the
        // lambda.
        std::unique_ptr<TKVRShapeList> layer = ResultLayer(source->Name + QStringLiteral(" Delaunay Triangulation"));
        // The projection is taken over before triangulating, so the result layer is already tied
        // to the source's coordinates when it is filled.
        TakeProjectionFrom(*layer, *source);
        // A failure ends the work for this layer alone, before anything has been logged for it.
        if (!delaunay.Triangulate(&points, layer.get())) return;
        if (areas || vertices || perimeters) {
            FrameSelectedShapes->LogLine(layer->Name);
            QStringList head;
            // The headings must keep the order in which the cells are added below: area, vertices,
            // perimeter. Area and vertices together make 1 + 6 = 7 columns; with the perimeter
            // there are 8.
            if (areas) head << QStringLiteral("Area");
            if (vertices) head << QStringLiteral("X1") << QStringLiteral("Y1") << QStringLiteral("X2") << QStringLiteral("Y2")
                               << QStringLiteral("X3") << QStringLiteral("Y3");
            if (perimeters) head << QStringLiteral("Perimeter");
            FrameSelectedShapes->LogLine(head.join(sep));
            for (int r = 0; r < layer->ShapeCount(); ++r) {
                TKVRPolygonShape* triangle = layer->Polygons(r);
                QStringList cells;
                if (areas) cells << FormatReportNumber(triangle->PolygonArea());
                if (vertices)
                    for (int k = 0; k < 3; ++k) {
                        // Reads the first three vertices of the first part, one per corner,
                        // matching X1 to Y3 in the heading.
                        const TDoublePoint p = triangle->Part(0)->GetVertexXY(k);
                        cells << FormatReportNumber(p.X) << FormatReportNumber(p.Y);
                    }
                if (perimeters) cells << FormatReportNumber(triangle->PolygonPerimeter());
                FrameSelectedShapes->LogLine(cells.join(sep));
            }
        }
        // The run asks the host to repaint when the layer went onto the canvas.
        if (draw && canvas) canvas->AddShapeList(layer.release());
    });
}

// ---------------------------------------------------------------- Voronoi

TVoronoiDiagramsForm::TVoronoiDiagramsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("VoronoiDiagramsForm"));
    // The controls below keep fixed object names that differ from their captions, so a caption can
    // be reworded without renaming the control.
    setWindowTitle(QStringLiteral("Voronoi Polygons"));
    setMinimumSize(450, 450);
    auto* layout = new QVBoxLayout(this);
    FrameSelectedShapes = new TFrameSelectedShapes(this);
    FrameSelectedShapes->setObjectName(QStringLiteral("FrameSelectedShapes"));
    FrameSelectedShapes->KVRLegendList->SetOptions({stPoint});
    layout->addWidget(FrameSelectedShapes, 1);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 0, Qt::AlignHCenter);

    QWidget* estimator = Page(PageControl, "TabSheetEstimator", QStringLiteral("Estimator"));
    auto* e = new QFormLayout(estimator);
    CheckBoxVoronoi = Check(estimator, "CheckBoxVoronoi", QStringLiteral("Voronoi Polygons"), true);
    CheckBoxDelaunay = Check(estimator, "CheckBoxDelaunay", QStringLiteral("Delaunay Triangles"), false);
    e->addRow(CheckBoxVoronoi);
    e->addRow(CheckBoxDelaunay);
    SpinDataPercent = new QSpinBox(estimator);
    SpinDataPercent->setObjectName(QStringLiteral("SpinDataPercent"));
    // The lower bound of 1 keeps the share of data above zero. The same percentage goes to both
    // tessellators and into the layer names.
    SpinDataPercent->setRange(1, 100);
    SpinDataPercent->setValue(100);
    e->addRow(QStringLiteral("Data Percent:"), SpinDataPercent);

    QWidget* frame = Page(PageControl, "TabSheetFrame", QStringLiteral("Frame"));
    auto* f = new QFormLayout(frame);
    SpinFrame = new QSpinBox(frame);
    SpinFrame->setObjectName(QStringLiteral("SpinFrame"));
    SpinFrame->setRange(0, 1000);
    SpinFrame->setValue(1);
    f->addRow(QStringLiteral("Frame Relative Size \u00B1 "), SpinFrame);
    CheckBoxNoEdgeTiles = Check(frame, "CheckBoxNoEdgeTiles", QStringLiteral("No Edge Tiles"), false);
    CheckBoxOutlineOnly = Check(frame, "CheckBoxOutlineOnly", QStringLiteral("Outline Only"), false);
    f->addRow(CheckBoxNoEdgeTiles);
    f->addRow(CheckBoxOutlineOnly);

    QWidget* output = Page(PageControl, "TabSheetOutput", QStringLiteral("Output"));
    auto* o = new QVBoxLayout(output);
    CheckBoxStatistics = Check(output, "CheckBoxStatistics", QStringLiteral("Print Statistics"), true);
    o->addWidget(CheckBoxStatistics);
    o->addStretch();
    ModifierPage(PageControl, ComboBoxModifiers, ButtonModifier);

    // The frame size is passed to TDirichlet alone, so its box is usable only while Voronoi
    // polygons are wanted.
    connect(CheckBoxVoronoi, &QCheckBox::toggled, SpinFrame, &QWidget::setEnabled);
    connect(ButtonModifier, &QPushButton::clicked, this, [this] {
        FrameSelectedShapes->RunModifierHidden(
            this, TFrameSelectedShapes::ModifierKind(TFrameSelectedShapes::mcOutputLog, ComboBoxModifiers->currentIndex()));
    });
    connect(FrameSelectedShapes->CalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    connect(FrameSelectedShapes->BitBtnHelp, &QPushButton::clicked, this, [this] {
        if (FrameSelectedShapes->RYNOnHelp) FrameSelectedShapes->RYNOnHelp(this, QStringLiteral("voronoi.htm"));
    });
    InstallHelpKey(this, QStringLiteral("voronoi.htm"), &FrameSelectedShapes->RYNOnHelp);
}

TVoronoiDiagramsForm::~TVoronoiDiagramsForm() = default;

void TVoronoiDiagramsForm::showEvent(QShowEvent* event) {
    RestoreControls(this);
    // toggled fires only when the state changes, so a restored value equal to the current one
    // would send no signal. The enabled state is therefore set directly.
    SpinFrame->setEnabled(CheckBoxVoronoi->isChecked());
    QDialog::showEvent(event);
}

void TVoronoiDiagramsForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Runs after the base handler, so the page control is centred for the new size.
    FrameSelectedShapes->CenterControl(PageControl);
}

void TVoronoiDiagramsForm::done(int result) {
    SaveControls(this);
    QDialog::done(result);
}

QString TVoronoiDiagramsForm::VoronoiLayerName(const QString& sourceName, int percent) {
    const QFileInfo info(sourceName);
    // QFileInfo reports "." for a bare name, and that must not turn into a "./" prefix.
    // "wells.shp" gets no folder, while "./wells.shp" keeps the one it was written with.
    const QString folder = info.path() == QStringLiteral(".") && !sourceName.startsWith(QStringLiteral("./"))
                               ? QString()
                               : info.path() + QLatin1Char('/');
    // completeBaseName cuts only the last extension. At 50 percent "data/wells.shp" becomes
    // "data/wells Voronoi 50%", and "a.b.shp" becomes "a.b Voronoi 50%".
    return folder + info.completeBaseName() + QStringLiteral(" Voronoi ") + QString::number(percent) + QLatin1Char('%');
}

QString TVoronoiDiagramsForm::DelaunayLayerName(const QString& sourceName, int percent) {
    // Unlike the Voronoi name, this keeps the extension and adds the number without a space:
    // "wells.shp" at 50 gives "wells.shp50% Delaunay".
    return sourceName + QString::number(percent) + QStringLiteral("% Delaunay");
}

bool TVoronoiDiagramsForm::Calculate() {
    TKVRGISImage* canvas = FrameSelectedShapes->Canvas();
    const bool voronoi = CheckBoxVoronoi->isChecked(), delaunay = CheckBoxDelaunay->isChecked();
    const int percent = SpinDataPercent->value();
    TDirichlet dirichlet;
    dirichlet.OutlineOnly = CheckBoxOutlineOnly->isChecked();
    dirichlet.FramePercent = SpinFrame->value();
    dirichlet.DataPercent = percent;
    dirichlet.NoEdgeTiles = CheckBoxNoEdgeTiles->isChecked();
    TDelaunay triangulator;
    triangulator.SetDataPercent(percent);
    // The progress callback captures this string by reference, so it has to stay alive for as long
    // as Tessellate may report.
    const QString message = QStringLiteral("Voronoi Polygons...");
    dirichlet.OnProgress = [this, &message](int p) {
        if (FrameSelectedShapes->OnProgress)
            FrameSelectedShapes->OnProgress(this, TProgressStage::psRunning, p, false, {}, message);
    };
    AnalysisRun run(*FrameSelectedShapes, this);
    return run.Execute([&](TKVRShapeList* source, int) {
        // Both tessellators receive a pointer to this one array, so a change made to it by the
        // first would be seen by the second.
        TDoublePointArray points = VisibleLocations(source);
        if (voronoi) {
            std::unique_ptr<TKVRShapeList> tiles = ResultLayer(VoronoiLayerName(source->Name, percent));
            TakeProjectionFrom(*tiles, *source);
            // Set before Tessellate is called, so the tiles layer already has the source's extent
            // when it is filled.
            tiles->SetExtent(source->GetExtent());
            if (FrameSelectedShapes->OnProgress)
                FrameSelectedShapes->OnProgress(this, TProgressStage::psStarting, 0, false, {}, message);
            // The result is kept instead of tested at once, so that the psEnding message follows
            // psStarting on failure too and the host's progress display is closed.
            const bool made = dirichlet.Tessellate(&points, tiles.get());
            if (FrameSelectedShapes->OnProgress)
                FrameSelectedShapes->OnProgress(this, TProgressStage::psEnding, 100, false, {}, message);
            if (made) {
                // The statistics must be logged before the release below, after which tiles is
                // null.
                if (CheckBoxStatistics->isChecked()) {
                    const int n = tiles->ShapeCount();
                    const double total = double(tiles->TotalArea());
                    // The mean is guarded against an empty layer: a total of 50 over 4 tiles logs
                    // 12.5, while no tiles logs "n/a".
                    FrameSelectedShapes->LogLine(tiles->Name + QStringLiteral(": ") + QString::number(n) +
                                                 QStringLiteral(" tiles, total area ") + FormatReportNumber(total) +
                                                 QStringLiteral(", mean area ") +
                                                 (n > 0 ? FormatReportNumber(total / n) : QStringLiteral("n/a")));
                }
                // The source's position is looked up afresh for each layer, because earlier
                // insertions may have shifted it. The canvas takes over the tiles here; without a
                // canvas they are freed at the end of the block.
                if (canvas) canvas->InsertShapeList(CanvasIndexOf(canvas, source), tiles.release());
            }
        }
        if (delaunay) {
            std::unique_ptr<TKVRShapeList> triangles = ResultLayer(DelaunayLayerName(source->Name, percent));
            TakeProjectionFrom(*triangles, *source);
            // Triangulate stands first in the condition, so it runs even without a canvas. release
            // is reached only if it succeeded and a canvas can take the layer.
            if (triangulator.Triangulate(&points, triangles.get()) && canvas) canvas->AddShapeList(triangles.release());
        }
    });
}
