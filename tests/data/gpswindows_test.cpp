// The download dialog and the real-time window, offscreen, against a scripted
// unit on a pseudo-terminal.
#include "data/ui/DownloadFromGPS.h"
#include "data/ui/GPSNmea.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/GISShapeParts.h"
#include "settings/ProgramIniFile.h"
#include "support/GpsSimulator.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QKeyEvent>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "support/WaitUntil.h"

using namespace gpssim;

namespace {

// F6 as the keyboard delivers it to the focused control.
void PressF6(QWidget* target) {
    // The two events live on the stack because sendEvent delivers before it returns and does not
    // take ownership; postEvent would need them on the heap. Press and release are both sent, so
    // the control sees a complete keystroke.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F6, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Runs the event loop for at least ms milliseconds of wall time. A plain sleep would leave timers
// and port data undelivered, so a late message could not show up. The 2 ms pause keeps the loop
// from spinning at full load.
void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

// Puts a recording reporter in place for its own lifetime, so messages are collected in a list the
// tests can compare. Rec is taken before the move, since ownership goes to SetErrorReporter; it
// points to a live object only while the recorder stays installed.
struct TReporter {
    TRecordingReporter* Rec;
    std::unique_ptr<TErrorReporter> Old;
    TReporter() {
        auto r = std::make_unique<TRecordingReporter>();
        Rec = r.get();
        Old = SetErrorReporter(std::move(r));
    }
    ~TReporter() { SetErrorReporter(std::move(Old)); }
};

// A canvas with the dialog on it; the layers the dialog makes are freed at the end.
struct TDownloadRig {
    // Declared first and so destroyed last: anything reported while the dialog, the canvas or the
    // unit goes away still reaches the recorder.
    TReporter Reporter;
    TGpsSimulator Unit;
    std::unique_ptr<TKVRGISImage> Canvas = std::make_unique<TKVRGISImage>();
    std::unique_ptr<TFormDownloadFromGPS> Dialog = std::make_unique<TFormDownloadFromGPS>();

    // The title comes with an accelerator mark and the ending " To :", so a test can see what the
    // label and Title() make of it. The port, time-out and model are set after show(), because
    // showing the dialog selects a model itself. The one-second time-out is what the 900 ms and
    // 2500 ms figures in the tests are measured against.
    explicit TDownloadRig(bool track) {
        Dialog->SetTitle(track ? "Download Tracklog To :" : "Download &Waypoints To :");
        Dialog->SetTrackMode(track);
        Dialog->AttachCanvas(Canvas.get());
        Dialog->show();
        Dialog->ComboBoxPort->setEditText(Unit.SlavePath());
        Dialog->SpinEditPortTimeout->setValue(1);
        Dialog->ComboBoxGPSModel->setCurrentText("Garmin");
    }
    // The order matters: the dialog goes first because it holds a pointer to the canvas, the list
    // of layers is copied because it dies with the canvas, and the layers are deleted last, when
    // nothing displays them.
    ~TDownloadRig() {
        Dialog.reset();
        std::vector<TKVRShapeList*> layers = Canvas->ShapeLists;
        Canvas.reset();
        for (TKVRShapeList* l : layers) delete l;
    }
    // Makes a layer through the dialog's own button and finds it by comparing the canvas list
    // before and after the click. It relies on the click adding a layer. Earlier targets stay
    // ticked, so a second call leaves two ticked layers.
    TKVRShapeList* NewTarget() {
        const std::vector<TKVRShapeList*> before = Canvas->ShapeLists;
        Dialog->BitBtnNewShapeClick();
        TKVRShapeList* layer = nullptr;
        for (TKVRShapeList* l : Canvas->ShapeLists)
            if (std::find(before.begin(), before.end(), l) == before.end()) layer = l;
        layer->AnalysisChecked = true; // what ticking it in the legend does
        // The tick was set on the layer directly, not through the legend, so the dialog has to be
        // told to work out the button's state again.
        Dialog->UpdateDownloadEnabled();
        return layer;
    }
    QStringList Messages() const { return Reporter.Rec->Messages; }
    // Serves as the end-of-transfer signal: success, loss, a hang-up and a time-out each end in a
    // message, so the tests wait for the first one.
    bool Reported() const { return !Reporter.Rec->Messages.isEmpty(); }
};

// Gives the cell as text, or an empty string when the table has no such column, so a missing
// column fails a comparison instead of crashing. The row must exist; callers assert ShapeCount
// first.
QString Cell(TKVRShapeList* layer, int row, const char* column) {
    TKVRDataField* field = layer->Table()->FieldByName(column);
    return field ? layer->Shapes(row)->GetFieldValue(field->GetIndex()).toString() : QString();
}

} // namespace

// Follows a waypoint transfer from the dialog's buttons to the table cells and point shapes. Noise
// precedes the frames and a frame with a bad checksum accompanies the first record, yet the
// transfer has to end as complete with exactly two shapes.
TEST(GpsDownloadWindow, WaypointsIntoANewLayer) {
    TDownloadRig rig(false);
    EXPECT_EQ(rig.Dialog->LabelTitle->text(), "Download Waypoints To :");
    EXPECT_EQ(rig.Dialog->Title(), "Download Waypoints");
    EXPECT_FALSE(rig.Dialog->BitBtnDownload->isEnabled());
    TKVRShapeList* layer = rig.NewTarget();
    EXPECT_EQ(layer->Name, "Download Waypoints");
    EXPECT_EQ(layer->ShapeType, stPoint);
    // X is bound to longitude. D110 takes the latitude first, so the record with 45.5, -73.25 must
    // become a point with X -73.25 and Y 45.5; swapped axes would fail below.
    EXPECT_EQ(layer->FileParameters().Variables().XVariable, "LON");
    ASSERT_TRUE(rig.Dialog->BitBtnDownload->isEnabled());
    rig.Unit.Protocols = {"A010", "A100", "D110"};
    rig.Unit.NoiseBeforeEach = QByteArray::fromHex("55AA10");
    rig.Unit.Records = {{35, D110({"NEST 1", 45.5, -73.25, "", 0, 0}), BadChecksumFrame(35, "x"), {}},
                        {35, D110({"TRAP 2", -12.125, 130.5, "", 0, 0}), {}, {}}};
    rig.Dialog->BitBtnDownload->click();
    // The click only starts the transfer. The records arrive through the event loop, so nothing in
    // the layer may be checked before the report is in.
    ASSERT_TRUE(WaitUntil([&] { return rig.Reported(); }));
    EXPECT_EQ(rig.Messages(), QStringList({"Transfer complete."}));
    EXPECT_EQ(rig.Reporter.Rec->Kinds[0], TMessageKind::mkInformation);
    TKVRDataField* id = layer->Table()->FieldByName("IDENTIFIER");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->FieldType(), ftString);
    EXPECT_EQ(id->Width(), 15);
    ASSERT_EQ(layer->ShapeCount(), 2);
    EXPECT_EQ(Cell(layer, 1, "IDENTIFIER"), "TRAP 2");
    // Positions travel as 32-bit fractions of a half circle, 180 / 2^31 or about 8.4e-8 degrees a
    // step. The tolerance of 1e-7 allows for that rounding and for little else.
    EXPECT_NEAR(Cell(layer, 1, "LAT").toDouble(), -12.125, 1e-7);
    EXPECT_NEAR(Cell(layer, 1, "LON").toDouble(), 130.5, 1e-7);
    auto* point = dynamic_cast<TKVRPointShape*>(layer->Shapes(0));
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->PointXY().X, -73.25, 1e-7);
    EXPECT_NEAR(point->PointXY().Y, 45.5, 1e-7);
    EXPECT_TRUE(rig.Dialog->PanelInfo->isHidden());
    // Nothing follows "Transfer complete.", not even after several time-outs.
    Pump(2500);
    EXPECT_EQ(rig.Messages().size(), 1);
    EXPECT_TRUE(rig.Dialog->BitBtnDownload->isEnabled());
}

