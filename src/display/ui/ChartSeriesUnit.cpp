/*
 * Lets the user edit one chart series on tabbed pages, with edits going straight into the series
 * and no OK step. The constructor builds the pages and wires the widgets to small handlers, which
 * mostly fetch the series through S(), write one field and call Changed() to notify the parent
 * chart. SetSeries runs the other way: it copies the series into the widgets while m_loading makes
 * S() return null, so filling a widget is not taken for an edit. The kind in the series' Tag
 * decides which pages show. ChangeKind has the owner frame replace the series, after which
 * EditedSeries is fetched again.
 */
#include "display/ui/ChartSeriesUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/RadioGroup.h"
#include "controls/SpinEditDouble.h"
#include "display/ChartFill.h"
#include "display/ui/ChartEditorSupport.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/ChartSeriesDataUnit.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/DialogKeys.h"
#include "display/ui/SpeedButtonColor.h"

namespace {
// The combo index is cast straight to TChartPenStyle and back, so these names have to stay in the
// order of the enum. A name inserted in the middle would shift the style stored for the entries
// after it.
const QStringList PenStyles = {QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dot"),
                               QStringLiteral("DashDot"), QStringLiteral("DashDotDot")};
// The position in this list is stored as the TSeriesPointerStyle value, for the points of a line
// and for a point series alike.
const QStringList PointStyles = {QStringLiteral("Rectangle"), QStringLiteral("Circle"), QStringLiteral("Triangle"),
                                 QStringLiteral("DownTriangle"), QStringLiteral("Cross"), QStringLiteral("Diagonal Cross"),
                                 QStringLiteral("Star"), QStringLiteral("Diamond"), QStringLiteral("SmallDot")};
// Shared by the Histogram and Bar pages; the position, not the text, becomes the TBarStyle value.
const QStringList BarStyles = {QStringLiteral("Rectangle "), QStringLiteral("Pyramid"), QStringLiteral("Inverted Pyramid"),
                               QStringLiteral("Cylinder"), QStringLiteral("Ellipse"), QStringLiteral("Arrow"),
                               QStringLiteral("Gradient Rectangle")};
// The position is the TSeriesMarksStyle value: choosing "Percent" stores TSeriesMarksStyle(1).
const QStringList MarkStyles = {QStringLiteral("Value"), QStringLiteral("Percent"), QStringLiteral("Label"),
                                QStringLiteral("Label Percent"), QStringLiteral("Label Value"), QStringLiteral("Legend"),
                                QStringLiteral("Percent Total"), QStringLiteral("Label Percent Total"),
                                QStringLiteral("X Value")};
}  // namespace

