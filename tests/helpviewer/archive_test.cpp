// Reading help archives: layout, table of contents, lookups, entries and the
// error page, including archives that are truncated, lying or corrupt.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <random>

#include "helpviewer/HelpArchive.h"
#include "helpviewer/HelpText.h"
#include "support/ArchiveWriter.h"

namespace {
// Writes small help archives to a temporary file, opens them through one THelpArchive and checks
// what can be read back. An archive here is a 13-byte header followed by a payload: four
// little-endian bytes of table length, the table text, then the entry bytes. A table row gives
// level, title, file, offset and size. Open() has to come first, because Contents() and Text()
// answer for the archive opened last. The later tests feed in bad ranges, damaged streams and
// random bytes, which must end in a refused open or an error page.
class ArchiveTest : public ::testing::Test {
protected:
    bool Open(const QByteArray& bytes) { return archive.OpenArchive(WriteFile(dir, QStringLiteral("help.rhf"), bytes)); }
    // Latin-1 maps each byte to one character, so comparisons see the raw entry bytes. The failure
    // flag is not asked for, so an error page comes back here as ordinary text.
    QString Text(const QString& entry) { return QString::fromLatin1(archive.ReadEntry(entry)); }
    // Declared ahead of archive and therefore destroyed after it, so the folder is removed only
    // once the archive object is gone.
    QTemporaryDir dir;
    THelpArchive archive;
};

TEST_F(ArchiveTest, StoredPayloadPlacesFirstEntryBehindTheTable) {
    // A ten-byte table: the entry at offset 4 starts at payload position 14.
    QByteArray payload("\x0a\x00\x00\x00", 4);
    payload += "0\tAB\ta\t4\t3";  // exactly ten bytes of table text
    payload += "XYZ";
    // A header of thirteen zero bytes marks the payload as stored, so it can follow as plain
    // bytes.
    QByteArray file(13, '\0');
    file += payload;
    ASSERT_TRUE(Open(file));
    EXPECT_EQ(archive.TableLength(), 10);
    EXPECT_EQ(Text("a"), "XYZ");
    EXPECT_EQ(archive.HomePage(), "a");
}

TEST_F(ArchiveTest, CompressedAndStoredArchivesReadTheSame) {
    const TArchiveWriter w = SampleManual();
    for (int flag : {1, 0, 2}) {
        SCOPED_TRACE(flag);
        ASSERT_TRUE(Open(w.File(flag)));
        EXPECT_TRUE(Text("kernel.htm").contains("kernel kernel kernel"));
        EXPECT_EQ(archive.HomePage(), "welcome.htm");
        EXPECT_EQ(archive.Contents().RowCount(), 11);
    }
}

TEST_F(ArchiveTest, LookupsIgnoreCaseAndTakeTheFirstRow) {
    TArchiveWriter w;
    // Same and same collide once case is ignored, so the title lookup has to settle on the first
    // row, one.htm. The level x is not a number and reads as -1, yet its row still answers lookups
    // by title and by file.
    w.Row("0", "Same", "one.htm", "1").Row("0", "same", "two.htm", "2").Row("x", "Odd level", "ODD.htm", "odd");
    ASSERT_TRUE(Open(w.File()));
    const THelpStringList& t = archive.Contents();
    EXPECT_EQ(t.FileOfTitle("SAME"), "one.htm");
    EXPECT_EQ(t.TitleOfFile("two.HTM"), "same");
    EXPECT_EQ(t.RowLevel(2), -1);
    EXPECT_EQ(t.FileOfTitle("odd level"), "ODD.htm");
    EXPECT_EQ(Text("odd.htm"), "odd");
    EXPECT_EQ(t.FileOfTitle("missing"), "");
    EXPECT_EQ(t.OffsetOfFile("missing"), 0);
    EXPECT_EQ(Text("missing"), "");  // an unlisted entry is empty, not an error
}

TEST_F(ArchiveTest, SeparatorIsTakenFromTheFirstLine) {
    struct Case {
        const char* table;
        bool opens;
        const char* file;  // file of the last row
    };
    const Case cases[] = {
        {"0,Title,a.htm,4,0\r\n", true, "a.htm"},
        {"0;Title;a.htm;4;0\n", true, "a.htm"},
        {"0 Title a.htm 4 0\r", true, "a.htm"},
        {"0,T,a.htm,4,0\r\n1,U\t b.htm ,4,0\r\n", true, "b.htm"},  // a TAB reads as the comma, pieces trimmed
        {"nothing-here\r\n0,T,a,4,0\r\n", false, ""},
    };
    // In the last case the first line holds no separator, so the open fails even though the second
    // line has commas.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        QByteArray payload(4, '\0');
        // Setting only the low byte of the length is enough while a table stays below 256 bytes.
        payload[0] = char(strlen(c.table));
        payload += c.table;
        EXPECT_EQ(Open(QByteArray(13, '\0') + payload), c.opens);
        // Looking at the last row also checks that a closing CRLF, LF or CR adds no empty row.
        if (c.opens) EXPECT_EQ(archive.Contents().RowFile(archive.Contents().RowCount() - 1), c.file);
    }
}