// One header and five points must give two lines, because the last argument of D300 marks where a
// new segment starts. The identifiers are the running numbers 1 and 2, not the header's name "DAY
// 1".
TEST(GpsDownloadWindow, TwoTracksGiveTwoLines) {
    TDownloadRig rig(true);
    TKVRShapeList* layer = rig.NewTarget();
    EXPECT_EQ(layer->ShapeType, stLine);
    rig.Unit.Protocols = {"A010", "A300", "D300"};
    rig.Unit.Records = {{99, TrackHeader(true, 1, "DAY 1"), {}, {}},
                        {34, D300(1, 2, 0, true), {}, {}},
                        {34, D300(1.5, 2.5, 10, false), {}, {}},
                        {34, D300(5, 6, 20, true), {}, {}},
                        {34, D300(5.5, 6.5, 30, false), {}, {}},
                        {34, D300(6, 7, 40, false), {}, {}}};
    rig.Dialog->BitBtnDownloadClick();
    ASSERT_TRUE(WaitUntil([&] { return rig.Reported(); }));
    EXPECT_EQ(rig.Messages(), QStringList({"Transfer complete."}));
    ASSERT_EQ(layer->ShapeCount(), 2);
    EXPECT_EQ(Cell(layer, 0, "IDENTIFIER"), "1");
    EXPECT_EQ(Cell(layer, 1, "IDENTIFIER"), "2");
    auto* second = dynamic_cast<TKVRManyPointsShape*>(layer->Shapes(1));
    ASSERT_TRUE(second);
    // The second segment begins at the record with time 20 and goes on with 30 and 40. Three
    // points show that the one carrying the start mark is kept as a vertex.
    EXPECT_EQ(second->Parts().Parts(0)->GetCount(), 3);
}

