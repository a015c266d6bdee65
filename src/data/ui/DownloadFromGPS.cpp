/*
 * Builds a dialog that runs one receiver transfer at a time and stores its records in a single
 * layer. The download button checks the layer, model and port, then starts the watchdog timer and
 * the request; records come back through the callbacks set in the constructor and are written
 * straight into the target layer. Three pieces of state tie the handlers together: m_Transferring
 * blocks a second download, m_Activity tells the watchdog that data still arrives, and m_Target
 * turns null when the layer goes away. Completion, abort, time-out and a vanished layer all pass
 * through EndTransfer. Leaving the dialog stops the timer and closes the port as well.
 */
#include "data/ui/DownloadFromGPS.h"

#include "controls/ControlSettings.h"
#include "data/ui/DataModuleGlobal.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/GISShapeParts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
const QString kHelpTopic = QStringLiteral("DownloadFromGPS.htm");
// Column that receives a waypoint's identifier or a track's running number. EnsureGpsField gives
// this name its own treatment, compared without regard to case.
const QString kIdentifier = QStringLiteral("IDENTIFIER");
} // namespace

// The receiver object takes over Port and lives as long as the dialog, so its callbacks may
// capture this. The info panel is hidden at the end and shown again by ShowInfo.
TFormDownloadFromGPS::TFormDownloadFromGPS(QWidget* parent, std::unique_ptr<TGpsPort> Port)
    : QDialog(parent), m_Gps(std::make_unique<TRynGarminGPS>(nullptr, std::move(Port))) {
    setObjectName(QStringLiteral("FormDownloadFromGPS"));
    setWindowTitle(tr("Download From GPS"));

    Pages = new QStackedWidget(this);
    PageGPSData = new QWidget;
    PageGPSData->setObjectName(QStringLiteral("PageGPSData"));
    PageGPSSetup = new QWidget;
    PageGPSSetup->setObjectName(QStringLiteral("PageGPSSetup"));
    Pages->addWidget(PageGPSData);
    Pages->addWidget(PageGPSSetup);

    // "GPS Data": the target layer.
    LabelTitle = new QLabel(tr("%s To :"));
    KVRLegend = new TKVRLegend;
    KVRLegend->SetCheckMarks(true);
    KVRLegend->SetCheckMark(cmSmall);
    KVRLegend->DefaultActions = false;
    KVRLegend->DefaultWindows = false;
    KVRLegend->SetDefaultMarkStyle(stPoint);
    KVRLegend->SetOptions({stPoint});
    KVRLegend->SetItemHeight(25);
    KVRLegend->SetMarkWidth(30);
    KVRLegend->SetMargin(5);
    KVRLegend->SetSubItemIndent(10);
    KVRLegend->SetMarkLocation(mlInline);
    KVRLegend->setMinimumHeight(120);
    BitBtnNewShape = new QPushButton(tr("Create &New Shape"));
    PanelInfo = new QFrame;
    PanelInfo->setFrameShape(QFrame::StyledPanel);
    LabelInfo = new QLabel;
    Animate = new QProgressBar;
    Animate->setRange(0, 0); // a busy indicator
    Animate->setTextVisible(false);
    auto* info = new QHBoxLayout(PanelInfo);
    info->addWidget(Animate);
    info->addWidget(LabelInfo, 1);
    auto* data = new QVBoxLayout(PageGPSData);
    data->setContentsMargins(0, 0, 0, 0);
    data->addWidget(LabelTitle);
    data->addWidget(KVRLegend, 1);
    data->addWidget(BitBtnNewShape, 0, Qt::AlignLeft);
    data->addWidget(PanelInfo);

    // "GPS Setup": port, time-out and receiver protocol.
    ComboBoxPort = new QComboBox;
    ComboBoxPort->setObjectName(QStringLiteral("ComboBoxPort"));
    ComboBoxPort->setEditable(true);
    ComboBoxPort->addItems(TSerialGpsPort::AvailablePorts());
    ComboBoxPort->setToolTip(tr("Choose a serial port or type the device path of the port the GPS unit is on"));
    SpinEditPortTimeout = new QSpinBox;
    SpinEditPortTimeout->setObjectName(QStringLiteral("SpinEditPortTimeout"));
    SpinEditPortTimeout->setRange(1, 1000);
    SpinEditPortTimeout->setValue(15);
    SpinEditPortTimeout->setSuffix(tr(" s"));
    ComboBoxGPSModel = new QComboBox;
    ComboBoxGPSModel->setObjectName(QStringLiteral("ComboBoxGPSModel"));
    ComboBoxGPSModel->addItems({QStringLiteral("Garmin"), QStringLiteral("Magellan")});
    auto* note = new QLabel(tr("Track logs available only for Garmin e-Trex"));
    note->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    auto* setup = new QGridLayout(PageGPSSetup);
    setup->addWidget(new QLabel(tr("&Port:")), 0, 0);
    setup->addWidget(ComboBoxPort, 0, 1);
    setup->addWidget(new QLabel(tr("Port &time-out:")), 1, 0);
    setup->addWidget(SpinEditPortTimeout, 1, 1);
    setup->addWidget(new QLabel(tr("GPS &model:")), 2, 0);
    setup->addWidget(ComboBoxGPSModel, 2, 1);
    setup->addWidget(note, 3, 0, 1, 2);
    setup->setRowStretch(4, 1);
    // Rows 0 to 2 hold a label in column 0 and its field in column 1. The buddy link makes the
    // label's "&" shortcut move the focus to that field. The static_cast relies on column 0
    // holding labels, so a new row of another make must stay outside this range, as the note in
    // row 3 does.
    for (int row = 0; row < 3; ++row)
        static_cast<QLabel*>(setup->itemAtPosition(row, 0)->widget())
            ->setBuddy(setup->itemAtPosition(row, 1)->widget());

    BitBtnDownload = new QPushButton(tr("&Download"));
    // Stays off until UpdateDownloadEnabled finds exactly one suitable layer.
    BitBtnDownload->setEnabled(false);
    BitBtnClose = new QPushButton(tr("&Close"));
    BitBtnGpsSetup = new QPushButton(tr("GPS &Setup"));
    BitBtnOutputProperties = new QPushButton(tr("&File Output"));
    BitBtnHelp = new QPushButton(tr("&Help"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnGpsSetup);
    buttons->addWidget(BitBtnOutputProperties);
    buttons->addStretch(1);
    buttons->addWidget(BitBtnDownload);
    buttons->addWidget(BitBtnClose);
    buttons->addWidget(BitBtnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addLayout(buttons);
    resize(360, 380);

    connect(BitBtnNewShape, &QPushButton::clicked, this, &TFormDownloadFromGPS::BitBtnNewShapeClick);
    connect(BitBtnDownload, &QPushButton::clicked, this, &TFormDownloadFromGPS::BitBtnDownloadClick);
    // Close always returns OK, so the caller refreshes its canvas.
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtnGpsSetup, &QPushButton::clicked, this, [this] { Pages->setCurrentWidget(PageGPSSetup); });
    connect(BitBtnOutputProperties, &QPushButton::clicked, this, [this] { Pages->setCurrentWidget(PageGPSData); });
    connect(BitBtnHelp, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, kHelpTopic);
    });
    // The help key presses the button instead of calling the handler, so both ways share one path.
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, BitBtnHelp, &QPushButton::click);
    connect(ComboBoxGPSModel, &QComboBox::currentIndexChanged, this, &TFormDownloadFromGPS::UpdateDownloadEnabled);
    // Checking and selecting both end in a fresh count of the checked layers, since either may
    // change which layer is the target.
    KVRLegend->OnCheck = [this](TKVRLegend*, const QString&, TKVRGISObject*, bool) { UpdateDownloadEnabled(); };
    KVRLegend->OnSelectItem = [this](TKVRLegend*, Qt::MouseButton, Qt::KeyboardModifiers, int, int, int,
                                     TKVRGISObject*, TlegendItem) { UpdateDownloadEnabled(); };

    // Repeats, because one quiet look is not a time-out: TimerTimer compares activity from tick to
    // tick and stops the timer itself.
    Timer.setSingleShot(false);
    connect(&Timer, &QTimer::timeout, this, &TFormDownloadFromGPS::TimerTimer);

    m_Gps->SetGPSType(TCommType::ctGarmin);
    m_Gps->RTS = false;
    m_Gps->OnWaypoint = [this](TRynGarminGPS*, const QString& id, const QString&, TGpsDateTime, TLatLong p, uint8_t,
                               uint8_t) { RynGarminGPSWaypoint(id, p); };
    m_Gps->OnTrackPoint = [this](TRynGarminGPS*, TLatLong p, TGpsDateTime, double, double, bool newTrack) {
        RynGarminGPSTrackPoint(p, newTrack);
    };
    m_Gps->OnTransferCompleted = [this](TRynGarminGPS*) { RynGarminGPSTransferCompleted(); };
    m_Gps->OnTransferAborted = [this](TRynGarminGPS*, const QString&) { EndTransfer(); };
    PanelInfo->hide();
}

