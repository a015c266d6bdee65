/*
 * Shows the live position from an NMEA receiver in a tool window and hands the current point to a
 * callback and a signal. Connecting opens the chosen port. Each waypoint from the reader then goes
 * through RynGPSWaypoint, which projects it, stores it in m_X and m_Y and updates the labels,
 * while a one-second timer shows the age of the last fix. Three separate states matter: whether
 * the port is open, whether m_HasFix says a point is held, and whether the Add button is enabled.
 * Changing the output projection or datum drops the held point until the next fix. Two entry
 * functions at the end serve the program's GPS commands.
 */
#include "data/ui/GPSNmea.h"

#include "controls/ControlSettings.h"
#include "data/ui/DataModuleGlobal.h"
#include "coords/ProjectionsUnit.h"
#include "coords/ui/DatumsUnit.h"
#include "data/ui/DownloadFromGPS.h"
#include "model/ErrorReporter.h"

#include <QAction>
#include <QPointer>
#include <QStyle>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
const QString kHelpTopic = QStringLiteral("RealTimeGPS.htm");
// Serves both as the combo box entry and as the projection name that RynGPSWaypoint compares with,
// so it must stay untranslated and identical in both uses.
const QString kLatLonOutput = QStringLiteral("Lat/Lon");
} // namespace

