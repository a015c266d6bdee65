// Byte-level codecs: shapefile records, dBase headers and values, the delimited
// text parser, interchange and DXF parsing, and the all-or-nothing save.
#include <gtest/gtest.h>

#include <limits>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/AtomicFileSet.h"
#include "data/BinaryIO.h"
#include "data/DbfFormat.h"
#include "data/DxfFormat.h"
#include "data/MifFormat.h"
#include "data/NumberText.h"
#include "data/ShapefileFormat.h"
#include "data/TextFileParser.h"

namespace {
QString Fixture(const QString& name) { return QStringLiteral(OSTREL_TEST_DATA "/formats/") + name; }

// A file that can't be opened counts as a failure but does not stop the test: gtest's ASSERT
// macros need a function returning void. The caller then gets an empty array.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The codecs read unsigned bytes, which avoids sign extension when integers are put together. The
// pointer is valid while the array lives unchanged, so don't pass a temporary whose bytes are
// needed later.
const unsigned char* U(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }

// Walks a main file by its index, parsing each record.
std::vector<Shapefile::TGeometry> ReadAllRecords(const QString& base) {
    QByteArray shp = ReadAll(base + ".shp"), shx = ReadAll(base + ".shx");
    std::vector<Shapefile::TGeometry> out;
    // The index has a 100-byte header and then entries of 8 bytes: offset and length. The
    // condition leaves out an incomplete entry at the end.
    for (int pos = 100; pos + 8 <= shx.size(); pos += 8) {
        // Both numbers are big-endian and count 16-bit words, so they are doubled: word 50 is byte
        // 100, the first record. The length leaves out the record's own 8-byte header, which is
        // why 8 is added to the offset below.
        int offset = BinaryIO::Int32BE(U(shx) + pos) * 2;
        int length = BinaryIO::Int32BE(U(shx) + pos + 4) * 2;
        Shapefile::TGeometry g;
        EXPECT_TRUE(BinaryIO::InRange(std::size_t(shp.size()), std::size_t(offset) + 8, std::size_t(length)));
        // ParseContent reports through its result: an empty string is success, other text is the
        // error.
        QString error = Shapefile::ParseContent(U(shp) + offset + 8, std::size_t(length), g);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        out.push_back(g);
    }
    return out;
}
} // namespace

// Expected geometry from: ogrinfo -al -q tests/data/formats/gdal/<name>.shp
TEST(ShapefileCodec, ReadsGdalRecordsOfEveryFamily) {
    auto pointm = ReadAllRecords(Fixture("gdal/pointm"));
    ASSERT_EQ(pointm.size(), 3u);
    EXPECT_EQ(pointm[1].ShapeType, 21);
    EXPECT_DOUBLE_EQ(pointm[1].X[0], 4);
    EXPECT_DOUBLE_EQ(pointm[1].M[0], 6.5);
    EXPECT_DOUBLE_EQ(pointm[2].M[0], -1);

    auto lines = ReadAllRecords(Fixture("gdal/linesz"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].ShapeType, 13);
    ASSERT_EQ(lines[0].PartCount(), 2);
    // PartEnd is exclusive. The first part has points 0 to 2, which leaves two of the five for the
    // second part.
    EXPECT_EQ(lines[0].PartEnd(0), 3);
    // Z is one run over the points of all parts, indexed like X and Y and not restarted for each
    // part.
    EXPECT_EQ(lines[0].Z, (std::vector<double>{1, 2, 3, 4, 5}));

    auto polys = ReadAllRecords(Fixture("gdal/polygonzm"));
    ASSERT_EQ(polys.size(), 3u);
    EXPECT_EQ(polys[0].PartCount(), 2);
    // A null shape keeps its place in the list, so the records after it stay in step with their
    // attribute rows.
    EXPECT_EQ(polys[1].ShapeType, 0); // the null geometry
    EXPECT_EQ(polys[2].PartCount(), 2);
    EXPECT_EQ(polys[2].M.size(), 10u);
}

