// The web-service and update commands of the main window, offscreen, against a
// local HTTP server: a received layer joins the current canvas, its legend and the
// data grid; the about box's link runs "Software &Updates".
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "support/ShellUserFiles.h"
#include "settings/ProgramIniFile.h"
#include "app/WebServiceSettings.h"
#include "app/shell/MainFormUnit.h"
#include "app/shell/ShellForms.h"
#include "app/support/LocalHttpServer.h"
#include "app/support/SettingsGuard.h"
#include "app/ui/UpdatesUnit.h"
#include "app/ui/WebServiceForm.h"
#include "data/ui/FileVariablesUnit.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRDataGrid.h"
#include "display/ui/KVRLegend.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

namespace {

// Served as /desc.xml once the constructor has put the records address in place of the capital
// "URL". QByteArray::replace is case-sensitive, so the lower-case url tags around it stay as they
// are.
const QByteArray Description =
    "<?xml version=\"1.0\"?><d><webservice><url>URL</url><sendtype>GET</sendtype></webservice>"
    "<control><name>Site</name><type>Edit</type></control></d>";

// Three records whose values the tests below rely on: the first holds the smallest East, 512000.5,
// the last the largest North, 4102000, and the middle one a North with a fraction, 4101000.25.
// Changing a record or their order means changing those checks as well.
const QByteArray Answer =
    "<?xml version=\"1.0\"?><a><fields><caption>Species</caption><caption>East</caption><fieldtype>float</fieldtype>"
    "<caption>North</caption><fieldtype>float</fieldtype></fields><records>"
    "<record><Species>wolf</Species><East>512000.5</East><North>4100000</North></record>"
    "<record><Species>lynx</Species><East>513000</East><North>4101000.25</North></record>"
    "<record><Species>fox</Species><East>514000</East><North>4102000</North></record></records></a>";

// A main window whose settings store already lists one web service, answered by the local server.
// The base class is built first and destroyed last, so the store outlives the window made on it.
// `reporter` only borrows the recorder, which is owned by the installed error reporter until the
// destructor puts the former one back.
struct WebWindow : TShellUserFiles {
    TRecordingReporter* reporter;
    std::unique_ptr<TErrorReporter> previous;
    TLocalHttpServer server;
    std::unique_ptr<TMainForm> form;
    WebWindow() {
        auto r = std::make_unique<TRecordingReporter>();
        // Taken before the move below, which leaves `r` empty.
        reporter = r.get();
        previous = SetErrorReporter(std::move(r));
        TLocalHttpReply desc;
        // The replacement works on a copy, because Description is shared by every case while the
        // server's address belongs to this window.
        desc.Body = QByteArray(Description).replace("URL", server.Url(QStringLiteral("/records")).toUtf8());
        server.Serve("/desc.xml", desc);
        TLocalHttpReply answer;
        answer.Body = Answer;
        server.Serve("/records", answer);
        TWebServiceSettings s;
        s.ServiceCaption = QStringLiteral("Sightings");
        s.WebSource = server.Url(QStringLiteral("/desc.xml"));
        s.Timeout = 10;
        // Saved before the window is built on the same store, so the service is there from the
        // window's first look at it.
        TWebServiceList(*store).Save(s);
        form = std::make_unique<TMainForm>(*store);
        form->show();
    }
    ~WebWindow() {
        // Members would otherwise be destroyed only after this body, and the window would still be
        // alive when the recorder is replaced. Resetting it here keeps the recorder installed
        // while the window closes.
        form.reset();
        SetErrorReporter(std::move(previous));
    }
};

// Waits by running the event loop, so the window's network replies can arrive. The first 20 ms let
// a request that starts from the event loop show as busy. After about 20 seconds it gives up
// without failing, leaving the caller's checks to notice.
void WaitWhileBusy(TFormWebService& w) {
    QElapsedTimer t;
    t.start();
    QTest::qWait(20);
    while (w.Busy() && t.elapsed() < 20000) QTest::qWait(20);
}

// Runs the Web Service command: the window queries once and is closed; the
// variables dialog answers with `x` and `y` (empty: cancelled).
void RunQuery(WebWindow& w, const QString& x, const QString& y, QStringList* shown = nullptr) {
    w.form->ExecDialog = [&](QDialog& d) {
        if (shown) shown->append(d.windowTitle());
        if (auto* ws = dynamic_cast<TFormWebService*>(&d)) {
            ws->show();
            // The data action is expected to be enabled once the work begun by show() has ended;
            // the second wait is for the query that the action starts.
            WaitWhileBusy(*ws);
            EXPECT_TRUE(ws->DataAction()->isEnabled());
            ws->DataAction()->trigger();
            WaitWhileBusy(*ws);
            ws->hide();
            return int(QDialog::Accepted);
        }
        if (auto* vars = dynamic_cast<TFileVariablesForm*>(&d)) {
            if (x.isEmpty()) return int(QDialog::Rejected);
            vars->ComboBoxX->setCurrentText(x);
            vars->ComboBoxY->setCurrentText(y);
            vars->ApplyClick();
            // The dialog is never run modally here, so its outcome is read from the result that
            // ApplyClick leaves.
            return vars->result();
        }
        return int(QDialog::Rejected);
    };
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("WebServiceClick")));
}