// Two ways for a transfer to fall short. Each block has a rig of its own, so the message list
// starts empty and the second unit knows nothing of the first.
TEST(GpsDownloadWindow, LossesWarnAndHangUpIsReported) {
    {
        TDownloadRig rig(false);
        rig.NewTarget();
        rig.Unit.Protocols = {"A010", "D108"};
        rig.Unit.AnnouncedCount = 3; // one record never comes
        rig.Unit.Records = {{35, D108({"A", 1, 2, "", 0, 0}), {}, {}}, {35, D108({"B", 1, 2, "", 0, 0}), {}, {}}};
        rig.Dialog->BitBtnDownloadClick();
        ASSERT_TRUE(WaitUntil([&] { return rig.Reported(); }));
        // Three announced less two received leaves one lost. The two good records do not turn this
        // into a success: the kind must be a warning, not the information used for a complete
        // transfer.
        EXPECT_EQ(rig.Messages(), QStringList({"Transfer ended: 1 of 3 records could not be read."}));
        EXPECT_EQ(rig.Reporter.Rec->Kinds[0], TMessageKind::mkWarning);
    }
    {
        TDownloadRig rig(false);
        rig.NewTarget();
        rig.Unit.Protocols = {"A010", "D108"};
        for (int i = 0; i < 4; ++i) rig.Unit.Records.append({35, D108({"W", 1, 2, "", 0, 0}), {}, {}});
        // The unit drops the line with records still to come, so the dialog has to notice the
        // failed port itself. The later wait of 2500 ms is longer than two time-outs and would
        // bring out a second message if the time-out were still running.
        rig.Unit.HangUpAfter = 1;
        rig.Dialog->BitBtnDownloadClick();
        ASSERT_TRUE(WaitUntil([&] { return rig.Reported(); }));
        Pump(2500); // no time-out message follows
        ASSERT_EQ(rig.Messages().size(), 1);
        // Only the beginning is compared, up to the word "failed"; the rest of the text is left
        // open.
        EXPECT_TRUE(rig.Messages()[0].startsWith("The GPS port " + rig.Unit.SlavePath() + " failed"));
    }
}

