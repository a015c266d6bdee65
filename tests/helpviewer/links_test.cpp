// Links, include directives, link targets and search forms of help pages.
#include <gtest/gtest.h>

#include <QLocale>

#include "helpviewer/HelpForms.h"
#include "helpviewer/HelpLinks.h"

namespace {
// Checks how the text of help pages is interpreted: what kind of target a link has, what include
// directives expand to, which frame a link names, and how form controls work once they are turned
// into links. RenderFormControls returns the rewritten HTML together with a list of controls, and
// a control's position in that list is its number in links, clicks and results. Clicks and value
// changes alter the list in place, so the steps within a form test build on each other and cannot
// be reordered.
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
    // Records each name requested and knows only note.htm. The empty string it returns for another
    // name makes that directive vanish from the page.
    const auto read = [&asked](const QString& name) {
        asked << name;
        return name == "note.htm" ? QString("<b>note</b>") : QString();
    };
    // The time is passed in rather than taken from the clock, so the expected text can be computed
    // with the same locale calls.
    const QDateTime now(QDate(2024, 3, 5), QTime(14, 30, 15));
    const QString html = ExpandIncludes(
        "a<!--#include FILE=\"note.htm\"-->b<!--#Include file=\"/etc/passwd\" -->c<!--#DATE-->d<!--#time-->e<!--#other x-->f",
        read, now);
    EXPECT_EQ(html, "a<b>note</b>bc" + QLocale::system().toString(now.date(), QLocale::ShortFormat) + "d" +
                        QLocale::system().toString(now.time(), QLocale::LongFormat) + "ef");
    EXPECT_EQ(asked, QStringList({"note.htm", "/etc/passwd"}));  // handed to the archive, which lists neither path
}

TEST(HelpLinks, LinkTargets) {
    // The two links with a target differ in attribute order, quoting and case, and both must be
    // found. The map is keyed by the href text, and a link without a target gets no entry.
    const auto targets = ExtractLinkTargets(
        "<a href=\"Kernel\" target=\"mainframe\">K</a><A TARGET=_top HREF='Tests'>T</A><a href=\"plain.htm\">p</a>");
    EXPECT_EQ(targets.value("Kernel"), "mainframe");
    EXPECT_EQ(targets.value("Tests"), "_top");
    EXPECT_FALSE(targets.contains("plain.htm"));
}