TEST(ShapefileCodec, RoundTripsEveryWrittenType) {
    // Point, multipoint, line and polygon, each in its plain, Z and M form.
    for (int type : {1, 11, 21, 8, 18, 28, 3, 13, 23, 5, 15, 25}) {
        Shapefile::TGeometry g;
        g.ShapeType = type;
        g.X = {1, 2.5, -3};
        g.Y = {4, 5, 6.25};
        // Z and M are filled where the type carries them. For the others the comparison below
        // demands that they come back empty.
        if (Shapefile::HasZ(type)) g.Z = {7, 8, 9};
        if (Shapefile::HasM(type)) g.M = {10, 11, 12};
        if (Shapefile::Family(type) == Shapefile::sfPoint) {
            g.X.resize(1), g.Y.resize(1);
            if (!g.Z.empty()) g.Z.resize(1);
            if (!g.M.empty()) g.M.resize(1);
        }
        // A single point has no parts, multipoints and polygons get one, and lines get two, the
        // second of them starting at vertex 2. The codec stores the polygon's three open vertices
        // as they are; closing rings is the work of NormalisePolygonRings.
        if (Shapefile::Family(type) != Shapefile::sfPoint) g.PartStarts = {0};
        if (Shapefile::Family(type) == Shapefile::sfLine) g.PartStarts = {0, 2};
        QByteArray bytes;
        Shapefile::AppendContent(bytes, g);
        // ContentWords counts 16-bit words, the unit of the record header and the index. If it
        // disagreed with the bytes written, the offsets of later records would be wrong.
        EXPECT_EQ(bytes.size(), Shapefile::ContentWords(g) * 2) << type;
        Shapefile::TGeometry back;
        ASSERT_TRUE(Shapefile::ParseContent(U(bytes), std::size_t(bytes.size()), back).isEmpty()) << type;
        EXPECT_EQ(back.X, g.X) << type;
        EXPECT_EQ(back.Y, g.Y) << type;
        EXPECT_EQ(back.Z, g.Z) << type;
        EXPECT_EQ(back.M, g.M) << type;
        EXPECT_EQ(back.PartStarts, g.PartStarts) << type;
    }
}

TEST(ShapefileCodec, MeasuresAreOptionalByContentLength) {
    // A PolyLineZ record cut after its z values has no m values: still valid.
    Shapefile::TGeometry g;
    g.ShapeType = 13;
    g.X = {0, 1};
    g.Y = {0, 1};
    g.Z = {5, 6};
    g.PartStarts = {0};
    QByteArray bytes;
    Shapefile::AppendContent(bytes, g);
    // Cuts the whole measure block: 16 bytes for its minimum and maximum, and 8 for each of the
    // two points. AppendContent wrote the block although M was left empty, since the z values
    // survive the cut.
    bytes.chop(16 + 2 * 8);
    Shapefile::TGeometry back;
    EXPECT_TRUE(Shapefile::ParseContent(U(bytes), std::size_t(bytes.size()), back).isEmpty());
    EXPECT_EQ(back.Z, (std::vector<double>{5, 6}));
    EXPECT_TRUE(back.M.empty());
}

TEST(ShapefileCodec, RefusesDamagedRecords) {
    Shapefile::TGeometry g;
    g.ShapeType = 5;
    g.X = {0, 0, 1, 0};
    g.Y = {0, 1, 1, 0};
    g.PartStarts = {0};
    QByteArray good;
    Shapefile::AppendContent(good, g);
    // Offsets into the polygon content: the type takes 4 bytes and the box 32, so the part count
    // is at 36, the point count at 40 and the first part start at 44. The record has four points,
    // so a start of 9 is beyond them. The huge counts must be checked against the length before
    // memory is reserved or sizes are multiplied.
    struct Case {
        const char* what;
        int offset;
        qint32 value;
    } cases[] = {{"huge point count", 40, 0x7FFFFFFF}, {"negative parts", 36, -1},
                 {"part start beyond points", 44, 9}, {"huge part count", 36, 100000000}};
    for (const Case& c : cases) {
        QByteArray bad = good;
        // Overwriting in place leaves the length as it was, so the changed number is the only
        // thing wrong with the record.
        BinaryIO::PutInt32LE(bad, c.offset, c.value);
        Shapefile::TGeometry out;
        EXPECT_FALSE(Shapefile::ParseContent(U(bad), std::size_t(bad.size()), out).isEmpty()) << c.what;
    }
    // The content is 112 bytes: 44 fixed, 4 for the part start and 4 × 16 for the points. Steps of
    // 7 give cuts from 0 to 105, many of them in the middle of a number, and none reaches the full
    // length.
    for (int cut = 0; cut < good.size(); cut += 7) {
        Shapefile::TGeometry out;
        EXPECT_FALSE(Shapefile::ParseContent(U(good), std::size_t(cut), out).isEmpty()) << cut;
    }
}

TEST(ShapefileCodec, NormalisesRingsClosedOuterClockwiseHolesCounterClockwise) {
    Shapefile::TGeometry g;
    g.ShapeType = 5;
    // Outer counter-clockwise and open, hole clockwise and closed.
    g.X = {0, 10, 10, 0, 2, 2, 4, 4, 2};
    g.Y = {0, 0, 10, 10, 2, 4, 4, 2, 2};
    g.PartStarts = {0, 4};
    // Closing the outer ring inserts a vertex in the shared arrays, so the start of the hole has
    // to move from 4 to 5.
    Shapefile::NormalisePolygonRings(g);
    ASSERT_EQ(g.PartCount(), 2);
    EXPECT_EQ(g.PartEnd(0), 5); // closed
    EXPECT_EQ(g.X[0], g.X[4]);
    // The sign gives the direction: negative is clockwise. Both rings were given the wrong way
    // round, so both have to be reversed.
    EXPECT_LT(Shapefile::RingSignedArea(g, g.PartBegin(0), g.PartEnd(0)), 0); // clockwise
    EXPECT_GT(Shapefile::RingSignedArea(g, g.PartBegin(1), g.PartEnd(1)), 0); // counter-clockwise
}