// The clock starts before the click and is read twice. Under 500 ms shows that the slot does not
// wait for the unit; at least 900 ms at the report shows that the time-out of one second was
// really waited for, with some room for timer accuracy.
TEST(GpsDownloadWindow, SilentUnitTimesOutNamingThePort) {
    TDownloadRig rig(false);
    rig.NewTarget();
    rig.Unit.Silent = true;
    QElapsedTimer t;
    t.start();
    rig.Dialog->BitBtnDownloadClick();
    EXPECT_LT(t.elapsed(), 500); // returns at once
    EXPECT_FALSE(rig.Dialog->PanelInfo->isHidden());
    ASSERT_TRUE(WaitUntil([&] { return rig.Reported(); }));
    EXPECT_GE(t.elapsed(), 900);
    // The text is compared letter for letter, double spaces included, so a change of wording in
    // the dialog has to be repeated here.
    EXPECT_EQ(rig.Messages(),
              QStringList({"COM Port " + rig.Unit.SlavePath() +
                           " timed out.  To troubleshoot:  make sure your GPS unit is turned on, pluged into the "
                           "correct port and all hardware (port, GPS and cables) are working properly."}));
    // After a time-out the port is closed and the progress panel gone, which leaves the dialog
    // ready for another attempt.
    EXPECT_FALSE(rig.Dialog->RynGarminGPS().IsOpen());
    EXPECT_TRUE(rig.Dialog->PanelInfo->isHidden());
}

// A download needs exactly one ticked layer. With two the button is off, and unticking one brings
// it back.
TEST(GpsDownloadWindow, TargetRules) {
    TDownloadRig rig(true);
    TKVRShapeList* first = rig.NewTarget();
    TKVRShapeList* second = rig.NewTarget();
    EXPECT_FALSE(rig.Dialog->BitBtnDownload->isEnabled()); // two checked: which one?
    second->AnalysisChecked = false;
    rig.Dialog->UpdateDownloadEnabled();
    EXPECT_TRUE(rig.Dialog->BitBtnDownload->isEnabled());
    // Track mode refuses Magellan, which has no track logs.
    rig.Dialog->ComboBoxGPSModel->setCurrentText("Magellan");
    rig.Dialog->BitBtnDownloadClick();
    EXPECT_EQ(rig.Messages(), QStringList({"Track logs can only be downloaded from Garmin units."}));
    // Nothing was sent and the port is not open, so the refusal came before any contact with the
    // unit. The target layer also stays empty.
    EXPECT_TRUE(rig.Unit.HostSentences.isEmpty());
    EXPECT_FALSE(rig.Dialog->RynGarminGPS().IsOpen());
    EXPECT_EQ(first->ShapeCount(), 0);
    // EnsureGpsField leaves an existing column alone, widens IDENTIFIER.
    TKVRDataFields& columns = *first->Table();
    // Seven decimals serve as a marker: if EnsureGpsField made the column again or reset its
    // format, the value would be lost.
    columns.FieldByName("LAT")->Decimals = 7;
    TFormDownloadFromGPS::EnsureGpsField("LAT", columns);
    TFormDownloadFromGPS::EnsureGpsField("identifier", columns);
    EXPECT_EQ(columns.FieldByName("LAT")->Decimals, 7);
    EXPECT_EQ(columns.FieldByName("LAT")->FieldType(), ftFloat);
    // The name is given in lower case here, yet the column has the same width of 15 that the
    // waypoint test finds under IDENTIFIER.
    ASSERT_TRUE(columns.FieldByName("identifier"));
    EXPECT_EQ(columns.FieldByName("identifier")->Width(), 15);
}

// The model is changed after the rig is built, since the rig selects Garmin. The name must come
// from the field "OLD HUT" and not from the "creek" after it; the position is not checked here.
TEST(GpsDownloadWindow, MagellanWaypoints) {
    TDownloadRig rig(false);
    TKVRShapeList* layer = rig.NewTarget();
    rig.Dialog->ComboBoxGPSModel->setCurrentText("Magellan");
    rig.Unit.MagellanSentences = {"$PMGNWPL,4328.8803,S,17239.3330,E,0000000,M,OLD HUT,creek,a"};
    rig.Dialog->BitBtnDownloadClick();
    ASSERT_TRUE(WaitUntil([&] { return rig.Reported(); }));
    EXPECT_EQ(rig.Messages(), QStringList({"Transfer complete."}));
    ASSERT_EQ(layer->ShapeCount(), 1);
    EXPECT_EQ(Cell(layer, 0, "IDENTIFIER"), "OLD HUT");
}

