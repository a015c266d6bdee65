// Links, include directives, link targets and search forms of help pages.
#include <gtest/gtest.h>

#include <QLocale>

#include "helpviewer/HelpLinks.h"

namespace {
TEST(HelpLinks, Classification) {
    const struct {
        const char* link;
        THelpLinkKind kind;
        const char* file;
        const char* params;
    } cases[] = {
        {"mcp.htm", lkPage, "mcp.htm", ""},
        {"mcp.htm#usage", lkPage, "mcp.htm#usage", ""},
        {"MCP.HTM?x=1&y=2", lkPage, "MCP.HTM", "x=1&y=2"},
        {"c:\\help\\mcp.htm", lkPage, "c:\\help\\mcp.htm", ""},
        {"file:mcp.htm", lkPage, "file:mcp.htm", ""},
        {"page.html", lkView, "page.html", ""},
        {"run.exe first second", lkProgram, "run.exe", "first second"},
        {"FILE://c:/tools/run.EXE", lkProgram, "FILE://c:/tools/run.EXE", ""},
        {"ding.wav", lkSound, "ding.wav", ""},
        {"tune.mid", lkMedia, "tune.mid", ""},
        {"clip.avi", lkMedia, "clip.avi", ""},
        {"picture.gif", lkView, "picture.gif", ""},
        {"#anchor", lkView, "#anchor", ""},
        {"http://example.org/x", lkShell, "", ""},
        {"HTTPS://example.org/x", lkShell, "", ""},
        {"mailto:someone@example.org", lkShell, "", ""},
        {"ftp://example.org/x", lkView, "", ""},
        {"javascript:alert('http://x')", lkView, "", ""},
    };
    for (const auto& c : cases) {
        const THelpLink link = ClassifyLink(c.link);
        EXPECT_EQ(link.Kind, c.kind) << c.link;
        EXPECT_EQ(link.File, c.file) << c.link;
        EXPECT_EQ(link.Params, c.params) << c.link;
    }
}

TEST(HelpLinks, IncludesReadEntriesOfTheArchiveOnly) {
    QStringList asked;
    const auto read = [&asked](const QString& name) {
        asked << name;
        return name == "note.htm" ? QString("<b>note</b>") : QString();
    };
    const QDateTime now(QDate(2024, 3, 5), QTime(14, 30, 15));
    const QString html = ExpandIncludes(
        "a<!--#include FILE=\"note.htm\"-->b<!--#Include file=\"/etc/passwd\" -->c<!--#DATE-->d<!--#time-->e<!--#other x-->f",
        read, now);
    EXPECT_EQ(html, "a<b>note</b>bc" + QLocale::system().toString(now.date(), QLocale::ShortFormat) + "d" +
                        QLocale::system().toString(now.time(), QLocale::LongFormat) + "ef");
    EXPECT_EQ(asked, QStringList({"note.htm", "/etc/passwd"}));  // handed to the archive, which lists neither path
}

TEST(HelpLinks, LinkTargets) {
    const auto targets = ExtractLinkTargets(
        "<a href=\"Kernel\" target=\"mainframe\">K</a><A TARGET=_top HREF='Tests'>T</A><a href=\"plain.htm\">p</a>");
    EXPECT_EQ(targets.value("Kernel"), "mainframe");
    EXPECT_EQ(targets.value("Tests"), "_top");
    EXPECT_FALSE(targets.contains("plain.htm"));
}

TEST(HelpLinks, SearchFormsBecomeSubmitLinks) {
    const QString html = RewriteSearchForms(
        "<p>before</p><form action=\"x\"><input type=text name=\"SearchText\" value=\"home range\">"
        "<input name=DisplayCount value=5><input type=radio name=radiobutton value=\"Any Words\">"
        "<input type=radio name=radiobutton value=\"Exact Phrase\" checked>"
        "<input type=checkbox name=checkbox value=checked checked></form><form><input name=q></form>");
    EXPECT_TRUE(html.startsWith("<p>before</p><p><a href=\"rynsearch:form?"));
    EXPECT_TRUE(html.endsWith("<form><input name=q></form>"));  // other forms stay
    const qsizetype start = html.indexOf("href=\"") + 6;
    const QUrl url(html.mid(start, html.indexOf('"', start) - start).replace("&amp;", "&"));
    const auto values = SearchFormValues(url);
    EXPECT_EQ(values.value("SearchText"), "home range");
    EXPECT_EQ(values.value("DisplayCount"), "5");
    EXPECT_EQ(values.value("radiobutton"), "Exact Phrase");
    EXPECT_EQ(values.value("checkbox"), "checked");
}
}  // namespace
