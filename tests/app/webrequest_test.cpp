/*
 * Runs web requests against a local HTTP server object and feeds answers to the XML reader,
 * checking what went over the wire and what ends up in a layer's table. A test registers a reply
 * under a path, fills a request record, builds a GET or POST request from it and passes that to
 * RunToEnd; then Success, Answer and ErrorText can be read, and the server's Requests list shows
 * what was sent. The XML tests give bytes to SetAnswer first and then call ParseInto, which adds
 * columns and records to the layer it is handed.
 */
#include "support/LocalHttpServer.h"

#include "app/WebServiceDataXML.h"
#include "app/WebServiceFormXML.h"
#include "app/WebServiceRequest.h"
#include "model/DataFields.h"
#include "model/GISShapeList.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// Runs a request to its end (or 20 s) and answers whether it terminated.
bool RunToEnd(THttpThread& request) {
    QEventLoop loop;
    bool ended = false;
    // Sets the flag as well as leaving the loop, because the loop can also be left by the timer
    // below, and only the flag tells the two apart.
    request.OnTerminate = [&](THttpThread&) {
        ended = true;
        loop.quit();
    };
    // The loop is the timer's context object, so the timer is dropped when the loop goes out of
    // scope and a quick request leaves nothing behind to fire later.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    request.Start();
    // A request that ends inside Start has already called quit, which has no effect on a loop that
    // is not yet running; entering the loop then would wait out the full 20 seconds.
    if (!ended) loop.exec();
    return ended;
}

// The default of 10 seconds stays below the 20 seconds of RunToEnd, so a stalled exchange ends by
// its own timeout, with an error text to show, before the helper gives up.
TWebRequestRecord Record(const QString& url, int timeoutMs = 10000) {
    TWebRequestRecord r;
    r.Url = QUrl(url);
    r.TimeoutMs = timeoutMs;
    return r;
}

TEST(WebRequest, QueryValuesReachTheServerIntact) {
    TLocalHttpServer server;
    // The default reply is enough, since the test looks at the request and not at the answer.
    server.Serve("/q", {});
    // The values hold characters that mean something in a query: a plain & or = would split the
    // pair, # would begin the fragment, + can be read as a blank and % begins an escape.
    const QList<QPair<QString, QString>> parts = {
        {QStringLiteral("Blank"), QStringLiteral("Grey wolf")},
        {QStringLiteral("Amp"), QStringLiteral("A&B")},
        {QStringLiteral("Eq"), QStringLiteral("a=b")},
        {QStringLiteral("Hash"), QStringLiteral("#1")},
        {QStringLiteral("Plus"), QStringLiteral("1+1")},
        {QStringLiteral("Pct"), QStringLiteral("100%")},
        {QStringLiteral("Utf"), QStringLiteral("Rothirsch Ä ø 狼")},
        {QStringLiteral("Date"), QStringLiteral("2026-12-17 00:00:00")},
        {QStringLiteral("Time"), QStringLiteral("1899-12-30 13:45:10")},
        {QStringLiteral("Stamp"), QStringLiteral("2026-12-17 13:45:10")},
        {QStringLiteral("Check"), QStringLiteral("checked")},
        {QStringLiteral("Combo"), QStringLiteral("wolf")},
        {QStringLiteral("Empty"), QString()}, // an empty value adds nothing
    };
    const QString query = BuildWebQuery(parts);
    // A blank has to become %20 and an & inside a value %26, so "A&B" is sent as A%26B and a plain
    // & stands just between pairs.
    EXPECT_TRUE(query.startsWith(QStringLiteral("Blank=Grey%20wolf&Amp=A%26B&")));
    TWebRequestRecord r;
    r.Url = WebRequestUrl(server.Url(QStringLiteral("/q")), query);
    TGetHttpThread withQuery(r);
    ASSERT_TRUE(RunToEnd(withQuery));
    EXPECT_TRUE(withQuery.Success) << withQuery.ErrorText.toStdString();
    const QByteArray path = server.Requests.last().Path;
    // The recorded path still carries the query, so the part after the first question mark is cut
    // out and decoded by Qt's own parser, independently of BuildWebQuery. Latin-1 is sufficient
    // because an escaped query is plain ASCII.
    const QUrlQuery received(QString::fromLatin1(path.mid(path.indexOf('?') + 1)));
    for (const auto& [name, value] : parts) {
        SCOPED_TRACE(name.toStdString());
        // Checked both ways: a filled value must be there under its name, and an empty one must be
        // missing altogether, not sent as "Empty=".
        EXPECT_EQ(received.hasQueryItem(name), !value.isEmpty());
        if (!value.isEmpty()) EXPECT_EQ(received.queryItemValue(name, QUrl::FullyDecoded), value);
    }
    EXPECT_EQ(server.Requests.last().Headers.value("user-agent"), QByteArray("Mozilla/4.0"));
}

