/*
 * Operates the web service window as a user would, with a local HTTP server playing the service.
 * Configure publishes a form description and saves a service entry that points to it; Open then
 * creates the window and waits until the description has been fetched. Triggering DataAction sends
 * the GET or POST, and WaitIdle lets it finish. Results come back through callbacks into errors
 * and received, while messages from the application collect in the fixture's messages. Configure
 * therefore has to come before Open, and each wait before the checks that follow it.
 */
#include "support/LocalHttpServer.h"
#include "settings/support/StoreFixture.h"

#include "app/WebServiceSettings.h"
#include "app/ui/WebServiceForm.h"
#include "app/ui/WebServiceOptionsForm.h"
#include "model/DataFields.h"
#include "model/GISShapeList.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTextBrowser>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QUrlQuery>
#include <QTest>

namespace {

// "URL" is a placeholder that Configure replaces with the server's address; the search is
// case-sensitive, so the url tags are left alone. The POST tests replace "GET" in the same way.
const QByteArray DescriptionGet =
    "<?xml version=\"1.0\"?><d><webservice><url>URL</url><sendtype>GET</sendtype></webservice>"
    "<control><name>Site</name><type>Edit</type><hint>Site|The site</hint></control>"
    "<control><name>Adults</name><type>CheckBox</type><caption>Adults</caption></control></d>";

class WebServiceWindow : public StoreFixture {
protected:
    // The timeout is in seconds here, unlike the milliseconds of a request record. The caption
    // stays the same for each call, so a test can configure the service anew for another answer
    // path.
    void Configure(const QByteArray& description, const QByteArray& answerPath, int timeoutSeconds = 10) {
        TLocalHttpReply desc;
        desc.Body = QByteArray(description).replace("URL", server.Url(QString::fromLatin1(answerPath)).toUtf8());
        server.Serve("/desc.xml", desc);
        TWebServiceSettings s;
        s.ServiceCaption = QStringLiteral("Sightings");
        s.WebSource = server.Url(QStringLiteral("/desc.xml"));
        s.Timeout = timeoutSeconds;
        TWebServiceList(*store).Save(s);
    }
    void Open() {
        // The new window is constructed before the assignment destroys the old one. What it should
        // take over from the old window must therefore have been stored by accept or reject
        // beforehand.
        form = std::make_unique<TFormWebService>(*store);
        // The callbacks are set before the window is shown and events run, so that an error while
        // the description loads is recorded too.
        form->OnShowError = [this](const QString& text) { errors << text; };
        form->OnDataReceived = [this](TFormWebService&, std::unique_ptr<TKVRShapeList> layer) {
            // Takes over the layer, so it can be examined even when the window is gone.
            received = std::move(layer);
        };
        form->show();
        WaitIdle();
    }
    // Waits 20 ms first, because the window may not be busy until pending events have run, and
    // then polls for up to 20 seconds. Running out of time is not reported here; the caller's
    // checks have to notice it.
    void WaitIdle() {
        QElapsedTimer t;
        t.start();
        QTest::qWait(20);
        while (form->Busy() && t.elapsed() < 20000) QTest::qWait(20);
    }
    TLocalHttpServer server;
    // Declared after the server and thus destroyed before it, so an open request does not outlive
    // the server it talks to.
    std::unique_ptr<TFormWebService> form;
    QStringList errors;
    std::unique_ptr<TKVRShapeList> received;
};

TEST_F(WebServiceWindow, QueryGivesALayerWithColumnsTypesAndRows) {
    TLocalHttpReply answer;
    // Species has no type of its own: the fieldtype comes after the caption Count and applies to
    // that.
    answer.Body = "<?xml version=\"1.0\"?><a><fields><caption>Species</caption><caption>Count</caption>"
                  "<fieldtype>integer</fieldtype></fields><records>"
                  "<record><Species>wolf</Species><Count>2</Count></record>"
                  "<record><Species>error-prone fox</Species><Count>1</Count></record></records></a>";
    server.Serve("/query", answer);
    Configure(DescriptionGet, "/query");
    Open();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The method in the description goes into the caption of the action.
    EXPECT_EQ(form->DataAction()->text(), QStringLiteral("GET &Data"));
    ASSERT_TRUE(form->DataAction()->isEnabled());
    form->InputPanel()->findChild<QLineEdit*>(QStringLiteral("Site"))->setText(QStringLiteral("North ridge"));
    form->InputPanel()->findChild<QCheckBox*>(QStringLiteral("Adults"))->setChecked(true);
    form->DataAction()->trigger();
    WaitIdle();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_TRUE(received);
    EXPECT_TRUE(received->Name.startsWith(QStringLiteral("Web Service ")));
    EXPECT_EQ(received->ShapeType, stPoint);
    ASSERT_EQ(received->Table()->FieldCount(), 2);
    EXPECT_EQ(received->Table()->Fields(1)->GetTypeName(), QStringLiteral("Integer"));
    EXPECT_EQ(received->Table()->RecordCount(), 2);
    // The word "error" in a cell is ordinary data and must not turn the answer into a failure.
    EXPECT_EQ(received->Table()->GetCellText(0, 1), QStringLiteral("error-prone fox"));
    // The description was fetched when the window opened, so the last request is the query.
    const QByteArray path = server.Requests.last().Path;
    EXPECT_EQ(path.mid(path.indexOf('?') + 1), QByteArray("Site=North%20ridge&Adults=checked"));
    EXPECT_TRUE(form->DataAction()->isEnabled());
}

TEST_F(WebServiceWindow, UnusableAnswersReachTheErrorWindowWithoutALayer) {
    TLocalHttpReply fieldsOnly;
    // This answer arrives with success and is proper XML, but it has no rows, which the window
    // treats as an error as well.
    fieldsOnly.Body = "<a><fields><caption>X</caption></fields></a>";
    server.Serve("/fields", fieldsOnly);
    TLocalHttpReply html;
    html.Status = 500;
    html.Reason = "Internal Server Error";
    html.Body = "<html><b>trace</b></html>";
    server.Serve("/500", html);
    TLocalHttpReply slow;
    // Three times the timeout of one second that the loop below configures.
    slow.DelayMs = 3000;
    server.Serve("/slow", slow);
    // Nothing is served under /missing. /slow has to stay last, because the check after the loop
    // expects the timeout in the errors of the final round.
    for (const char* path : {"/missing", "/500", "/fields", "/slow"}) {
        SCOPED_TRACE(path);
        errors.clear();
        received.reset();
        Configure(DescriptionGet, path, 1);
        Open();
        // The description itself must load without trouble, so that the one error counted below
        // comes from the answer.
        ASSERT_TRUE(errors.isEmpty());
        form->DataAction()->trigger();
        WaitIdle();
        EXPECT_EQ(errors.size(), 1);
        EXPECT_FALSE(received);
        EXPECT_TRUE(form->DataAction()->isEnabled());
    }
    EXPECT_TRUE(errors.last().contains(QLatin1String("timed out")));
}

TEST_F(WebServiceWindow, DescriptionFailuresAndLowerCasePost) {
    Configure("<html><br>not a description</html>", "/x"); // an HTML page: not XML
    Open();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.value(0).contains(QLatin1String("<br>not a description"))); // the text received
    EXPECT_FALSE(form->DataAction()->isEnabled());
    errors.clear();
    Configure("<d><control><name>A</name><type>Edit</type></control></d>", "/x");
    Open();
    EXPECT_TRUE(errors.isEmpty());
    // A missing XML declaration goes to the application's messages, whereas text that is not XML
    // goes to the error window.
    EXPECT_EQ(messages->Messages, QStringList{QStringLiteral("XML header missing from document.")});
    EXPECT_FALSE(form->DataAction()->isEnabled());

