// World files: candidate names, search order, reading and writing the six
// parameters, the extent they give and the fit from reference points.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "display/ImageLayerMath.h"

namespace {

// Follows a world file from the picture's name through the search on disk, reading and writing to
// the map extent, and then checks the fit of the parameters from point pairs. The fixture gives
// each test that uses it a fresh temporary folder, so files of one test cannot be found by
// another. Write returns the full path, ready for the reader, and ErrorOf turns the reader's
// exception into its text. TWorldParameters is initialised in the order of the file's lines: A, D,
// B, E, C, F.
class WorldFileFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
    QString Write(const QString& name, const QByteArray& content) const {
        // Opening with WriteOnly empties an existing file, and the QFile destructor closes it on
        // return, so the caller finds the complete content on disk.
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return Path(name);
    }
    static QString ErrorOf(const QString& worldFile) {
        try {
            ReadWorldFileParameters(worldFile);
        } catch (const EWorldFileError& e) {
            return e.Message();
        }
        // No exception gives an empty text, which then fails the caller's search for a message
        // fragment.
        return {};
    }
};

TEST(WorldFileExtensionsTest, CandidatesInSearchOrder) {
    // With the letters t, i, f the candidates are the whole extension plus w, first and last
    // letter plus w, first letter plus wf, first letter plus fw, first two letters plus w, and
    // second letter plus w. For tif the second and fourth rules both give .tfw, and the duplicate
    // stays in the list.
    EXPECT_EQ(WorldFileExtensions("/maps/scan.tif"),
              QStringList({".tifw", ".tfw", ".twf", ".tfw", ".tiw", ".iw", ".wld", ".wf", ".worldfile"}));
    EXPECT_EQ(WorldFileExtensions("photo.jpg"),
              QStringList({".jpgw", ".jgw", ".jwf", ".jfw", ".jpw", ".pw", ".wld", ".wf", ".worldfile"}));
    // Short or missing extensions give only the candidates they have letters for.
    EXPECT_EQ(WorldFileExtensions("a.b"), QStringList({".bw", ".bwf", ".bfw", ".wld", ".wf", ".worldfile"}));
    // The dot in the folder name must not be taken for the start of an extension.
    EXPECT_EQ(WorldFileExtensions("/x.y/noext"), QStringList({".wld", ".wf", ".worldfile"}));
}

TEST(WorldFileExtensionsTest, NameWrittenForPicture) {
    EXPECT_EQ(WorldFileNameForPicture("/m/scan.tif"), QString("/m/scan.tfw"));
    EXPECT_EQ(WorldFileNameForPicture("/m/photo.jpg"), QString("/m/photo.jgw"));
    // First letter, last letter and w: for a two-letter extension this is the same as appending w.
    EXPECT_EQ(WorldFileNameForPicture("/m/a.bm"), QString("/m/a.bmw"));
    EXPECT_EQ(WorldFileNameForPicture("/m.d/plain"), QString("/m.d/plain.wld"));
}