// Widgets get their start values before the handlers are connected further down, so setting them
// triggers nothing. The handlers look up the series when they fire, which lets the window be built
// before SetSeries gives it one.
TFormSeriesProperties::TFormSeriesProperties(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSeriesProperties"));
    setWindowTitle(QStringLiteral("Chart Series Properties"));
    auto* main = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    main->addWidget(Pages, 1);
    const auto spin = [this](int lo, int hi, int v = 0) {
        auto* s = new QSpinBox(this);
        // The range goes first because QSpinBox clamps a value to the range in force, which is 0
        // to 99 until it is set.
        s->setRange(lo, hi);
        s->setValue(v);
        return s;
    };
    const auto combo = [this](const QStringList& items) {
        auto* c = new QComboBox(this);
        c->addItems(items);
        return c;
    };
    // Appends to m_pages and m_pageNames together, since SetSeries uses one index for both lists.
    // The order of the calls fixes the indexes, from Lines at 0 to Flags at 6. The page has no
    // parent here; it gets one when addTab takes it in below.
    const auto page = [this](const QString& name) {
        auto* w = new QWidget();
        new QGridLayout(w);
        m_pages.push_back(w);
        m_pageNames << name;
        return static_cast<QGridLayout*>(w->layout());
    };
    // Page order: Lines, Histogram, Bar, Points, Pie, Properties, Flags, Type; "Type" first in the tabs.
    QGridLayout* lines = page(QStringLiteral("Lines"));
    SpinEditLineWidth = spin(1, 100, 1);
    ComboBoxLineStyle = combo(PenStyles);
    CheckBoxStairs = new QCheckBox(QStringLiteral("Stairs"), this);
    ShowLinePointsCheckBox = new QCheckBox(QStringLiteral("Show Line Points: "), this);
    ComboBoxLinePointStyle = combo(PointStyles);
    SpinEditLinePointsWidth = spin(1, 10000000, 4);
    SpinEditLinePointsHeight = spin(1, 10000000, 4);
    LabelLinePointStyle = new QLabel(QStringLiteral("Point Style"), this);
    LabelLinePointWidth = new QLabel(QStringLiteral("Width"), this);
    LabelLinePointHeight = new QLabel(QStringLiteral("Height"), this);
    lines->addWidget(new QLabel(QStringLiteral("Line Width:")), 0, 0);
    lines->addWidget(SpinEditLineWidth, 0, 1);
    lines->addWidget(new QLabel(QStringLiteral("Line Style")), 1, 0);
    lines->addWidget(ComboBoxLineStyle, 1, 1);
    lines->addWidget(CheckBoxStairs, 2, 0);
    lines->addWidget(ShowLinePointsCheckBox, 3, 0);
    lines->addWidget(LabelLinePointStyle, 4, 0);
    lines->addWidget(ComboBoxLinePointStyle, 4, 1);
    lines->addWidget(LabelLinePointWidth, 5, 0);
    lines->addWidget(SpinEditLinePointsWidth, 5, 1);
    lines->addWidget(LabelLinePointHeight, 6, 0);
    lines->addWidget(SpinEditLinePointsHeight, 6, 1);

    QGridLayout* hist = page(QStringLiteral("Histogram"));
    SpinEditHistogramBins = spin(1, 100, 10);
    SpinEditHistogramBidWidth = spin(1, 100, 70);
    SpinEditHistogramBinOffset = spin(-100, 100, 0);
    ComboBoxHistogramStyles = combo(BarStyles);
    hist->addWidget(new QLabel(QStringLiteral("Bins")), 0, 0);
    hist->addWidget(SpinEditHistogramBins, 0, 1);
    hist->addWidget(new QLabel(QStringLiteral("% Bin Width")), 1, 0);
    hist->addWidget(SpinEditHistogramBidWidth, 1, 1);
    hist->addWidget(new QLabel(QStringLiteral("Bin Offset")), 2, 0);
    hist->addWidget(SpinEditHistogramBinOffset, 2, 1);
    hist->addWidget(new QLabel(QStringLiteral("Bar Style:")), 3, 0);
    hist->addWidget(ComboBoxHistogramStyles, 3, 1);

    QGridLayout* bar = page(QStringLiteral("Bar"));
    SpinEditPercentBarWidth = spin(1, 100, 70);
    SpinEditPercentBarOffset = spin(-100, 100, 0);
    ComboBoxBarStyle = combo(BarStyles);
    MultiBarRadioGroup = new TRadioGroup(QStringLiteral("Multi Bars: "), this);
    // The handler casts the item index to TMultiBar, so the order of these items matters as much
    // as that of the style lists above.
    MultiBarRadioGroup->SetItems({QStringLiteral("None"), QStringLiteral("Side"), QStringLiteral("Stacked"),
                                  QStringLiteral("Stacked 100%")});
    MultiBarRadioGroup->SetItemIndex(1);
    bar->addWidget(new QLabel(QStringLiteral("% Bar Width:")), 0, 0);
    bar->addWidget(SpinEditPercentBarWidth, 0, 1);
    bar->addWidget(new QLabel(QStringLiteral("% Bar Offset:")), 1, 0);
    bar->addWidget(SpinEditPercentBarOffset, 1, 1);
    bar->addWidget(new QLabel(QStringLiteral("Bar Style:")), 2, 0);
    bar->addWidget(ComboBoxBarStyle, 2, 1);
    bar->addWidget(MultiBarRadioGroup, 3, 0, 1, 2);

    QGridLayout* points = page(QStringLiteral("Points"));
    ComboBoxPointStyle = combo(PointStyles);
    SpinEditPointWidth = spin(1, 10000000, 4);
    SpinEditPointHeight = spin(1, 10000000, 4);
    points->addWidget(new QLabel(QStringLiteral("Point Style")), 0, 0);
    points->addWidget(ComboBoxPointStyle, 0, 1);
    points->addWidget(new QLabel(QStringLiteral("Width")), 1, 0);
    points->addWidget(SpinEditPointWidth, 1, 1);
    points->addWidget(new QLabel(QStringLiteral("Height")), 2, 0);
    points->addWidget(SpinEditPointHeight, 2, 1);

    QGridLayout* pie = page(QStringLiteral("Pie"));
    SpinEditRotate = spin(0, 359, 0);
    // The X radius cannot go below 1 while the Y radius may be 0, which is why SetSeries raises
    // the X value to 1 before loading it and passes the Y value on unchanged.
    SpinEditXRadius = spin(1, 10000000, 1);
    SpinEditYRadius = spin(0, 10000000, 0);
    SpinEditExplodeBiggest = spin(0, 10000000, 0);
    pie->addWidget(new QLabel(QStringLiteral("Rotate Degrees:")), 0, 0);
    pie->addWidget(SpinEditRotate, 0, 1);
    pie->addWidget(new QLabel(QStringLiteral("X Radius:")), 1, 0);
    pie->addWidget(SpinEditXRadius, 1, 1);
    pie->addWidget(new QLabel(QStringLiteral("Y Radius:")), 2, 0);
    pie->addWidget(SpinEditYRadius, 2, 1);
    pie->addWidget(new QLabel(QStringLiteral("Explode Biggest:")), 3, 0);
    pie->addWidget(SpinEditExplodeBiggest, 3, 1);

    QGridLayout* props = page(QStringLiteral("Properties"));
    SpeeeButtonColorSeries = new TSpeedButtonColor(this);
    SpeeeButtonColorSeries->setFixedSize(24, 22);
    RadioGroupColorType = new TRadioGroup(QStringLiteral("Color Method:"), this);
    RadioGroupColorType->SetItems({QStringLiteral("Single"), QStringLiteral("Random")});
    RadioGroupColorType->SetItemIndex(0);
    // The upper bound is merely wide. The real limit is the number of series in the chart, which
    // can change, so the handler checks it when the value changes.
    SpinEditSeriesZOrder = spin(0, 100000, 0);
    CheckBoxVisible = new QCheckBox(QStringLiteral("Visible"), this);
    CheckBoxVisible->setChecked(true);
    BitBtn1 = new QPushButton(QStringLiteral("Edit Data..."), this);
    props->addWidget(new QLabel(QStringLiteral("Series Color:")), 0, 0);
    props->addWidget(SpeeeButtonColorSeries, 0, 1);
    props->addWidget(RadioGroupColorType, 1, 0, 1, 2);
    props->addWidget(new QLabel(QStringLiteral("Series Order:")), 2, 0);
    props->addWidget(SpinEditSeriesZOrder, 2, 1);
    props->addWidget(CheckBoxVisible, 3, 0);
    props->addWidget(BitBtn1, 4, 0);

    QGridLayout* flags = page(QStringLiteral("Flags"));
    CheckBoxMarksVisible = new QCheckBox(QStringLiteral("Show Flags :"), this);
    LabelMarkStyle = new QLabel(QStringLiteral("Style:"), this);
    ComboBoxMarkStyle = combo(MarkStyles);
    CheckBoxFrame = new QCheckBox(QStringLiteral("Frame"), this);
    CheckBoxMarksTransparent = new QCheckBox(QStringLiteral("Transparent"), this);
    LabelMarkBack = new QLabel(QStringLiteral("Background Color:"), this);
    SpeedButtonMarkBackColor = new TSpeedButtonColor(this);
    SpeedButtonMarkBackColor->SetColor(clChartWhite);
    SpeedButtonMarkBackColor->setFixedSize(24, 22);
    LabelMarkLength = new QLabel(QStringLiteral("Line Length:"), this);
    SpinEditMarkLengths = spin(0, 10000, 8);
    flags->addWidget(CheckBoxMarksVisible, 0, 0);
    flags->addWidget(LabelMarkStyle, 1, 0);
    flags->addWidget(ComboBoxMarkStyle, 1, 1);
    flags->addWidget(CheckBoxFrame, 2, 0);
    flags->addWidget(CheckBoxMarksTransparent, 2, 1);
    flags->addWidget(LabelMarkBack, 3, 0);
    flags->addWidget(SpeedButtonMarkBackColor, 3, 1);
    flags->addWidget(LabelMarkLength, 4, 0);
    flags->addWidget(SpinEditMarkLengths, 4, 1);

    // This page is built by hand because it uses a vertical layout instead of the grid that the
    // page helper makes. It joins the two page lists last, at index 7.
    auto* typePage = new QWidget();
    auto* tl = new QVBoxLayout(typePage);
    auto* bar2 = new QToolBar(typePage);
    const std::pair<const char*, int> kinds[] = {{"Line", 0}, {"XY", 1}, {"Bar", 2}, {"Histogram", 3}, {"Error", 4}, {"Pie", 7}};
    for (const auto& k : kinds) {
        auto* b = new QToolButton(bar2);
        b->setText(QString::fromLatin1(k.first));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        // The kind number travels with the button because it differs from the button's position:
        // Pie is the sixth button but kind 7.
        b->setProperty("Tag", k.second);
        bar2->addWidget(b);
        TypeButtons.push_back(b);
        // The clicked signal, unlike toggled, is not sent by setChecked. Ticking the buttons in
        // SetSeries and ChangeKind therefore does not come back here and start another
        // replacement.
        connect(b, &QToolButton::clicked, this, [this, b] { ChangeKind(b->property("Tag").toInt()); });
    }
    BitBtnDependentValues = new QPushButton(QStringLiteral("Dependent Values..."), typePage);
    BitBtnDependentValues->setEnabled(false);
    tl->addWidget(bar2);
    tl->addWidget(BitBtnDependentValues);
    tl->addStretch(1);
    m_pages.push_back(typePage);
    m_pageNames << QStringLiteral("Type");
    Pages->addTab(typePage, QStringLiteral("Type"));
    // "Type" is a tab already, so the other seven pages follow it and m_pages[i] sits at tab i +
    // 1. Because of this offset, pages are found by widget or by name and not by their index in
    // m_pages.
    for (int i = 0; i < 7; ++i) Pages->addTab(m_pages[std::size_t(i)], m_pageNames[i]);

    auto* buttons = new QHBoxLayout();
    BitBtn2 = new QPushButton(QStringLiteral("&Delete"), this);
    BitBtnClose = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    buttons->addWidget(BitBtnClose);
    ButtonHelp = new QPushButton(QStringLiteral("&Help"), this);
    buttons->addWidget(ButtonHelp);
    main->addLayout(buttons);
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ShowDialogHelp(this, RYNOnHelp, QStringLiteral("chartedit.htm")); });
    // Enter closes; it never deletes the series.
    SetEnterButton(BitBtnClose);
    // Nothing is removed here. The flag has to be read by whoever opened the window once it has
    // closed, and the series stays in the chart until then.
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        DeleteSeries = true;
        reject();
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { EditData(); });

    // Handlers.
    connect(SpinEditLineWidth, &QSpinBox::valueChanged, this, [this](int v) {
        // S() is null without a series and also while SetSeries is loading, so this one test
        // covers both cases. The handlers below that go through S() rely on the same rule.
        if (auto* s = S()) { s->LinePen.Width = v; Changed(); }
    });
    connect(ComboBoxLineStyle, &QComboBox::currentIndexChanged, this, [this](int i) {
        // QComboBox reports index -1 when nothing is selected, and that must not be cast to a
        // style.
        if (auto* s = S(); s && i >= 0) { s->LinePen.Style = TChartPenStyle(i); Changed(); }
    });
    connect(CheckBoxStairs, &QCheckBox::toggled, this, [this](bool on) {
        if (auto* s = S()) { s->Stairs = on; Changed(); }
    });
    connect(ShowLinePointsCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        // This runs before the series test so that the controls follow the check box during
        // loading too, when S() is null.
        LinePointsEnables();
        if (auto* s = S()) { s->Pointer.Visible = on; Changed(); }
    });
    // The Lines and Points pages both edit the one Pointer of the series. ShowPagesFor shows at
    // most one of the two pages, and SetSeries loads the widgets of both.
    for (QComboBox* c : {ComboBoxLinePointStyle, ComboBoxPointStyle})
        connect(c, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (auto* s = S(); s && i >= 0) { s->Pointer.Style = TSeriesPointerStyle(i); Changed(); }
        });
    for (QSpinBox* b : {SpinEditLinePointsWidth, SpinEditPointWidth})
        connect(b, &QSpinBox::valueChanged, this, [this](int v) {
            if (auto* s = S()) { s->Pointer.HorizSize = v; Changed(); }
        });
    for (QSpinBox* b : {SpinEditLinePointsHeight, SpinEditPointHeight})
        connect(b, &QSpinBox::valueChanged, this, [this](int v) {
            if (auto* s = S()) { s->Pointer.VertSize = v; Changed(); }
        });
    // Bar and histogram series share BarWidthPercent, OffsetPercent and BarStyle in the same way,
    // so one handler serves the widget of either page.
    for (QSpinBox* b : {SpinEditHistogramBidWidth, SpinEditPercentBarWidth})
        connect(b, &QSpinBox::valueChanged, this, [this](int v) {
            if (auto* s = S()) { s->BarWidthPercent = v; Changed(); }
        });
    for (QSpinBox* b : {SpinEditHistogramBinOffset, SpinEditPercentBarOffset})
        connect(b, &QSpinBox::valueChanged, this, [this](int v) {
            if (auto* s = S()) { s->OffsetPercent = v; Changed(); }
        });
    for (QComboBox* c : {ComboBoxHistogramStyles, ComboBoxBarStyle})
        connect(c, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (auto* s = S(); s && i >= 0) { s->BarStyle = TBarStyle(i); Changed(); }
        });
    connect(MultiBarRadioGroup, &TRadioGroup::ItemIndexChanged, this, [this](int i) {
        if (auto* s = S(); s && i >= 0) { s->MultiBar = TMultiBar(i); Changed(); }
    });
    connect(SpinEditRotate, &QSpinBox::valueChanged, this, [this](int v) {
        if (auto* s = S()) { s->RotationAngle = v; Changed(); }
    });
    connect(SpinEditXRadius, &QSpinBox::valueChanged, this, [this](int v) {
        if (auto* s = S()) { s->CustomXRadius = v; Changed(); }
    });
    connect(SpinEditYRadius, &QSpinBox::valueChanged, this, [this](int v) {
        if (auto* s = S()) { s->CustomYRadius = v; Changed(); }
    });
    connect(SpinEditExplodeBiggest, &QSpinBox::valueChanged, this, [this](int v) {
        if (auto* s = S()) { s->ExplodeBiggest = v; Changed(); }
    });
    // The first lambda yields no chart while loading or without a series. The second uses
    // EditedSeries unchecked, so it may run only when the first has returned a chart.
    ConnectColorButton(
        SpeeeButtonColorSeries, [this] { return S() ? S()->ParentChart() : nullptr; },
        [this](TChartColor c) { EditedSeries->SeriesColor = c; });
    connect(RadioGroupColorType, &TRadioGroup::ItemIndexChanged, this, [this](int i) {
        // Index 1, "Random", turns on a colour for each point; index 0, "Single", turns it off.
        if (auto* s = S()) { s->ColorEachPoint = i == 1; Changed(); }
    });
    connect(SpinEditSeriesZOrder, &QSpinBox::valueChanged, this, [this](int v) {
        auto* s = S();
        if (!s) return;
        TChart* chart = s->ParentChart();
        // Setting the corrected value sends valueChanged again, and that nested call does the
        // reordering, so this one just returns. With 3 series and 5 typed in, the box goes to 2
        // and the nested call moves the series to position 2.
        if (v > chart->SeriesCount() - 1) {
            SpinEditSeriesZOrder->setValue(std::max(0, chart->SeriesCount() - 1));
            return;
        }
        // The present position is asked of the series and not remembered from the last value of
        // the box, so the exchange starts from where the series really is.
        if (v >= 0) chart->ExchangeSeriesOrder(s->ZOrder(), v);
        Changed();
    });
    connect(CheckBoxVisible, &QCheckBox::toggled, this, [this](bool on) {
        if (auto* s = S()) { s->Active = on; Changed(); }
    });
    connect(CheckBoxMarksVisible, &QCheckBox::toggled, this, [this](bool on) {
        if (auto* s = S()) { s->Marks.Visible = on; Changed(); }
        // Has to come after the write above, because MarksEnables reads Marks.Visible from the
        // series and would otherwise use the old state.
        MarksEnables();
    });
    connect(ComboBoxMarkStyle, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (auto* s = S(); s && i >= 0) { s->Marks.Style = TSeriesMarksStyle(i); Changed(); }
    });
    connect(CheckBoxFrame, &QCheckBox::toggled, this, [this](bool on) {
        if (auto* s = S()) { s->Marks.Frame.Visible = on; Changed(); }
    });
    connect(CheckBoxMarksTransparent, &QCheckBox::toggled, this, [this](bool on) {
        if (auto* s = S()) { s->Marks.Transparent = on; Changed(); }
    });
    connect(SpeedButtonMarkBackColor, &QToolButton::clicked, this, [this] {
        // The signal carries no colour, so it is read back from the button.
        if (auto* s = S()) { s->Marks.BackColor = SpeedButtonMarkBackColor->Color(); Changed(); }
    });
    connect(SpinEditMarkLengths, &QSpinBox::valueChanged, this, [this](int v) {
        if (auto* s = S()) { s->Marks.ArrowLength = v; Changed(); }
    });
    resize(420, 360);
}