    errors.clear();
    Configure(QByteArray(DescriptionGet).replace("GET", "post"), "/x");
    Open();
    // A table with a column and a record is provided, so the refusal below can come from the
    // lower-case method alone and not from a lack of data.
    TKVRShapeList layer;
    TKVRDataField* f = layer.Table()->NewField();
    f->SetName(QStringLiteral("Site"));
    layer.Table()->AppendRecord();
    form->OnDataProvider = [&](TFormWebService&) { return layer.Table(); };
    // The message about the missing XML declaration is still recorded and would spoil the count.
    messages->Clear();
    form->DataAction()->trigger();
    WaitIdle();
    ASSERT_EQ(messages->Messages.size(), 1);
    EXPECT_TRUE(messages->Messages[0].startsWith(QStringLiteral("The requested operation is not a POST HTTP request.")));
    EXPECT_TRUE(form->DataAction()->isEnabled());

    // No active service.
    TWebServiceList(*store).Delete(QStringLiteral("Sightings"));
    Open();
    // Without a service there is no description to fetch, and the window tells the user where to
    // begin.
    EXPECT_TRUE(form->InfoText().startsWith(QStringLiteral("Click on \"Edit Service\"")));
}

TEST_F(WebServiceWindow, PostEndsInSuccessWithAWellFormedBody) {
    TLocalHttpReply ok;
    // The blanks and the line end around "ok" must not keep the answer from counting as success.
    ok.Body = " ok\r\n";
    server.Serve("/post", ok);
    Configure(QByteArray(DescriptionGet).replace("GET", "POST"), "/post");
    Open();
    ASSERT_TRUE(errors.isEmpty());
    EXPECT_EQ(form->DataAction()->text(), QStringLiteral("POST &Data"));
    TKVRShapeList layer;
    TKVRDataFields* table = layer.Table();
    table->NewField()->SetName(QStringLiteral("Site"));
    TKVRDataField* count = table->NewField();
    count->SetName(QStringLiteral("Count"));
    count->SetTypeByName(QStringLiteral("integer"));
    for (const auto& [site, n] : {std::pair{"Ridge & <north>", "3"}, std::pair{"Bj\u00f6rk \"bay\"", "12"}}) {
        const int row = table->AppendRecord();
        table->SetCellText(0, row, QString::fromUtf8(site));
        table->SetCellText(1, row, QString::fromLatin1(n));
    }
    // The table belongs to the layer above, which has to exist for as long as the window may ask
    // for data.
    form->OnDataProvider = [&](TFormWebService&) { return table; };
    messages->Clear();
    form->DataAction()->trigger();
    WaitIdle();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(messages->Messages, QStringList{QStringLiteral("Data successfully posted.")});
    EXPECT_TRUE(form->DataAction()->isEnabled());
    // A reference into the server's list, so it is used only before the next request is sent.
    const TLocalHttpRequest& posted = server.Requests.last();
    EXPECT_EQ(posted.Method, QByteArray("POST"));
    // Well-formed, and the texts come back as they were:
    //   xmllint --xpath 'string(//Record[2]/Site)' -
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("string(//Record[2]/Site)"),
                                              QStringLiteral("-")});
    ASSERT_TRUE(xmllint.waitForStarted(10000));
    xmllint.write(posted.Body);
    // Closing the channel marks the end of the input; without it xmllint would go on waiting for
    // more.
    xmllint.closeWriteChannel();
    ASSERT_TRUE(xmllint.waitForFinished(10000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(xmllint.readAllStandardOutput()).trimmed(), QStringLiteral("Bj\u00f6rk \"bay\""));

    // Any other answer is shown in the error window.
    ok.Body = "refused";
    server.Serve("/post", ok);
    messages->Clear();
    form->DataAction()->trigger();
    WaitIdle();
    // The answer is shown word for word, and no success message comes with it.
    EXPECT_EQ(errors, QStringList{QStringLiteral("refused")});
    EXPECT_TRUE(messages->Messages.isEmpty());
}

