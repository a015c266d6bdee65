#include "support/LocalHttpServer.h"
#include "support/StoreFixture.h"

#include "app/WebServiceSettings.h"
#include "app/ui/WebServiceForm.h"
#include "model/DataFields.h"
#include "model/GISShapeList.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QUrlQuery>
#include <QTest>

namespace {

const QByteArray DescriptionGet =
    "<?xml version=\"1.0\"?><d><webservice><url>URL</url><sendtype>GET</sendtype></webservice>"
    "<control><name>Site</name><type>Edit</type><hint>Site|The site</hint></control>"
    "<control><name>Adults</name><type>CheckBox</type><caption>Adults</caption></control></d>";

class WebServiceWindow : public StoreFixture {
protected:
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
        form = std::make_unique<TFormWebService>(*store);
        form->OnShowError = [this](const QString& text) { errors << text; };
        form->OnDataReceived = [this](TFormWebService&, std::unique_ptr<TKVRShapeList> layer) {
            received = std::move(layer);
        };
        form->show();
        WaitIdle();
    }
    void WaitIdle() {
        QElapsedTimer t;
        t.start();
        QTest::qWait(20);
        while (form->Busy() && t.elapsed() < 20000) QTest::qWait(20);
    }
    TLocalHttpServer server;
    std::unique_ptr<TFormWebService> form;
    QStringList errors;
    std::unique_ptr<TKVRShapeList> received;
};

TEST_F(WebServiceWindow, QueryGivesALayerWithColumnsTypesAndRows) {
    TLocalHttpReply answer;
    answer.Body = "<?xml version=\"1.0\"?><a><fields><caption>Species</caption><caption>Count</caption>"
                  "<fieldtype>integer</fieldtype></fields><records>"
                  "<record><Species>wolf</Species><Count>2</Count></record>"
                  "<record><Species>error-prone fox</Species><Count>1</Count></record></records></a>";
    server.Serve("/query", answer);
    Configure(DescriptionGet, "/query");
    Open();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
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
    EXPECT_EQ(received->Table()->GetCellText(0, 1), QStringLiteral("error-prone fox"));
    const QByteArray path = server.Requests.last().Path;
    EXPECT_EQ(path.mid(path.indexOf('?') + 1), QByteArray("Site=North%20ridge&Adults=checked"));
    EXPECT_TRUE(form->DataAction()->isEnabled());
}

TEST_F(WebServiceWindow, UnusableAnswersReachTheErrorWindowWithoutALayer) {
    TLocalHttpReply fieldsOnly;
    fieldsOnly.Body = "<a><fields><caption>X</caption></fields></a>";
    server.Serve("/fields", fieldsOnly);
    TLocalHttpReply html;
    html.Status = 500;
    html.Reason = "Internal Server Error";
    html.Body = "<html><b>trace</b></html>";
    server.Serve("/500", html);
    TLocalHttpReply slow;
    slow.DelayMs = 3000;
    server.Serve("/slow", slow);
    for (const char* path : {"/missing", "/500", "/fields", "/slow"}) {
        SCOPED_TRACE(path);
        errors.clear();
        received.reset();
        Configure(DescriptionGet, path, 1);
        Open();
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
    EXPECT_EQ(messages->Messages, QStringList{QStringLiteral("XML header missing from document.")});
    EXPECT_FALSE(form->DataAction()->isEnabled());

    errors.clear();
    Configure(QByteArray(DescriptionGet).replace("GET", "post"), "/x");
    Open();
    TKVRShapeList layer;
    TKVRDataField* f = layer.Table()->NewField();
    f->SetName(QStringLiteral("Site"));
    layer.Table()->AppendRecord();
    form->OnDataProvider = [&](TFormWebService&) { return layer.Table(); };
    messages->Clear();
    form->DataAction()->trigger();
    WaitIdle();
    ASSERT_EQ(messages->Messages.size(), 1);
    EXPECT_TRUE(messages->Messages[0].startsWith(QStringLiteral("The requested operation is not a POST HTTP request.")));
    EXPECT_TRUE(form->DataAction()->isEnabled());

    // No active service.
    TWebServiceList(*store).Delete(QStringLiteral("Sightings"));
    Open();
    EXPECT_TRUE(form->InfoText().startsWith(QStringLiteral("Click on \"Edit Service\"")));
}

TEST_F(WebServiceWindow, ClosingMidRequestAbortsIt) {
    TLocalHttpReply slow;
    slow.DelayMs = 1500;
    slow.Body = "<a/>";
    server.Serve("/slow", slow);
    Configure(DescriptionGet, "/slow");
    Open();
    form->DataAction()->trigger();
    EXPECT_TRUE(form->Busy());
    form.reset();
    QTest::qWait(2000);
    EXPECT_FALSE(received);
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace

namespace {

TEST(WebServiceErrorWindow, ShowsTheAnswerAsPlainText) {
    const QString answer = QStringLiteral("<html><script>alert(1)</script><b>Server error</b></html>");
    TFormWebServiceError window(answer);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Web Service Error"));
    EXPECT_EQ(window.Text(), answer); // tags visible, nothing rendered
    EXPECT_GE(window.minimumWidth(), 450);
}

} // namespace
