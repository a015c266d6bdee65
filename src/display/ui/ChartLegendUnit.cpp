/*
 * Builds the legend editor dialog and ties its controls to properties of a chart's legend, so that
 * a user's change is written to the TChart at once and followed by Changed(). SetChart loads the
 * controls from a legend and then makes that chart the one the handlers write to. The handlers
 * share m_chart: while it is null, the controls can move without writing anything. ApplyEnables
 * greys the controls by the state of the "Show Legend" box, both after a load and whenever the box
 * is toggled.
 */
#include "display/ui/ChartLegendUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "controls/SpinEditDouble.h"
#include "display/ui/ChartEditorSupport.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/DialogKeys.h"
#include "display/ui/SpeedButtonColor.h"

// The controls get their start values before their signals are connected, so filling the combo
// boxes and spin boxes here runs no handler. m_chart stays null until SetChart is called.
TFormLegendProperties::TFormLegendProperties(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormLegendProperties"));
    setWindowTitle(QStringLiteral("Chart Legend"));
    auto* main = new QVBoxLayout(this);
    auto* g = new QGridLayout();
    main->addLayout(g);
    // Makes a small colour button owned by the dialog; its start colour lasts only until SetChart
    // loads the legend's own.
    const auto swatch = [this](TChartColor c) {
        auto* b = new TSpeedButtonColor(this);
        b->setToolTip(QStringLiteral("Change Color"));
        b->SetColor(c);
        b->setFixedSize(24, 22);
        return b;
    };
    ShowLegendCheckBox = new QCheckBox(QStringLiteral("Show Legend: "), this);
    ShowLegendCheckBox->setChecked(true);
    LegendPositionComboBox = new QComboBox(this);
    // The handler casts the item index straight to TLegendAlignment and SetChart casts back, so
    // the items must keep the order of the enum's values: picking "Top", index 2, stores
    // TLegendAlignment(2).
    LegendPositionComboBox->addItems({QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Top"), QStringLiteral("Bottom")});
    LegendDisplayTypeComboBox = new QComboBox(this);
    // The same index rule holds here with TLegendStyle: "Last Value" is stored as TLegendStyle(3).
    LegendDisplayTypeComboBox->addItems({QStringLiteral("Default"), QStringLiteral("Series"), QStringLiteral("Data"), QStringLiteral("Last Value")});
    LabelTopPosition = new QLabel(QStringLiteral("Top Position"), this);
    SpinEditLegendTopPosition = new QSpinBox(this);
    SpinEditLegendTopPosition->setRange(0, 10000000);
    SpinEditLegendTopPosition->setValue(10);
    LegendFrameCheckBox = new QCheckBox(QStringLiteral("Frame"), this);
    LegendFrameCheckBox->setChecked(true);
    SpeedButtonColorLegendFrame = swatch(clChartBlack);
    LegendShadowCheckBox = new QCheckBox(QStringLiteral("Shadow"), this);
    LegendShadowCheckBox->setChecked(true);
    SpeedButtonColorLegendShadow = swatch(clChartGray);
    CheckBoxLegendBackground = new QCheckBox(QStringLiteral("Background"), this);
    SpeedButtonColorLegendBackground = swatch(clChartWhite);
    LabelMarkWidth = new QLabel(QStringLiteral("Mark Width"), this);
    SpinEditColorWidth = new QSpinBox(this);
    // These bounds are repeated in the clamp in SetChart; change both together.
    SpinEditColorWidth->setRange(4, 100000);
    SpinEditColorWidth->setValue(12);
    BitBtnLegendFont = new QPushButton(QStringLiteral("&Font..."), this);
    g->addWidget(ShowLegendCheckBox, 0, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Position"), this), 1, 0);
    g->addWidget(LegendPositionComboBox, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Display"), this), 2, 0);
    g->addWidget(LegendDisplayTypeComboBox, 2, 1);
    g->addWidget(LabelTopPosition, 3, 0);
    g->addWidget(SpinEditLegendTopPosition, 3, 1);
    g->addWidget(LegendFrameCheckBox, 4, 0);
    g->addWidget(SpeedButtonColorLegendFrame, 4, 1);
    g->addWidget(LegendShadowCheckBox, 5, 0);
    g->addWidget(SpeedButtonColorLegendShadow, 5, 1);
    g->addWidget(CheckBoxLegendBackground, 6, 0);
    g->addWidget(SpeedButtonColorLegendBackground, 6, 1);
    g->addWidget(LabelMarkWidth, 7, 0);
    g->addWidget(SpinEditColorWidth, 7, 1);
    g->addWidget(BitBtnLegendFont, 8, 0);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addWidget(ButtonClose);
    ButtonHelp = new QPushButton(QStringLiteral("&Help"), this);
    buttons->addWidget(ButtonHelp);
    main->addLayout(buttons);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ShowDialogHelp(this, RYNOnHelp, QStringLiteral("chartedit.htm")); });
    // Enter closes (the changes are in the chart already); it never opens the font dialog.
    SetEnterButton(ButtonClose);

    // ApplyEnables runs even without a chart, since the greying follows the box and not the
    // legend.
    connect(ShowLegendCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (m_chart) {
            m_chart->Legend.Visible = on;
            Changed();
        }
        ApplyEnables();
    });
    connect(LegendPositionComboBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        // A combo box reports -1 when nothing is selected, which must not be cast to the enum.
        if (!m_chart || i < 0) return;
        m_chart->Legend.Alignment = TLegendAlignment(i);
        Changed();
    });
    connect(LegendDisplayTypeComboBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_chart || i < 0) return;
        m_chart->Legend.LegendStyle = TLegendStyle(i);
        Changed();
    });
    connect(SpinEditLegendTopPosition, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_chart) return;
        m_chart->Legend.TopPos = v;
        Changed();
    });
    connect(LegendFrameCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_chart) return;
        m_chart->Legend.Frame.Visible = on;
        Changed();
    });
    // Reads m_chart when it is called, not now while it is still null, so the buttons follow
    // whichever chart SetChart was given last. The setters below dereference m_chart unchecked and
    // may run only while this gives a chart.
    const TChartTarget target = [this] { return m_chart; };
    // The frame's dialog opens on the frame's colour.
    ConnectColorButton(
        SpeedButtonColorLegendFrame, target, [this](TChartColor c) { m_chart->Legend.Frame.Color = c; },
        [this] { return m_chart->Legend.Frame.Color; });
    // The box knows only on and off, while the legend holds a size: on stores 2 and off stores 0.
    // SetChart ticks the box for any size above 0, so a shadow of size 5 shows as ticked, and
    // unticking and ticking it again leaves 2.
    connect(LegendShadowCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_chart) return;
        m_chart->Legend.ShadowSize = on ? 2 : 0;
        Changed();
    });
    ConnectColorButton(SpeedButtonColorLegendShadow, target, [this](TChartColor c) { m_chart->Legend.ShadowColor = c; });
    connect(CheckBoxLegendBackground, &QCheckBox::clicked, this, [this] {
        if (!m_chart) return;
        m_chart->Legend.Color = m_chart->Color;
        Changed();
    });
    ConnectColorButton(SpeedButtonColorLegendBackground, target, [this](TChartColor c) { m_chart->Legend.Color = c; });
    connect(SpinEditColorWidth, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_chart) return;
        m_chart->Legend.ColorWidth = v;
        Changed();
    });
    // Hands out a reference to the legend's font rather than a copy, so that an assignment through
    // it changes the legend itself.
    ConnectFontButton(BitBtnLegendFont, target, [this]() -> QFont& { return m_chart->Legend.Font; });
}