// Taking the listener off the target matters here: its callback captures this, and the layer can
// outlive the dialog. Without it the layer would later call into a destroyed object.
TFormDownloadFromGPS::~TFormDownloadFromGPS() {
    Timer.stop();
    m_Gps->ClosePort();
    SetTarget(nullptr);
}

// For "Download &Waypoints To :" the "&" at index 9 goes, and the label shows "Download Waypoints
// To :". Then the four characters "To :" at index 19 are cut and the trailing space trimmed, which
// leaves the title "Download Waypoints".
void TFormDownloadFromGPS::SetTitle(const QString& Text) {
    QString caption = Text;
    const int amp = caption.indexOf(QLatin1Char('&'));
    if (amp >= 0) caption.remove(amp, 1);
    LabelTitle->setText(caption);
    QString title = caption;
    const int to = title.indexOf(QLatin1String("To :"));
    if (to >= 0) title.remove(to, 4);
    m_Title = title.trimmed();
}

// The legend is refreshed before the button is updated, because CheckedLayer walks the legend's
// items and must see the list for the new mode.
void TFormDownloadFromGPS::SetTrackMode(bool Track) {
    m_TrackMode = Track;
    KVRLegend->SetOptions(Track ? TKVRShapeTypeSet{stLine} : TKVRShapeTypeSet{stPoint});
    KVRLegend->SetDefaultMarkStyle(Track ? stLine : stPoint);
    KVRLegend->Refresh();
    UpdateDownloadEnabled();
}