TEST_F(ArchiveTest, FieldsReadStrictly) {
    TArchiveWriter w;
    w.Separator = u',';
    w.Row("0", "Page", "page.htm", "0123456789");
    w.RawRow("0,Blank size,blank.htm,4,10 ");  // trailing blank: the size reads as 0
    w.RawRow("");                               // blank lines are rows too
    w.RawRow("abc,Bad offset,bad.htm,x1,3");
    ASSERT_TRUE(Open(w.File()));
    const THelpStringList& t = archive.Contents();
    EXPECT_EQ(t.RowCount(), 4);
    EXPECT_EQ(t.SizeOfFile("blank.htm"), 0);
    EXPECT_EQ(Text("blank.htm"), "");
    EXPECT_EQ(t.RowLevel(2), -1);
    EXPECT_EQ(t.RowLevel(3), -1);
    EXPECT_EQ(t.OffsetOfFile("bad.htm"), 0);
}

TEST_F(ArchiveTest, ErrorPageIsBuiltInUnlessTheArchiveHasOne) {
    // No archive open: every request yields the built-in page naming it.
    const QString none = helptext::FromAnsi(archive.FetchEntry("mcp.htm"));
    EXPECT_TRUE(none.contains("<font size=2 face=arial color=Red><b>\r\nmcp.htm\r\n</b></font>"));
    EXPECT_TRUE(none.contains("Can not open requested page or file."));

    TArchiveWriter own;
    own.Row("0", "Page", "page.htm", "page").Row("", "Error", "Error.htm", "OWN ERROR PAGE");
    ASSERT_TRUE(Open(own.File()));
    // This archive lists its own Error.htm, so the message is dropped and the stored page stays.
    // Being a table row, it is found without regard to case.
    archive.BuildErrorPage("ignored");
    EXPECT_EQ(Text("Error.htm"), "OWN ERROR PAGE");
    EXPECT_EQ(Text("ERROR.HTM"), "OWN ERROR PAGE");

    TArchiveWriter plain;
    plain.Row("0", "Page", "page.htm", "page");
    ASSERT_TRUE(Open(plain.File()));
    // With no such row the page is built around the message and answers to the exact spelling
    // Error.htm only.
    archive.BuildErrorPage("Help error with: x");
    EXPECT_TRUE(Text("Error.htm").contains("Help error with: x"));
    EXPECT_EQ(Text("ERROR.HTM"), "");  // another case is an ordinary, unlisted entry
}

TEST_F(ArchiveTest, BadEntryRangesGiveTheErrorPage) {
    TArchiveWriter w;
    w.Row("0", "Good", "good.htm", "good");
    w.RawRow("0\tPast end\tpast.htm\t4\t5000");
    // The table is longer than 40 bytes, so -40 plus its length would land inside the payload. The
    // offset must be refused for being negative, not for where it leads.
    w.RawRow("0\tNegative offset\tneg.htm\t-40\t4");
    w.RawRow("0\tNegative size\tnegsize.htm\t4\t-1");
    // This offset is 7 below the largest signed 64-bit value, so adding the size of 100 or the
    // table length would overflow. The range check has to hold without relying on such a sum.
    w.RawRow("0\tHuge\thuge.htm\t9223372036854775800\t100");
    w.RawRow("0\tHuge size\thugesize.htm\t4\t9223372036854775807");
    ASSERT_TRUE(Open(w.File()));
    for (const char* name : {"past.htm", "neg.htm", "negsize.htm", "huge.htm", "hugesize.htm"}) {
        SCOPED_TRACE(name);
        bool failed = false;
        const QString text = QString::fromLatin1(archive.ReadEntry(name, &failed));
        EXPECT_TRUE(failed);
        EXPECT_TRUE(text.contains(QStringLiteral("Help error with: ") + name));
    }
    EXPECT_EQ(Text("good.htm"), "good");
}

