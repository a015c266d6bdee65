/*
 * Runs the dialog that makes rings of buffer polygons around map layers. The rules in BufferRules
 * are free of widgets: they step and check the two number boxes, pick the engine's mode and plan
 * the rings with their colors. The constructor builds the tabs and wires the buttons to those
 * rules, and DrawStrip previews the color range. Calculate reads the controls once, then has
 * AnalysisRun call it back with a layer, for which it builds each planned ring and hands it to the
 * canvas. Settings are restored when the dialog is shown and saved when it finishes.
 */
#include "data/ui/BufferUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "controls/ControlSettings.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "display/ui/SpeedButtonColor.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/ShapeOverlap.h"

namespace BufferRules {

// nearbyint follows the current rounding mode; in the default one halves go to the even neighbor,
// so 2.5 gives 2 and 3.5 gives 4.
double RoundCount(double v) { return std::nearbyint(v); }
// Steps to the next whole number above: 2 gives 3, and 2.5 also gives 3.
double CountUp(double v) { return std::floor(v) + 1; }
// Steps to the next whole number below, but not from a positive value down to 0: 3 gives 2, 2.5 is
// raised to 3 and gives 2, and 1 stays 1.
double CountDown(double v) {
    const double c = std::ceil(v);
    return c - 1 > 0 ? c - 1 : c;
}
double RadiusUp(double v) { return v + 100; }
// A step that would reach 0 or less is not taken: 250 gives 150, while 100 and 40 stay as they
// are.
double RadiusDown(double v) { return v - 100 > 0 ? v - 100 : v; }

// Count is set only on success, but radius may already be overwritten when false is returned, so
// callers must not use it then. The count is parsed as a double, so a whole value with a decimal
// part of zero passes, and the upper limit keeps the later cast to int in range. Writing the
// radius test as !(radius > 0) also turns away NaN.
bool ReadBoxes(const QString& countText, const QString& radiusText, int& count, double& radius, QString& message) {
    double c = 0;
    if (!TryTextToFloat(QStringView(countText).trimmed(), c) || c != std::trunc(c) || c < 1 || c > 1.0e6) {
        message = QStringLiteral("The Buffer Count must be a whole number of at least 1.");
        return false;
    }
    if (!TryTextToFloat(QStringView(radiusText).trimmed(), radius) || !(radius > 0)) {
        message = QStringLiteral("The Buffer Radius must be a number above 0.");
        return false;
    }
    count = int(c);
    return true;
}

// The option that counts depends on the layer: merging for points and multipoints, continuous for
// other shapes. With it on, the Exterior, Interior or Both index (0 to 2) is the mode; with it
// off, the mode is 3 and the index is ignored.
int BufferMode(int shapeType, bool mergePoints, bool continuous, int polygonIndex) {
    if (shapeType == stPoint || shapeType == stMultipoint) return mergePoints ? polygonIndex : 3;
    return continuous ? polygonIndex : 3;
}

// Plans the rings from the largest to the smallest, and Calculate makes them in that order. A
// count of 3 and a radius of 100 give 300, 200 and 100, with names such as "Roads Buffer 300" for
// a layer called Roads.
std::vector<TBufferRing> PlanRings(const QString& layerName, int count, double radius, bool fill, std::uint32_t start,
                             std::uint32_t end, bool boundary, std::uint32_t boundaryColor,
                             std::uint32_t defaultBrush) {
    TKVRShapeColors ramp;
    ramp.StartColor = start;
    ramp.EndColor = end;
    ramp.SetSteps(count);
    std::vector<TBufferRing> rings;
    for (int k = count; k >= 1; --k) {
        TBufferRing ring;
        ring.Radius = k * radius;
        ring.Name = layerName + QStringLiteral(" Buffer ") + FloatToText(ring.Radius);
        ring.Filled = fill;
        // The ramp is indexed from 0, so the innermost ring (k = 1) takes step 0 and the outermost
        // takes step count - 1, although the outermost is planned first.
        ring.BrushColor = fill ? ramp.GetColor(k - 1) : defaultBrush;
        // Without a boundary color the outline takes the ring's brush color, which for an unfilled
        // ring is the default brush passed in.
        ring.PenColor = boundary ? boundaryColor : ring.BrushColor;
        rings.push_back(ring);
    }
    return rings;
}

} // namespace BufferRules