void TFormDownloadFromGPS::AttachCanvas(TKVRGISImage* Canvas) {
    KVRLegend->AttachCanvas(Canvas);
    UpdateDownloadEnabled();
}

// An existing IDENTIFIER column is set to text of width 15 on every call, whatever it was before.
// An existing column of another name is left as it is, with its own type and decimals.
void TFormDownloadFromGPS::EnsureGpsField(const QString& Name, TKVRDataFields& Columns) {
    TKVRDataField* column = Columns.FieldByName(Name);
    if (Name.compare(kIdentifier, Qt::CaseInsensitive) == 0) {
        if (!column) {
            column = new TKVRDataField(&Columns);
            column->SetName(Name);
        }
        column->SetFieldType(ftString);
        column->SetWidth(15);
        return;
    }
    if (column) return;
    column = new TKVRDataField(&Columns);
    column->SetName(Name);
    column->SetFieldType(ftFloat);
    column->Decimals = 4;
}

// Returns a layer when exactly one qualifies and null otherwise, so two checked layers give null
// just as none does. Count, which may be null, receives the real number. The cast skips legend
// items that are not shape lists.
TKVRShapeList* TFormDownloadFromGPS::CheckedLayer(int* Count) const {
    const TKVRShapeType kind = m_TrackMode ? stLine : stPoint;
    TKVRShapeList* found = nullptr;
    int count = 0;
    for (int i = 0; i < KVRLegend->ItemCount(); ++i) {
        auto* layer = dynamic_cast<TKVRShapeList*>(KVRLegend->GetItem(i));
        if (layer && layer->AnalysisChecked && layer->ShapeType == kind) {
            found = layer;
            ++count;
        }
    }
    if (Count) *Count = count;
    return count == 1 ? found : nullptr;
}