TEST_F(ArchiveTest, DamagedArchivesFailToOpenAndHoldNothing) {
    const TArchiveWriter w = SampleManual();
    const QByteArray good = w.File(1);
    const QByteArray payload = w.Payload();
    QByteArray corrupt = good;
    // XOR with a nonzero value is certain to change each of these 40 bytes.
    for (int i = 40; i < 80; ++i) corrupt[i] = char(corrupt[i] ^ 0x5a);
    QByteArray lyingTable = QByteArray(13, '\0') + payload;
    // Bytes 13 and 14 are the low half of the table length, which now claims at least 65535 bytes.
    lyingTable[13] = char(0xff);
    lyingTable[14] = char(0xff);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty file", QByteArray()},
        {"short header", good.left(7)},
        {"truncated stream", good.left(good.size() / 2)},
        {"declared size larger than the stream", w.File(1, quint32(payload.size() + 100))},
        {"declared size past the cap", w.File(1, 0xffffffffu)},
        {"declared size far beyond a small stream", w.File(1, 200u * 1024 * 1024)},
        {"corrupt stream", corrupt},
        {"table longer than the payload", lyingTable},
        {"payload too short for a table length", QByteArray(13, '\0') + "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening a good archive first means that rows left over from it would show up after the
        // failed open.
        ASSERT_TRUE(Open(good));
        EXPECT_FALSE(Open(c.bytes));
        EXPECT_FALSE(archive.IsOpen());
        EXPECT_EQ(archive.Contents().RowCount(), 0);
        EXPECT_TRUE(helptext::FromAnsi(archive.FetchEntry("mcp.htm")).contains("mcp.htm"));
    }
    EXPECT_FALSE(archive.OpenArchive(dir.filePath("no-such-file.rhf")));
}

TEST_F(ArchiveTest, DeclaredSizeSmallerThanTheStreamReadsThatMuch) {
    TArchiveWriter w;
    w.Row("0", "A", "a.htm", "AAAA").Row("0", "B", "b.htm", "BBBB");
    const qint64 size = w.Payload().size();
    // The last two bytes of BBBB are cut off. The range of b.htm then ends two bytes past the
    // payload, and the read fails instead of returning a shortened entry.
    ASSERT_TRUE(Open(w.File(1, quint32(size - 2))));
    EXPECT_EQ(Text("a.htm"), "AAAA");
    bool failed = false;
    archive.ReadEntry("b.htm", &failed);
    EXPECT_TRUE(failed);  // its last bytes lie past the payload that was read
}

TEST_F(ArchiveTest, RandomDamageNeverCrashes) {
    const QByteArray stored = SampleManual().File(0);
    const QByteArray packed = SampleManual().File(1);
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = round % 2 ? stored : packed;
        const int flips = 1 + int(random() % 8);
        for (int i = 0; i < flips; ++i) bytes[int(random() % bytes.size())] = char(random());
        // Multiples of five are odd and even in turn, so both the stored and the packed form get
        // cut, possibly down to nothing.
        if (round % 5 == 0) bytes.truncate(int(random() % bytes.size()));
        // Being refused is a valid outcome. If the archive still opens, its listed entries are
        // read and the results ignored, since surviving the reads is all that counts.
        if (!Open(bytes)) continue;
        const THelpStringList& t = archive.Contents();
        for (int row = 0; row < t.RowCount(); ++row) archive.ReadEntry(t.RowFile(row));
    }
    SUCCEED();
}
}  // namespace