using namespace BufferRules;

// Builds the tabs, then connects the signals, and draws the strip last because it reads the color
// buttons and the boundary check box.
TBufferForm::TBufferForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BufferForm"));
    setWindowTitle(QStringLiteral("Circular Buffers"));
    setMinimumSize(450, 450);
    Ramp.StartColor = 0x00FFFF;
    Ramp.EndColor = 0xFF00FF;
    auto* layout = new QVBoxLayout(this);
    Frame = new TFrameSelectedShapes(this);
    Frame->KVRLegendList->SetOptions({stPoint, stMultipoint, stLine, stPolygon});
    layout->addWidget(Frame, 1);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    // The edit and both buttons are passed as references to pointers, so one call creates a row
    // and fills in the form's own members.
    auto spinRow = [](QGridLayout* g, int row, const QString& caption, QLineEdit*& edit, const char* name,
                      const QString& value, QToolButton*& up, QToolButton*& down, QWidget* page) {
        g->addWidget(new QLabel(caption, page), row, 0);
        edit = new QLineEdit(value, page);
        edit->setObjectName(QString::fromLatin1(name));
        up = new QToolButton(page);
        up->setArrowType(Qt::UpArrow);
        down = new QToolButton(page);
        down->setArrowType(Qt::DownArrow);
        g->addWidget(edit, row, 1);
        g->addWidget(up, row, 2);
        g->addWidget(down, row, 3);
    };
    // Made without a parent; addTab takes the page into the tab widget, which then owns it.
    auto* buffers = new QWidget;
    buffers->setObjectName(QStringLiteral("TabBuffers"));
    auto* b = new QGridLayout(buffers);
    spinRow(b, 0, QStringLiteral("Buffer Radius"), EditRadius, "EditRadius", QStringLiteral("100"), RadiusUp, RadiusDown,
            buffers);
    spinRow(b, 1, QStringLiteral("Buffer Count"), EditCount, "EditCount", QStringLiteral("1"), CountUp, CountDown,
            buffers);
    GroupPolygonBuffer = new QGroupBox(QStringLiteral("Polygon Buffer"), buffers);
    auto* gl = new QVBoxLayout(GroupPolygonBuffer);
    RadioExterior = new QRadioButton(QStringLiteral("Exterior"), GroupPolygonBuffer);
    RadioInterior = new QRadioButton(QStringLiteral("Interior"), GroupPolygonBuffer);
    RadioBoth = new QRadioButton(QStringLiteral("Exterior and Interior"), GroupPolygonBuffer);
    for (QRadioButton* r : {RadioExterior, RadioInterior, RadioBoth}) gl->addWidget(r);
    RadioExterior->setChecked(true);
    b->addWidget(GroupPolygonBuffer, 2, 0, 1, 4);
    PageControl->addTab(buffers, QStringLiteral("Buffers"));

    auto* output = new QWidget;
    output->setObjectName(QStringLiteral("TabOutput"));
    auto* o = new QVBoxLayout(output);
    CheckContinuous = new QCheckBox(QStringLiteral("Continuous Buffer for Lines and Polygons"), output);
    CheckContinuous->setObjectName(QStringLiteral("CheckContinuous"));
    CheckMerge = new QCheckBox(QStringLiteral("Merge Point File Buffers With Same Radii"), output);
    CheckMerge->setObjectName(QStringLiteral("CheckMerge"));
    CheckContinuous->setChecked(true);
    CheckMerge->setChecked(true);
    o->addWidget(CheckContinuous);
    o->addWidget(CheckMerge);
    o->addStretch();
    PageControl->addTab(output, QStringLiteral("Output"));

    auto* colors = new QWidget;
    colors->setObjectName(QStringLiteral("TabColors"));
    auto* c = new QGridLayout(colors);
    ButtonStart = new TSpeedButtonColor(colors);
    ButtonStart->setObjectName(QStringLiteral("ButtonStart"));
    ButtonEnd = new TSpeedButtonColor(colors);
    ButtonEnd->setObjectName(QStringLiteral("ButtonEnd"));
    ButtonStart->SetColor(Ramp.StartColor);
    ButtonEnd->SetColor(Ramp.EndColor);
    c->addWidget(new QLabel(QStringLiteral("Start Color"), colors), 0, 0);
    c->addWidget(ButtonStart, 0, 1);
    c->addWidget(new QLabel(QStringLiteral("End Color"), colors), 0, 2);
    c->addWidget(ButtonEnd, 0, 3);
    Strip = new QLabel(colors);
    Strip->setFixedSize(200, 20);
    c->addWidget(Strip, 1, 0, 1, 4);
    CheckBoundary = new QCheckBox(QStringLiteral("Boundary Color"), colors);
    CheckBoundary->setObjectName(QStringLiteral("CheckBoundary"));
    ButtonBoundary = new TSpeedButtonColor(colors);
    ButtonBoundary->setObjectName(QStringLiteral("ButtonBoundary"));
    ButtonBoundary->SetColor(0x000000);
    c->addWidget(CheckBoundary, 2, 0, 1, 2);
    c->addWidget(ButtonBoundary, 2, 2);
    CheckFill = new QCheckBox(QStringLiteral("Fill Buffers With Color Range"), colors);
    CheckFill->setObjectName(QStringLiteral("CheckFill"));
    c->addWidget(CheckFill, 3, 0, 1, 4);
    PageControl->addTab(colors, QStringLiteral("Colors"));

    auto* modifiers = new QWidget;
    auto* m = new QHBoxLayout(modifiers);
    m->addWidget(new QLabel(QStringLiteral("Data Modifiers"), modifiers));
    ComboModifiers = new QComboBox(modifiers);
    ComboModifiers->addItems({QStringLiteral("Stratify Data"), QStringLiteral("Subset Data"), QStringLiteral("Output Log")});
    ButtonModifier = new QPushButton(QStringLiteral(">>"), modifiers);
    m->addWidget(ComboModifiers, 1);
    m->addWidget(ButtonModifier);
    PageControl->addTab(modifiers, QStringLiteral("Modifiers"));

    // Inside the form RadiusUp is the button, which hides the function of the same name, so the
    // rule must be called as BufferRules::RadiusUp. The same holds for the three handlers below.
    // Text that is not a number is left alone.
    connect(RadiusUp, &QToolButton::clicked, this, [this] {
        double v = 0;
        if (TryTextToFloat(QStringView(EditRadius->text()).trimmed(), v)) EditRadius->setText(FloatToText(BufferRules::RadiusUp(v)));
    });
    connect(RadiusDown, &QToolButton::clicked, this, [this] {
        double v = 0;
        if (TryTextToFloat(QStringView(EditRadius->text()).trimmed(), v)) EditRadius->setText(FloatToText(BufferRules::RadiusDown(v)));
    });
    connect(CountUp, &QToolButton::clicked, this, [this] {
        double v = 0;
        if (TryTextToFloat(QStringView(EditCount->text()).trimmed(), v)) EditCount->setText(FloatToText(BufferRules::CountUp(v)));
    });
    connect(CountDown, &QToolButton::clicked, this, [this] {
        double v = 0;
        if (TryTextToFloat(QStringView(EditCount->text()).trimmed(), v)) EditCount->setText(FloatToText(BufferRules::CountDown(v)));
    });
    // Rounds a typed count when the box is left or Enter is pressed, not at each keystroke.
    connect(EditCount, &QLineEdit::editingFinished, this, &TBufferForm::CountLeft);
    // The buttons share one handler, with the pointer captured by value because the loop variable
    // is gone when a click comes. The strip is redrawn only if ChooseColor returns true.
    for (TSpeedButtonColor* button : {ButtonStart, ButtonEnd, ButtonBoundary})
        connect(button, &QToolButton::clicked, this, [this, button] {
            if (button->ChooseColor()) DrawStrip();
        });
    connect(CheckBoundary, &QCheckBox::toggled, this, [this] { DrawStrip(); });
    connect(ButtonModifier, &QPushButton::clicked, this, [this] {
        Frame->RunModifier(TFrameSelectedShapes::ModifierKind(TFrameSelectedShapes::mcOutputLog,
                                                               ComboModifiers->currentIndex()));
    });
    connect(Frame->CalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    connect(Frame->BitBtnHelp, &QPushButton::clicked, this, [this] {
        if (Frame->RYNOnHelp) Frame->RYNOnHelp(this, QStringLiteral("bufferpoints.htm"));
    });
    DrawStrip();
}