// A running transfer keeps the button off whatever the legend says; EndTransfer therefore clears
// m_Transferring before it calls this.
void TFormDownloadFromGPS::UpdateDownloadEnabled() {
    if (m_Transferring) {
        BitBtnDownload->setEnabled(false);
        return;
    }
    int count = 0;
    CheckedLayer(&count);
    BitBtnDownload->setEnabled(count == 1);
}

void TFormDownloadFromGPS::BitBtnNewShapeClick() {
    TKVRGISImage* canvas = KVRLegend->Canvas();
    if (!canvas) return;
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = m_TrackMode ? stLine : stPoint;
    // Both columns are made in either mode, but the X and Y variables below are set for point
    // layers alone. Longitude is X and latitude is Y, the same order the record handlers use.
    EnsureGpsField(QStringLiteral("LAT"), *layer->Table());
    EnsureGpsField(QStringLiteral("LON"), *layer->Table());
    if (!m_TrackMode) {
        layer->FileParameters().Variables().XVariable = QStringLiteral("LON");
        layer->FileParameters().Variables().YVariable = QStringLiteral("LAT");
    }
    // The title serves as file name and layer name; the fallback covers a dialog whose title is
    // empty.
    const QString name = m_Title.isEmpty() ? tr("GPS Data") : m_Title;
    layer->SetFileName(name);
    layer->Name = name;
    // Like a layer read from a file, the new layer lives on the canvas until closed.
    canvas->AddShapeList(layer.release());
    KVRLegend->Refresh();
    KVRLegend->viewport()->update();
    UpdateDownloadEnabled();
}

// Keeps at most one listener registered, always on the current target. The old one is removed
// before m_Target changes, since the index belongs to the old layer; -1 means none is registered.
// Null just detaches.
void TFormDownloadFromGPS::SetTarget(TKVRShapeList* Layer) {
    if (m_Target && m_TargetListener >= 0) m_Target->RemoveShapeListener(m_TargetListener);
    m_Target = Layer;
    m_TargetListener = -1;
    if (m_Target) {
        TKVRShapeList::TShapeListener listener;
        // Clearing both members tells the record handlers that the layer is gone, and keeps a
        // later SetTarget from calling RemoveShapeListener on a destroyed layer.
        listener.LayerGone = [this](TKVRShapeList*) {
            m_Target = nullptr;
            m_TargetListener = -1;
        };
        m_TargetListener = m_Target->AddShapeListener(std::move(listener));
    }
}

void TFormDownloadFromGPS::ShowInfo(const QString& Text) {
    LabelInfo->setText(Text);
    // isHidden looks at the panel's own state, not at whether the dialog is on screen.
    if (PanelInfo->isHidden()) PanelInfo->show();
}

void TFormDownloadFromGPS::HideInfo() { PanelInfo->hide(); }