// Takes ownership of Port and passes it on to the reader. The callbacks set below capture this
// form, which owns the reader.
TFormGPS::TFormGPS(QWidget* parent, std::unique_ptr<TGpsPort> Port)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      m_Gps(std::make_unique<TRynGarminGPS>(nullptr, std::move(Port))),
      m_Transform(std::make_unique<TKVRTransformProjections>()) {
    setObjectName(QStringLiteral("FormGPS"));
    setWindowTitle(tr("GPS Real Time Data"));
    setMinimumSize(200, 375);

    // The NMEA reader delivers degrees and decimal minutes (ddd.mmmmmm).
    m_Transform->SetFromProjectionName(QStringLiteral("LatLon"));
    m_Transform->Source().SetLatLongStorage(TLatLongStorageType::stDecimalMin);
    m_Transform->SetToProjectionName(QStringLiteral("LatLon"));
    m_Transform->Target().SetLatLongStorage(TLatLongStorageType::stDecimalDeg);

    ComboBoxOutputAs = new QComboBox;
    ComboBoxOutputAs->setObjectName(QStringLiteral("ComboBoxOutputAs"));
    ComboBoxOutputAs->addItems({kLatLonOutput, QStringLiteral("UTM")});
    BitBtnProjectionParameters = new QPushButton(tr("..."));
    BitBtnProjectionParameters->setToolTip(tr("Projection Parameter Settings"));
    LabelN = new QLabel(tr("N :"));
    LabelE = new QLabel(tr("E :"));
    for (QLabel* label : {LabelN, LabelE}) {
        // Enlarges the font in whichever unit it uses: 10 points become 13, while 13 pixels give
        // 16.9 and are rounded to 17 because pixel sizes are whole numbers.
        QFont font = label->font();
        // A desktop font may be given in pixels (point size −1).
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * 1.3);
        else
            font.setPixelSize(int(std::lround(font.pixelSize() * 1.3)));
        font.setBold(true);
        label->setFont(font);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    BitBtnAddToMap = new QPushButton(tr("&Add to data layer (F6)"));
    BitBtnAddToMap->setEnabled(false);
    ActionConnectToGPS = new QAction(tr("&Connect to GPS"), this);
    ActionConnectToGPS->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    ActionDisconnectGPS = new QAction(tr("&Disconnect from GPS"), this);
    BitBtnGPS = new QPushButton;
    // Adding the action to the window makes its shortcut work there. The disconnect action is not
    // added and is reached through the button.
    addAction(ActionConnectToGPS);
    ComboBoxPort = new QComboBox;
    ComboBoxPort->setObjectName(QStringLiteral("ComboBoxPort"));
    ComboBoxPort->setEditable(true);
    ComboBoxPort->addItems(TSerialGpsPort::AvailablePorts());
    ComboBoxPort->setToolTip(tr("Choose a serial port or type the device path of the port the GPS unit is on"));
    SpinEditTimeOffset = new QSpinBox;
    SpinEditTimeOffset->setObjectName(QStringLiteral("SpinEditTimeOffset"));
    SpinEditTimeOffset->setRange(-12, 12);
    SpinEditTimeOffset->setValue(0);
    BitBtnHelp = new QPushButton(tr("&Help"));
    BitBtnClose = new QPushButton(tr("C&lose"));
    StatusBar = new QStatusBar;
    StatusBar->setSizeGripEnabled(false);
    StatusBar->showMessage(tr("Time since last update = 00:00:00"));

    auto* output = new QHBoxLayout;
    auto* outputLabel = new QLabel(tr("&Output as:"));
    outputLabel->setBuddy(ComboBoxOutputAs);
    output->addWidget(outputLabel);
    output->addWidget(ComboBoxOutputAs, 1);
    output->addWidget(BitBtnProjectionParameters);
    auto* grid = new QGridLayout;
    auto* portLabel = new QLabel(tr("&Port:"));
    portLabel->setBuddy(ComboBoxPort);
    grid->addWidget(portLabel, 0, 0);
    grid->addWidget(ComboBoxPort, 0, 1);
    auto* offsetLabel = new QLabel(tr("&Time offset (hours):"));
    offsetLabel->setBuddy(SpinEditTimeOffset);
    grid->addWidget(offsetLabel, 1, 0);
    grid->addWidget(SpinEditTimeOffset, 1, 1);
    auto* closing = new QHBoxLayout;
    closing->addWidget(BitBtnHelp);
    closing->addStretch(1);
    closing->addWidget(BitBtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(output);
    layout->addSpacing(8);
    layout->addWidget(LabelN);
    layout->addWidget(LabelE);
    layout->addSpacing(8);
    layout->addWidget(BitBtnAddToMap);
    layout->addWidget(BitBtnGPS);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(closing);
    layout->addWidget(StatusBar);
    // Wide enough at first for the whole status text (the status bar keeps 6
    // pixels clear on either side of its message).
    const int statusText = StatusBar->fontMetrics().horizontalAdvance(tr("Time since last update = 00:00:00"));
    const QMargins margins = layout->contentsMargins();
    // With a text 220 pixels wide and margins of 9 on each side this gives 220 + 12 + 18 + 8 =
    // 258. A shorter text falls back to 240.
    resize(std::max(240, statusText + 12 + margins.left() + margins.right() + 8), 400);

    connect(ComboBoxOutputAs, &QComboBox::currentIndexChanged, this, &TFormGPS::ComboBoxOutputAsChange);
    connect(ActionConnectToGPS, &QAction::triggered, this, &TFormGPS::ActionConnectToGPSExecute);
    connect(ActionDisconnectGPS, &QAction::triggered, this, &TFormGPS::ActionDisconnectGPSExecute);
    // One button serves both actions. The port's state is read at the moment of the click, so the
    // choice does not depend on the caption.
    connect(BitBtnGPS, &QPushButton::clicked, this, [this] {
        m_Gps->IsOpen() ? ActionDisconnectGPSExecute() : ActionConnectToGPSExecute();
    });
    connect(BitBtnAddToMap, &QPushButton::clicked, this, &TFormGPS::BitBtnAddToMapClick);
    connect(BitBtnProjectionParameters, &QPushButton::clicked, this, &TFormGPS::BitBtnProjectionParametersClick);
    // Passes a change on to the reader at once. Connecting sets the value again, since
    // valueChanged is not emitted for a value that was never altered.
    connect(SpinEditTimeOffset, &QSpinBox::valueChanged, this, [this](int hours) { m_Gps->TimeZone = hours; });
    connect(BitBtnHelp, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, kHelpTopic);
    });
    connect(BitBtnClose, &QPushButton::clicked, this, &QWidget::close);
    TimerGPS.setInterval(1000);
    connect(&TimerGPS, &QTimer::timeout, this, &TFormGPS::TimerGPSTimer);

    m_Gps->SetGPSType(TCommType::ctNMEA);
    m_Gps->RTS = false;
    // Only the comment text, which carries the fix state and hemispheres, and the position are
    // used; the name, the time and the two bytes are ignored.
    m_Gps->OnWaypoint = [this](TRynGarminGPS*, const QString&, const QString& comments, TGpsDateTime, TLatLong p,
                               uint8_t, uint8_t) { RynGPSWaypoint(comments, p); };
    m_Gps->OnTransferAborted = [this](TRynGarminGPS*, const QString&) {
        // The port would not open or failed (already reported): back to disconnected.
        TimerGPS.stop();
        BindGPSButton(false);
        BitBtnAddToMap->setEnabled(false);
    };
    BindGPSButton(false);
    // The window sees F6 first, whichever control has the focus.
    installEventFilter(this);
    // Has to follow the layout code: the controls are created without a parent and become children
    // of the window only through the layout. A control added later would need its own filter.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// The port is closed here, while all members still exist. Members are destroyed in reverse order,