// The controls of a page's forms become links in their place; the forms keep
// the controls' names, values, states and click texts.
TEST(HelpForms, ControlsBecomeLinks) {
    // The markup mixes quoted and bare attributes, an entity, unclosed options and a textarea that
    // starts with a line break. Inputs inside the comment and the script must not be taken for
    // controls.
    const QString html = QStringLiteral(
        "<p>before</p><!-- <input type=checkbox name=commented> -->"
        "<form action=\"x\"><input type=text name=\"SearchText\" value=\"home &amp; range\" size=8>"
        "<input type=hidden name=DisplayCount value=5>"
        "<INPUT TYPE=radio name=radiobutton value=\"Any Words\" checked onclick=display>"
        "<input type=radio name=radiobutton value=\"Exact Phrase\">"
        "<input type=checkbox name=checkbox onclick=\"Case matters\">"
        "<select name=s><option>One<option value=2 selected>Two</select>"
        "<textarea name=t>\nline 1\nline 2</textarea>"
        "<button name=go value=b onclick=display>Go <b>now</b></button>"
        "<input type=reset><input type=checkbox name=off disabled checked></form>"
        "<script>var s = '<input name=scripted>';</script><input type=radio name=radiobutton>after");
    const THelpPageForms page = RenderFormControls(html);
    const struct {
        THelpControlKind kind;
        // Forms count from 0 in page order; -1 stands for a control outside any form, such as the
        // last radio.
        int form;
        const char* name;
        // Entities are decoded and the first line break of a textarea is dropped. A select leaves
        // this empty and keeps its choice in Selected.
        const char* value;
        bool checked;
        const char* click;
    } expected[] = {
        {fcText, 0, "SearchText", "home & range", false, ""},
        {fcHidden, 0, "DisplayCount", "5", false, ""},
        {fcRadio, 0, "radiobutton", "Any Words", true, "display"},
        {fcRadio, 0, "radiobutton", "Exact Phrase", false, ""},
        {fcCheckBox, 0, "checkbox", "", false, "Case matters"},
        {fcSelect, 0, "s", "", false, ""},
        {fcTextArea, 0, "t", "line 1\nline 2", false, ""},
        {fcButton, 0, "go", "b", false, "display"},
        {fcButton, 0, "", "", false, ""},
        {fcCheckBox, 0, "off", "", true, ""},
        {fcRadio, -1, "radiobutton", "", false, ""},
    };
    // The loop below indexes both lists, so a differing count has to end the test here.
    ASSERT_EQ(page.Controls.size(), std::size(expected));
    // The quote added after the href in the count keeps control 1 from also matching control 10.
    // Control 9 is disabled, so like the hidden field it has no link.
    for (size_t i = 0; i < std::size(expected); ++i) {
        const THelpFormControl& c = page.Controls[i];
        const auto& e = expected[i];
        EXPECT_EQ(c.Kind, e.kind) << i;
        EXPECT_EQ(c.Form, e.form) << i;
        EXPECT_EQ(c.Name, e.name) << i;
        EXPECT_EQ(c.Value, e.value) << i;
        EXPECT_EQ(c.Checked, e.checked) << i;
        EXPECT_EQ(c.ClickText, e.click) << i;
        // Each shown control is one link in the page, the hidden field none.
        EXPECT_EQ(page.Html.count(FormControlHref(int(i)) + "\""), e.kind == fcHidden || i == 9 ? 0 : 1) << i;
    }
    EXPECT_EQ(page.Controls[5].Options, QStringList({"One", "Two"}));
    // An option without a value attribute takes its text as its value, so One stands for itself
    // while Two gives 2.
    EXPECT_EQ(page.Controls[5].OptionValues, QStringList({"One", "2"}));
    EXPECT_EQ(page.Controls[5].Selected, 1);
    // The caption is the button's inner text with tags removed, separate from its value b. With no
    // type given, the button counts as a submit button.
    EXPECT_EQ(page.Controls[7].Caption, "Go now");
    EXPECT_EQ(page.Controls[7].Role, brSubmit);
    EXPECT_EQ(page.Controls[8].Role, brReset);
    // The caption falls back to Reset when the page gives none, while Value stays empty.
    EXPECT_EQ(page.Controls[8].Caption, "Reset");
    EXPECT_TRUE(page.Controls[9].Disabled);
    EXPECT_EQ(page.Html.count("<input", Qt::CaseInsensitive), 2);  // the commented and the scripted
    EXPECT_TRUE(page.Html.contains("name=commented"));  // comments and scripts are left alone
    EXPECT_TRUE(page.Html.contains("name=scripted"));
    EXPECT_TRUE(page.Html.startsWith("<p>before</p>"));
    EXPECT_TRUE(page.Html.endsWith("</a>after"));
    EXPECT_EQ(FormControlIndex(FormControlHref(7)), 7);
    EXPECT_EQ(FormControlIndex("mcp.htm"), -1);
    // The lone < before b opens no tag, and a page without controls must come back unchanged.
    const QString plain = "<p>No <b>controls</b> a < b</p>";
    EXPECT_EQ(RenderFormControls(plain).Html, plain);
    EXPECT_TRUE(RenderFormControls(plain).Controls.empty());
}

