/*
 * Edits one axis of a chart in place: nearly every control writes its value to the axis at once
 * and then tells the chart, so there is no OK or undo step. Build creates the pages and connects
 * the handlers, which do nothing to the axis while m_axis is null. SetChart must come before
 * SetAxis, which loads the controls with signals blocked and m_axis null, then makes the axis
 * current. ApplyEnables derives the enabled state of dependent controls from the check boxes, both
 * after loading and when a box is toggled.
 */
#include "display/ui/ChartAxisUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

#include "controls/SpinEditDouble.h"
#include "display/ChartFormat.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/DialogKeys.h"
#include "display/ui/SpeedButtonColor.h"

// Finds the fewest decimals, 0 to 6, that show the value without loss. For 0.25 the scaled values
// are 0.25, 2.5 and 25, and the third is whole, so the result is 2. One third never becomes whole
// and gives 6.
int DecimalsNeeded(double value) {
    for (int d = 0; d < 6; ++d) {
        const double scaled = value * std::pow(10.0, d);
        // The tolerance grows with the number, because scaling adds rounding noise: 0.07 * 100 is
        // not exactly 7 in binary, yet must count as whole. For numbers near zero it stays at
        // 1e-9.
        if (std::fabs(scaled - std::nearbyint(scaled)) < 1e-9 * std::max(1.0, std::fabs(scaled))) return d;
    }
    return 6;
}

namespace {

// The grid style list draws each pen style as a line across the item, no text.
class PenStyleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The order must match the combo box entries, whose index is also stored as the grid's pen
        // style. Rows outside 0 to 4 are limited to the nearest entry.
        static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
        p->save();
        p->fillRect(option.rect, (option.state & QStyle::State_Selected) ? option.palette.highlight() : QBrush(Qt::white));
        p->setPen(QPen(Qt::black, 1, styles[std::clamp(index.row(), 0, 4)]));
        const int y = option.rect.top() + option.rect.height() / 2;
        p->drawLine(option.rect.left(), y, option.rect.right(), y);
        p->restore();
    }
};

// The decimals are set first, so that the box already has the digits the value needs: 0.25 is
// entered with two decimals.
void SetDoubleValue(TSpinEditDouble* box, double v) {
    box->SetDecimals(DecimalsNeeded(v));
    box->SetValue(v);
}

}  // namespace

TFormChartAxis::TFormChartAxis(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("FormChartAxis"));
    setWindowTitle(QStringLiteral("Chart Axes"));
    Build();
}