TEST_F(WorldFileFolder, SearchTakesFirstExistingCandidate) {
    const QString picture = Path("scan.tif");
    EXPECT_TRUE(FindWorldFile(picture).isEmpty());
    // The files are added from lowest to highest priority, so each new one has to win over those
    // already there.
    Write("scan.wld", "1\n0\n0\n-1\n0\n0\n");
    EXPECT_EQ(FindWorldFile(picture), Path("scan.wld"));
    Write("scan.tfw", "1\n0\n0\n-1\n0\n0\n");
    EXPECT_EQ(FindWorldFile(picture), Path("scan.tfw"));
    Write("scan.tifw", "1\n0\n0\n-1\n0\n0\n");
    EXPECT_EQ(FindWorldFile(picture), Path("scan.tifw"));
    // Another picture's world file or a folder of the right name is not taken.
    Write("scan2.tfw", "1\n0\n0\n-1\n0\n0\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("other.tfw"));
    EXPECT_TRUE(FindWorldFile(Path("other.tif")).isEmpty());
}

TEST_F(WorldFileFolder, SearchIgnoresLetterCase) {
    Write("SCAN.TFW", "1\n0\n0\n-1\n0\n0\n");
    // The result carries the spelling found on disk, not that of the candidate built from the
    // picture's name.
    EXPECT_EQ(FindWorldFile(Path("scan.tif")), Path("SCAN.TFW"));
    Write("Photo.WLD", "1\n0\n0\n-1\n0\n0\n");
    EXPECT_EQ(FindWorldFile(Path("Photo.JPG")), Path("Photo.WLD"));
}

TEST_F(WorldFileFolder, ReadsSixParametersInFileOrder) {
    // CRLF lines, surrounding blanks, extra lines after the sixth and a "," decimal.
    const QString f = Write("scan.tfw", "2.5\r\n0.1\r\n -0.2 \r\n-2,5\r\n101.25\r\n199e0\r\nextra text\r\n");
    // The second line is D and the third is B, so swapping the two rotation terms would show in
    // the checks below.
    const TWorldParameters p = ReadWorldFileParameters(f);
    EXPECT_DOUBLE_EQ(p.A, 2.5);
    EXPECT_DOUBLE_EQ(p.D, 0.1);
    EXPECT_DOUBLE_EQ(p.B, -0.2);
    EXPECT_DOUBLE_EQ(p.E, -2.5);
    EXPECT_DOUBLE_EQ(p.C, 101.25);
    EXPECT_DOUBLE_EQ(p.F, 199);
    // No newline after the sixth number, and a byte-order mark before the first.
    const TWorldParameters q = ReadWorldFileParameters(Write("b.wld", "\xEF\xBB\xBF" "1\n2\n3\n4\n5\n6"));
    // The mark must be skipped before parsing, or the first line would not be a number; the
    // unterminated last line still counts as the sixth.
    EXPECT_DOUBLE_EQ(q.A, 1);
    EXPECT_DOUBLE_EQ(q.F, 6);
}

TEST_F(WorldFileFolder, BadFilesNameFileAndLine) {
    struct Case {
        const char* name;
        QByteArray content;
        const char* fragment;
    } cases[] = {
        {"short.tfw", "1\n0\n0\n-1\n5\n", "has only 5 line(s)"},
        {"empty.tfw", "", "has only 0 line(s)"},
        {"word.tfw", "1\n0\nabc\n-1\n5\n6\n", "Line 3 of the world file"},
        {"blank.tfw", "1\n\n0\n-1\n5\n6\n", "Line 2 of the world file"},
        {"inf.tfw", "1\n0\n0\n-1\ninf\n6\n", "Line 5 of the world file"},
        {"long.tfw", QByteArray(100000, '1') + "\n0\n0\n-1\n5\n6\n", "Line 1 of the world file"},
        {"binary.tfw", QByteArray("\x00\x01\x02\xff\n", 5), "Line 1 of the world file"},
    };
    // Lines are counted from 1. A final newline opens no further line, so short.tfw has 5, while
    // the empty second line of blank.tfw counts and is refused as a number. The 100000 digits of
    // long.tfw are beyond the range of a double. The content of binary.tfw is given with its
    // length because its first byte is zero and would end a C string.
    for (const Case& c : cases) {
        const QString f = Write(c.name, c.content);
        const QString message = ErrorOf(f);
        EXPECT_TRUE(message.contains(c.fragment)) << c.name << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(f)) << c.name << ": " << message.toStdString();
    }
    EXPECT_TRUE(ErrorOf(Path("missing.tfw")).contains("Cannot open"));
}

