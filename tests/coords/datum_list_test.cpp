// The datum list: the shipped file against PROJ's ellipsoids and EPSG's
// three-parameter transformations, and the loader's checks and row choice.
#include "coords/ui/DatumList.h"

#include "coords/ProjectionsUnit.h"
#include "model/ErrorReporter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// OSTREL_BIN_DIR must expand to a string literal, since it is joined to the relative path at
// compile time.
QString ShippedFile() { return QStringLiteral(OSTREL_BIN_DIR "/../share/ostrel/comdatums.txt"); }

// Swaps in a reporter that records messages for the length of a test, and supplies a temporary
// folder for hand-written lists.
class DatumList : public testing::Test {
protected:
    void SetUp() override {
        auto reporter = std::make_unique<TRecordingReporter>();
        // The raw pointer is taken before ownership moves to SetErrorReporter, which hands back
        // the previous reporter for TearDown to restore.
        m_Reporter = reporter.get();
        m_Previous = SetErrorReporter(std::move(reporter));
    }
    // The recording reporter is given up here, so m_Reporter must not be used afterwards.
    void TearDown() override { SetErrorReporter(std::move(m_Previous)); }
    // Each call overwrites the same file. The QFile closes, and so flushes, as the function
    // returns, before the caller can load the path.
    QString Write(const QByteArray& text) {
        const QString path = m_Dir.filePath(QStringLiteral("comdatums.txt"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }
    TRecordingReporter* m_Reporter = nullptr;
    std::unique_ptr<TErrorReporter> m_Previous;
    QTemporaryDir m_Dir;
};

const QByteArray kHeader = "Datum\tEllipsoid\tRegion of Use\tdX\tdY\tdZ\n";

}  // namespace

// Ellipsoid axes: sqlite3 /usr/share/proj/proj.db "select name, semi_major_axis,
// inv_flattening, semi_minor_axis from ellipsoid where auth_name='EPSG' and code=<code>"
// (also projinfo -k ellipsoid EPSG:<code> -o PROJ). Clarke 1866 gives b; 1/f = a/(a−b).
TEST_F(DatumList, ShippedEllipsoidsArePROJs) {
    const struct {
        const char* name;
        int epsg;
        double a, rf;
    } kEllipsoids[] = {
        {"Airy 1830", 7001, 6377563.396, 299.3249646},
        {"Modified Airy", 7002, 6377340.189, 299.3249646},
        {"Australian National", 7003, 6378160.0, 298.25},
        {"Bessel 1841", 7004, 6377397.155, 299.1528128},
        {"Clarke 1866", 7008, 6378206.4, 6378206.4 / (6378206.4 - 6356583.8)},
        {"Clarke 1880", 7012, 6378249.145, 293.465},
        {"Everest India 1830", 7015, 6377276.345, 300.8017},
        {"Everest Sabah Sarawak", 7016, 6377298.556, 300.8017},
        {"Everest Malay", 7018, 6377304.063, 300.8017},
        {"GRS 80", 7019, 6378137.0, 298.257222101},
        {"Helmert 1906", 7020, 6378200.0, 298.3},
        {"Indonesian 1974", 7021, 6378160.0, 298.247},
        {"International 1924", 7022, 6378388.0, 297.0},
        {"Krassovsky 1940", 7024, 6378245.0, 298.3},
        {"WGS 84", 7030, 6378137.0, 298.257223563},
        {"South American 1969", 7050, 6378160.0, 298.25},
        {"Hough 1960", 7053, 6378270.0, 297.0},
    };
    TDatumList list;
    ASSERT_TRUE(list.Load(ShippedFile()));
    EXPECT_TRUE(m_Reporter->Messages.isEmpty()) << m_Reporter->Messages.join(QLatin1Char('\n')).toStdString();
    // Guards against a nearly empty list, with which the loop below would pass without checking
    // much.
    ASSERT_GT(list.Rows().size(), 100u);
    for (const auto& row : list.Rows()) {
        SCOPED_TRACE(row.Line);
        bool found = false;
        for (const auto& e : kEllipsoids) {
            // Names must match exactly. A row whose ellipsoid is not in the table fails at the
            // found check, but a table entry that no row uses goes unnoticed.
            if (row.Ellipsoid != QLatin1String(e.name)) continue;
            found = true;
            TKVRProjection p;
            // The list supplies only the ellipsoid's name; the axes compared here are those the
            // projection sets for that name.
            p.SetEllipsoid(row.Ellipsoid);
            EXPECT_DOUBLE_EQ(p.MajorAxis(), e.a) << e.name;
            // The tolerance absorbs inverse flattenings quoted to fewer digits: Clarke 1866 worked
            // out from its axes is 294.978698214, against the rounded 294.9786982.
            EXPECT_NEAR(1 / p.Flattening(), e.rf, 1e-6) << e.name;
        }
        EXPECT_TRUE(found) << row.Ellipsoid.toStdString();
    }
}

// Shifts: projinfo urn:ogc:def:coordinateOperation:EPSG::<code> -o PROJ
// gives "+proj=helmert +x=<dX> +y=<dY> +z=<dZ>" (PROJ 9.1, EPSG 10.076).
TEST_F(DatumList, ShippedShiftsAreEPSGs) {
    const struct {
        const char* datum;
        const char* region;
        int code;
        int dx, dy, dz;
    } kShifts[] = {
        {"NAD27", "USA - CONUS - onshore", 1173, -8, 160, 176},
        {"NAD27", "Canada - NAD27", 1172, -10, 158, 187},
        {"ED50", "Europe - west (DMA ED50 mean)", 1133, -87, -98, -121},
        {"OSGB36", "UK - Great Britain onshore and nearshore; Isle of Man", 1195, 375, -111, 431},
        {"AGD66", "Australia - onshore", 1108, -133, -48, 148},
        {"Tokyo", "Japan - onshore mainland and adjacent islands", 1231, -148, 507, 685},
        {"Arc 1960", "Africa - Kenya and Tanzania", 1122, -160, -6, -302},
    };
    TDatumList list;
    ASSERT_TRUE(list.Load(ShippedFile()));
    for (const auto& s : kShifts) {
        SCOPED_TRACE(s.code);
        TKVRProjection p;
        // No ellipsoid is set, so p keeps its default one and the row has to be found by datum
        // name and region.
        p.SetDatumName(QString::fromLatin1(s.datum));
        p.SetDatumRegion(QString::fromLatin1(s.region));
        const int i = list.SelectDatum(p);
        // A negative index means no row was found. Stopping here keeps it from being cast to a
        // huge unsigned index on the next line.
        ASSERT_GE(i, 0);
        const TDatumEntry& row = list.Rows()[std::size_t(i)];
        // Tells a true region match from a fallback to another row of the same datum.
        EXPECT_EQ(row.Region, QString::fromLatin1(s.region));
        EXPECT_EQ(row.dX, s.dx);
        EXPECT_EQ(row.dY, s.dy);
        EXPECT_EQ(row.dZ, s.dz);
    }
}

TEST_F(DatumList, BadRowsAreReportedWithTheirLineAndLeftOut) {
    const QString path = Write(kHeader +
                               "NAD27\tClarke 1866\tAlaska\t-5\t135\t172\n"
                               "NAD27\tClarke 1866\tCONUS\t-8.5\t160\t176\n"
                               "Mars\tRed Planet\tMars\t1\t2\t3\n"
                               "NAD27\tClarke 1866\tCanada\t-10\t158\t187\n");
    TDatumList list;
    // Bad rows do not make the load fail; the good ones are kept.
    ASSERT_TRUE(list.Load(path));
    ASSERT_EQ(list.Rows().size(), 2u);
    EXPECT_EQ(list.Rows()[1].Region, QStringLiteral("Canada"));
    EXPECT_EQ(list.Rows()[1].Line, 5);
    // Both bad rows are gathered into a single message.
    ASSERT_EQ(m_Reporter->Messages.size(), 1);
    EXPECT_TRUE(m_Reporter->Messages[0].contains(QLatin1String("line 3:")));
    EXPECT_TRUE(m_Reporter->Messages[0].contains(QLatin1String("line 4: \"Red Planet\" is not a known ellipsoid")));

    // A row is applied whole.
    TKVRProjection p;
    TDatumList::ApplyDatum(list.Rows()[0], p);
    EXPECT_EQ(p.DatumName(), QStringLiteral("NAD27"));
    EXPECT_EQ(p.Ellipsoid(), QStringLiteral("Clarke 1866"));
    // The axis is not in the row; it follows from applying the ellipsoid's name.
    EXPECT_DOUBLE_EQ(p.MajorAxis(), 6378206.4);
    EXPECT_EQ(p.DatumRegion(), QStringLiteral("Alaska"));
    EXPECT_EQ(p.DatumShiftX, -5);
    EXPECT_EQ(p.DatumShiftZ, 172);
}

TEST_F(DatumList, HeaderOnlyMissingColumnAndMissingFile) {
    TDatumList list;
    // A header without rows is a valid, empty list and reports nothing.
    EXPECT_TRUE(list.Load(Write(kHeader)));
    EXPECT_TRUE(list.Rows().empty());
    EXPECT_TRUE(m_Reporter->Messages.isEmpty());

    // The dY column is absent, so the whole file is refused and the message names the column.
    EXPECT_FALSE(list.Load(Write("Datum\tEllipsoid\tRegion of Use\tdX\tdZ\nA\tWGS 84\tR\t0\t0\n")));
    EXPECT_TRUE(list.Rows().empty());
    EXPECT_EQ(m_Reporter->Messages, QStringList{QStringLiteral("Field \"dY\" is not within the valid range.")});

    // Drops the message about dY so that the count below covers only the absent file.
    m_Reporter->Clear();
    const QString missing = m_Dir.filePath(QStringLiteral("none/comdatums.txt"));
    EXPECT_FALSE(list.Load(missing));
    // The second attempt on the same path fails again but adds no message.
    EXPECT_FALSE(list.Load(missing));
    EXPECT_EQ(m_Reporter->Messages.size(), 1);  // reported once
}

// The choice stays within rows of the datum's own name.
TEST_F(DatumList, SelectDatumWalksRowsOfTheSameName) {
    TDatumList list;
    // The rows get indices 0 to 3 in file order, with NAD83 at index 2 splitting the NAD27 rows.
    ASSERT_TRUE(list.Load(Write(kHeader +
                                "NAD27\tClarke 1866\tAlaska\t-5\t135\t172\n"
                                "NAD27\tClarke 1866\tCONUS\t-8\t160\t176\n"
                                "NAD83\tGRS 80\tCONUS\t0\t0\t0\n"
                                "NAD27\tClarke 1866\tCanada\t-10\t158\t187\n")));
    TKVRProjection p;
    // Lower case on purpose: the datum name is matched without regard to case.
    p.SetDatumName(QStringLiteral("nad27"));
    p.SetEllipsoid(QStringLiteral("Clarke 1866"));
    const struct {
        const char* region;
        // Canada is found at 3, so the search goes on past the NAD83 row. CONUS gives 1, not the
        // NAD83 row of that region at 2. An unknown region falls back to 0, the first row with the
        // datum's name.
        int expected;
    } kCases[] = {{"Canada", 3}, {"CONUS", 1}, {"Alaska", 0}, {"Nowhere", 0}};
    for (const auto& c : kCases) {
        p.SetDatumRegion(QString::fromLatin1(c.region));
        EXPECT_EQ(list.SelectDatum(p), c.expected) << c.region;
    }
    p.SetDatumName(QStringLiteral("Potsdam"));
    // The fallback needs a matching datum name; without one the result is -1, even though the
    // ellipsoid still matches some rows.
    EXPECT_EQ(list.SelectDatum(p), -1);
}
