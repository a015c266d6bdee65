/*
 * Tests the parts of the update check that work on text alone, without a server: reading the
 * tagged values and dates from a page, comparing versions, filtering addresses and read-me names,
 * and wording the progress. Most are tables of input and expected result, with a trace that names
 * the failing row. Values read from a page come back in upper case except for addresses, and the
 * date and version readers are tested with that spelling.
 */
#include "app/WebFileInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(WebFileInfoPage, MetaLinesGiveTheTaggedValues) {
    // The page mixes both kinds of line ends and near misses of the tags, so that one reading
    // covers what is accepted and what is passed over.
    const QString page = QStringLiteral(
        "<html><head>\r\n"
        "<meta http-equiv=\"ost-version\" content=\"1.03\">\r\n"
        "<META HTTP-EQUIV=\"ost-version\" CONTENT=\"1.04b\">\r\n"       // the last one wins
        "<Meta Http-Equiv=\"OST-VERSION\" content=\"9.99\">\r\n"         // tag names match exactly
        "<META HTTP-EQUIV=\"ost-name\" CONTENT=\"Ostrel\">\n"
        "<META HTTP-EQUIV=\"ost-author\" CONTENT=\"Field Lab\">\n"
        "<META HTTP-EQUIV=\"ost-date\" CONTENT=\"Jan 05, 2009\">\n"
        "<META HTTP-EQUIV=\"ost-download\" CONTENT=\"https://Example.org/Get/Ostrel-1.04B.tar.gz\">\n"
        "<META HTTP-EQUIV=\"ost-readhtml\" CONTENT=\"http://example.org/ReadMe.html\">\n"
        "<META HTTP-EQUIV=\"ost-redirect\" CONTENT=\"http://Example.org/Next.htm\">\n"
        "<META HTTP-EQUIV = \"ost-name\" CONTENT=\"spaced\">\n" // not the tag's layout
        "</head></html>");
    const TWfiPageValues v = ReadWfiPage(page, TWfiTags::ReminderTags());
    EXPECT_EQ(v.ProductVersion, QStringLiteral("1.04B"));
    // The later "spaced" line would win if it were accepted, but the blanks around its equals sign
    // keep it from matching.
    EXPECT_EQ(v.ProductName, QStringLiteral("OSTREL"));
    EXPECT_EQ(v.ProductAuthor, QStringLiteral("FIELD LAB"));
    EXPECT_EQ(v.ProductDateStr, QStringLiteral("JAN 05, 2009"));
    EXPECT_EQ(v.ProductDate, QDate(2009, 1, 5));
    // Addresses keep their case because the path on a web server may depend on it.
    EXPECT_EQ(v.DownloadURL, QStringLiteral("https://Example.org/Get/Ostrel-1.04B.tar.gz"));
    EXPECT_EQ(v.ProductReadMeExt, QStringLiteral("http://example.org/ReadMe.html"));
    EXPECT_EQ(v.RedirectURL, QStringLiteral("http://Example.org/Next.htm"));
    EXPECT_EQ(WfiFileNameOf(v.DownloadURL), QStringLiteral("Ostrel-1.04B.tar.gz"));
    // The same page yields no date when the format says there is none, although the tag is
    // present.
    EXPECT_FALSE(ReadWfiPage(page, TWfiTags::ReminderTags(), TWfiDateFormat::wfidNone).ProductDate.isValid());
}

TEST(WebFileInfoPage, Dates) {
    EXPECT_EQ(ReadWfiDate(QStringLiteral("JAN 05, 2009")), QDate(2009, 1, 5));
    EXPECT_EQ(ReadWfiDate(QStringLiteral("DEC 31, 2026")), QDate(2026, 12, 31));
    // Has the right layout but is no day of the calendar, so it is refused rather than moved into
    // March.
    EXPECT_FALSE(ReadWfiDate(QStringLiteral("FEB 30, 2009")).isValid());
    EXPECT_FALSE(ReadWfiDate(QStringLiteral("XYZ 05, 2009")).isValid());
    EXPECT_FALSE(ReadWfiDate(QStringLiteral("2009-01-05")).isValid());
    EXPECT_FALSE(ReadWfiDate(QString()).isValid());
}

