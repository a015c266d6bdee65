/*
 * Edits the title of a chart while the chart shows the result. The same text is kept in both Title
 * and Foot, and the location buttons decide which of the two is visible. SetChart loads the
 * widgets and then attaches the chart; from then on the handlers write each change through m_chart
 * and call Changed() on it. While m_chart is null they do nothing.
 */
#include "display/ui/ChartTitle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QVBoxLayout>

#include "display/ui/ChartEditorSupport.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/DialogKeys.h"
#include "display/ui/SpeedButtonColor.h"

TFormChartTitle::TFormChartTitle(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("FormChartTitle"));
    setWindowTitle(QStringLiteral("Chart Title"));
    setSizeGripEnabled(true);
    auto* main = new QVBoxLayout(this);
    RichEditTitle = new QTextEdit(this);
    // The chart stores plain lines, so formatting in pasted text is dropped on entry.
    RichEditTitle->setAcceptRichText(false);
    main->addWidget(RichEditTitle, 1);
    auto* row = new QHBoxLayout();
    ChartTitleCheckBox = new QCheckBox(QStringLiteral("Title"), this);
    ChartTitleCheckBox->setChecked(true);
    auto* location = new QGroupBox(QStringLiteral("Location"), this);
    auto* ll = new QHBoxLayout(location);
    RadioTop = new QRadioButton(QStringLiteral("Top"), location);
    RadioBottom = new QRadioButton(QStringLiteral("Bottom"), location);
    RadioTop->setChecked(true);
    ll->addWidget(RadioTop);
    ll->addWidget(RadioBottom);
    ChartTitleFrameCheckBox = new QCheckBox(QStringLiteral("Title Frame"), this);
    SpeedButtonColorTitleFrame = new TSpeedButtonColor(this);
    SpeedButtonColorTitleFrame->setToolTip(QStringLiteral("Title Frame Color"));
    SpeedButtonColorTitleFrame->SetColor(clChartBlack);
    SpeedButtonColorTitleFrame->setFixedSize(24, 22);
    BitBtn1 = new QPushButton(QStringLiteral("  &Font"), this);
    row->addWidget(ChartTitleCheckBox);
    row->addWidget(location);
    row->addWidget(ChartTitleFrameCheckBox);
    row->addWidget(SpeedButtonColorTitleFrame);
    row->addWidget(BitBtn1);
    main->addLayout(row);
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

    connect(RichEditTitle, &QTextEdit::textChanged, this, [this] {
        if (!m_chart) return;
        const QString text = RichEditTitle->toPlainText();
        // Splitting an empty string would give one empty line, so empty text is turned into an
        // empty list instead. "A\nB" gives the two lines "A" and "B".
        const QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
        m_chart->Title.Text = lines;
        m_chart->Foot.Text = lines;
        m_chart->Changed();
    });
    connect(ChartTitleCheckBox, &QCheckBox::toggled, this, [this] { ApplyLocation(); });
    // The two radio buttons exclude each other, so RadioTop toggles whichever one is clicked and
    // RadioBottom needs no connection.
    connect(RadioTop, &QRadioButton::toggled, this, [this] { ApplyLocation(); });
    connect(ChartTitleFrameCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_chart) return;
        m_chart->Title.Frame.Visible = on;
        m_chart->Changed();
    });
    // Reads m_chart at the time of the call, because no chart is attached yet when the buttons are
    // connected.
    const TChartTarget target = [this] { return m_chart; };
    ConnectColorButton(SpeedButtonColorTitleFrame, target, [this](TChartColor c) { m_chart->Title.Frame.Color = c; });
    ConnectFontButton(BitBtn1, target, [this]() -> QFont& { return m_chart->Title.Font; },
                      [this](const QFont& f) { RichEditTitle->setFont(f); });
}

// Leaves at most one of the two visible: with "Title" ticked and "Bottom" chosen, Foot shows and
// Title is hidden; with "Title" unticked, both are hidden.
void TFormChartTitle::ApplyLocation() {
    if (!m_chart) return;
    m_chart->Foot.Text = m_chart->Title.Text;
    m_chart->Foot.Visible = ChartTitleCheckBox->isChecked() && RadioBottom->isChecked();
    m_chart->Title.Visible = ChartTitleCheckBox->isChecked() && RadioTop->isChecked();
    m_chart->Changed();
}

void TFormChartTitle::SetChart(TChart* chart) {
    // Detached during loading so that no handler can write half-loaded values into the old or the
    // new chart.
    m_chart = nullptr;
    if (!chart) return;
    {
        QSignalBlocker a(RichEditTitle), b(ChartTitleCheckBox), c(RadioTop), d(RadioBottom), e(ChartTitleFrameCheckBox);
        RichEditTitle->setPlainText(chart->Title.JoinedText());
        RichEditTitle->setFont(chart->Title.Font);
        // Top wins if both were visible. If neither was, "Bottom" is selected and "Title" is left
        // unticked.
        ChartTitleCheckBox->setChecked(chart->Title.Visible || chart->Foot.Visible);
        (chart->Title.Visible ? RadioTop : RadioBottom)->setChecked(true);
        ChartTitleFrameCheckBox->setChecked(chart->Title.Frame.Visible);
    }
    m_chart = chart;
    // The signals were blocked, so the loaded state is applied once here. This copies the title
    // text into Foot and notifies the chart even if the user changes nothing.
    ApplyLocation();
}