// The checks come first, so a refusal leaves target, port and timer untouched. Past them the order
// counts: the target and its identifier column must be ready before the first record can arrive.
void TFormDownloadFromGPS::BitBtnDownloadClick() {
    if (m_Transferring) return;
    int count = 0;
    TKVRShapeList* layer = CheckedLayer(&count);
    const QString kind = m_TrackMode ? tr("line") : tr("point");
    if (!layer) {
        ReportError(tr("Check exactly one %1 layer to download into.").arg(kind), TMessageKind::mkInformation);
        return;
    }
    // Comparing the text is reliable because the model names are added untranslated.
    const bool magellan = ComboBoxGPSModel->currentText() == QLatin1String("Magellan");
    if (m_TrackMode && magellan) {
        ReportError(tr("Track logs can only be downloaded from Garmin units."), TMessageKind::mkInformation);
        return;
    }
    const QString port = ComboBoxPort->currentText().trimmed();
    if (port.isEmpty()) {
        // Turns to the setup page before the message, so the port field is in view when the user
        // has to fill it.
        Pages->setCurrentWidget(PageGPSSetup);
        ReportError(tr("Choose the port the GPS unit is connected to."), TMessageKind::mkInformation);
        return;
    }
    BitBtnDownload->setEnabled(false);
    ShowInfo(tr("Connecting...."));
    SetTarget(layer);
    EnsureGpsField(kIdentifier, *layer->Table());
    m_Gps->SetGPSType(magellan ? TCommType::ctMagellan : TCommType::ctGarmin);
    m_Gps->SetPortName(port);
    // The state is set and the watchdog started before the request. If the request ended the
    // transfer at once through a callback, setting them afterwards would undo EndTransfer's reset
    // and leave the button disabled.
    m_Activity = false;
    m_Transferring = true;
    // Seconds to milliseconds: the default 15 gives 15000, and the largest value, 1000, gives
    // 1000000, well within an int.
    Timer.start(SpinEditPortTimeout->value() * 1000);
    if (m_TrackMode)
        m_Gps->GetTracklog();
    else
        m_Gps->GetWaypoints();
}

// Resets the dialog's side of a transfer and nothing more. The port stays as it is, so a handler
// that breaks off a transfer closes it first; the target stays attached until the next SetTarget.
void TFormDownloadFromGPS::EndTransfer() {
    Timer.stop();
    HideInfo();
    m_Transferring = false;
    UpdateDownloadEnabled();
}

// Runs once per waypoint. The activity mark comes first, so that the watchdog counts the record
// even if it cannot be stored. When the layer is gone, the port is closed and the state reset
// before the message is reported.
void TFormDownloadFromGPS::RynGarminGPSWaypoint(const QString& Identifier, TLatLong Position) {
    m_Activity = true;
    if (!m_Target) {
        m_Gps->ClosePort();
        EndTransfer();
        ReportError(tr("The target layer was closed; the download was stopped."), TMessageKind::mkWarning);
        return;
    }
    ShowInfo(m_Title + QStringLiteral(" : ") + Identifier);
    // The cast holds because CheckedLayer accepts nothing but point layers outside track mode.
    auto* point = static_cast<TKVRPointShape*>(m_Target->NewShape());
    point->SetXY(Position.Lon, Position.Lat);
    TKVRDataFields& table = *m_Target->Table();
    // Columns are looked up by name for each record, so one that is missing is simply skipped.
    if (TKVRDataField* column = table.FieldByName(kIdentifier)) point->SetFieldValue(column->GetIndex(), Identifier);
    // A layer made by "Create New Shape" keeps its coordinates in LAT and LON too.
    if (TKVRDataField* column = table.FieldByName(QStringLiteral("LAT")))
        point->SetFieldValue(column->GetIndex(), Position.Lat);
    if (TKVRDataField* column = table.FieldByName(QStringLiteral("LON")))
        point->SetFieldValue(column->GetIndex(), Position.Lon);
}