TEST(WebRequest, OutcomesOfAnExchange) {
    TLocalHttpServer server;
    TLocalHttpReply ok;
    ok.Body = "<fields/>";
    server.Serve("/ok", ok);
    TLocalHttpReply error500;
    error500.Status = 500;
    error500.Reason = "Internal Server Error";
    error500.Body = "<html>boom</html>";
    server.Serve("/500", error500);
    TLocalHttpReply truncated;
    truncated.Body = "<fields><caption>A</caption>";
    // The body has 28 bytes where 1000 are declared, so the exchange has to fail and must not pass
    // the short body off as a full answer.
    truncated.DeclaredLength = 1000;
    server.Serve("/truncated", truncated);
    TLocalHttpReply slow;
    // Longer than the 1500 ms the requests below are given, so this path ends in the timeout.
    slow.DelayMs = 4000;
    slow.Body = "late";
    server.Serve("/slow", slow);
    TLocalHttpReply big;
    // 3 << 20 is 3145728 bytes, three times the limit of 1 << 20 set below.
    big.Body = QByteArray(3 << 20, 'x');
    server.Serve("/big", big);
    TLocalHttpReply endless;
    // This reply has no end, so the limit must take effect while data is still coming in; a check
    // on the finished answer would not be reached.
    endless.Endless = true;
    server.Serve("/endless", endless);
    server.Redirect("/r1", "/r2");
    server.Redirect("/r2", "/ok");
    // Makes seven hops, from /loop0 to /loop7, which is two more than the five that are followed.
    for (int i = 0; i < 7; ++i)
        server.Redirect("/loop" + QByteArray::number(i), "/loop" + QByteArray::number(i + 1));

    // An empty error text is contained in any string, so for those failures the loop asks just for
    // some ErrorText, whatever its wording; the others must name the status, the timeout or the
    // limit.
    const struct {
        const char* path;
        bool success;
        const char* error;
    } cases[] = {
        {"/ok", true, ""},
        {"/r1", true, ""}, // redirects are followed
        {"/missing", false, "404"},
        {"/500", false, "500"},
        {"/truncated", false, ""},
        {"/slow", false, "timed out"},
        {"/big", false, "larger than 1048576 bytes"},
        {"/endless", false, "larger than 1048576 bytes"},
        {"/loop0", false, ""}, // more than 5 redirects
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TGetHttpThread request(Record(server.Url(QString::fromLatin1(c.path)), 1500));
        // Has to be set before the request runs. 1 << 20 is the 1048576 that the expected messages
        // quote.
        request.AnswerLimit = 1 << 20;
        ASSERT_TRUE(RunToEnd(request));
        EXPECT_EQ(request.Success, c.success) << request.ErrorText.toStdString();
        if (c.success) EXPECT_EQ(request.Answer, QByteArray("<fields/>"));
        else EXPECT_FALSE(request.ErrorText.isEmpty());
        EXPECT_TRUE(request.ErrorText.contains(QLatin1String(c.error))) << request.ErrorText.toStdString();
    }
}