TEST(WebServiceCommand, ReceivedLayerJoinsCanvasLegendAndGrid) {
    WebWindow w;
    TKVRGISImage* canvas = w.form->CurrentCanvas();
    EXPECT_FALSE(w.form->Action(QStringLiteral("MenuReplotClick"))->isEnabled());
    QStringList shown;
    RunQuery(w, QStringLiteral("East"), QStringLiteral("North"), &shown);
    // The exact list also fails on a repeated or unexpected dialog, since each title is recorded
    // before the handler looks at the type.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Web Service"), QStringLiteral("File Variables")}));
    ASSERT_EQ(canvas->LayerCount(), 1) << w.reporter->Messages.join('\n').toStdString();
    TKVRShapeList* layer = canvas->GetShapeList(0);
    EXPECT_TRUE(layer->Name.startsWith(QStringLiteral("Web Service ")));
    EXPECT_EQ(layer->FileParameters().Variables().XVariable, QStringLiteral("East"));
    // In the legend and in the grid.
    TKVRLegend* legend = w.form->CurrentLegend();
    bool listed = false;
    for (int i = 0; i < legend->ItemCount(); ++i) listed = listed || legend->GetItem(i) == layer;
    EXPECT_TRUE(listed);
    EXPECT_EQ(w.form->DataGrid->TableOwner(), layer);
    EXPECT_EQ(w.form->DataGrid->GetDataFields()->RecordCount(), 3);
    // Plotted from its columns, the canvas zoomed to it, the layer items enabled.
    ASSERT_EQ(layer->ShapeCount(), 3);
    // Shape 1 is the lynx record, so both coordinates come from the same row, in record order.
    const TDoublePoint p = static_cast<TKVRPointShape*>(layer->Shapes(1))->PointXY();
    EXPECT_DOUBLE_EQ(p.X, 513000);
    EXPECT_DOUBLE_EQ(p.Y, 4101000.25);
    // The extent must span all points: XMin comes from the wolf record and YMax from the fox
    // record.
    EXPECT_DOUBLE_EQ(layer->GetExtent().XMin, 512000.5);
    EXPECT_DOUBLE_EQ(layer->GetExtent().YMax, 4102000);
    EXPECT_TRUE(w.form->Action(QStringLiteral("MenuReplotClick"))->isEnabled());
    EXPECT_TRUE(w.form->Action(QStringLiteral("RedefineVariables1Click"))->isEnabled());

    // A cancelled variables dialog drops the next layer.
    RunQuery(w, QString(), QString());
    EXPECT_EQ(canvas->LayerCount(), 1);
}

TEST(WebServiceCommand, PlotDataPointsRereadsTheColumns) {
    WebWindow w;
    RunQuery(w, QStringLiteral("East"), QStringLiteral("North"));
    TKVRShapeList* layer = w.form->CurrentCanvas()->GetShapeList(0);
    ASSERT_TRUE(layer);
    TKVRDataFields* table = layer->Table();
    // Record() gives the table row that belongs to the shape, so the edit reaches that point's own
    // data.
    table->SetRecordValue(QStringLiteral("East"), QStringLiteral("12.5"), layer->Shapes(0)->Record());
    table->SetRecordValue(QStringLiteral("North"), QStringLiteral("not a number"), layer->Shapes(2)->Record());
    ASSERT_TRUE(w.form->RunCommand(QStringLiteral("MenuReplotClick")));
    EXPECT_DOUBLE_EQ(static_cast<TKVRPointShape*>(layer->Shapes(0))->PointXY().X, 12.5);
    EXPECT_DOUBLE_EQ(static_cast<TKVRPointShape*>(layer->Shapes(2))->PointXY().Y, 4102000); // kept
}

TEST(AboutBox, CheckForUpdatesLinkRunsSoftwareUpdates) {
    WebWindow w;
    QStringList shown;
    bool clicked = false;
    // The same handler receives the about box and the updates dialog. The second matches no
    // branch, but its object name is recorded first, so the final comparison proves both the
    // link's effect and the order.
    w.form->ExecDialog = [&](QDialog& d) {
        shown << d.objectName();
        if (auto* about = dynamic_cast<TAboutOstrelForm*>(&d)) {
            about->show();
            EXPECT_TRUE(about->LabelCheckUpdates->isEnabled());
            QTest::mouseClick(about->LabelCheckUpdates, Qt::LeftButton);
            clicked = true;
        }
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(w.form->RunCommand(QStringLiteral("AboutOstrel1Click")));
    // Tells a missing about box from a link that was clicked without opening anything.
    EXPECT_TRUE(clicked);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("AboutOstrelForm"), QStringLiteral("FormUpdateReminder")}));
}

} // namespace