TEST_F(WebServiceWindow, HelpPaneChangesTheWidthOnlyOnAClick) {
    server.Serve("/q", TLocalHttpReply{});
    Configure(DescriptionGet, "/q");
    Open();
    // The width without the pane is the measure for each later return to it.
    const int narrow = form->width();
    auto* pane = form->findChild<QTextBrowser*>();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->isHidden());
    form->HelpAction()->trigger();
    const int wide = form->width();
    EXPECT_GE(wide, narrow + 200);
    EXPECT_FALSE(pane->isHidden());
    // Showing the window again (another activation) keeps the width.
    form->hide();
    form->show();
    QTest::qWait(20);
    EXPECT_EQ(form->width(), wide);
    form->HelpAction()->trigger();
    EXPECT_EQ(form->width(), narrow);
    EXPECT_TRUE(pane->isHidden());
    // Twice on and off: no drift.
    for (int i = 0; i < 2; ++i) {
        // Two clicks open and close the pane. If either of them changed the width by a slightly
        // different amount, the difference would add up over the rounds.
        form->HelpAction()->trigger();
        form->HelpAction()->trigger();
    }
    EXPECT_EQ(form->width(), narrow);

    // Left open: the next window opens with the pane at the width it was left with.
    form->HelpAction()->trigger();
    // Closing with accept stores the state of the pane and the width, which the next Open has to
    // pick up.
    form->accept();
    Open();
    pane = form->findChild<QTextBrowser*>();
    EXPECT_TRUE(form->HelpAction()->isChecked());
    EXPECT_FALSE(pane->isHidden());
    EXPECT_EQ(form->width(), wide);
    form->HelpAction()->trigger();
    EXPECT_LT(form->width(), wide);
}