// --- Real-time window -------------------------------------------------------

namespace {
// A window already connected to the simulated unit, with each point it hands over collected in
// Added as x = longitude, y = latitude. The port text has to be set before the connect action,
// which opens the port named there.
struct TRealTimeRig {
    TReporter Reporter;
    TGpsSimulator Unit;
    TFormGPS Window;
    QList<QPointF> Added;
    TRealTimeRig() {
        Window.OnAddPoint = [this](TFormGPS*, double x, double y) { Added.append({x, y}); };
        Window.show();
        Window.ComboBoxPort->setEditText(Unit.SlavePath());
        Window.ActionConnectToGPSExecute();
    }
    // Sends one sentence and waits until it has had an effect: a fix changes LastFix, and a
    // sentence without one changes the Add button. Both are compared with what the previous call
    // left behind. The wait has a limit and its result is ignored, so a sentence that changes
    // neither only costs time. The final pump lets the remaining events run before labels are
    // read.
    void Feed(const QByteArray& body) {
        const int before = Fixes;
        Unit.Write(Sentence(body));
        WaitUntil([&] { return Window.LastFix() != Last || Window.BitBtnAddToMap->isEnabled() != WasEnabled; }, 300);
        Last = Window.LastFix();
        WasEnabled = Window.BitBtnAddToMap->isEnabled();
        Fixes = before + 1;
        Pump(30);
    }
    int Fixes = 0;
    QDateTime Last;
    bool WasEnabled = false;
};
// Positions are degrees and minutes run together. 4807.038 is 48 + 7.038 / 60 = 48.1173 degrees
// and 01131.000 is 11 + 31 / 60 = 11.516667.
const QByteArray kNorthEast = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
// 3751.650 S is -(37 + 51.65 / 60) = -37.860833 and 14507.360 W is -(145 + 7.36 / 60) =
// -145.122667, the figures expected in the labels.
const QByteArray kSouthWest = "$GPRMC,081836,A,3751.650,S,14507.360,W,000.0,360.0,130998,011.3,E";
} // namespace

