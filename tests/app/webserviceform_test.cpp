/*
 * Reads form descriptions into panel size, service settings and a list of controls, and checks how
 * unusable text is turned down. Load does the work, and the accessors then give out what it found.
 * Messages for the user go to an error reporter shared by the whole process, so a test installs a
 * RecordingReporter before it calls Load and looks at the recorded messages afterwards.
 */
#include "app/WebServiceFormXML.h"

#include "model/ErrorReporter.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QString Fixture(const char* name) {
    // OSTREL_TEST_DATA has to be a string literal, because it is joined to the path at compile
    // time. A file that cannot be opened fails the test and gives an empty text.
    QFile f(QStringLiteral(OSTREL_TEST_DATA "/webservice/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

// Installs a recording reporter for the length of a scope. The one before it is kept and put back
// by the destructor, which also runs when a failed ASSERT leaves the test early, so later tests
// are not affected.
struct RecordingReporter {
    RecordingReporter() : previous(SetErrorReporter(std::make_unique<TRecordingReporter>())) {}
    ~RecordingReporter() { SetErrorReporter(std::move(previous)); }
    // The cast holds only as long as the reporter installed by the constructor is still in place,
    // so nothing else may replace it in between.
    TRecordingReporter& operator*() { return static_cast<TRecordingReporter&>(ErrorReporter()); }
    std::unique_ptr<TErrorReporter> previous;
};

// Expected values from xmllint on the fixture, trimmed next to the tags:
//   xmllint --xpath 'string(//webservice/url)' sightings.xml  ->  "  http://127.0.0.1/sightings?src=a&b  "
//   xmllint --xpath 'string(//message)' sightings.xml  ->  "Data are <b>provisional</b> & unchecked"
//   xmllint --xpath 'string(//control[1]/selections)' sightings.xml  ->  'Grey wolf,Red fox,"Badger"'
//   xmllint --xpath 'string(//control[3]/caption)' sightings.xml  ->  "   Key  word  "
//   xmllint --xpath 'count(//control)' sightings.xml  ->  3
//   xmllint --xpath 'string(//postfields)' sightings.xml  ->  "Site=Text,Count=Integer"
TEST(WebServiceFormXML, DescriptionFixtureMatchesXmllint) {
    RecordingReporter reporter;
    TWebServiceFormXML form;
    ASSERT_TRUE(form.Load(Fixture("sightings.xml")));
    EXPECT_TRUE(form.Loaded());
    EXPECT_EQ(form.PanelSize().Width, 400);
    EXPECT_EQ(form.PanelSize().Height, 300);
    const TWebRemoteService& s = form.Service();
    EXPECT_EQ(s.url, QStringLiteral("http://127.0.0.1/sightings?src=a&b"));
    EXPECT_EQ(s.sendtype, QStringLiteral("GET"));
    EXPECT_EQ(s.datatype, QStringLiteral("xml"));
    EXPECT_EQ(s.message, QStringLiteral("Data are <b>provisional</b> & unchecked"));
    EXPECT_EQ(s.postfields, QStringLiteral("Site=Text,Count=Integer"));
    EXPECT_EQ(s.requiredfields, QStringLiteral("Site"));
    // The message is shown once, as a warning.
    ASSERT_EQ((*reporter).Messages, QStringList{s.message});
    EXPECT_EQ((*reporter).Kinds[0], TMessageKind::mkWarning);

    ASSERT_EQ(form.Controls().size(), 3u);
    const TWebServiceControl& species = form.Controls()[0];
    EXPECT_EQ(species.name, QStringLiteral("Species"));
    EXPECT_EQ(species.type, QStringLiteral("DropDownList"));
    EXPECT_EQ(species.selections, QStringLiteral("Grey wolf,Red fox,\"Badger\""));
    EXPECT_EQ(species.values, QStringLiteral("wolf,fox,badger"));
    EXPECT_EQ(species.hint, QStringLiteral("Species|The species whose sightings are returned"));
    EXPECT_EQ(species.left, 120);
    EXPECT_EQ(species.top, 40);
    EXPECT_EQ(species.width, 200);
    // Both values are read from the description, although BuildControls gives them no effect on
    // the widget.
    EXPECT_EQ(species.right, 999);
    EXPECT_EQ(species.botttom, 888);
    EXPECT_EQ(form.Controls()[1].type, QStringLiteral("Date"));
    EXPECT_EQ(form.Controls()[1].left, 0); // missing
    // The blanks next to the tags are cut, but the two between the words stay.
    EXPECT_EQ(form.Controls()[2].caption, QStringLiteral("Key  word"));
    EXPECT_EQ(form.Controls()[2].top, 0); // no number
}

//   xmllint --xpath 'string(//control/name)' oneline.xml  ->  Site
//   xmllint --xpath 'string(//sendtype)' oneline.xml  ->  post
TEST(WebServiceFormXML, OneLineDescriptionFixture) {
    RecordingReporter reporter;
    TWebServiceFormXML form;
    ASSERT_TRUE(form.Load(Fixture("oneline.xml")));
    ASSERT_EQ(form.Controls().size(), 1u);
    EXPECT_EQ(form.Controls()[0].name, QStringLiteral("Site"));
    EXPECT_EQ(form.Controls()[0].type, QStringLiteral("Edit"));
    EXPECT_EQ(form.PanelSize().Width, 400);
    // The method is kept as it was written and is not turned into upper case.
    EXPECT_EQ(form.Service().sendtype, QStringLiteral("post"));
    EXPECT_TRUE((*reporter).Messages.isEmpty()); // no message, no warning
}

TEST(WebServiceFormXML, UnusableDescriptions) {
    RecordingReporter reporter;
    TWebServiceFormXML form;
    EXPECT_FALSE(form.Load(QStringLiteral("<form><width>1</width></form>")));
    // A missing XML declaration is reported to the user and gives false, not an exception.
    EXPECT_EQ((*reporter).Messages, QStringList{QStringLiteral("XML header missing from document.")});
    EXPECT_FALSE(form.Loaded());
    (*reporter).Clear();
    // Blank text is turned down silently: false, but no message.
    EXPECT_FALSE(form.Load(QStringLiteral("   ")));
    EXPECT_TRUE((*reporter).Messages.isEmpty());
    // An HTML error page is no description.
    EXPECT_THROW(form.Load(QStringLiteral("<html><body><p>Not found<br></body></html>")), EXmlParseError);
    // After an exception the object must look empty, with no controls left over from a partial
    // read.
    EXPECT_FALSE(form.Loaded());
    EXPECT_TRUE(form.Controls().empty());
}

TEST(WebServiceFormXML, ElementEscapesItsText) {
    // Quotation marks are escaped too, and a line end follows the closing tag; the expected POST
    // bodies elsewhere rely on that line end.
    EXPECT_EQ(TFormXML::Element(QStringLiteral("Site"), QStringLiteral("A & B <c> \"d\"")),
              QStringLiteral("<Site>A &amp; B &lt;c&gt; &quot;d&quot;</Site>\n"));
    // A null text gives an opening and a closing tag, not the short form of an empty element.
    EXPECT_EQ(TFormXML::Element(QStringLiteral("Count"), QString()), QStringLiteral("<Count></Count>\n"));
}

} // namespace