void TFormDownloadFromGPS::RynGarminGPSTrackPoint(TLatLong Position, bool NewTrack) {
    m_Activity = true;
    if (!m_Target) {
        m_Gps->ClosePort();
        EndTransfer();
        ReportError(tr("The target layer was closed; the download was stopped."), TMessageKind::mkWarning);
        return;
    }
    TKVRManyPointsShape* line = nullptr;
    // A layer without shapes needs a line even when the point is not flagged as the start of a
    // track. Otherwise the point extends the layer's last line.
    if (NewTrack || m_Target->ShapeCount() == 0) {
        line = static_cast<TKVRManyPointsShape*>(m_Target->NewShape());
        line->AddPart(std::make_unique<TKVRShapePointArray>());
        // The count is read after NewShape, so it numbers the new line itself: the first track in
        // an empty layer gets 1.
        if (TKVRDataField* column = m_Target->Table()->FieldByName(kIdentifier))
            line->SetFieldValue(column->GetIndex(), m_Target->ShapeCount());
    } else {
        // This line may not come from this dialog, so its type is checked and an empty one gets
        // the part that AddPointToPart needs.
        line = dynamic_cast<TKVRManyPointsShape*>(m_Target->Shapes(m_Target->ShapeCount() - 1));
        if (!line) return;
        if (line->Parts().GetCount() == 0) line->AddPart(std::make_unique<TKVRShapePointArray>());
    }
    line->AddPointToPart(0, Position.Lon, Position.Lat);
    ShowInfo(m_Title + QStringLiteral(" : ") + QString::number(line->Parts().Parts(0)->GetCount()));
}

// The canvas is redrawn once here, not for each record. A lost record turns the closing message
// into a warning.
void TFormDownloadFromGPS::RynGarminGPSTransferCompleted() {
    EndTransfer();
    if (TKVRGISImage* canvas = KVRLegend->Canvas()) canvas->RedrawLayers();
    const int lost = m_Gps->RecordsLost();
    if (lost == 0) {
        ReportError(tr("Transfer complete."), TMessageKind::mkInformation);
        return;
    }
    // Takes the larger figure, so the total is never below what was handled. With a count of 50,
    // 40 read and 3 lost it says 3 of 50; with a count of 0 it says 3 of 43.
    const int total = std::max(m_Gps->RecordCount(), m_Gps->RecordsRead() + lost);
    ReportError(tr("Transfer ended: %1 of %2 records could not be read.").arg(lost).arg(total),
                TMessageKind::mkWarning);
}

// A tick that finds activity clears the mark and waits for the next one. At 15 s, a transfer
// without a record ends at the first tick. If the last record comes at 16 s, the tick at 30 s
// clears the mark and the one at 45 s ends the transfer, so the silence allowed lies between one
// and two intervals.
void TFormDownloadFromGPS::TimerTimer() {
    if (m_Activity) {
        m_Activity = false;
        return;
    }
    Timer.stop();
    m_Gps->ClosePort();
    EndTransfer();
    m_Activity = true;
    ReportError(QStringLiteral("COM Port ") + m_Gps->PortName() +
                    QStringLiteral(" timed out.  To troubleshoot:  make sure your GPS unit is turned on, pluged into "
                                   "the correct port and all hardware (port, GPS and cables) are working properly."),
                TMessageKind::mkError);
}

void TFormDownloadFromGPS::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    HideInfo();
    // Restored before the model and page are set, so whatever the saved settings bring back, those
    // two start from fixed values.
    RestoreDialogSettings(this);
    // Every showing starts with a Garmin unit, whatever was chosen last time.
    ComboBoxGPSModel->setCurrentIndex(0);
    Pages->setCurrentWidget(PageGPSData);
    UpdateDownloadEnabled();
}

void TFormDownloadFromGPS::keyPressEvent(QKeyEvent* event) {
    // Escape is the Close button: the dialog ends with OK, so the caller
    // refreshes its canvas, legend and grid.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        BitBtnClose->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Repeats the stopping steps of done(), which QDialog's close handling reaches by way of reject().
// Running them twice does no harm, as the timer is then already stopped.
void TFormDownloadFromGPS::closeEvent(QCloseEvent* event) {
    Timer.stop();
    m_Gps->ClosePort();
    m_Transferring = false;
    QDialog::closeEvent(event);
}

// Both accept and reject arrive here, which makes it the one place to save the settings. Clearing
// m_Transferring lets a dialog that is shown again start a new download.
void TFormDownloadFromGPS::done(int result) {
    Timer.stop();
    m_Gps->ClosePort();
    m_Transferring = false;
    SaveDialogSettings(this);
    QDialog::done(result);
}