TBufferForm::~TBufferForm() = default;

// With the group hidden the user can't change the polygon choice, and showEvent sets it to
// Exterior, so merged point buffers run with index 0.
void TBufferForm::SetPointMode() {
    GroupPolygonBuffer->hide();
    SetShapeTypes({stPoint, stMultipoint});
}

// The types are set before the canvas is attached again, so the attach runs under the new set.
// With no canvas yet, just the options change.
void TBufferForm::SetShapeTypes(TKVRShapeTypeSet types) {
    Frame->KVRLegendList->SetOptions(types);
    if (Frame->Canvas()) Frame->AttachCanvas(Frame->Canvas());
}

// Ramp takes the buttons' colors, while a copy gets one step per pixel column, so drawing does not
// change the steps of Ramp itself. For the 200 pixel strip, x runs from 0 to 199 and uses each
// step once.
void TBufferForm::DrawStrip() {
    Ramp.StartColor = ButtonStart->Color();
    Ramp.EndColor = ButtonEnd->Color();
    const int w = Strip->width();
    TKVRShapeColors ramp = Ramp;
    ramp.SetSteps(w);
    QImage image(w, Strip->height(), QImage::Format_RGB32);
    QPainter p(&image);
    for (int x = 0; x < w; ++x) {
        p.setPen(ModelColorToQColor(ramp.GetColor(x)));
        p.drawLine(x, 0, x, image.height() - 1);
    }
    if (CheckBoundary->isChecked()) {
        p.setPen(ModelColorToQColor(ButtonBoundary->Color()));
        p.setBrush(Qt::NoBrush);
        // A one pixel outline from drawRect reaches one pixel past the given width and height, so
        // both are reduced by 1 to keep the right and bottom edges inside the image.
        p.drawRect(0, 0, w - 1, image.height() - 1);
    }
    // Painting must have ended before the image is turned into a pixmap.
    p.end();
    Strip->setPixmap(QPixmap::fromImage(image));
}