// so m_Transform goes before m_Gps, and a waypoint arriving in between would use a destroyed
// transform.
TFormGPS::~TFormGPS() {
    TimerGPS.stop();
    m_Gps->ClosePort();
}

// The button shows what the next click will do, not the present state: connected gives the
// disconnect text and the stop icon.
void TFormGPS::BindGPSButton(bool connected) {
    QAction* action = connected ? ActionDisconnectGPS : ActionConnectToGPS;
    BitBtnGPS->setText(action->text());
    BitBtnGPS->setIcon(style()->standardIcon(connected ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
}

void TFormGPS::ComboBoxOutputAsChange() {
    const QString name = ComboBoxOutputAs->currentText();
    // An unchanged name keeps the held point, so showing the window again does not discard it
    // needlessly.
    if (name == m_Transform->GetToProjectionName()) return;
    m_Transform->SetToProjectionName(name);
    // The point held is in the previous projection.
    m_HasFix = false;
}

void TFormGPS::ActionConnectToGPSExecute() {
    if (m_Gps->IsOpen()) return;
    const QString port = ComboBoxPort->currentText().trimmed();
    if (port.isEmpty()) {
        ReportError(tr("Choose the port the GPS unit is connected to."), TMessageKind::mkInformation);
        return;
    }
    m_Gps->SetPortName(port);
    m_Gps->TimeZone = SpinEditTimeOffset->value();
    if (!m_Gps->OpenPort()) return; // reported with the port's name and the reason
    BindGPSButton(true);
    // Starts the elapsed time at zero on connecting, so until the first fix LastFix holds the time
    // of connection.
    m_LastFix = QDateTime::currentDateTime();
    m_HasFix = false;
    TimerGPS.start();
}

// Leaves m_HasFix and the coordinates as they are. F6 also tests for an open port, and the next
// connection clears the flag.
void TFormGPS::ActionDisconnectGPSExecute() {
    TimerGPS.stop();
    BindGPSButton(false);
    m_Gps->ClosePort();
    BitBtnAddToMap->setEnabled(false);
}

// Handles one report from the reader. Without a fix only the Add button is disabled: the labels,
// the time of the last fix and the held point stay, so F6 can still hand that point over.
void TFormGPS::RynGPSWaypoint(const QString& Comments, TLatLong Position) {
    // Two dashes mean no fix. The length test also protects the reading of the first two
    // characters below, which are the hemisphere letters, as in "NW".
    const bool fix = Comments != QLatin1String("--") && Comments.size() >= 2;
    BitBtnAddToMap->setEnabled(fix);
    if (!fix) return;
    const QChar ns = Comments[0].toUpper();
    const QChar ew = Comments[1].toUpper();
    TKVRProjection& target = m_Transform->Target();
    target.SetNorthing(ns == QLatin1Char('N'));
    target.SetEasting(ew == QLatin1Char('E'));
    // The source's easting flag makes a western longitude negative.
    m_Transform->Source().SetEasting(ew == QLatin1Char('E'));
    // The southern sign is applied to the number itself, unlike the western one: with "SW" a
    // latitude of 33.3 is passed as -33.3, but the longitude is passed unsigned.
    const double lat = ns == QLatin1Char('N') ? Position.Lat : -Position.Lat;
    TDoublePoint p = m_Transform->TransformPoint(Position.Lon, lat);
    // A failed transform leaves the previous point, labels and fix time untouched.
    if (m_Transform->LastPointFailed()) {
        BitBtnAddToMap->setEnabled(false);
        return;
    }
    // For this output name, when the target does not count as a Lat/Lon projection, the result is
    // taken as radians: 0.5 becomes about 28.6479 degrees.
    if (m_Transform->GetToProjectionName() == kLatLonOutput && !TKVRTransformProjections::IsLatLonName(target)) {
        p.X *= 180.0 / std::numbers::pi;
        p.Y *= 180.0 / std::numbers::pi;
    }
    m_X = p.X;
    m_Y = p.Y;
    m_HasFix = true;
    LabelN->setText(QString(ns) + QStringLiteral(" : ") + QString::number(m_Y, 'f', 6));
    LabelE->setText(QString(ew) + QStringLiteral(" : ") + QString::number(m_X, 'f', 6));
    m_LastFix = QDateTime::currentDateTime();
}

void TFormGPS::TimerGPSTimer() {
    // The lower limit of zero covers a system clock that was set back. For 3725 seconds the parts
    // are 1, 62 % 60 = 2 and 5, shown as 01:02:05. Hours do not wrap at 24.
    const qint64 seconds = std::max<qint64>(0, m_LastFix.secsTo(QDateTime::currentDateTime()));
    StatusBar->showMessage(tr("Time since last update = %1:%2:%3")
                               .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                               .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                               .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

// Runs the callback first and then emits the signal. A caller that uses both receives each point
// twice, so it should choose one.
void TFormGPS::AddCurrentPoint() {
    if (OnAddPoint) OnAddPoint(this, m_X, m_Y);
    emit AddPointRequested(m_X, m_Y);
}

void TFormGPS::BitBtnAddToMapClick() {
    // The handler is public and can be called directly, so it checks the button's state itself.
    if (BitBtnAddToMap->isEnabled()) AddCurrentPoint();
}

void TFormGPS::BitBtnProjectionParametersClick() {
    TFormDatumsList dialog(this);
    dialog.RYNOnHelp = RYNOnHelp;
    dialog.SelectDatum(m_Transform->Target());
    if (dialog.exec() != QDialog::Accepted) return;
    // Accepting the dialog without a selected row changes nothing and keeps the held point.
    if (const TDatumEntry* row = dialog.Selected()) {
        TDatumList::ApplyDatum(*row, m_Transform->Target());
        m_HasFix = false; // the point held is on the previous datum
    }
}

bool TFormGPS::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F6) {
        // While connected F6 hands over the last point, also after the fix was
        // lost; never before a first fix of this connection (no point yet).
        if (m_Gps->IsOpen() && m_HasFix) AddCurrentPoint();
        // F6 is consumed even when there is no point to hand over, so no control acts on it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormGPS::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F6) {
        // Uses the filter's own branch, so the conditions for handing over a point exist in one
        // place.
        eventFilter(this, event);
        return;
    }
    // Escape closes the window, as its Close button does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFormGPS::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RestoreDialogSettings(this);
    // Called directly because currentIndexChanged is not emitted when the restored index equals
    // the current one, and the transform could then differ from the combo box.
    ComboBoxOutputAsChange();
}

// Disconnects before hiding, so nothing is received while the window is out of sight. As the event
// is ignored, close() returns false although the window disappears.
void TFormGPS::closeEvent(QCloseEvent* event) {
    if (m_Gps->IsOpen()) ActionDisconnectGPSExecute();
    SaveDialogSettings(this);
    // The main window keeps the window and shows it again.
    hide();
    event->ignore();
}

bool ExecuteDownloadFromGPS(QWidget* Parent, TKVRGISImage* Canvas, const QString& MenuCaption, bool TrackMode,
                            const TRYNOnHelp& Help) {
    TFormDownloadFromGPS dialog(Parent);
    dialog.RYNOnHelp = Help;
    QString caption = MenuCaption;
    // Removes the shortcut marker, so "Download &Waypoints" gives the title "Download Waypoints To
    // :".
    caption.remove(QLatin1Char('&'));
    dialog.SetTitle(QStringLiteral("%1 To :").arg(caption));
    dialog.SetTrackMode(TrackMode);
    dialog.AttachCanvas(Canvas);
    return dialog.exec() == QDialog::Accepted;
}

TFormGPS* RealTimeGPSWindow(QWidget* Parent) {
    // The pointer becomes null when the parent deletes the window, and the next call then makes a
    // new one. While a window exists, the Parent argument is ignored.
    static QPointer<TFormGPS> window;
    if (!window) window = new TFormGPS(Parent);
    return window;
}