// The Add button follows the latest sentence, while F6 follows the last stored point. The steps
// build on each other: the number of points in Added is carried from one to the next.
TEST(GpsRealTimeWindow, AddFollowsTheFixAndF6) {
    TRealTimeRig rig;
    ASSERT_TRUE(rig.Window.RynGPS().IsOpen());
    EXPECT_FALSE(rig.Window.BitBtnAddToMap->isEnabled());
    // F6 before any fix adds nothing.
    PressF6(&rig.Window);
    EXPECT_TRUE(rig.Added.isEmpty());
    rig.Feed(kNorthEast);
    ASSERT_TRUE(rig.Window.BitBtnAddToMap->isEnabled());
    EXPECT_EQ(rig.Window.LabelN->text(), "N : 48.117300");
    EXPECT_EQ(rig.Window.LabelE->text(), "E : 11.516667");
    // The key goes to a child control this time, so the window has to catch F6 even when another
    // control has the focus.
    PressF6(rig.Window.ComboBoxOutputAs);
    ASSERT_EQ(rig.Added.size(), 1);
    // The point must come from the stored position and not from the label: the label's 11.516667
    // is about 3.3e-7 off, far outside 1e-9.
    EXPECT_NEAR(rig.Added[0].x(), 11.516666667, 1e-9);
    EXPECT_NEAR(rig.Added[0].y(), 48.1173, 1e-9);
    // A sentence without a fix disables Add and keeps the labels; F6 still
    // hands the last point over while connected.
    rig.Feed("$GPRMC,123520,V,,,,,,,230394,,");
    EXPECT_FALSE(rig.Window.BitBtnAddToMap->isEnabled());
    EXPECT_EQ(rig.Window.LabelN->text(), "N : 48.117300");
    // click() on a disabled button does nothing in Qt, so the count stays at one.
    rig.Window.BitBtnAddToMap->click();
    EXPECT_EQ(rig.Added.size(), 1);
    PressF6(&rig.Window);
    ASSERT_EQ(rig.Added.size(), 2);
    EXPECT_EQ(rig.Added[1], rig.Added[0]);
    // A point of the other output projection is never handed over.
    rig.Window.ComboBoxOutputAs->setCurrentText("UTM");
    PressF6(&rig.Window);
    rig.Window.ComboBoxOutputAs->setCurrentText("Lat/Lon");
    // The stored point is in degrees, so F6 under UTM must add nothing. Switching back must not
    // add it afterwards either.
    EXPECT_EQ(rig.Added.size(), 2);
    // South and west give negative degrees.
    rig.Feed(kSouthWest);
    EXPECT_EQ(rig.Window.LabelN->text(), "S : -37.860833");
    EXPECT_EQ(rig.Window.LabelE->text(), "W : -145.122667");
    rig.Window.TimerGPSTimer();
    // The timer slot is called directly instead of waiting for a tick. The fix is only moments
    // old, so the elapsed time still reads zero.
    EXPECT_EQ(rig.Window.StatusBar->currentMessage(), "Time since last update = 00:00:00");
    // Closing disconnects and hides.
    rig.Window.close();
    EXPECT_FALSE(rig.Window.RynGPS().IsOpen());
    EXPECT_TRUE(rig.Window.isHidden());
    EXPECT_FALSE(rig.Window.BitBtnAddToMap->isEnabled());
    EXPECT_TRUE(rig.Reporter.Rec->Messages.isEmpty());
}

TEST(GpsRealTimeWindow, UtmOutputAgreesWithProj) {
    // cs2cs -f "%.6f" +proj=longlat +datum=WGS84 +to +proj=utm +zone=32 +datum=WGS84
    //   11.516666666666667 48.1173 -> 687299.575077 5332401.245501
    // cs2cs -f "%.6f" +proj=longlat +datum=WGS84 +to +proj=utm +zone=55 +south +datum=WGS84
    //   145.12266666666667 -37.86083333333333 -> 334856.795348 5807964.795017
    TRealTimeRig rig;
    // The projection is chosen before the sentence arrives, so the conversion is done on the new
    // fix and not on an older point.
    rig.Window.ComboBoxOutputAs->setCurrentText("UTM");
    // Longitude 11.5167 lies in zone 32: (11.5167 + 180) / 6 = 31.9, cut to 31, plus 1.
    rig.Feed(kNorthEast);
    EXPECT_NEAR(rig.Window.CurrentX(), 687299.575077, 0.01);
    EXPECT_NEAR(rig.Window.CurrentY(), 5332401.245501, 0.01);
    EXPECT_EQ(rig.Window.LabelE->text().section(".", 1).size(), 6); // six decimals
    // The southern position is sent with E instead of the W of kSouthWest. At 145.1227 east the
    // zone is 55, since 325.1227 / 6 = 54.2 is cut to 54, plus 1; the reference values above were
    // worked out for that zone.
    rig.Feed("$GPRMC,081836,A,3751.650,S,14507.360,E,000.0,360.0,130998,011.3,E");
    EXPECT_NEAR(rig.Window.CurrentX(), 334856.795348, 0.01);
    EXPECT_NEAR(rig.Window.CurrentY(), 5807964.795017, 0.01); // with the 10,000,000 false northing
    rig.Window.ActionDisconnectGPSExecute();
}