TEST(WebRequest, ProxyAndPortFromTheRecord) {
    TLocalHttpServer proxy;
    TLocalHttpReply ok;
    ok.Body = "proxied";
    proxy.Serve("/data", ok);
    // The top-level domain "invalid" is reserved and does not resolve, so the request can succeed
    // only if the host name is left to the proxy.
    TWebRequestRecord r = Record(QStringLiteral("http://sightings.invalid/data?x=1"));
    r.ProxyHost = QStringLiteral("127.0.0.1");
    r.ProxyPort = QString::number(proxy.Port());
    TGetHttpThread request(r);
    ASSERT_TRUE(RunToEnd(request));
    EXPECT_TRUE(request.Success) << request.ErrorText.toStdString();
    EXPECT_EQ(request.Answer, QByteArray("proxied"));
    ASSERT_EQ(proxy.Requests.size(), 1);
    // A client that talks to a proxy puts the whole address into the request line, where a direct
    // request would send just "/data?x=1".
    EXPECT_EQ(proxy.Requests[0].Target, QByteArray("http://sightings.invalid/data?x=1"));

    // "TargetPort" applies when the address names no port.
    TLocalHttpServer server;
    server.Serve("/data", ok);
    TWebRequestRecord direct = Record(QStringLiteral("http://127.0.0.1/data"));
    direct.TargetPort = QString::number(server.Port());
    // Looks at the built request before anything is sent, so a wrong port shows up here and not
    // merely as a failed connection.
    EXPECT_EQ(MakeNetworkRequest(direct).url().port(), server.Port());
    TGetHttpThread viaPort(direct);
    ASSERT_TRUE(RunToEnd(viaPort));
    EXPECT_TRUE(viaPort.Success) << viaPort.ErrorText.toStdString();

    // The argument is in seconds and the result in milliseconds. Zero does not mean "no timeout":
    // it gives the same 90000 as 90 seconds does.
    EXPECT_EQ(WebTimeoutMs(90), 90000);
    EXPECT_EQ(WebTimeoutMs(10000000), INT_MAX); // seconds x 1000 would overflow 32 bits
    EXPECT_EQ(WebTimeoutMs(0), 90000);
}