// A typed 2.6 becomes 3. Unreadable text stays in the box and is reported by ReadBoxes at
// Calculate, as is a count that rounds to 0.
void TBufferForm::CountLeft() {
    double v = 0;
    if (TryTextToFloat(QStringView(EditCount->text()).trimmed(), v)) EditCount->setText(FloatToText(RoundCount(v)));
}

// Exterior is the fallback, giving 0 when neither of the other two buttons is checked.
int TBufferForm::polygonIndex() const {
    if (RadioInterior->isChecked()) return 1;
    if (RadioBoth->isChecked()) return 2;
    return 0;
}

// The order matters: stored settings go in first, then the polygon choice and the tab are reset
// over them, so the dialog opens on Exterior and the first tab. The strip comes after both because
// restored values may change its colors or border.
void TBufferForm::showEvent(QShowEvent* event) {
    if (Store) RestoreControls(*Store, this, QString(), true);
    RadioExterior->setChecked(true);
    PageControl->setCurrentIndex(0);
    DrawStrip();
    QDialog::showEvent(event);
}

// QDialog brings accept and reject through here, so the settings are saved on cancel as well as on
// success.
void TBufferForm::done(int result) {
    if (Store) SaveControls(*Store, this, QString(), true);
    QDialog::done(result);
}