void TFormChartAxis::Build() {
    auto* main = new QHBoxLayout(this);
    // A large X or Y beside the pages shows which axis is being edited; SetAxis picks the one to
    // show.
    AxisPictures = new QStackedWidget(this);
    ImageXAxis = new QLabel(QStringLiteral("X"), AxisPictures);
    ImageYAxis = new QLabel(QStringLiteral("Y"), AxisPictures);
    for (QLabel* l : {ImageXAxis, ImageYAxis}) {
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setPointSize(28);
        f.setBold(true);
        l->setFont(f);
        AxisPictures->addWidget(l);
    }
    AxisPictures->setFixedWidth(60);
    main->addWidget(AxisPictures);
    auto* right = new QVBoxLayout();
    Pages = new QTabWidget(this);
    right->addWidget(Pages, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    ButtonHelp = new QPushButton(QStringLiteral("&Help"), this);
    buttons->addWidget(ButtonClose);
    buttons->addWidget(ButtonHelp);
    right->addLayout(buttons);
    main->addLayout(right, 1);
    // Closing through reject loses nothing, since the edits are already in the axis.
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ShowDialogHelp(this, RYNOnHelp, QStringLiteral("chartedit.htm")); });
    SetEnterButton(ButtonClose);

    // The helpers create controls as children of the dialog. Adding them to a page's layout later
    // moves them to that page.
    const auto spin = [this](int lo, int hi) {
        auto* s = new QSpinBox(this);
        s->setRange(lo, hi);
        return s;
    };
    const auto dspin = [this](double hi) {
        auto* s = new TSpinEditDouble(this);
        s->SetDecimals(0);
        s->SetIncrement(1);
        // The range is symmetric around zero. For a limit of 0 the lower bound is passed as plain
        // 0, since negating it would give -0.0.
        s->SetMinValue(hi == 0 ? 0 : -hi);
        s->SetMaxValue(hi);
        return s;
    };
    const auto swatch = [this](TChartColor c) {
        auto* b = new TSpeedButtonColor(this);
        b->setToolTip(QStringLiteral("Change Color"));
        b->SetColor(c);
        b->setFixedSize(24, 22);
        return b;
    };

    // Caption page.
    auto* caption = new QWidget();
    auto* cg = new QGridLayout(caption);
    AxisCaptionCheckBox = new QCheckBox(QStringLiteral("Caption:"), caption);
    AxisCaptionCheckBox->setChecked(true);
    EditAxisTitle = new QLineEdit(QStringLiteral("<FieldName>"), caption);
    SpinEditTitleSize = spin(0, 1000);
    SpinEditDoubleCaptionPosition = dspin(0);
    CheckBoxAxisGrid = new QCheckBox(QStringLiteral("Grid:"), caption);
    CheckBoxAxisGrid->setChecked(true);
    ComboBoxAxisGrid = new QComboBox(caption);
    ComboBoxAxisGrid->addItems({QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dot"),
                                QStringLiteral("DashDot"), QStringLiteral("DashDotDot")});
    // The entries' texts stay in the model, but the delegate shows them in the drop-down as line
    // samples.
    ComboBoxAxisGrid->setItemDelegate(new PenStyleDelegate(ComboBoxAxisGrid));
    SpeedButtonColorGrid = swatch(clChartGray);
    BitBtn1 = new QPushButton(QStringLiteral("  &Font"), caption);
    cg->addWidget(AxisCaptionCheckBox, 0, 0);
    cg->addWidget(EditAxisTitle, 0, 1, 1, 3);
    cg->addWidget(new QLabel(QStringLiteral("Size:")), 1, 0);
    cg->addWidget(SpinEditTitleSize, 1, 1);
    cg->addWidget(new QLabel(QStringLiteral("Position:")), 1, 2);
    cg->addWidget(SpinEditDoubleCaptionPosition, 1, 3);
    cg->addWidget(CheckBoxAxisGrid, 2, 0);
    cg->addWidget(ComboBoxAxisGrid, 2, 1);
    cg->addWidget(SpeedButtonColorGrid, 2, 2);
    cg->addWidget(BitBtn1, 3, 0);
    Pages->addTab(caption, QStringLiteral("Caption"));

    // Labels page.
    auto* labels = new QWidget();
    auto* lg = new QGridLayout(labels);
    CheckBoxShowLabels = new QCheckBox(QStringLiteral("Visible"), labels);
    CheckBoxShowLabels->setChecked(true);
    LabelAngle = new QLabel(QStringLiteral("Angle:"), labels);
    SpinEditLabelAngle = spin(0, 359);
    LabelSize = new QLabel(QStringLiteral("Size:"), labels);
    SpinEditLabelSize = spin(0, 1000);
    SpinEditLabelSeparation = spin(0, 100000000);
    CheckBoxMultiLine = new QCheckBox(QStringLiteral("Multiline"), labels);
    CheckBoxMultiLine->setChecked(true);
    // The two format buttons share one parent, which makes them exclusive: checking one unchecks
    // the other. The same holds for the two logarithm bases on the range page.
    RadioButtonNumericFormat = new QRadioButton(QStringLiteral("Numeric Format:"), labels);
    RadioButtonNumericFormat->setChecked(true);
    RadioButtonDateTime = new QRadioButton(QStringLiteral("Date/Time Format:"), labels);
    EditNumericFormat = new QLineEdit(QStringLiteral("#,##0.##"), labels);
    EditDateFormat = new QLineEdit(labels);
    ButtonNumericFormat = new QPushButton(QStringLiteral("..."), labels);
    ButtonDateFormat = new QPushButton(QStringLiteral("..."), labels);
    BitBtn2 = new QPushButton(QStringLiteral("  &Font"), labels);
    lg->addWidget(CheckBoxShowLabels, 0, 0);
    lg->addWidget(CheckBoxMultiLine, 0, 2);
    lg->addWidget(LabelAngle, 1, 0);
    lg->addWidget(SpinEditLabelAngle, 1, 1);
    lg->addWidget(LabelSize, 1, 2);
    lg->addWidget(SpinEditLabelSize, 1, 3);
    lg->addWidget(new QLabel(QStringLiteral("Label Separation:")), 2, 0);
    lg->addWidget(SpinEditLabelSeparation, 2, 1);
    lg->addWidget(RadioButtonNumericFormat, 3, 0);
    lg->addWidget(EditNumericFormat, 3, 1, 1, 2);
    lg->addWidget(ButtonNumericFormat, 3, 3);
    lg->addWidget(RadioButtonDateTime, 4, 0);
    lg->addWidget(EditDateFormat, 4, 1, 1, 2);
    lg->addWidget(ButtonDateFormat, 4, 3);
    lg->addWidget(BitBtn2, 5, 0);
    Pages->addTab(labels, QStringLiteral("Labels"));

    // Tick marks page.
    auto* ticks = new QWidget();
    auto* tg = new QGridLayout(ticks);
    // One group in two columns of the page: its check box above its captioned controls.
    const auto tickGroup = [ticks, tg](int column, const QString& caption, QWidget* lengths, QWidget* increment,
                                       QWidget* colour, TTickCaptions& captions) {
        auto* check = new QCheckBox(caption, ticks);
        check->setChecked(true);
        // The labels are handed back through the reference, because ApplyEnables has to grey them
        // together with their controls.
        captions = {new QLabel(QStringLiteral("Lengths:"), ticks), new QLabel(QStringLiteral("Increment:"), ticks),
                    new QLabel(QStringLiteral("Color"), ticks)};
        tg->addWidget(check, 0, column);
        const std::pair<QLabel*, QWidget*> rows[] = {
            {captions.Lengths, lengths}, {captions.Increment, increment}, {captions.Color, colour}};
        for (int row = 0; row < 3; ++row) {
            // A group takes two grid columns, labels in the first and controls in the second. The
            // major group at column 0 fills 0 and 1, the minor one at column 2 fills 2 and 3.
            tg->addWidget(rows[row].first, row + 1, column);
            tg->addWidget(rows[row].second, row + 1, column + 1);
        }
        // The keyboard goes from the check box down the group's controls.
        QWidget::setTabOrder(check, lengths);
        QWidget::setTabOrder(lengths, increment);
        QWidget::setTabOrder(increment, colour);
        return check;
    };
    // The controls are created ahead of the call because tickGroup just places them and sets the
    // tab order.
    SpinEditTickLengths = spin(0, 1000);
    SpinEditDoubleMajorTickIncrement = dspin(10000000);
    // The helper's range would reach down to -10000000; a tick increment starts at 0.
    SpinEditDoubleMajorTickIncrement->SetMinValue(0);
    SpeedButtonColorMajorTick = swatch(clChartBlack);
    CheckBoxMajorTick = tickGroup(0, QStringLiteral("Major Ticks: "), SpinEditTickLengths,
                                  SpinEditDoubleMajorTickIncrement, SpeedButtonColorMajorTick, MajorTickCaptions);
    SpinEditMinorTickLengths = spin(0, 1000);
    SpinEditMinorTickIncrement = spin(0, 10000000);
    SpeedButtonColorMinorTick = swatch(clChartGray);
    CheckBoxMinorTick = tickGroup(2, QStringLiteral("Minor Ticks: "), SpinEditMinorTickLengths,
                                  SpinEditMinorTickIncrement, SpeedButtonColorMinorTick, MinorTickCaptions);
    Pages->addTab(ticks, QStringLiteral("Tick Marks"));

    // Range page.
    auto* range = new QWidget();
    auto* rg = new QGridLayout(range);
    CheckBoxAutomaticRange = new QCheckBox(QStringLiteral("Automatic Range: "), range);
    CheckBoxAutoMax = new QCheckBox(QStringLiteral("Max"), range);
    SpinEditDoubleMaxRange = dspin(0);
    CheckBoxAutoMin = new QCheckBox(QStringLiteral("Min"), range);
    SpinEditDoubleMinRange = dspin(0);
    CheckBoxLogScale = new QCheckBox(QStringLiteral("Logrithmic Scale:"), range);
    RadioButtonLog10 = new QRadioButton(QStringLiteral("Base 10"), range);
    RadioButtonLog10->setChecked(true);
    RadioButtonNaturalLog = new QRadioButton(QStringLiteral("Base 2"), range);
    rg->addWidget(CheckBoxAutomaticRange, 0, 0, 1, 2);
    rg->addWidget(CheckBoxAutoMax, 1, 0);
    rg->addWidget(SpinEditDoubleMaxRange, 1, 1);
    rg->addWidget(CheckBoxAutoMin, 2, 0);
    rg->addWidget(SpinEditDoubleMinRange, 2, 1);
    rg->addWidget(CheckBoxLogScale, 3, 0);
    rg->addWidget(RadioButtonLog10, 4, 0);
    rg->addWidget(RadioButtonNaturalLog, 4, 1);
    Pages->addTab(range, QStringLiteral("Range"));

    // Handlers: each writes the axis at once.
    connect(AxisCaptionCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        // Done before the axis test, so the edit box follows its check box even with no axis
        // loaded.
        EnableControlColor(EditAxisTitle, on);
        if (!m_axis) return;
        // Unchecking clears the caption in the axis but leaves the text in the edit box, so
        // checking again brings it back.
        m_axis->Title.Caption = on ? EditAxisTitle->text() : QString();
        Changed();
    });
    // This signal comes from typing only, not from setText, so loading an axis cannot trigger it.
    connect(EditAxisTitle, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (!m_axis) return;
        // Typing implies that a caption is wanted. If the box was off, its handler runs first and
        // stores the same text.
        AxisCaptionCheckBox->setChecked(true);
        m_axis->Title.Caption = t;
        Changed();
    });
    connect(SpinEditTitleSize, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_axis) return;
        m_axis->TitleSize = v;
        Changed();
    });
    connect(SpinEditDoubleCaptionPosition, &TSpinEditDouble::Change, this, [this] {
        if (!m_axis) return;
        m_axis->PositionPercent = SpinEditDoubleCaptionPosition->Value();
        Changed();
    });
    connect(CheckBoxAxisGrid, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_axis) return;
        m_axis->Grid.Visible = on;
        Changed();
    });
    connect(ComboBoxAxisGrid, &QComboBox::currentIndexChanged, this, [this](int i) {
        // An index of -1 means no entry is selected and must not be cast to a style.
        if (!m_axis || i < 0) return;
        m_axis->Grid.Mode = 0;
        m_axis->Grid.Style = TChartPenStyle(i);
        Changed();
    });
    // The colour and font callbacks below use m_axis without a test. This target yields null while
    // no axis is loaded, and the connecting helpers must not call them in that case.
    const TChartTarget target = [this] { return m_axis ? m_chart : nullptr; };
    ConnectColorButton(SpeedButtonColorGrid, target, [this](TChartColor c) { m_axis->Grid.Color = c; });
    // The last callback repeats the chosen font in the caption's edit box, as SetAxis does on
    // loading.
    ConnectFontButton(BitBtn1, target, [this]() -> QFont& { return m_axis->Title.Font; },
                      [this](const QFont& f) { EditAxisTitle->setFont(f); });
    connect(CheckBoxShowLabels, &QCheckBox::toggled, this, [this](bool on) {
        if (m_axis) {
            m_axis->Labels = on;
            Changed();
        }
        // Runs with or without an axis, because the dependent controls follow the check box alone.
        ApplyEnables();
    });
    connect(SpinEditLabelAngle, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_axis) return;
        m_axis->LabelsAngle = v;
        Changed();
    });
    connect(SpinEditLabelSize, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_axis) return;
        m_axis->LabelsSize = v;
        Changed();
    });
    connect(SpinEditLabelSeparation, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_axis) return;
        m_axis->LabelsSeparation = v;
        Changed();
    });
    connect(CheckBoxMultiLine, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_axis) return;
        m_axis->LabelsMultiLine = on;
        Changed();
    });
    // Connected to clicked, so checking the button from code during loading does not change the
    // series.
    connect(RadioButtonNumericFormat, &QRadioButton::clicked, this, [this] { SetDateTime(false); });
    connect(RadioButtonDateTime, &QRadioButton::clicked, this, [this] { SetDateTime(true); });
    // Unlike textEdited, this signal also follows setText. SetAxis therefore depends on its
    // blockers and the null axis to keep loaded text from being written back.
    connect(EditNumericFormat, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!m_axis) return;
        m_axis->AxisValuesFormat = t;
        Changed();
    });
    connect(EditDateFormat, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!m_axis) return;
        m_axis->DateTimeFormat = t;
        Changed();
    });
    ConnectFontButton(BitBtn2, target, [this]() -> QFont& { return m_axis->LabelsFont; });
    connect(CheckBoxMajorTick, &QCheckBox::toggled, this, [this](bool on) {
        if (m_axis) {
            m_axis->Ticks.Visible = on;
            Changed();
        }
        ApplyEnables();
    });
    connect(SpinEditTickLengths, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_axis) return;
        m_axis->TickLength = v;
        Changed();
    });
    connect(SpinEditDoubleMajorTickIncrement, &TSpinEditDouble::Change, this, [this] {
        if (!m_axis) return;
        m_axis->Increment = SpinEditDoubleMajorTickIncrement->Value();
        Changed();
    });
    ConnectColorButton(SpeedButtonColorMajorTick, target, [this](TChartColor c) { m_axis->Ticks.Color = c; });
    connect(CheckBoxMinorTick, &QCheckBox::toggled, this, [this](bool on) {
        if (m_axis) {
            m_axis->MinorTicks.Visible = on;
            Changed();
        }
        ApplyEnables();
    });
    connect(SpinEditMinorTickLengths, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_axis) return;
        m_axis->MinorTickLength = v;
        Changed();
    });
    connect(SpinEditMinorTickIncrement, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_axis) return;
        // The box captioned "Increment:" sets a number of minor ticks here, whereas its
        // counterpart for major ticks sets a distance on the axis.
        m_axis->MinorTickCount = v;
        Changed();
    });
    ConnectColorButton(SpeedButtonColorMinorTick, target, [this](TChartColor c) { m_axis->MinorTicks.Color = c; });
    connect(CheckBoxAutomaticRange, &QCheckBox::toggled, this, [this](bool on) {
        if (m_axis) {
            // The flags and values for the two ends are left as they are; only the overall switch
            // changes.
            m_axis->Automatic = on;
            Changed();
        }
        ApplyEnables();
    });
    // "Max" and "Min" checked mean a fixed end, on loading and on clicking.
    connect(CheckBoxAutoMax, &QCheckBox::clicked, this, [this](bool fixed) {
        if (!m_axis) return;
        // The sense is inverted: a tick means the end is fixed, so the automatic flag becomes
        // false. The value in the box is written either way, so the axis holds what the dialog
        // shows.
        m_axis->AutomaticMaximum = !fixed;
        m_axis->Maximum = SpinEditDoubleMaxRange->Value();
        Changed();
    });
    connect(CheckBoxAutoMin, &QCheckBox::clicked, this, [this](bool fixed) {
        if (!m_axis) return;
        m_axis->AutomaticMinimum = !fixed;
        m_axis->Minimum = SpinEditDoubleMinRange->Value();
        Changed();
    });
    connect(SpinEditDoubleMaxRange, &TSpinEditDouble::Change, this, [this] {
        if (!m_axis) return;
        // Changing the number leaves the automatic flag alone; only the check box decides whether
        // the end is fixed.
        m_axis->Maximum = SpinEditDoubleMaxRange->Value();
        Changed();
    });
    connect(SpinEditDoubleMinRange, &TSpinEditDouble::Change, this, [this] {
        if (!m_axis) return;
        m_axis->Minimum = SpinEditDoubleMinRange->Value();
        Changed();
    });
    const auto logBase = [this] {
        if (!m_axis) return;
        // The second button stands for base 2, as its caption says, in spite of its name. Telling
        // the chart is left to the callers.
        m_axis->LogarithmicBase = RadioButtonLog10->isChecked() ? 10 : 2;
    };
    connect(CheckBoxLogScale, &QCheckBox::clicked, this, [this, logBase](bool on) {
        if (!m_axis) return;
        // The base goes in before the scale is switched, so the axis never turns logarithmic with
        // an outdated base.
        logBase();
        m_axis->Logarithmic = on;
        Changed();
    });
    for (QRadioButton* b : {RadioButtonLog10, RadioButtonNaturalLog})
        connect(b, &QRadioButton::clicked, this, [this, logBase] {
            logBase();
            Changed();
        });
}