TEST(WebRequest, DeletingTheOwnerAbortsTheExchange) {
    TLocalHttpServer server;
    TLocalHttpReply slow;
    slow.DelayMs = 2000;
    server.Serve("/slow", slow);
    auto* owner = new QObject;
    // Made on the heap because deleting the owner is what has to end it; the test must not delete
    // it as well.
    auto* request = new TGetHttpThread(Record(server.Url(QStringLiteral("/slow"))), owner);
    bool terminated = false;
    request->OnTerminate = [&](THttpThread&) { terminated = true; };
    request->Start();
    QEventLoop loop;
    // 300 ms gives the request time to go out, while the reply is held back for 2000 ms, so the
    // owner is deleted in the middle of the exchange.
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    delete owner; // as when the window closes mid-request
    // Waits past the moment the reply would have come: 300 + 2500 ms is more than its 2000 ms
    // delay. An aborted request must not call OnTerminate, neither at the deletion nor later.
    QTimer::singleShot(2500, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(terminated);
}

// Builds a layer with an integer column Count (3 and 4) and a text column Site, and two records.
// The caller gets the layer, not the table, and has to keep it for as long as it uses the table.
std::unique_ptr<TKVRShapeList> PointTable() {
    auto layer = std::make_unique<TKVRShapeList>();
    TKVRDataFields* t = layer->Table();
    TKVRDataField* count = t->NewField();
    count->SetName(QStringLiteral("Count"));
    count->SetTypeByName(QStringLiteral("integer"));
    TKVRDataField* site = t->NewField();
    site->SetName(QStringLiteral("Site"));
    site->SetTypeByName(QStringLiteral("text"));
    // One text needs XML escaping and the other has a letter outside ASCII, so both kinds of
    // encoding show up in the posted body.
    const char* sites[] = {"North & <ridge>", "Bärental"};
    for (int i = 0; i < 2; ++i) {
        const int rec = t->AppendRecord();
        // Cells are addressed by column first and record second, here and in GetCellText.
        t->SetCellText(0, rec, QString::number(i + 3));
        t->SetCellText(1, rec, QString::fromUtf8(sites[i]));
    }
    // The current record has an effect on what is posted: with the first one current, the test
    // below gets both records in the body.
    t->GoToRecord(0);
    return layer;
}

TEST(WebRequest, PostBodyLayoutIsEscapedWellFormedUtf8) {
    auto layer = PointTable();
    TWebRemoteService service;
    service.sendtype = QStringLiteral("POST");
    const QByteArray body = BuildPostBody(*layer->Table(), service);
    // Compared byte for byte, line ends included: CR LF after the declaration but LF alone after
    // the elements, and the first field on the same line as its Record tag. The letter ä must
    // arrive as the two UTF-8 bytes C3 A4.
    EXPECT_EQ(body, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                               "<QUEN_DATA><Record><Count>3</Count>\n"
                               "<Site>North &amp; &lt;ridge&gt;</Site>\n"
                               "</Record>\n"
                               "<Record><Count>4</Count>\n"
                               "<Site>B\xc3\xa4rental</Site>\n"
                               "</Record>\n"
                               "</QUEN_DATA>\n"));
    // Posted to the server and checked there by xmllint.
    TLocalHttpServer server;
    server.Serve("/post", {});
    TWebRequestRecord r = Record(server.Url(QStringLiteral("/post")));
    r.Method = QStringLiteral("POST");
    r.Body = body;
    TPostHttpThread post(r);
    ASSERT_TRUE(RunToEnd(post));
    ASSERT_TRUE(post.Success);
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("posted.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Writes what the server received, not the local body, so that the transfer is checked along
    // with the escaping. The file is closed before xmllint starts, so that the buffered bytes are
    // on disk.
    f.write(server.Requests.last().Body);
    f.close();
    QProcess xmllint;
    // Needs xmllint on the search path. The XPath string() gives the text with its entities
    // decoded, and the line end that xmllint prints after it is trimmed off below.
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("string(//Record[1]/Site)"),
                                              f.fileName()});
    ASSERT_TRUE(xmllint.waitForFinished(10000));
    EXPECT_EQ(xmllint.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(xmllint.readAllStandardOutput()).trimmed(), QStringLiteral("North & <ridge>"));

    // Post fields choose and type-check the columns; absent ones are "Null" unless required.
    service.postfields = QStringLiteral("Site=Text,Count=Float,Observer=Text,Plot=Text");
    service.requiredfields = QStringLiteral("Plot");
    // With the second record current, the body expected next holds that record alone.
    layer->Table()->GoToRecord(1);
    // Site matches its column. Count is asked for as Float but the column is an integer, so it is
    // left out. Observer has no column and becomes Null; Plot has none either but is required, so
    // no Null is put in its place.
    EXPECT_EQ(BuildPostBody(*layer->Table(), service),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QUEN_DATA><Record><Site>B\xc3\xa4rental</Site>\n"
                         "<Observer>Null</Observer>\n</Record>\n</QUEN_DATA>\n"));
    // An XML name can neither begin with a digit nor contain a blank, so this field cannot become
    // an element. The builder has to throw and name the field.
    service.postfields = QStringLiteral("Site=Text,2nd count=Integer");
    try {
        BuildPostBody(*layer->Table(), service);
        ADD_FAILURE() << "posted a field whose name is no XML name";
    } catch (const EWebRequestError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"2nd count\""))) << e.Message().toStdString();
    }
}

