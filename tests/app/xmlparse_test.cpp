/*
 * Tests the small XML reader behind the web service descriptions and answers. Normalize() checks a
 * document and fills a TXmlLines; GetElement() then takes the first element of a given name out of
 * those lines, so repeated calls walk through its occurrences. GetValue() and GetInteger() work on
 * the text of an element that was already taken. Documents that are too large, too deep or
 * malformed end in an EXmlParseError whose message names the reason.
 */
#include "app/XmlElementParse.h"

#include <gtest/gtest.h>

namespace {

TXmlLines Parsed(const QString& text) {
    TXmlLines lines;
    // The parser is a temporary, and the tests query the result with another one: all that is
    // known about a document is held in the lines.
    TXmlElementParse().Normalize(lines, text);
    return lines;
}

TEST(XmlElementParse, ElementsAreTakenInOrderByExactName) {
    TXmlElementParse p;
    TXmlLines lines = Parsed(QStringLiteral(
        "<?xml version=\"1.0\"?><doc><urls>list</urls><url>first</url><url>second</url></doc>"));
    EXPECT_TRUE(lines.HasDeclaration());
    // HasElement() only looks: the GetElement() calls after it still get both url elements, and
    // only those use them up.
    EXPECT_TRUE(p.HasElement(QStringLiteral("url"), lines));
    EXPECT_FALSE(p.HasElement(QStringLiteral("ur"), lines)); // no prefix match
    EXPECT_EQ(p.GetElement(QStringLiteral("url"), lines), QStringLiteral("first"));
    EXPECT_EQ(p.GetElement(QStringLiteral("url"), lines), QStringLiteral("second"));
    EXPECT_FALSE(p.HasElement(QStringLiteral("url"), lines));
    // A used-up element and one that never existed both give an empty string, so a caller that
    // must tell absent from empty has to ask HasElement() first.
    EXPECT_EQ(p.GetElement(QStringLiteral("url"), lines), QString());
    // Still found although it stands before the url elements: the search starts at the top each
    // time.
    EXPECT_EQ(p.GetElement(QStringLiteral("urls"), lines), QStringLiteral("list"));
    EXPECT_EQ(p.GetElement(QStringLiteral("missing"), lines), QString());
}

TEST(XmlElementParse, TextIsTrimmedDecodedAndCdataKeptVerbatim) {
    TXmlElementParse p;
    TXmlLines lines = Parsed(QStringLiteral(
        "<?xml version=\"1.0\"?>\n<doc>\n\t<caption>   Site  name\t</caption>"
        "<amp>Smith &amp; Jones &lt;2&gt;</amp>"
        "<message>  <![CDATA[<b>Closed</b> on Sunday & holidays]]>  </message></doc>"));
    // Blanks and tabs are cut at both ends only; the two spaces inside the name stay.
    EXPECT_EQ(p.GetElement(QStringLiteral("caption"), lines), QStringLiteral("Site  name"));
    EXPECT_EQ(p.GetElement(QStringLiteral("amp"), lines), QStringLiteral("Smith & Jones <2>"));
    // The blanks around the CDATA section are trimmed, while its tags and its bare ampersand come
    // back as plain text.
    EXPECT_EQ(p.GetElement(QStringLiteral("message"), lines),
              QStringLiteral("<b>Closed</b> on Sunday & holidays"));
}

TEST(XmlElementParse, NestedElementsReadBackThroughGetValue) {
    TXmlElementParse p;
    TXmlLines lines = Parsed(QStringLiteral(
        "<doc><webservice><url>http://h/q?a=1&amp;b=2</url>"
        "<message>say \"hi\", then &lt;go&gt;</message><n>12</n><bad>x12</bad></webservice>"
        "<webservice><url>other</url></webservice></doc>"));
    const QString ws = p.GetElement(QStringLiteral("webservice"), lines);
    // The nested text passes through two calls, yet the ampersand must come out decoded exactly
    // once.
    EXPECT_EQ(p.GetValue(ws, QStringLiteral("url")), QStringLiteral("http://h/q?a=1&b=2"));
    EXPECT_EQ(p.GetValue(ws, QStringLiteral("message")), QStringLiteral("say \"hi\", then <go>"));
    EXPECT_EQ(p.GetInteger(ws, QStringLiteral("n")), 12);
    // Text that is not wholly a number gives 0, the same as a missing element.
    EXPECT_EQ(p.GetInteger(ws, QStringLiteral("bad")), 0);
    EXPECT_EQ(p.GetInteger(ws, QStringLiteral("missing")), 0);
    EXPECT_EQ(p.GetValue(QStringLiteral("plain text, no mark-up"), QStringLiteral("url")), QString());
    // Taking the first webservice took its url with it.
    EXPECT_EQ(p.GetElement(QStringLiteral("url"), lines), QStringLiteral("other"));
}

TEST(XmlElementParse, BlankTextGivesEmptyLines) {
    TXmlLines lines = Parsed(QStringLiteral("  \n "));
    EXPECT_TRUE(lines.IsEmpty());
    EXPECT_FALSE(lines.HasDeclaration());
}

// Hostile and broken documents end in a clear error, never a crash or a hang.
TEST(XmlElementParse, HostileDocumentsAreRefused) {
    // Fully expanded, lol3 is only 10 * 10 * 3 = 300 characters, far below the size limit. The
    // refusal therefore has to come from the DOCTYPE itself, as the expected message says.
    const QByteArray bomb =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
        "<lolz>&lol3;</lolz>";
    QByteArray nesting;
    // One level more than the 64 allowed; the document with exactly 64 levels further down has to
    // be accepted.
    for (int i = 0; i < 65; ++i) nesting += "<a>";
    for (int i = 0; i < 65; ++i) nesting += "</a>";
    QByteArray fine;
    for (int i = 0; i < 64; ++i) fine += "<a>";
    for (int i = 0; i < 64; ++i) fine += "</a>";
    QByteArray huge = "<records>";
    // 100 MiB is 104857600 bytes, above the answer limit of 67108864, which is 64 MiB.
    huge += QByteArray(100 * 1024 * 1024, 'x');
    huge += "</records>";
    const struct {
        const char* what;
        QByteArray text;
        // The caller picks the limit: descriptions get 1048576 bytes, so the 2 << 20 = 2097152
        // blanks are refused for their size before being blank can matter.
        qint64 limit;
        const char* message;
    } cases[] = {
        {"entity bomb", bomb, TXmlElementParse::DescriptionLimit, "document type declaration"},
        {"nesting bomb", nesting, TXmlElementParse::DescriptionLimit, "nested deeper than 64"},
        {"100 MB body", huge, TXmlElementParse::AnswerLimit, "larger than 67108864 bytes"},
        {"over the description limit", QByteArray(2 << 20, ' '), TXmlElementParse::DescriptionLimit,
         "larger than 1048576 bytes"},
        {"truncated", "<?xml version=\"1.0\"?><fields><caption>Name</capt", TXmlElementParse::AnswerLimit,
         "ends too early"},
        {"mismatched tags", "<a><b></a></b>", TXmlElementParse::AnswerLimit, "not well-formed"},
        {"undeclared entity", "<a>&nbsp;</a>", TXmlElementParse::AnswerLimit, "not well-formed"},
    };
    TXmlElementParse p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TXmlLines lines;
        try {
            p.Normalize(lines, c.text, c.limit);
            // Reached only when Normalize() did not throw.
            ADD_FAILURE() << "accepted";
        } catch (const EXmlParseError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
        }
        // A refused document leaves nothing half-read behind for a later GetElement().
        EXPECT_TRUE(lines.IsEmpty());
    }
    TXmlLines lines;
    EXPECT_NO_THROW(p.Normalize(lines, fine, TXmlElementParse::DescriptionLimit));
    EXPECT_TRUE(p.HasElement(QStringLiteral("a"), lines));
}

} // namespace