void TFormChartAxis::Changed() {
    // One path for every edit to reach the chart; without a chart it does nothing.
    if (m_chart) m_chart->Changed();
}

// Whether values are dates is a property of the series, not of the axis. The choice therefore goes
// to every series of the chart, to the X values for the bottom axis and to the Y values for
// another one.
void TFormChartAxis::SetDateTime(bool dateTime) {
    if (!m_chart || !m_axis) return;
    const bool bottom = m_axis == &m_chart->BottomAxis;
    for (const auto& s : m_chart->SeriesList()) (bottom ? s->XValues : s->YValues).DateTime = dateTime;
    Changed();
}

// Reads only the check boxes, never the axis, so it can run at any time. It has to be called after
// loading, as the blocked signals cannot do it.
void TFormChartAxis::ApplyEnables() {
    const bool labels = CheckBoxShowLabels->isChecked();
    // Input fields go through EnableControlColor, while buttons and captions are simply enabled or
    // disabled. The casts give the list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(SpinEditLabelAngle), static_cast<QWidget*>(SpinEditLabelSize),
                       static_cast<QWidget*>(EditNumericFormat), static_cast<QWidget*>(EditDateFormat)})
        EnableControlColor(w, labels);
    for (QWidget* w : {static_cast<QWidget*>(ButtonNumericFormat), static_cast<QWidget*>(ButtonDateFormat),
                       static_cast<QWidget*>(LabelAngle), static_cast<QWidget*>(LabelSize)})
        w->setEnabled(labels);
    const bool major = CheckBoxMajorTick->isChecked();
    EnableControlColor(SpinEditTickLengths, major);
    // The decimal spin box has its own enabling method and is switched through that, here and on
    // the range page.
    SpinEditDoubleMajorTickIncrement->SetEnabled(major);
    for (QWidget* w : {static_cast<QWidget*>(SpeedButtonColorMajorTick), static_cast<QWidget*>(MajorTickCaptions.Color),
                       static_cast<QWidget*>(MajorTickCaptions.Increment), static_cast<QWidget*>(MajorTickCaptions.Lengths)})
        w->setEnabled(major);
    const bool minor = CheckBoxMinorTick->isChecked();
    EnableControlColor(SpinEditMinorTickLengths, minor);
    EnableControlColor(SpinEditMinorTickIncrement, minor);
    for (QWidget* w : {static_cast<QWidget*>(SpeedButtonColorMinorTick), static_cast<QWidget*>(MinorTickCaptions.Color),
                       static_cast<QWidget*>(MinorTickCaptions.Increment), static_cast<QWidget*>(MinorTickCaptions.Lengths)})
        w->setEnabled(minor);
    // With an automatic range both ends are out of the user's hands, so the two fixing boxes are
    // disabled along with the values.
    const bool manual = !CheckBoxAutomaticRange->isChecked();
    SpinEditDoubleMaxRange->SetEnabled(manual);
    SpinEditDoubleMinRange->SetEnabled(manual);
    CheckBoxAutoMax->setEnabled(manual);
    CheckBoxAutoMin->setEnabled(manual);
    EnableControlColor(EditAxisTitle, AxisCaptionCheckBox->isChecked());
}