// Notifies the chart, not the series, so EditedSeries must belong to a chart. It does not look at
// m_loading; the handlers keep quiet during loading because S() gives them no series.
void TFormSeriesProperties::Changed() {
    if (EditedSeries) EditedSeries->ParentChart()->Changed();
}

QString TFormSeriesProperties::CurrentPageName() const { return Pages->tabText(Pages->currentIndex()); }

// Looks the page up by its tab text, so the name must match the caption exactly. An unknown name
// gives false, just as a hidden page does.
bool TFormSeriesProperties::PageShown(const QString& name) const {
    for (int i = 0; i < Pages->count(); ++i)
        if (Pages->tabText(i) == name) return Pages->isTabVisible(i);
    return false;
}

// Switches just the five pages that depend on the kind. Type, Properties and Flags are left alone,
// so they stay available even for a kind that matches none of the five. Hiding a tab keeps its
// page and widgets alive, and SetSeries can fill them regardless.
void TFormSeriesProperties::ShowPagesFor(int kind) {
    const auto show = [this](const QString& name, bool on) {
        for (int i = 0; i < Pages->count(); ++i)
            if (Pages->tabText(i) == name) Pages->setTabVisible(i, on);
    };
    show(QStringLiteral("Lines"), kind == ckLine);
    show(QStringLiteral("Histogram"), kind == ckHistogram);
    show(QStringLiteral("Bar"), kind == ckBar);
    show(QStringLiteral("Points"), kind == ckPoint);
    show(QStringLiteral("Pie"), kind == ckPie);
    BitBtnDependentValues->setEnabled(kind == ckPoint);
}