// The window is neither shown nor connected: changing the spin box alone must reach the component.
// The value -5 lies within the range of -12 to 12, so the spin box does not clamp it.
TEST(GpsRealTimeWindow, TimeOffsetReachesTheComponent) {
    TFormGPS window;
    window.SpinEditTimeOffset->setValue(-5);
    EXPECT_EQ(window.RynGPS().TimeZone, -5);
    EXPECT_EQ(window.SpinEditTimeOffset->minimum(), -12);
    EXPECT_EQ(window.SpinEditTimeOffset->maximum(), 12);
    EXPECT_GE(window.minimumWidth(), 200);
    EXPECT_GE(window.minimumHeight(), 375);
}

// Escape closes the window from whichever control has the focus; at its
// default width the status text shows whole.
TEST(GpsRealTimeWindow, EscapeClosesAndTheStatusTextFits) {
    TReporter reporter;
    TGpsSimulator unit;
    // A desktop font a little larger than the test platform's.
    const QFont previousFont = QApplication::font();
    // The larger font is set for the whole application before the window exists, so the window
    // works out its default width with it.
    QFont font = previousFont;
    font.setPixelSize(15);
    QApplication::setFont(font);
    // Puts the font back on every way out, since a failed ASSERT returns early. It is declared
    // before the window and so runs after the window is destroyed.
    struct TFontBack {
        QFont f;
        ~TFontBack() { QApplication::setFont(f); }
    } fontBack{previousFont};
    // No width kept from an earlier showing: the window opens at its default size.
    ProgramIniFile().WriteInteger("FormGPS", "Form Width", 0);
    TFormGPS window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QString status = window.StatusBar->currentMessage();

    EXPECT_EQ(status, "Time since last update = 00:00:00");
    // The status bar keeps 6 pixels clear on either side of its message.
    EXPECT_GE(window.StatusBar->width() - 12, window.StatusBar->fontMetrics().horizontalAdvance(status));
    window.ComboBoxPort->setEditText(unit.SlavePath());
    // Connected once, before the loop, so that closing has a connection to end. Later passes show
    // the window again without connecting.
    window.ActionConnectToGPSExecute();
    ASSERT_TRUE(window.RynGPS().IsOpen());
    for (QWidget* focus : {static_cast<QWidget*>(window.ComboBoxOutputAs), static_cast<QWidget*>(window.BitBtnGPS),
                           static_cast<QWidget*>(window.SpinEditTimeOffset)}) {
        // The Escape of the previous pass hid the window, and a hidden window cannot hold the
        // focus, so it is shown and activated first.
        if (window.isHidden()) {
            window.show();
            QApplication::setActiveWindow(&window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        }
        // Setting the focus is tried again until it holds, because activation may still be under
        // way. The class name in the message tells which control failed.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            focus->setFocus(Qt::TabFocusReason);
            return focus->hasFocus();
        })) << focus->metaObject()->className();
        // The key goes to whatever widget really has the focus, which may be a part inside the
        // control, just as a keyboard would deliver it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(window.isHidden()) << focus->metaObject()->className();
    }
    EXPECT_FALSE(window.RynGPS().IsOpen()); // closing disconnected
}

// Escape is the Close button: the dialog ends with OK; every showing starts
// with a Garmin unit.
TEST(GpsDownloadWindow, EscapeClosesWithOkAndShowingSelectsGarmin) {
    // Starts from Magellan, so that a return to Garmin at the next showing can be told from a
    // selection that was merely kept.
    TDownloadRig rig(false);
    rig.Dialog->ComboBoxGPSModel->setCurrentText("Magellan");
    rig.Dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.Dialog.get()));
    rig.Dialog->BitBtnNewShape->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(rig.Dialog->isHidden());
    // By default a QDialog answers Escape with Rejected, so Accepted shows that the key takes the
    // Close button's way.
    EXPECT_EQ(rig.Dialog->result(), QDialog::Accepted);
    rig.Dialog->show();
    EXPECT_EQ(rig.Dialog->ComboBoxGPSModel->currentText(), "Garmin");
    // A dialog shown modally ends with OK on Escape too.
    rig.Dialog->hide();
    // exec() blocks until the dialog ends, so the key press is queued beforehand and runs inside
    // exec()'s own event loop, when the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(rig.Dialog->exec(), QDialog::Accepted);
}