TEST(WebServiceDataXML, AnswersIntoPointLayers) {
    // Captions and types are siblings in one flat list, so a fieldtype belongs to the caption
    // before it. Note has no type, and the second record has neither Seen nor Note, whose cells
    // must then stay empty.
    const QByteArray answer =
        "<?xml version=\"1.0\"?><answer><fields><caption>Species</caption><fieldtype>text</fieldtype>"
        "<caption>Count</caption><fieldtype>integer</fieldtype><caption>Seen</caption><fieldtype>date</fieldtype>"
        "<caption>Note</caption></fields><records>"
        "<record><Species>Grey wolf</Species><Count>2</Count><Seen>2026-12-01</Seen><Note>ERROR in tally &amp; fixed</Note></record>"
        "<record><Species>Red fox</Species><Count>5</Count></record>"
        "</records></answer>";
    TWebServiceDataXML data;
    data.SetAnswer(answer);
    TKVRShapeList layer;
    ASSERT_TRUE(data.ParseInto(layer));
    TKVRDataFields& t = *layer.Table();
    ASSERT_EQ(t.FieldCount(), 4);
    EXPECT_EQ(t.Fields(0)->GetTypeName(), QStringLiteral("Text"));
    EXPECT_EQ(t.Fields(1)->GetTypeName(), QStringLiteral("Integer"));
    EXPECT_EQ(t.Fields(2)->FieldType(), ftDate);
    EXPECT_EQ(t.Fields(3)->GetTypeName(), QStringLiteral("Text")); // no fieldtype
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.GetCellText(0, 0), QStringLiteral("Grey wolf"));
    EXPECT_EQ(t.GetCellText(1, 0), QStringLiteral("2"));
    EXPECT_EQ(t.GetCellText(3, 0), QStringLiteral("ERROR in tally & fixed")); // "error" no longer fails
    EXPECT_EQ(t.GetCellText(1, 1), QStringLiteral("5"));
    EXPECT_EQ(t.GetCellText(3, 1), QString());

    // The table/tr form.
    data.SetAnswer("<a><fields><caption>X</caption></fields><table><tr><X>1</X></tr></table></a>");
    // A new layer for the next answer, because ParseInto adds columns to the layer it is given.
    TKVRShapeList second;
    EXPECT_TRUE(data.ParseInto(second));
    EXPECT_EQ(second.Table()->GetCellText(0, 0), QStringLiteral("1"));

    // Fields without rows, and no fields at all.
    data.SetAnswer("<a><fields><caption>X</caption></fields></a>");
    TKVRShapeList third;
    // False stands for an answer that is proper XML but holds no usable table. Text that is not
    // XML ends in an exception instead, as the unclosed br at the end of this test shows.
    EXPECT_FALSE(data.ParseInto(third));
    data.SetAnswer("<a><records><record><X>1</X></record></records></a>");
    EXPECT_FALSE(data.ParseInto(third));
    // After an answer without data, Text() is the message followed by the answer as it was
    // received.
    EXPECT_TRUE(data.Text().startsWith(QStringLiteral("No Data.\n\n<a>")));
    data.SetAnswer("<html><body>Server error<br></body></html>");
    EXPECT_THROW(data.ParseInto(third), EXmlParseError);
}