// Greys out the point controls of the Lines page while its points are switched off. The twin
// controls on the Points page are not touched, since a point series has no such switch there.
void TFormSeriesProperties::LinePointsEnables() {
    const bool on = ShowLinePointsCheckBox->isChecked();
    EnableControlColor(ComboBoxLinePointStyle, on);
    EnableControlColor(SpinEditLinePointsWidth, on);
    EnableControlColor(SpinEditLinePointsHeight, on);
    for (QLabel* l : {LabelLinePointStyle, LabelLinePointWidth, LabelLinePointHeight}) l->setEnabled(on);
}

// Takes its state from two places. The style and length inputs follow the check box, while the
// labels, the colour button and the other two boxes follow Marks.Visible of the series, or the
// check box when there is no series. Callers must therefore bring the two into agreement first.
void TFormSeriesProperties::MarksEnables() {
    const bool on = CheckBoxMarksVisible->isChecked();
    EnableControlColor(ComboBoxMarkStyle, on);
    EnableControlColor(SpinEditMarkLengths, on);
    const bool marks = EditedSeries ? EditedSeries->Marks.Visible : on;
    for (QWidget* w : {static_cast<QWidget*>(LabelMarkBack), static_cast<QWidget*>(LabelMarkStyle),
                       static_cast<QWidget*>(LabelMarkLength), static_cast<QWidget*>(SpeedButtonMarkBackColor),
                       static_cast<QWidget*>(CheckBoxFrame), static_cast<QWidget*>(CheckBoxMarksTransparent)})
        w->setEnabled(marks);
}