// Field definitions from: ogrinfo -so -al tests/data/formats/gdal/points.shp
TEST(DbfCodec, ReadsGdalHeaderAndValues) {
    QByteArray dbf = ReadAll(Fixture("gdal/points.dbf"));
    Dbf::THeader h;
    QString error;
    QStringList warnings;
    // The length of the buffer and the size of the file are separate arguments, so a header can be
    // parsed without the whole file in memory. Here they are equal.
    ASSERT_TRUE(Dbf::ParseHeader(U(dbf), std::size_t(dbf.size()), dbf.size(), h, error, warnings));
    EXPECT_TRUE(warnings.isEmpty());
    ASSERT_EQ(h.Fields.size(), 4u);
    EXPECT_EQ(h.RecordCount, 4);
    // Type, width and decimals as the parsed descriptor reports them: 9 digits without decimals
    // come out as type 3, and a number with 15 decimals as type 6.
    struct {
        const char* name;
        int type, width, decimals;
    } expected[] = {{"name", 1, 80, 0}, {"count", 3, 9, 0}, {"value", 6, 24, 15}, {"seen", 9, 8, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(h.Fields[std::size_t(i)].Name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(h.Fields[std::size_t(i)].FieldType(), expected[i].type);
        EXPECT_EQ(h.Fields[std::size_t(i)].Width, expected[i].width);
        EXPECT_EQ(h.Fields[std::size_t(i)].Decimals, expected[i].decimals);
    }
    // Second record: skip the header, one record, and the deletion flag byte in front of the
    // fields. Field offsets therefore count from after that flag.
    const char* rec = dbf.constData() + h.HeaderLength + h.RecordLength * 1 + 1;
    EXPECT_EQ(Dbf::CellText(h.Fields[0], rec + h.Fields[0].Offset), QStringLiteral("Owl, barn"));
    EXPECT_EQ(Dbf::CellText(h.Fields[1], rec + h.Fields[1].Offset), QStringLiteral("12"));
    EXPECT_EQ(Dbf::CellText(h.Fields[2], rec + h.Fields[2].Offset).toDouble(), -2.125);
    // A date cell is turned into the text of its serial day number and not into a formatted date.
    EXPECT_EQ(Dbf::CellText(h.Fields[3], rec + h.Fields[3].Offset),
              QString::number(Dbf::DateToSerial(QDate(2010, 1, 31))));
}

TEST(DbfCodec, AcceptsDbaseThreeAndFourVersionsOnly) {
    QByteArray dbf = ReadAll(Fixture("gdal/points.dbf"));
    // Only the version byte changes while the rest of the header stays valid, so a refusal can
    // come from nothing else.
    struct {
        unsigned char version;
        bool accepted;
    } cases[] = {{0x03, true}, {0x83, true}, {0x8B, true}, {0x04, false}, {0x8C, false}, {0x30, false}, {0xF5, false}};
    for (auto c : cases) {
        QByteArray b = dbf;
        b[0] = char(c.version);
        Dbf::THeader h;
        QString error;
        QStringList warnings;
        EXPECT_EQ(Dbf::ParseHeader(U(b), std::size_t(b.size()), b.size(), h, error, warnings), c.accepted)
            << int(c.version);
        // This version gets a message that names the format level, which tells the user more than
        // a plain refusal.
        if (c.version == 0x04) {
            EXPECT_TRUE(error.contains(QStringLiteral("level 7")));
        }
    }
}

TEST(DbfCodec, DamagedHeadersAreRefusedAndShortFilesCut) {
    QByteArray dbf = ReadAll(Fixture("gdal/points.dbf"));
    Dbf::THeader h;
    QString error;
    QStringList warnings;
    // Cut inside the descriptors, and a record length shorter than the fields.
    EXPECT_FALSE(Dbf::ParseHeader(U(dbf), 70, 70, h, error, warnings));
    QByteArray shortRecord = dbf;
    // Bytes 10 and 11 hold the record length, low byte first. The fields need 80 + 9 + 24 + 8 =
    // 121 bytes and the flag one more, so 5 can't be right.
    shortRecord[10] = 5;
    shortRecord[11] = 0;
    EXPECT_FALSE(Dbf::ParseHeader(U(shortRecord), std::size_t(dbf.size()), dbf.size(), h, error, warnings));
    // A huge record count is cut to what the file holds.
    QByteArray huge = dbf;
    BinaryIO::PutInt32LE(huge, 4, 0x7FFFFFFF);
    ASSERT_TRUE(Dbf::ParseHeader(U(huge), std::size_t(huge.size()), huge.size(), h, error, warnings));
    EXPECT_EQ(h.RecordCount, 4);
    // Cutting the count is a repair and not an error: parsing succeeds, and the warning tells the
    // user of it.
    EXPECT_FALSE(warnings.isEmpty());
}

TEST(DbfCodec, NamesAreUpperCasedCutAndMadeUnique) {
    // Blanks become underscores, and the name is cut to the ten characters a descriptor has room
    // for.
    EXPECT_EQ(Dbf::DescriptorName(QStringLiteral("Home range (ha)")), QStringLiteral("HOME_RANGE"));
    std::vector<Dbf::TColumn> columns(4);
    columns[0].Name = Dbf::DescriptorName(QStringLiteral("Home range (ha)"));
    columns[1].Name = Dbf::DescriptorName(QStringLiteral("Home range (km)"));
    // With no usable character left, the name falls back to FIELD and is never empty.
    columns[2].Name = Dbf::DescriptorName(QStringLiteral("(%)"));
    columns[3].Name = Dbf::DescriptorName(QStringLiteral("home_range"));
    // The first holder keeps its name. Later ones give up their last character for a number, as
    // the name is already ten long: HOME_RANG1, then HOME_RANG2 since 1 is taken.
    Dbf::MakeNamesUnique(columns);
    EXPECT_EQ(columns[0].Name, QStringLiteral("HOME_RANGE"));
    EXPECT_EQ(columns[1].Name, QStringLiteral("HOME_RANG1"));
    EXPECT_EQ(columns[2].Name, QStringLiteral("FIELD"));
    EXPECT_EQ(columns[3].Name, QStringLiteral("HOME_RANG2"));
}

TEST(DbfCodec, ValuesAreWrittenInCLocaleAndNeverTruncated) {
    Dbf::TColumn number;
    ASSERT_TRUE(Dbf::ColumnFor(Dbf::ftFloat, 8, 2, number));
    Dbf::TColumn integer;
    ASSERT_TRUE(Dbf::ColumnFor(Dbf::ftInteger, 4, 0, integer));
    Dbf::TColumn date;
    // A width of 30 is asked for, yet a date is written as eight digits, as the cases below show.
    ASSERT_TRUE(Dbf::ColumnFor(Dbf::ftDate, 30, 0, date));
    Dbf::TColumn time;
    ASSERT_TRUE(Dbf::ColumnFor(Dbf::ftTime, 0, 0, time));
    // Times go into a character column and are written as text such as 13:30:00.
    EXPECT_EQ(time.Type, 'C');
    Dbf::TColumn memo;
    // Memo fields get no column, and the false result is how the caller learns it.
    EXPECT_FALSE(Dbf::ColumnFor(Dbf::ftMemo, 10, 0, memo));
    // Numbers are right-aligned to the column width and rounded to its decimals. "2,5" is read
    // with a decimal comma, and an empty cell becomes blanks. 123456.7 needs nine characters as
    // 123456.70 and the column has eight, so it is an error. For the integer column 12.7 rounds to
    // 13, while 12345 has five digits for four places. 38113 is the serial day of 2004-05-06, and
    // 0.5625 of a day is 13.5 hours.
    struct {
        const Dbf::TColumn* column;
        const char* cell;
        const char* bytes; // nullptr: an error
    } cases[] = {
        {&number, "3.14159", "    3.14"}, {&number, "2,5", "    2.50"},  {&number, "", "        "},
        {&number, "123456.7", nullptr},   {&number, "abc", nullptr},      {&integer, "12.7", "  13"},
        {&integer, "12345", nullptr},     {&date, "38113", "20040506"},   {&date, "2004-05-06", "20040506"},
        {&date, "tomorrow", nullptr},     {&time, "0.5625", "13:30:00"},
    };
    for (auto& c : cases) {
        QByteArray out;
        QString error;
        bool ok = Dbf::AppendValue(out, *c.column, QString::fromLatin1(c.cell), error);
        if (c.bytes) {
            EXPECT_TRUE(ok) << c.cell << " " << error.toStdString();
            EXPECT_EQ(out, QByteArray(c.bytes)) << c.cell;
        } else {
            EXPECT_FALSE(ok) << c.cell;
            // A value that fails appends nothing, so the buffer is not left with half a cell.
            EXPECT_TRUE(out.isEmpty());
            EXPECT_FALSE(error.isEmpty());
        }
    }
    // Widening makes a value fit, up to the limit.
    Dbf::TColumn wide = number;
    EXPECT_TRUE(Dbf::WidenToFit(wide, QStringLiteral("123456.7")));
    // 123456.70 has nine characters with its two decimals, and the column grows to just that.
    EXPECT_EQ(wide.Width, 9);
    Dbf::TColumn text;
    Dbf::ColumnFor(Dbf::ftString, 5, 0, text);
    EXPECT_FALSE(Dbf::WidenToFit(text, QString(300, QLatin1Char('x'))));
}

TEST(AtomicFileSet, ReplacesAllTargetsOrNone) {
    QTemporaryDir dir;
    // An ASSERT in this lambda leaves the lambda and not the test, but the failure is still
    // recorded.
    auto write = [](const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    // The first target exists and the second does not, so one commit covers both replacing and
    // creating a file.
    QString a = dir.filePath("a.shp"), b = dir.filePath("a.dbf");
    write(a, "old a");
    {
        TAtomicFileSet set;
        // Data is written to these temporary names. The targets keep their old content until
        // Commit.
        QString ta = set.TempFor(a), tb = set.TempFor(b);
        ASSERT_FALSE(ta.isEmpty());
        EXPECT_NE(ta, tb);
        write(ta, "new a");
        write(tb, "new b");
        ASSERT_TRUE(set.Commit()) << set.Error().toStdString();
    }
    EXPECT_EQ(ReadAll(a), QByteArray("new a"));
    EXPECT_EQ(ReadAll(b), QByteArray("new b"));
    // Two files means that no temporary or backup is left. Hidden ones are counted too, since
    // leftovers may have names that start with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A folder of the target's name is refused before anything is written.
    QString c = dir.filePath("c.shx");
    QDir().mkpath(c + "/inside");
    {
        TAtomicFileSet set;
        EXPECT_TRUE(set.TempFor(c).isEmpty());
        EXPECT_EQ(set.Error(), QStringLiteral("Can not create \"%1\": Is a directory").arg(QDir::toNativeSeparators(c)));
    }
    // The second rename fails (a non-empty folder took its target's name while
    // the files were written): the first is rolled back.
    QDir(c).removeRecursively();
    {
        TAtomicFileSet set;
        // The folder was removed above, so TempFor accepts the target this time and the obstacle
        // is first met during Commit.
        QString ta = set.TempFor(a), tc = set.TempFor(c);
        write(ta, "newer a");
        write(tc, "c");
        QDir().mkpath(c + "/inside");
        EXPECT_FALSE(set.Commit());
        EXPECT_TRUE(set.Error().startsWith(QStringLiteral("Can not replace \"%1\"").arg(QDir::toNativeSeparators(c))))
            << set.Error().toStdString();
    }
    // "new a" and not "newer a": the file already replaced got its former content back.
    EXPECT_EQ(ReadAll(a), QByteArray("new a"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // Discarded sets leave nothing behind.
    {
        TAtomicFileSet set;
        // There is no Commit, so the destructor at the end of this block has to delete the
        // temporary.
        write(set.TempFor(a), "x");
    }
    EXPECT_EQ(ReadAll(a), QByteArray("new a"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(AtomicFileSet, ReplacedFilesEndWithTheModeOfAPlainWrite) {
    // A temporary is created owner-only; the renamed file must not stay so.
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        // The mask drops the file type bits and keeps the permission bits.
        return unsigned(st.st_mode & 07777);
    };
    // umask returns the previous value as it sets a new one. It applies to the whole process, so
    // it is put back at the end for the tests that follow.
    const mode_t saved = ::umask(022);
    for (const mode_t mask : {mode_t(022), mode_t(002), mode_t(077), mode_t(0)}) {
        ::umask(mask);
        QTemporaryDir dir;
        const QString fresh = dir.filePath("fresh.wsp");
        QString error;
        ASSERT_TRUE(WriteFileAtomically(fresh, "File=a.shp\r\n", error)) << error.toStdString();
        // What a plain open() would give a new file: 0644 for umask 022, 0664 for 002, 0600 for
        // 077 and 0666 for 0.
        EXPECT_EQ(modeOf(fresh), 0666u & ~unsigned(mask)) << "umask " << std::oct << mask;
        // A set of several files (a shapefile's) gets the same.
        TAtomicFileSet set;
        for (const char* ext : {"a.shp", "a.shx", "a.dbf"}) {
            // Opening the temporary is enough here, since the mode is checked and not the content.
            QFile f(set.TempFor(dir.filePath(ext)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(set.Commit()) << set.Error().toStdString();
        for (const char* ext : {"a.shp", "a.shx", "a.dbf"})
            EXPECT_EQ(modeOf(dir.filePath(ext)), 0666u & ~unsigned(mask)) << ext;
        // An existing file keeps its own mode, narrower or wider than the umask's.
        for (const unsigned own : {0640u, 0664u, 0600u}) {
            // Under umask 077 a mode of 0664 is wider than a new file would get, and under umask 0
            // a mode of 0600 is narrower. Both must survive the replacement.
            ASSERT_EQ(::chmod(QFile::encodeName(fresh).constData(), own), 0);
            ASSERT_TRUE(WriteFileAtomically(fresh, "File=b.shp\r\n", error)) << error.toStdString();
            EXPECT_EQ(modeOf(fresh), own);
            EXPECT_EQ(ReadAll(fresh), QByteArray("File=b.shp\r\n"));
        }
    }
    ::umask(saved);
}

TEST(TextFileParser, SplitsQuotedTrimmedFields) {
    // Blanks around a field are dropped, a doubled quote inside quotes stands for one, and a
    // delimiter at the end of the line yields an empty last field. A null QChar as delimiter makes
    // the parser find it from the line.
    struct {
        const char* line;
        QChar delimiter;
        QStringList fields;
    } cases[] = {
        {"a,,b", QLatin1Char(','), {"a", "", "b"}},
        {" a , b , c ", QLatin1Char(','), {"a", "b", "c"}},
        {"\"Owl, barn\",12", QLatin1Char(','), {"Owl, barn", "12"}},
        {"\"Nest \"\"A\"\"\" , 0", QLatin1Char(','), {"Nest \"A\"", "0"}},
        {"x\ty\t", QLatin1Char('\t'), {"x", "y", ""}},
        {"Group;Function;Comments", QChar(), {"Group", "Function", "Comments"}},
        {"no delimiter here", QLatin1Char(','), {"no delimiter here"}},
    };
    TTextFileParser parser;
    for (auto& c : cases) {
        parser.Delimiter = c.delimiter;
        QStringList fields;
        parser.SplitLine(QString::fromLatin1(c.line), fields);
        EXPECT_EQ(fields, c.fields) << c.line;
    }
    // Quoting on the way out reads back the same fields.
    QStringList tricky = {"a,b", "say \"hi\"", " padded ", "two\nlines", "plain"};
    QString line = TTextFileParser::JoinQuoted(tricky, QLatin1Char(','));
    TTextFileParser reader;
    // With a header the only row would be taken as field names and no data row would be left.
    reader.HasHeader = false;
    reader.Delimiter = QLatin1Char(',');
    reader.LoadFromText(line + "\n");
    // The line break inside quotes belongs to the field, so this is one row and not two.
    ASSERT_EQ(reader.RowCount(), 1);
    reader.First();
    QStringList back = reader.CurrentFields();
    EXPECT_EQ(back[0], "a,b");
    EXPECT_EQ(back[1], "say \"hi\"");
    EXPECT_EQ(back[3], "two\nlines");
}

TEST(TextFileParser, RowsHeaderNamesAndDelimiterRewrite) {
    TTextFileParser p;
    // The delimiter is not set, so the tab has to be detected. The empty line and the one of
    // blanks don't count as rows, and the last row needs no line break after it.
    p.LoadFromText("X\tY\tName\n\n1\t2\tfox\n  \n3\t4\towl");
    EXPECT_EQ(p.RowCount(), 2);
    EXPECT_EQ(p.FieldNames(), (QStringList{"X", "Y", "Name"}));
    p.First();
    // Field names are matched without regard to case: the header says "Name".
    EXPECT_EQ(p.FieldByName("name"), "fox");
    // The result says whether the end was reached and not whether the move worked: false here
    // means that the second row is now current. A loop that stops on false would end after the
    // first move.
    EXPECT_FALSE(p.Next());
    EXPECT_EQ(p.GetField(0), "3");
    EXPECT_TRUE(p.Next());
    EXPECT_THROW(p.FieldByName("missing"), ETextFieldRangeError);
    EXPECT_THROW(p.GetField(3), ETextFieldRangeError);
    p.SetDelimiter(QLatin1Char(','));
    EXPECT_EQ(p.Strings(0), "X,Y,Name");
    EXPECT_EQ(p.Strings(2), "3,4,owl");

    TTextFileParser noHeader;
    noHeader.HasHeader = false;
    noHeader.Delimiter = QLatin1Char(',');
    noHeader.LoadFromText("1,2,3\n4,5,6\n");
    EXPECT_EQ(noHeader.FieldNames(), (QStringList{"field_0", "field_1", "field_2"}));
    // With this off, the values loaded next come back in upper case.
    noHeader.CaseAsIs = false;
    noHeader.LoadFromText("a,b\n");
    noHeader.First();
    EXPECT_EQ(noHeader.GetField(1), "B");
}

TEST(TextFileFunctions, SplitsByDetectedDelimiter) {
    QStringList list;
    TextFileFunctions::SplitDelimited("1, 2 ,3", list);
    EXPECT_EQ(list, (QStringList{"1", "2", "3"}));
    // Two tabs in a row count as one separator here, while SplitByDelimiter below keeps the empty
    // field between two commas. Callers that depend on column positions need the latter.
    TextFileFunctions::SplitDelimited("1\t\t2", list);
    EXPECT_EQ(list, (QStringList{"1", "2"}));
    TextFileFunctions::SplitByDelimiter(",", "a,,b", list);
    EXPECT_EQ(list, (QStringList{"a", "", "b"}));
    // The two detectors disagree on mixed text: for "a;b,c" this one picks the comma and the
    // parser's picks the semicolon, so one can't stand in for the other.
    EXPECT_EQ(TextFileFunctions::DetectDelimiter("a;b,c"), ",");
    EXPECT_EQ(TTextFileParser::DetectDelimiter("a;b,c"), QLatin1Char(';'));
    // The result has six characters although 7 is passed: it is not padded.
    EXPECT_EQ(TextFileFunctions::FormatFixed(123.456789, 7, 2), "123.46");
    // The second argument is the least number of decimals, so 0.1 becomes 0.10. Without it the
    // shortest exact digits are given, and large numbers get no exponent.
    EXPECT_EQ(NumberText::ShortestFixed(0.1, 2), "0.10");
    EXPECT_EQ(NumberText::ShortestFixed(1000000.125), "1000000.125");
}

TEST(MifCodec, ParsesGdalFilesAndKeepsRowPairing) {
    Mif::TFile points;
    QString error;
    ASSERT_TRUE(Mif::Parse(TTextFileParser::DecodeText(ReadAll(Fixture("gdal/points.mif"))), points, error))
        << error.toStdString();
    EXPECT_EQ(points.Delimiter, QLatin1Char(','));
    ASSERT_EQ(points.Columns.size(), 4u);
    EXPECT_EQ(points.Columns[1].FieldType, 3);
    EXPECT_EQ(points.Columns[2].FieldType, 8);
    EXPECT_EQ(points.Columns[2].Decimals, 10);
    EXPECT_EQ(points.Columns[3].FieldType, 9);
    ASSERT_EQ(points.Objects.size(), 4u);
    // A row without geometry still gets an object, so object i always belongs to data row i.
    EXPECT_EQ(points.Objects[3].Kind, Mif::okNone);
    // The fraction .125 is exact in binary, so plain equality is right here.
    EXPECT_EQ(points.Objects[2].Parts[0][0].X, 1000000.125);

    Mif::TFile lines;
    ASSERT_TRUE(Mif::Parse(TTextFileParser::DecodeText(ReadAll(Fixture("gdal/lines.mif"))), lines, error));
    ASSERT_EQ(lines.Objects.size(), 2u);
    EXPECT_EQ(lines.Objects[0].Parts.size(), 2u); // every section of a multiple polyline
    EXPECT_EQ(lines.Objects[1].Keyword, "LINE");
    EXPECT_EQ(lines.Objects[1].Parts[0].size(), 2u);

    Mif::TFile polygons;
    ASSERT_TRUE(Mif::Parse(TTextFileParser::DecodeText(ReadAll(Fixture("gdal/polygons.mif"))), polygons, error));
    ASSERT_EQ(polygons.Objects.size(), 3u);
    EXPECT_EQ(polygons.Objects[0].Parts.size(), 2u);
    EXPECT_TRUE(polygons.Objects[0].HasBrush);
    EXPECT_EQ(Mif::BrushPatternToStyle(polygons.Objects[0].BrushPattern), 1);
    // The file format has red in the highest byte and the program's colours have it in the lowest,
    // so red and blue change places.
    EXPECT_EQ(Mif::RgbToColor(0xFF0000), 0x0000FF);
}

TEST(MifCodec, SkipsOtherObjectsAndRefusesBadCounts) {
    Mif::TFile f;
    QString error;
    // The words "Pline" and "Line" inside the quoted text and on the label line must not be taken
    // for the start of an object.
    ASSERT_TRUE(Mif::Parse("Version 300\nColumns 1\n  Name Char(20)\nData\n\n"
                           "Text \"Line Pline\" 0 0 1 1\n  Label Line Arrow 3 4\n\n"
                           "Pline 3\n0 0\n1 1\n2 0\n    Pen (2,2,255)\n\n"
                           "Point 5 6\n",
                           f, error))
        << error.toStdString();
    ASSERT_EQ(f.Objects.size(), 3u);
    // A kind that is not drawn is kept as a placeholder, so the objects after it stay paired with
    // their rows.
    EXPECT_EQ(f.Objects[0].Kind, Mif::okOther);
    EXPECT_EQ(f.Objects[1].Parts[0].size(), 3u);
    EXPECT_EQ(f.Objects[1].PenWidth, 2);
    EXPECT_EQ(f.Objects[1].PenColor, 255);
    EXPECT_EQ(f.Objects[2].Kind, Mif::okPoint);

    // Style numbers beyond the integer range are held at its ends.
    Mif::TFile huge;
    ASSERT_TRUE(Mif::Parse("Columns 1\nA Char(2)\nData\nRegion 1\n 4\n0 0\n1 0\n1 1\n0 0\n"
                           "    Pen (1e12,-1e12,3)\n    Brush (2, 16777215, 16777215000)\n",
                           huge, error))
        << error.toStdString();
    ASSERT_EQ(huge.Objects.size(), 1u);
    // The pen values are width, pattern and colour. 1e12 is beyond a 32-bit integer, and
    // converting such a double directly would be undefined behaviour, so it is held at the limit
    // first.
    EXPECT_EQ(huge.Objects[0].PenWidth, std::numeric_limits<int>::max());
    EXPECT_EQ(huge.Objects[0].PenPattern, std::numeric_limits<int>::min());
    EXPECT_EQ(huge.Objects[0].BrushBackColor, std::numeric_limits<int>::max());
    // In turn: a ring count far beyond the text, fewer points than announced, a coordinate that is
    // not a number, a file without columns or data, and more columns announced than listed. The
    // first must fail without reserving memory for two billion rings.
    for (const char* bad : {"Columns 1\nA Char(2)\nData\nRegion 2000000000\n", "Columns 1\nA Char(2)\nData\nPline 3\n0 0\n",
                            "Columns 1\nA Char(2)\nData\nPoint x 1\n", "Version 300\n", "Columns 99\nA Char(2)\n"}) {
        Mif::TFile out;
        QString err;
        EXPECT_FALSE(Mif::Parse(QString::fromLatin1(bad), out, err)) << bad;
        EXPECT_FALSE(err.isEmpty());
    }
}

// Geometry from: ogrinfo -al -q tests/data/formats/gdal/{lines,points,polygons}.dxf
TEST(DxfCodec, ParsesGdalDrawings) {
    std::vector<Dxf::TEntity> entities;
    QString error;
    ASSERT_TRUE(Dxf::Parse(ReadAll(Fixture("gdal/lines.dxf")), entities, error)) << error.toStdString();
    ASSERT_EQ(entities.size(), 3u);
    EXPECT_EQ(entities[0].Vertices.size(), 3u);
    EXPECT_EQ(entities[0].Vertices[2].Z, 3);
    EXPECT_EQ(entities[2].Vertices[1].Y, 7);

    ASSERT_TRUE(Dxf::Parse(ReadAll(Fixture("gdal/points.dxf")), entities, error));
    // The same vector is used again and holds three entities, not six, so Parse replaces earlier
    // content instead of adding to it.
    ASSERT_EQ(entities.size(), 3u);
    EXPECT_EQ(entities[0].Kind, Dxf::ekPoint);
    EXPECT_EQ(entities[2].Vertices[0].X, 1000000.125);

    ASSERT_TRUE(Dxf::Parse(ReadAll(Fixture("gdal/polygons.dxf")), entities, error));
    ASSERT_EQ(entities.size(), 3u);
    // Polygons are read from hatches, whose outlines are in Rings and not in Vertices. The second
    // ring is a hole or a further part.
    EXPECT_EQ(entities[0].Kind, Dxf::ekHatch);
    ASSERT_EQ(entities[0].Rings.size(), 2u);
    EXPECT_EQ(entities[0].Rings[1].size(), 5u);
    EXPECT_EQ(entities[0].Rings[1][1].X, 4);
}

TEST(DxfCodec, WrittenDrawingReadsBackAndBadOnesFail) {
    Dxf::TWriter w(0, 0, 10, 10);
    w.AddPolyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    w.AddPoint(1.5, 2.5, 0);
    QByteArray text = w.Finish();
    // Group codes are padded to three characters. Parse accepts them without the padding too, as
    // the hand-written drawing below shows.
    EXPECT_TRUE(text.startsWith("  0\nSECTION\n"));
    // Nothing follows the end marker, not even a line break.
    EXPECT_TRUE(text.endsWith("\nEOF"));
    std::vector<Dxf::TEntity> entities;
    QString error;
    ASSERT_TRUE(Dxf::Parse(text, entities, error));
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(entities[0].Vertices.size(), 3u);
    EXPECT_EQ(entities[1].Vertices[0].Y, 2.5);

    // Closed polylines repeat their first vertex.
    QByteArray closed = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n70\n1\n10\n0\n20\n0\n10\n1\n20\n0\n10\n1\n20\n1\n0\nENDSEC\n0\nEOF\n";
    // Group 70 with value 1 marks the polyline as closed. It lists (0,0), (1,0) and (1,1), and the
    // parser adds (0,0) again, which makes four vertices.
    ASSERT_TRUE(Dxf::Parse(closed, entities, error));
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0].Vertices.size(), 4u);

    // In turn: the signature of a binary drawing, a polyline cut off before the entry that ends
    // its vertices, a coordinate that is not a number, and text that has no group codes at all.
    for (QByteArray bad : {QByteArray("AutoCAD Binary DXF\r\n\x1a"), text.left(text.indexOf("SEQEND")),
                           QByteArray("0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\nabc\n"), QByteArray("hello")}) {
        EXPECT_FALSE(Dxf::Parse(bad, entities, error)) << bad.left(30).constData();
        EXPECT_FALSE(error.isEmpty());
    }
}