TEST_F(WorldFileFolder, WrittenFileReadsBackExactly) {
    // Values such as -0.30000000000000004 need 17 significant digits, so a writer with a fixed
    // lower precision would fail the exact comparisons below.
    const TWorldParameters p{0.1, 1e-7, -3.0e-12, -0.30000000000000004, 612345.678901234, 4.2e6 + 1.0 / 3};
    const QString f = Path("scan.tfw");
    // Leaves an older file in place so that the write has to replace it rather than append.
    Write("scan.tfw", "old content that must go\n");
    ASSERT_TRUE(WriteWorldFile(f, p));
    const TWorldParameters q = ReadWorldFileParameters(f);
    EXPECT_EQ(q.A, p.A);
    EXPECT_EQ(q.D, p.D);
    EXPECT_EQ(q.B, p.B);
    EXPECT_EQ(q.E, p.E);
    EXPECT_EQ(q.C, p.C);
    EXPECT_EQ(q.F, p.F);
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Splitting after the final newline yields an empty seventh element.
    ASSERT_EQ(lines.size(), 7);   // six lines, each ended by a newline
    // The number is written in its short form, not padded out to 0.10000000000000001.
    EXPECT_EQ(lines[0], "0.1");
    EXPECT_FALSE(lines[4].contains(','));
}

TEST_F(WorldFileFolder, FailedWriteSaysWhy) {
    QString why;
    // The parent folder does not exist, so the file cannot be opened; the failure comes back as
    // false plus a reason, not as an exception.
    EXPECT_FALSE(WriteWorldFile(Path("no/such/folder/scan.tfw"), TWorldParameters{1, 0, 0, -1, 0, 0}, &why));
    EXPECT_TRUE(why.contains("scan.tfw")) << why.toStdString();
}

TEST(ExtentFromParametersTest, BoxFromPixelCentres) {
    TDoubleRect r;
    // C and F name the centre of the first pixel, so the box starts half a pixel outside it: 101 -
    // 1 = 100 on the left and 199 + 1 = 200 at the top. The picture then spans 100 * 2 = 200
    // across and 50 * 2 = 100 down.
    ASSERT_TRUE(ExtentFromParameters(TWorldParameters{2, 0, 0, -2, 101, 199}, 100, 50, r));
    EXPECT_DOUBLE_EQ(r.XMin, 100);
    EXPECT_DOUBLE_EQ(r.XMax, 300);
    EXPECT_DOUBLE_EQ(r.YMax, 200);
    EXPECT_DOUBLE_EQ(r.YMin, 100);
    // Rows running northwards: F names the bottom row's centre.
    ASSERT_TRUE(ExtentFromParameters(TWorldParameters{2, 0, 0, 2, 101, 101}, 100, 50, r));
    EXPECT_DOUBLE_EQ(r.YMin, 100);
    EXPECT_DOUBLE_EQ(r.YMax, 200);
    EXPECT_DOUBLE_EQ(r.XMin, 100);
    // A mirrored x axis still gives an ordered box.
    ASSERT_TRUE(ExtentFromParameters(TWorldParameters{-2, 0, 0, -2, 299, 199}, 100, 50, r));
    // With A = -2 the first column is the rightmost: its outer edge is 299 + 1 = 300, and 100
    // columns to the left end at 100.
    EXPECT_DOUBLE_EQ(r.XMin, 100);
    EXPECT_DOUBLE_EQ(r.XMax, 300);
}

TEST(ExtentFromParametersTest, NoExtentWithoutPixelSizeOrPicture) {
    const TDoubleRect before{1, 2, 3, 4};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In turn: no pixel width, no pixel height, negative picture size, zero picture width, and an
    // origin that is not a number.
    const struct {
        TWorldParameters p;
        int w, h;
    } cases[] = {{{0, 0, 0, -2, 1, 1}, 10, 10}, {{2, 0, 0, 0, 1, 1}, 10, 10},   {{2, 0, 0, -2, 1, 1}, -1, -1},
                 {{2, 0, 0, -2, 1, 1}, 0, 5},   {{2, 0, 0, -2, nan, 1}, 10, 10}};
    for (const auto& c : cases) {
        TDoubleRect r = before;
        EXPECT_FALSE(ExtentFromParameters(c.p, c.w, c.h, r));
        // On failure the output box must keep what the caller had in it.
        EXPECT_EQ(r, before);
    }
}