// Makes the series the one being edited and loads the widgets from it. A null series just clears
// the pointer: the widgets keep what they showed, and the handlers that go through S() then do
// nothing.
void TFormSeriesProperties::SetSeries(TChartSeries* series) {
    EditedSeries = series;
    if (!series) return;
    // A series without a Tag is treated as a line.
    const int kind = series->Tag ? series->Tag->Kind : ckLine;
    // From here until the flag is cleared S() returns null. Without that, each setValue would
    // write back into the series and notify the chart while the other widgets still held values of
    // the previous series.
    m_loading = true;
    ShowPagesFor(kind);
    // Ticking the matching button is what unticks the old one, as Qt does not let
    // setChecked(false) clear the ticked button of an auto-exclusive group.
    for (QToolButton* b : TypeButtons) b->setChecked(b->property("Tag").toInt() == kind);
    // The first shown page after "Lines" in page order.
    for (int i = 1; i < int(m_pageNames.size()); ++i)
        if (PageShown(m_pageNames[i])) {
            // The search starts at index 1, past "Lines". A bar series opens on "Bar", while a
            // line series, with the pages from "Histogram" to "Pie" hidden, opens on "Properties".
            Pages->setCurrentWidget(m_pages[std::size_t(i)]);
            break;
        }
    if (kind == ckLine) {
        SpinEditLineWidth->setValue(series->LinePen.Width);
        // The clamp keeps the index within the five names of PenStyles; a style value of 6, say,
        // would show as "DashDotDot".
        ComboBoxLineStyle->setCurrentIndex(std::clamp(int(series->LinePen.Style), 0, 4));
    }
    if (kind == ckLine || kind == ckPoint) {
        // Both pages are loaded for either kind, because they show the same Pointer fields.
        ComboBoxLinePointStyle->setCurrentIndex(int(series->Pointer.Style));
        ComboBoxPointStyle->setCurrentIndex(int(series->Pointer.Style));
        ShowLinePointsCheckBox->setChecked(series->Pointer.Visible);
        SpinEditLinePointsWidth->setValue(series->Pointer.HorizSize);
        SpinEditPointWidth->setValue(series->Pointer.HorizSize);
        SpinEditLinePointsHeight->setValue(series->Pointer.VertSize);
        SpinEditPointHeight->setValue(series->Pointer.VertSize);
        LinePointsEnables();
    }
    if (kind == ckBar || kind == ckHistogram) {
        ComboBoxBarStyle->setCurrentIndex(int(series->BarStyle));
        ComboBoxHistogramStyles->setCurrentIndex(int(series->BarStyle));
        SpinEditHistogramBidWidth->setValue(series->BarWidthPercent);
        SpinEditPercentBarWidth->setValue(series->BarWidthPercent);
        SpinEditHistogramBinOffset->setValue(series->OffsetPercent);
        SpinEditPercentBarOffset->setValue(series->OffsetPercent);
    }
    if (kind == ckPie) {
        SpinEditExplodeBiggest->setValue(series->ExplodeBiggest);
        // Loads the radius in use, not CustomXRadius, and lifts it to the minimum of the box: a
        // radius of 0 shows as 1.
        SpinEditXRadius->setValue(std::max(1, series->XRadius));
        SpinEditYRadius->setValue(series->YRadius);
    }
    CheckBoxVisible->setChecked(series->Active);
    SpeeeButtonColorSeries->SetColor(series->SeriesColor);
    // Harmless to the order of the series, because the handler finds S() null and returns before
    // any exchange.
    SpinEditSeriesZOrder->setValue(series->ZOrder());
    CheckBoxMarksVisible->setChecked(series->Marks.Visible);
    ComboBoxMarkStyle->setCurrentIndex(int(series->Marks.Style));
    CheckBoxFrame->setChecked(series->Marks.Frame.Visible);
    CheckBoxMarksTransparent->setChecked(series->Marks.Transparent);
    SpinEditMarkLengths->setValue(series->Marks.ArrowLength);
    MarksEnables();
    m_loading = false;
    // The pie's radii in use become its own.
    if (kind == ckPie) {
        // The handlers were silent while the boxes were filled, so the radii are stored here by
        // hand. Opening the window on a pie thus fixes its size: an XRadius of 0 was shown as 1,
        // and CustomXRadius becomes 1.
        series->CustomXRadius = SpinEditXRadius->value();
        series->CustomYRadius = SpinEditYRadius->value();
        Changed();
    }
}