TEST(WebFileInfoVersions, PairsInBothModes) {
    // Newer is strict: equal versions give false in both modes. Parts are compared from the left
    // as numbers, so 2.10 beats 2.9, where plain text order would say the opposite. In string mode
    // a letter after equal digits counts too: 1.03.2a is newer than 1.03.2, and B is newer than a.
    // An empty product version is never newer than 1.0.
    const struct {
        const char* product;
        const char* current;
        TWfiVersionFormat format;
        bool newer;
    } cases[] = {
        {"2.10", "2.9", TWfiVersionFormat::wfivBuildNumber, true},
        {"2.9", "2.10", TWfiVersionFormat::wfivBuildNumber, false},
        {"1.2.1", "1.2", TWfiVersionFormat::wfivBuildNumber, true}, // a missing part counts 0
        {"1.2", "1.2.1", TWfiVersionFormat::wfivBuildNumber, false},
        {"1.2.0", "1.2", TWfiVersionFormat::wfivBuildNumber, false},
        {"1.2", "1.2", TWfiVersionFormat::wfivBuildNumber, false},
        {"1.x", "1.0", TWfiVersionFormat::wfivBuildNumber, false}, // no number counts 0
        {"1.03.3", "1.03.2a", TWfiVersionFormat::wfivSimpleString, true},
        {"1.03.2B", "1.03.2a", TWfiVersionFormat::wfivSimpleString, true}, // letters ignore case
        {"1.03.2A", "1.03.2a", TWfiVersionFormat::wfivSimpleString, false},
        {"1.03.2a", "1.03.2B", TWfiVersionFormat::wfivSimpleString, false},
        {"1.10", "1.9", TWfiVersionFormat::wfivSimpleString, true}, // digits as numbers
        {"1.9", "1.10", TWfiVersionFormat::wfivSimpleString, false},
        {"1.2.1", "1.2", TWfiVersionFormat::wfivSimpleString, true},
        {"1.2.0", "1.2", TWfiVersionFormat::wfivSimpleString, false},
        {"1.03.2a", "1.03.2", TWfiVersionFormat::wfivSimpleString, true},
        {"1.04B", "1.03.2a", TWfiVersionFormat::wfivSimpleString, true},
        {"", "1.0", TWfiVersionFormat::wfivSimpleString, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " vs " + c.current);
        EXPECT_EQ(IsNewerVersion(QString::fromLatin1(c.product), QString::fromLatin1(c.current), c.format),
                  c.newer);
    }
}

TEST(WebFileInfoNames, AddressesAndReadMeNames) {
    EXPECT_TRUE(IsAcceptableHomeUrl(QStringLiteral("http://example.org/update.htm")));
    EXPECT_TRUE(IsAcceptableHomeUrl(QStringLiteral("https://example.org/update.htm")));
    // The scheme alone is not enough; an address without a host is refused.
    EXPECT_FALSE(IsAcceptableHomeUrl(QStringLiteral("http://")));
    EXPECT_FALSE(IsAcceptableHomeUrl(QStringLiteral("ftp://example.org/update.htm")));
    EXPECT_FALSE(IsAcceptableHomeUrl(QStringLiteral("file:///etc/passwd")));

    // An empty name means refused. The path is decoded before its last part is taken, so
    // "..%2F..%2Fetc%2Fx.txt" becomes "../../etc/x.txt" and leaves just "x.txt". The blank in
    // "read me.htm" becomes an underscore. Only the final ending counts, in either case, which
    // rules out "readme.html.exe", and a bare ".htm" has no name in front of it.
    const struct {
        const char* url;
        const char* name;
    } names[] = {
        {"http://h/docs/ReadMe.html", "ReadMe.html"},
        {"http://h/docs/notes.TXT", "notes.TXT"},
        {"http://h/read%20me.htm", "read_me.htm"},
        {"http://h/..%2F..%2Fetc%2Fx.txt", "x.txt"},
        {"http://h/setup.exe", ""},
        {"http://h/readme.html.exe", ""},
        {"http://h/.htm", ""},
        {"http://h/", ""},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.url);
        EXPECT_EQ(SafeReadMeFileName(QString::fromLatin1(n.url)), QString::fromLatin1(n.name));
    }
    // Digits are grouped in threes with commas; numbers below 1000 stay as they are.
    EXPECT_EQ(WfiProgressText(1234567, 12345678), QStringLiteral("1,234,567 of 12,345,678 bytes received."));
    EXPECT_EQ(WfiProgressText(12, 999), QStringLiteral("12 of 999 bytes received."));
}

} // namespace