// A click works the control, then its click text gives the message.
TEST(HelpForms, ClicksAndMessages) {
    THelpPageForms page = RenderFormControls(QStringLiteral(
        "<form><input type=checkbox name=Alarm onclick=display>"
        "<input type=radio name=r value=a checked><input type=radio name=r value=b onclick=display>"
        "<input type=radio onclick=display>"
        "<input type=button name=b onclick=display><input type=text name=t onclick=\"Type here\">"
        "<input type=checkbox name=quiet><input type=checkbox name=dead disabled onclick=display></form>"
        "<form><input type=radio name=r value=c checked></form>"));
    auto& c = page.Controls;
    const struct {
        int control;
        const char* message;
        // The clicked control comes first, then the one switched off by it. An empty list means
        // the click changed nothing.
        std::vector<int> changed;
    } clicks[] = {
        {0, "Alarm is checked", {0}},
        {0, "Alarm is unchecked", {0}},
        {2, "r is checked", {2, 1}},  // the other radio of its name in its form goes off
        {2, "r is checked", {}},      // a checked radio stays checked
        {3, " is checked", {3}},      // no name: the name is empty
        {4, "", {}},                  // "display" on a button says nothing
        {5, "Type here", {}},         // any other click text is the message
        {6, "", {6}},                 // no click text, no message
        {7, "", {}},                  // a disabled control does nothing, says nothing
    };
    // The clicks share one list of controls, so state carries over: the first click checks Alarm
    // and the second unchecks it.
    for (const auto& k : clicks) {
        const THelpControlClick click = ClickFormControl(c, k.control);
        // The message is asked for after the click because it reports the state the click
        // produced.
        EXPECT_EQ(FormControlMessage(c[size_t(k.control)]), k.message) << k.control;
        EXPECT_EQ(click.Changed, k.changed) << k.control;
        EXPECT_FALSE(click.Submit);
    }
    EXPECT_FALSE(c[1].Checked);
    EXPECT_TRUE(c[8].Checked);  // the radio of the same name in another form
    // Alarm was clicked twice and shows an empty box. The checked radio shows a filled circle, and
    // the one it switched off an open circle.
    EXPECT_EQ(FormControlText(c[0]), QString(QChar(0x2610)));
    EXPECT_EQ(FormControlText(c[2]), QString(QChar(0x25C9)));
    EXPECT_EQ(FormControlText(c[1]), QString(QChar(0x25CB)));
}

// A submit button hands over its form's values; a reset button brings back
// the values the page gave.
TEST(HelpForms, SubmitAndReset) {
    THelpPageForms page = RenderFormControls(QStringLiteral(
        "<form><input name=SearchText value=kernel><input type=hidden name=DisplayCount value=3>"
        "<input type=radio name=radiobutton value=\"Any Words\" checked>"
        "<input type=radio name=radiobutton value=\"All Words\">"
        "<input type=checkbox name=checkbox><select name=s><option>x<option>y</select>"
        "<input type=submit name=go value=Find><input type=reset></form>"
        "<form><input name=other value=1><input type=submit></form>"));
    auto& c = page.Controls;
    // Choosing All Words also switches off Any Words, so two controls change.
    EXPECT_TRUE(ClickFormControl(c, 3).Changed.size() == 2);
    ClickFormControl(c, 4);
    SetFormControlValue(c[0], "home range");
    // A select is set by option value; y has no value attribute, so its text serves.
    SetFormControlValue(c[5], "y");
    const THelpControlClick submit = ClickFormControl(c, 6);
    EXPECT_TRUE(submit.Submit);
    // The last argument is the button that was pressed, and its name and value are sent along as
    // go=Find. The checkbox has no value of its own and sends the word checked.
    const QMap<QString, QString> values = SubmittedFormValues(c, c[6].Form, 6);
    const QMap<QString, QString> expected = {{"SearchText", "home range"}, {"DisplayCount", "3"},
                                             {"radiobutton", "All Words"},  {"checkbox", "checked"},
                                             {"s", "y"},                    {"go", "Find"}};
    EXPECT_EQ(values, expected);
    // Only the second form's field is returned, since its submit button has no name to send.
    EXPECT_EQ(SubmittedFormValues(c, 1, 9), (QMap<QString, QString>{{"other", "1"}}));

    const THelpControlClick reset = ClickFormControl(c, 7);
    EXPECT_FALSE(reset.Submit);
    // Controls are listed in page order. The hidden field 1 is left out because its value had not
    // changed, while both radios are listed because the pair swaps back.
    EXPECT_EQ(reset.Changed, (std::vector<int>{0, 2, 3, 4, 5}));
    EXPECT_EQ(c[0].Value, "kernel");
    EXPECT_TRUE(c[2].Checked);
    EXPECT_FALSE(c[4].Checked);
    // The page marks no option as selected, so the first one is the value to return to.
    EXPECT_EQ(c[5].Selected, 0);
    EXPECT_EQ(c[8].Value, "1");  // the other form is untouched
}
}  // namespace