// Returns false at once, after a message, when a box is unusable; otherwise the result is that of
// Execute. The callback holds this function's locals by reference, so it is valid only until
// Execute returns.
bool TBufferForm::Calculate() {
    int count = 0;
    double radius = 0;
    QString message;
    // Both boxes are read before anything is made.
    if (!ReadBoxes(EditCount->text(), EditRadius->text(), count, radius, message)) {
        ReportError(message, TMessageKind::mkInformation);
        return false;
    }
    // The controls are read once before the run, so the layers share the same settings even if a
    // control changes meanwhile.
    const bool fill = CheckFill->isChecked(), boundary = CheckBoundary->isChecked();
    const std::uint32_t start = ButtonStart->Color(), end = ButtonEnd->Color(), boundaryColor = ButtonBoundary->Color();
    const bool merge = CheckMerge->isChecked(), continuous = CheckContinuous->isChecked();
    const int index = polygonIndex();
    TKVRGISImage* canvas = Frame->Canvas();
    // Reads m_message at the time of the call, so a ring's text must be set before its first
    // progress report.
    auto progress = [this](TProgressStage stage, int percent) {
        if (Frame->OnProgress) Frame->OnProgress(this, stage, percent, false, {}, m_message);
    };
    AnalysisRun run(*Frame, this);
    return run.Execute([&](TKVRShapeList* layer, int) {
        TKVRShapeOverlap& engine = layer->Overlap();
        engine.OnProgress = [&progress](void*, int done, int total) {
            // One of 3 steps shows as 33 percent; a total of 0 reports 0 instead of dividing by
            // it.
            progress(TProgressStage::psRunning, total > 0 ? int(std::nearbyint(100.0 * done / total)) : 0);
        };
        // The engine is the layer's own and can outlive this callback, while its handler refers to
        // the local progress. The guard clears the handler on leaving, also when a ring fails and
        // throws.
        struct Detach {
            TKVRShapeOverlap& e;
            ~Detach() { e.OnProgress = nullptr; }
        } detach{engine};
        const int mode = BufferMode(layer->ShapeType, merge, continuous, index);
        // A new list supplies the brush color an unedited layer starts with; it is copied before
        // the temporary list is destroyed.
        const std::uint32_t defaultBrush = TKVRShapeList().Styles().Brush.GetColor();
        for (const TBufferRing& plan :
             PlanRings(layer->Name, count, radius, fill, start, end, boundary, boundaryColor, defaultBrush)) {
            m_message = plan.Name + QStringLiteral("...");
            progress(TProgressStage::psStarting, 0);
            // Held by a unique_ptr so that the ring is freed if making it throws, or at the end of
            // the pass when there is no canvas to take it.
            auto ring = std::make_unique<TKVRShapeList>();
            ring->ShapeType = stPolygon;
            // A failure ends this layer's remaining rings; those already given to the canvas are
            // not taken back here.
            if (!layer->MakeBuffers(mode, ring.get(), plan.Radius)) throw Exception(QStringLiteral("%1 was not made.").arg(plan.Name));
            ring->FileName = plan.Name;
            ring->Name = plan.Name;
            // An unfilled ring keeps the brush its new list came with, but the pen below is set in
            // either case.
            if (plan.Filled) {
                ring->Styles().Brush.SetStyleCode(bsSolid);
                ring->Styles().Brush.SetColor(plan.BrushColor);
            }
            ring->Styles().Pen.Color = plan.PenColor;
            ring->UnselectAll();
            if (canvas) {
                const auto& lists = canvas->ShapeLists;
                // Looked up again for each ring, since inserting the one before may have moved the
                // layer. An index of -1 is passed when the layer is not in the canvas's list, and
                // release gives the ring up to the canvas.
                const auto at = std::find(lists.begin(), lists.end(), layer);
                canvas->InsertShapeList(at == lists.end() ? -1 : int(at - lists.begin()), ring.release());
            }
            progress(TProgressStage::psEnding, 100);
        }
    });
}