// The rows come from the first `records` outside the first `fields`, else from the
// first `table`; only direct children of the row name count, and in a row the
// first element of a column's name gives the cell its own trimmed text.
TEST(WebServiceDataXML, WhereRowsAndCellsAreTaken) {
    const QByteArray fields = "<fields><caption>X</caption><caption>x</caption><caption>Y</caption></fields>";
    // The last case traced: the record inside w is no direct child of records and is skipped. In
    // the next one X owns "  first " and " part ", which join and trim to "first  part" with two
    // blanks where the bold text stood; the second X and the deeper Y are ignored. The CDATA text
    // counts as the cell's own, so its tags stay as characters.
    const struct {
        const char* what;
        QByteArray answer;
        const char* rows; // cells joined by "|", rows by ";" (columns X and Y)
    } cases[] = {
        {"fields after the records", "<a><records><record><X>1</X></record></records>" + fields + "</a>", "1|"},
        {"records win over an earlier table",
         "<a>" + fields + "<table><tr><X>t</X></tr></table><records><record><X>r</X></record></records></a>", "r|"},
        {"a table before the fields", "<a><table><tr><Y>t</Y></tr></table>" + fields + "</a>", "|t"},
        {"records inside the fields are not rows",
         "<a><fields><caption>X</caption><caption>Y</caption><records><record><X>in</X></record></records></fields>"
         "<table><tr><X>t</X></tr></table></a>",
         "t|"},
        {"records inside the table", "<a>" + fields + "<table><tr><X>t</X><records><record><X>r</X></record></records></tr></table></a>",
         "r|"},
        {"only direct rows, first cell of a name, own text only",
         "<a>" + fields + "<records><w><record><X>no</X></record></w><record><Y> <q>skip</q> last </Y>"
         "<X>  first <b>bold</b> part </X><X>second</X><w><Y>deep</Y></w></record>"
         "<record><Y><![CDATA[ <i>v</i> & ]]></Y></record></records></a>",
         "first  part|last;|<i>v</i> &"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TWebServiceDataXML data;
        data.SetAnswer(c.answer);
        TKVRShapeList layer;
        ASSERT_TRUE(data.ParseInto(layer));
        TKVRDataFields& t = *layer.Table();
        ASSERT_EQ(t.FieldCount(), 2); // "x" is "X" to the table
        QStringList rows;
        for (int i = 0; i < t.RecordCount(); ++i) rows << t.GetCellText(0, i) + QLatin1Char('|') + t.GetCellText(1, i);
        EXPECT_EQ(rows.join(QLatin1Char(';')), QString::fromUtf8(c.rows));
        // Each row has to bring a shape with it, so that shapes and records stay equal in number.
        EXPECT_EQ(layer.ShapeCount(), t.RecordCount());
    }
}

// A broken or hostile answer ends in a clear error and leaves the table without
// the columns and records the read had added.
TEST(WebServiceDataXML, BrokenAnswersLeaveNothingBehind) {
    // The 500 sound rows come before most of the faults, so the reader has already added a column
    // and many records when it fails and really has something to take back.
    QByteArray rows;
    for (int i = 0; i < 500; ++i) rows += "<record><Site>Site " + QByteArray::number(i) + "</Site></record>";
    const QByteArray head = "<?xml version=\"1.0\"?><a><fields><caption>Site</caption></fields><records>";
    const QByteArray whole = head + rows + "</records></a>";
    // The cell already lies four levels down (a, records, record, Site), so 62 more elements reach
    // level 66 and pass the limit of 64. The mismatched end tags after them must not be what gets
    // reported.
    QByteArray deep;
    for (int i = 0; i < 62; ++i) deep += "<d>";
    // Each empty row is a mere 9 bytes, so a small answer could ask for a great many records; the
    // reader limits the rows in proportion to the size.
    QByteArray empties;
    for (int i = 0; i < 5000; ++i) empties += "<record/>";
    // The first cut of 40 bytes takes the 14 bytes of closing tags and 26 of the 38 in the last
    // row, which leaves that row at "<record><Sit". The second takes just the final "</a>". The
    // call mid(21) skips the 21 characters of the XML declaration, so that the document type can
    // be put right behind it.
    const struct {
        const char* what;
        QByteArray answer;
        const char* message;
    } cases[] = {
        {"cut off inside a row", whole.left(whole.size() - 40), "ends too early"},
        {"cut off after the rows", whole.left(whole.size() - 4), "ends too early"},
        {"bad mark-up after good rows", head + rows + "</record></a>", "not well-formed"},
        {"a document type declaration", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"x\">]>" + whole.mid(21),
         "document type declaration"},
        {"nested too deep inside a cell", head + "<record><Site>" + deep + "</records></a>", "nested deeper than 64"},
        {"a flood of empty rows", head + empties + "</records></a>", "rows for its size"},
        {"an unknown declared encoding", "<?xml version=\"1.0\" encoding=\"x-none\"?><a/>", "not well-formed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TWebServiceDataXML data;
        data.SetAnswer(c.answer);
        TKVRShapeList layer;
        try {
            data.ParseInto(layer);
            ADD_FAILURE() << "accepted";
        } catch (const EXmlParseError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
        }
        EXPECT_EQ(layer.Table()->FieldCount(), 0);
        EXPECT_EQ(layer.ShapeCount(), 0);
    }
    TWebServiceDataXML data;
    // The size is checked by SetAnswer itself, so an answer one byte over the limit is refused
    // before any parsing.
    EXPECT_THROW(data.SetAnswer(QByteArray(TXmlElementParse::AnswerLimit + 1, ' ')), EXmlParseError);
}

// Answers and descriptions are read in the charset their Content-Type names, else
// in the encoding their declaration names (a byte-order mark before both).
TEST(WebServiceDataXML, AnswersAndDescriptionsInTheirEncoding) {
    // The three special letters take one byte each in ISO-8859-1, and those bytes are not valid
    // UTF-8, so a wrong choice of encoding cannot give the expected text by chance.
    const QString name = QStringLiteral("B\u00e4rental \u00c6r\u00f8");
    const QByteArray latin1 = name.toLatin1();
    const QByteArray body = "<a><fields><caption>Site</caption></fields><records><record><Site>" + latin1 +
                            "</Site></record></records></a>";
    // The byte 80 is the euro sign in windows-1252 but a control character in ISO-8859-1, so that
    // case tells the two apart. The last case sends UTF-8 under a Content-Type that says
    // ISO-8859-1, and the byte-order mark has to win.
    const struct {
        const char* what;
        QByteArray answer;
        QByteArray contentType;
        QString expected;
    } cases[] = {
        {"declared ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body, "text/xml", name},
        {"charset of the Content-Type", "<?xml version=\"1.0\"?>" + body, "text/xml; charset=\"iso-8859-1\"", name},
        {"the Content-Type over a wrong declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body,
         "application/xml;charset=latin1", name},
        {"an unknown charset leaves the declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body,
         "text/xml; charset=nonsense", name},
        {"windows-1252", "<?xml version='1.0' encoding='windows-1252'?>" + QByteArray(body).replace(latin1, "\x80 5"),
         "text/xml", QStringLiteral("\u20ac 5")},
        {"UTF-8 with a byte-order mark", "\xef\xbb\xbf<?xml version=\"1.0\"?>" + QByteArray(body).replace(latin1, name.toUtf8()),
         "text/xml; charset=ISO-8859-1", name},
    };
    TLocalHttpServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TLocalHttpReply reply;
        reply.Body = c.answer;
        reply.Headers.append({"Content-Type", c.contentType});
        // The path is the same for each case, so the new reply takes the place of the one before;
        // the earlier exchange has ended by then.
        server.Serve("/answer", reply);
        TGetHttpThread get(Record(server.Url(QStringLiteral("/answer"))));
        ASSERT_TRUE(RunToEnd(get));
        ASSERT_TRUE(get.Success) << get.ErrorText.toStdString();
        TWebServiceDataXML data;
        // The answer is still raw bytes here, so the charset found in the header has to be passed
        // along, or the declaration alone would decide.
        data.SetAnswer(get.Answer, get.Charset);
        TKVRShapeList layer;
        ASSERT_TRUE(data.ParseInto(layer));
        EXPECT_EQ(layer.Table()->GetCellText(0, 0), c.expected);
        EXPECT_TRUE(data.Text().contains(c.expected));
        EXPECT_TRUE(get.AnswerText().contains(c.expected));
    }

    // A description in ISO-8859-1, declared so and named so by its Content-Type.
    TLocalHttpReply description;
    description.Body = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><d><control><name>Site</name><type>Edit</type>"
                       "<caption>" + latin1 + "</caption><hint>Gew\xe4sser|Name des Gew\xe4ssers</hint></control></d>";
    description.Headers.append({QByteArray("Content-Type"), QByteArray("text/xml; charset=ISO-8859-1")});
    server.Serve("/form", description);
    TGetHttpThread get(Record(server.Url(QStringLiteral("/form"))));
    ASSERT_TRUE(RunToEnd(get));
    TWebServiceFormXML form;
    // AnswerText has already decoded the bytes, so Load gets Unicode text whose declaration still
    // says ISO-8859-1; it must not decode a second time.
    ASSERT_TRUE(form.Load(get.AnswerText()));
    ASSERT_EQ(form.Controls().size(), 1u);
    EXPECT_EQ(form.Controls()[0].caption, name);
    EXPECT_EQ(form.Controls()[0].hint, QStringLiteral("Gew\u00e4sser|Name des Gew\u00e4ssers"));
}

} // namespace