TEST_F(WebServiceWindow, WindowsKeepTheirBoundsAndTheFormsValues) {
    const QByteArray description =
        "<?xml version=\"1.0\"?><d><webservice><url>URL</url><sendtype>GET</sendtype></webservice>"
        "<control><name>Site</name><type>Edit</type></control>"
        "<control><name>Adults</name><type>CheckBox</type><caption>Adults</caption></control>"
        "<control><name>Pin</name><type>Password</type></control>"
        "<control><name>Kind</name><type>DropDownList</type><selections>Wolf,Fox,Lynx</selections>"
        "<values>w,f,l</values></control></d>";
    server.Serve("/q", TLocalHttpReply{});
    Configure(description, "/q");
    Open();
    QWidget* panel = form->InputPanel();
    panel->findChild<QLineEdit*>(QStringLiteral("Site"))->setText(QStringLiteral("North ridge"));
    panel->findChild<QCheckBox*>(QStringLiteral("Adults"))->setChecked(true);
    panel->findChild<QLineEdit*>(QStringLiteral("Pin"))->setText(QStringLiteral("s3cret-pin"));
    panel->findChild<QComboBox*>(QStringLiteral("Kind"))->setCurrentIndex(2);
    // An unusual size, so that a default could hardly pass for the restored one.
    form->resize(730, 455);
    form->accept();

    Open();
    panel = form->InputPanel();
    EXPECT_EQ(form->size(), QSize(730, 455));
    EXPECT_EQ(panel->findChild<QLineEdit*>(QStringLiteral("Site"))->text(), QStringLiteral("North ridge"));
    EXPECT_TRUE(panel->findChild<QCheckBox*>(QStringLiteral("Adults"))->isChecked());
    // The password comes back like the other values, although the check on the settings file below
    // requires that it is not written there.
    EXPECT_EQ(panel->findChild<QLineEdit*>(QStringLiteral("Pin"))->text(), QStringLiteral("s3cret-pin"));
    EXPECT_EQ(panel->findChild<QComboBox*>(QStringLiteral("Kind"))->currentIndex(), 2);
    form->reject();
    QFile ini(FilePath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_FALSE(text.contains("s3cret-pin")) << "the password is kept in the keyring only";
    // Shows that the form's values really were written to this file; otherwise the missing
    // password would prove nothing.
    EXPECT_TRUE(text.contains("North ridge"));

    // The services editor keeps its bounds; the service list is left as it was.
    {
        TFormWebServiceOptions editor(*store);
        editor.SetCaption(QStringLiteral("Sightings"));
        editor.resize(610, 420);
        // Even leaving by reject has to store the bounds. The block ends the first editor before
        // the second one reads them.
        editor.reject();
    }
    TFormWebServiceOptions editor(*store);
    EXPECT_EQ(editor.size(), QSize(610, 420));
    EXPECT_EQ(TWebServiceList(*store).Names(), QStringList{QStringLiteral("Sightings")});
}

TEST_F(WebServiceWindow, ClosingMidRequestAbortsIt) {
    TLocalHttpReply slow;
    slow.DelayMs = 1500;
    slow.Body = "<a/>";
    server.Serve("/slow", slow);
    Configure(DescriptionGet, "/slow");
    Open();
    form->DataAction()->trigger();
    // Busy must hold as soon as the action returns, before any events have run; WaitIdle depends
    // on this state.
    EXPECT_TRUE(form->Busy());
    form.reset();
    // Longer than the 1500 ms delay, so a reply to the destroyed window would have had time to
    // arrive. The callbacks write to members of the fixture, which are still there to be checked.
    QTest::qWait(2000);
    EXPECT_FALSE(received);
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace

namespace {

TEST(WebServiceErrorWindow, ShowsTheAnswerAsPlainText) {
    // Mark-up with a script and bold text would look different if the window rendered it, so the
    // comparison with the unchanged source shows that it does not.
    const QString answer = QStringLiteral("<html><script>alert(1)</script><b>Server error</b></html>");
    TFormWebServiceError window(answer);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Web Service Error"));
    EXPECT_EQ(window.Text(), answer); // tags visible, nothing rendered
    EXPECT_GE(window.minimumWidth(), 450);
}

} // namespace