// Handlers call this after they have written the property, so that the chart is told when the new
// value is in place.
void TFormLegendProperties::Changed() {
    if (m_chart) m_chart->Changed();
}

void TFormLegendProperties::ApplyEnables() {
    const bool on = ShowLegendCheckBox->isChecked();
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(LegendPositionComboBox), static_cast<QWidget*>(LegendDisplayTypeComboBox),
                       static_cast<QWidget*>(SpinEditLegendTopPosition), static_cast<QWidget*>(SpinEditColorWidth)})
        EnableControlColor(w, on);
    for (QWidget* w : {static_cast<QWidget*>(LabelTopPosition), static_cast<QWidget*>(BitBtnLegendFont),
                       static_cast<QWidget*>(LegendShadowCheckBox), static_cast<QWidget*>(LegendFrameCheckBox),
                       static_cast<QWidget*>(CheckBoxLegendBackground), static_cast<QWidget*>(LabelMarkWidth)})
        w->setEnabled(on);
}

// Makes chart the one being edited and loads the controls from its legend. Null only detaches: the
// controls keep what they show, but the handlers then write nothing.
void TFormLegendProperties::SetChart(TChart* chart) {
    // Detached first, so that a handler running during the load cannot write half-loaded values
    // into the previous chart.
    m_chart = nullptr;
    if (!chart) return;
    {
        // The signals of all child widgets, nested ones included, are blocked until this block
        // ends and the vector destroys the blockers. Otherwise the setters below would run the
        // handlers.
        const QList<QWidget*> all = findChildren<QWidget*>();
        std::vector<std::unique_ptr<QSignalBlocker>> blockers;
        for (QWidget* w : all) blockers.push_back(std::make_unique<QSignalBlocker>(w));
        const TChartLegend& l = chart->Legend;
        LegendPositionComboBox->setCurrentIndex(int(l.Alignment));
        LegendDisplayTypeComboBox->setCurrentIndex(int(l.LegendStyle));
        // The spin box limits the value to its range: a TopPos of -5 shows as 0, while the legend
        // keeps -5 until the user changes the field.
        SpinEditLegendTopPosition->setValue(l.TopPos);
        LegendFrameCheckBox->setChecked(l.Frame.Visible);
        SpeedButtonColorLegendFrame->SetColor(l.Frame.Color);
        LegendShadowCheckBox->setChecked(l.ShadowSize > 0);
        SpeedButtonColorLegendShadow->SetColor(l.ShadowColor);
        SpeedButtonColorLegendBackground->SetColor(l.Color);
        // A ColorWidth of 2 shows as 4 in the same way, and the legend keeps its 2.
        SpinEditColorWidth->setValue(std::clamp(l.ColorWidth, 4, 100000));
    }
    // Set only after the load is complete; from here on a user's change reaches this chart.
    m_chart = chart;
    ApplyEnables();
}