// Only stores the pointer. The axis in use stays the earlier one until SetAxis is called, so the
// two calls belong together, this one first.
void TFormChartAxis::SetChart(TChart* chart) { m_chart = chart; }

void TFormChartAxis::SetAxis(TChartAxis* axis) {
    // Without a chart or an axis the dialog keeps showing and editing the previous axis.
    if (!m_chart || !axis) return;
    m_axis = nullptr;  // no handler writes while loading
    {
        // The search is recursive and so reaches the controls on all four pages. The blockers live
        // until the end of this inner scope, which must close before the user can edit the new
        // axis.
        const QList<QWidget*> all = findChildren<QWidget*>();
        std::vector<std::unique_ptr<QSignalBlocker>> blockers;
        for (QWidget* w : all) blockers.push_back(std::make_unique<QSignalBlocker>(w));
        // An axis has no separate switch for its caption here: an empty text is shown as an
        // unchecked box.
        AxisCaptionCheckBox->setChecked(!axis->Title.Caption.isEmpty());
        EditAxisTitle->setText(axis->Title.Caption);
        EditAxisTitle->setFont(axis->Title.Font);
        SpinEditTitleSize->setValue(axis->TitleSize);
        SetDoubleValue(SpinEditDoubleCaptionPosition, axis->PositionPercent);
        // A style outside the five entries is shown as the nearest one. The axis keeps its own
        // value until the user picks another.
        ComboBoxAxisGrid->setCurrentIndex(std::clamp(int(axis->Grid.Style), 0, 4));
        SpeedButtonColorGrid->SetColor(axis->Grid.Color);
        CheckBoxShowLabels->setChecked(axis->Labels);
        SpinEditLabelAngle->setValue(axis->LabelsAngle);
        SpinEditLabelSize->setValue(axis->LabelsSize);
        SpinEditLabelSeparation->setValue(axis->LabelsSeparation);
        CheckBoxMultiLine->setChecked(axis->LabelsMultiLine);
        RadioButtonNumericFormat->setChecked(true);
        // An empty format is shown as the default for the user's locale and is stored in the axis
        // further down.
        EditNumericFormat->setText(axis->AxisValuesFormat.isEmpty() ? DefaultAxisValuesFormat(QLocale())
                                                                     : axis->AxisValuesFormat);
        EditDateFormat->setText(axis->DateTimeFormat.isEmpty() ? QString::fromLatin1(DefaultAxisDateFormat)
                                                               : axis->DateTimeFormat);
        CheckBoxMajorTick->setChecked(axis->Ticks.Visible);
        SpinEditTickLengths->setValue(axis->TickLength);
        SetDoubleValue(SpinEditDoubleMajorTickIncrement, axis->Increment);
        SpeedButtonColorMajorTick->SetColor(axis->Ticks.Color);
        CheckBoxMinorTick->setChecked(axis->MinorTicks.Visible);
        SpinEditMinorTickLengths->setValue(axis->MinorTickLength);
        SpinEditMinorTickIncrement->setValue(axis->MinorTickCount);
        SpeedButtonColorMinorTick->SetColor(axis->MinorTicks.Color);
        CheckBoxAutomaticRange->setChecked(axis->Automatic);
        // Inverted like the click handlers: an automatic end shows an unchecked box.
        CheckBoxAutoMax->setChecked(!axis->AutomaticMaximum);
        CheckBoxAutoMin->setChecked(!axis->AutomaticMinimum);
        SetDoubleValue(SpinEditDoubleMaxRange, axis->Maximum);
        SetDoubleValue(SpinEditDoubleMinRange, axis->Minimum);
        CheckBoxLogScale->setChecked(false);
        RadioButtonLog10->setChecked(true);
    }
    // From here on the handlers write to the new axis. Setting it earlier would let loading
    // overwrite the axis with half-filled controls.
    m_axis = axis;
    // The two defaults that take the place of empty formats become the axis's own.
    bool wrote = false;
    if (axis->AxisValuesFormat.isEmpty()) {
        axis->AxisValuesFormat = EditNumericFormat->text();
        wrote = true;
    }
    if (axis->DateTimeFormat.isEmpty()) {
        axis->DateTimeFormat = EditDateFormat->text();
        wrote = true;
    }
    ApplyEnables();
    // An axis that is not the chart's left one is presented as horizontal.
    const bool left = axis == &m_chart->LeftAxis;
    setWindowTitle(left ? QStringLiteral("Chart Vertical Axis") : QStringLiteral("Chart Horizontal Axis"));
    AxisPictures->setCurrentWidget(left ? ImageYAxis : ImageXAxis);
    // The chart is told once, and only if a default format was filled in; showing an axis that has
    // both formats leaves the chart undisturbed.
    if (wrote) Changed();
}