TEST(FitControlPointsTest, PixelSizeAndOriginFromPairs) {
    TWorldParameters p{0, 0.5, -0.25, 0, 0, 0};
    // Ten columns span 100 map units, giving A = 10; twenty rows span -200, giving E = -10.
    FitControlPoints({QPoint(0, 0), QPoint(10, 20)}, {TDoublePoint{1000, 2000}, TDoublePoint{1100, 1800}}, p);
    EXPECT_DOUBLE_EQ(p.A, 10);
    EXPECT_DOUBLE_EQ(p.E, -10);
    // The first pixel's centre sits on its map point.
    EXPECT_DOUBLE_EQ(p.C, 1000);
    EXPECT_DOUBLE_EQ(p.F, 2000);
    EXPECT_DOUBLE_EQ(p.D, 0.5);   // rotation terms untouched
    EXPECT_DOUBLE_EQ(p.B, -0.25);

    // Three points: the mean of the two consecutive ratios, origin from the first point.
    FitControlPoints({QPoint(5, 5), QPoint(15, 25), QPoint(35, 30)},
                     {TDoublePoint{0, 0}, TDoublePoint{20, -40}, TDoublePoint{80, -55}}, p);
    // In x the steps give 20 / 10 = 2 and 60 / 20 = 3; in y they give -40 / 20 = -2 and -15 / 5 =
    // -3. The ratios are averaged with equal weight, whatever the distance between the points.
    EXPECT_DOUBLE_EQ(p.A, (2.0 + 3.0) / 2);
    EXPECT_DOUBLE_EQ(p.E, -(2.0 + 3.0) / 2);
    // The first point lies at pixel (5, 5), so the origin is moved back five pixels from its map
    // position: C = -12.5 and F = 12.5.
    EXPECT_DOUBLE_EQ(p.C, 0 - 5 * 2.5);
    EXPECT_DOUBLE_EQ(p.F, 0 + 5 * 2.5);
}

TEST(FitControlPointsTest, UnusablePointsRaiseAndKeepParameters) {
    const TWorldParameters before{3, 0, 0, -3, 7, 8};
    // Two neighbouring points in one pixel column or row would make the divisor of their ratio
    // zero. The message numbers points from 1.
    const struct {
        QVector<QPoint> pixels;
        QVector<TDoublePoint> map;
        const char* fragment;
    } cases[] = {
        {{QPoint(0, 0), QPoint(10, 20)}, {TDoublePoint{1, 1}}, "PixelArray and MapCoorArray are not of the same length."},
        {{QPoint(0, 0)}, {TDoublePoint{1, 1}}, "At least two"},
        {{}, {}, "At least two"},
        {{QPoint(0, 0), QPoint(10, 20), QPoint(10, 30)},
         {TDoublePoint{1, 1}, TDoublePoint{2, 2}, TDoublePoint{3, 3}},
         "points 2 and 3 are in the same pixel column"},
        {{QPoint(4, 7), QPoint(10, 7)}, {TDoublePoint{1, 1}, TDoublePoint{2, 2}}, "points 1 and 2 are in the same pixel row"},
    };
    for (const auto& c : cases) {
        TWorldParameters p = before;
        try {
            FitControlPoints(c.pixels, c.map, p);
            // Reached when the call returns normally, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "no error for " << c.fragment;
        } catch (const EControlPointError& e) {
            EXPECT_TRUE(e.Message().contains(c.fragment)) << e.Message().toStdString();
        }
        // The last case has usable columns and fails on its rows, so a fit that stored A before
        // checking the rows would be caught here.
        EXPECT_EQ(p.A, before.A);
        EXPECT_EQ(p.C, before.C);
    }
}

} // namespace