// Records the new kind in the Tag, then lets the owner frame build the replacement from it.
// Without a series or an OwnerFrame it does nothing, so OwnerFrame must be set before the kind
// buttons can have an effect.
void TFormSeriesProperties::ChangeKind(int kind) {
    if (!EditedSeries || !OwnerFrame) return;
    // The kind needs a place to be stored, so a series that has had no Tag gets one first.
    if (!EditedSeries->Tag) EditedSeries->Tag = std::make_unique<TSeriesInfo>();
    EditedSeries->Tag->Kind = std::uint8_t(kind);
    ShowPagesFor(kind);
    for (QToolButton* b : TypeButtons) b->setChecked(b->property("Tag").toInt() == kind);
    // Fetched before the call below, because the old series may no longer be usable once it has
    // been replaced.
    TChart* chart = EditedSeries->ParentChart();
    OwnerFrame->ChangeSeriesKind(EditedSeries, *EditedSeries->Tag);
    // Takes the last series of the chart as the replacement. This depends on ChangeSeriesKind
    // leaving the new series at the end; if it were put elsewhere, the window would go on editing
    // the wrong one.
    EditedSeries = chart->Series(chart->SeriesCount() - 1);
}

// The data window lives on the stack and exec blocks until it closes, so its help handler and
// series must be set beforehand. The result of exec is not needed, as the window writes to the
// series itself.
void TFormSeriesProperties::EditData() {
    if (!EditedSeries) return;
    TFormSeriesData form(this);
    form.RYNOnHelp = RYNOnHelp;
    form.SetSeries(EditedSeries);
    form.exec();
}
