// The overlay reader/writer: reading the formats other programs write (GDAL-made
// fixtures), writing files GDAL reads back the same, damaged input, saves that
// never lose the old copy, and the component's flags and events.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>

#include "data/BinaryIO.h"
#include "data/DataSetUnit.h"
#include "data/GISReadWrite.h"
#include "data/KVRDbf.h"
#include "model/DrawMarkUnit.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

namespace {
// OSTREL_TEST_DATA has to be a string literal macro, because it is joined to "/formats/" at
// compile time inside QStringLiteral. Names are given relative to the formats folder, as in
// "gdal/points.shp".
QString Fixture(const QString& name) { return QStringLiteral(OSTREL_TEST_DATA "/formats/") + name; }

// One finished read together with the layer it filled. Rw is handed a raw pointer to Layer, and
// members are destroyed in reverse order, so Layer must stay declared before Rw for the reader to
// go first. Tests pass this around by unique_ptr, so neither object moves after they have been
// connected.
struct TRead {
    std::unique_ptr<TKVRShapeList> Layer = std::make_unique<TKVRShapeList>();
    TKVRGISReadWrite Rw;
    // Holds what Read() returned. Read() answers true for failure, the opposite of Write(), so
    // tests assert that this is false after a good read.
    bool Failed = false;
};

// Sets type, file name and target layer before calling Read(), which reports an error when the
// layer or the file name is not set. A test that needs axis variables or error flags must build
// its own TRead, since those have to be in place before the read and there is no hook for them
// here.
std::unique_ptr<TRead> ReadFile(const QString& path, TKVRShapeFileType type) {
    auto r = std::make_unique<TRead>();
    r->Rw.SetFileType(type);
    r->Rw.ImportFileName = path;
    r->Rw.SetShapeList(r->Layer.get());
    r->Failed = r->Rw.Read();
    return r;
}

// Returns true when the save succeeded. Pass rw to set a callback beforehand or to look at
// Errors() afterwards; with no rw a local component is used and its messages are lost when the
// function returns.
bool Write(TKVRShapeList* layer, const QString& path, TKVRShapeFileType type, TKVRGISReadWrite* rw = nullptr) {
    TKVRGISReadWrite local;
    TKVRGISReadWrite& w = rw ? *rw : local;
    w.SetFileType(type);
    w.ExportFileName = path;
    w.SetShapeList(layer);
    return w.Write();
}

// Looks the record up by row number instead of going through a shape, so it also works for rows
// whose shape is null. The value comes back as text whatever the field type is.
QString Cell(TKVRShapeList* layer, int row, const QString& column) {
    return layer->Table()->GetRecordValue(column, layer->Records()->GetRecord(row));
}

// Dumps every feature of a file through GDAL's own tool, as an independent check on the writers.
// An empty result means there is nothing to compare, and callers answer it with GTEST_SKIP. That
// macro returns from the test body, so whatever stands below the skip does not run on a machine
// without ogrinfo.
QString OgrInfo(const QString& path) {
    QString exe = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
    if (exe.isEmpty()) return {};
    QProcess p;
    p.start(exe, {QStringLiteral("-al"), QStringLiteral("-q"), path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A file that can't be opened yields an empty array, so a missing output shows up as a failed
// comparison in the test and not as a crash.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Builds a closed ring of five vertices, the first one repeated at the end. Counter-clockwise
// starts at (x0, y0). Clockwise reverses the four corners and so starts at (x0, y0 + size): for
// 20, 0, 5 the ring is (20,5) (25,5) (25,0) (20,0) (20,5), the order expected in
// GdalReadsWhatWeWrite. Constructing the shape with the layer as owner is enough to make it part
// of the layer.
TKVRPolygonShape* Square(TKVRShapeList* layer, double x0, double y0, double size, bool clockwise) {
    auto* p = new TKVRPolygonShape(TShapeOwner(layer));
    auto part = std::make_unique<TKVRShapePointArray>();
    std::vector<std::pair<double, double>> v = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
    if (clockwise) std::reverse(v.begin(), v.end());
    for (auto& [x, y] : v) part->AddXY(x, y);
    part->AddXY(v[0].first, v[0].second);
    p->AddPart(std::move(part));
    return p;
}
} // namespace

// Expected values from: ogrinfo -al -q tests/data/formats/gdal/points.shp
TEST(ReadShapefile, GdalPointsWithAttributesAndANullRecord) {
    auto r = ReadFile(Fixture("gdal/points.shp"), sftShapeFile);
    ASSERT_FALSE(r->Failed) << r->Rw.Errors().join('\n').toStdString();
    TKVRShapeList* layer = r->Layer.get();
    EXPECT_EQ(layer->ShapeType, stPoint);
    ASSERT_EQ(layer->ShapeCount(), 4); // the null record is a row without a shape
    // Shape index and row index stay in step. If the null record were dropped instead of kept as
    // an empty slot, attributes of later rows would be matched to the wrong shapes.
    EXPECT_EQ(layer->Shapes(3), nullptr);
    EXPECT_EQ(Cell(layer, 3, "name"), "No place");
    auto* p = dynamic_cast<TKVRPointShape*>(layer->Shapes(2));
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->Coords().X, 1000000.125);
    EXPECT_DOUBLE_EQ(p->Coords().Y, -2000000.5);
    EXPECT_EQ(Cell(layer, 1, "name"), "Owl, barn");
    EXPECT_EQ(Cell(layer, 2, "name"), "Nest \"A\"");
    EXPECT_EQ(layer->Table()->FieldByName("count")->FieldType(), ftInteger);
    EXPECT_EQ(layer->Table()->FieldByName("value")->FieldType(), ftFloat);
    EXPECT_EQ(layer->Table()->FieldByName("seen")->FieldType(), ftDate);
    // GetRecordVariant gives typed values where Cell gives text, so these lines test the
    // conversion to integer, double and date. They also go through the shape's own Record(), which
    // checks the link from shape to row as well as the row order.
    EXPECT_EQ(layer->Table()->GetRecordVariant("count", layer->Shapes(1)->Record()).toInt(), 12);
    EXPECT_DOUBLE_EQ(layer->Table()->GetRecordVariant("value", layer->Shapes(1)->Record()).toDouble(), -2.125);
    EXPECT_EQ(layer->Table()->GetRecordVariant("seen", layer->Shapes(0)->Record()).toDateTime().date(), QDate(2004, 5, 6));
}

TEST(ReadShapefile, MeasuresZAndHolesOfGdalFiles) {
    auto pm = ReadFile(Fixture("gdal/pointm.shp"), sftShapeFile);
    ASSERT_FALSE(pm->Failed);
    ASSERT_EQ(pm->Layer->ShapeCount(), 3);
    EXPECT_DOUBLE_EQ(dynamic_cast<TKVRPointShape*>(pm->Layer->Shapes(1))->Coords().M, 6.5);

    auto lz = ReadFile(Fixture("gdal/linesz.shp"), sftShapeFile);
    ASSERT_FALSE(lz->Failed);
    ASSERT_EQ(lz->Layer->ShapeCount(), 2);
    auto* line = dynamic_cast<TKVRLineShape*>(lz->Layer->Shapes(0));
    ASSERT_EQ(line->Parts().Count(), 2);
    // Parts and vertices count from zero. The first line is (0 0 1, 10 0 2, 10 10 3) and (20 20 4,
    // 30 30 5), so vertex 2 of part 0 has Z 3 and vertex 1 of part 1 has Z 5. A reader that
    // restarted the Z array at each part would give 2 for the latter.
    EXPECT_DOUBLE_EQ(line->Part(0)->GetVertex(2).Z, 3);
    EXPECT_DOUBLE_EQ(line->Part(1)->GetVertex(1).Z, 5);
    EXPECT_EQ(Cell(lz->Layer.get(), 0, "kind"), "two parts");

    auto pz = ReadFile(Fixture("gdal/polygonzm.shp"), sftShapeFile);
    ASSERT_FALSE(pz->Failed);
    ASSERT_EQ(pz->Layer->ShapeCount(), 3); // the null geometry is a row without a shape
    auto* poly = dynamic_cast<TKVRPolygonShape*>(pz->Layer->Shapes(0));
    EXPECT_EQ(poly->Parts().Count(), 2);
    EXPECT_DOUBLE_EQ(poly->PolygonArea(), 96);
    EXPECT_EQ(pz->Layer->Shapes(1), nullptr);
    EXPECT_EQ(Cell(pz->Layer.get(), 1, "id"), "2");
    EXPECT_EQ(Cell(pz->Layer.get(), 2, "id"), "3");
}

TEST(ReadShapefile, DamagedFilesEndWithAMessageAndNoLayer) {
    QTemporaryDir dir;
    const QByteArray shp = Bytes(Fixture("gdal/polygons.shp")), shx = Bytes(Fixture("gdal/polygons.shx")),
                     dbf = Bytes(Fixture("gdal/polygons.dbf"));
    // Opening with WriteOnly truncates, so each call replaces the whole file. The QFile closes
    // when the lambda ends, which puts the bytes on disk before the reader opens the same path.
    auto put = [&](const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(data);
    };
    // Overwrites the part count of the first record. It lies after the 100-byte file header, the
    // 8-byte record header, the 4-byte shape type and the 32-byte bounding box, at offset 144. The
    // count is little-endian, so setting its three low bytes to FF turns a small number into
    // 16,777,215, far more parts than the record has room for.
    QByteArray hugeParts = shp;
    hugeParts[100 + 8 + 36] = char(0xFF), hugeParts[100 + 8 + 37] = char(0xFF), hugeParts[100 + 8 + 38] = char(0xFF);
    QByteArray badIndex = shx;
    // Index entries start at byte 100 with a big-endian offset, so this is the highest byte of the
    // first record's position. With 0x7F there, the position lies far beyond the end of the main
    // file.
    badIndex[100] = char(0x7F);
    struct Case {
        const char* what;
        QByteArray shp, shx;
        // Tells apart the two kinds of damage. True means nothing usable was found, and the read
        // must fail with an empty layer. False means some records can be saved: the read succeeds
        // with fewer than the three original shapes. Both kinds must leave a message.
        bool fails;
    } cases[] = {
        {"zero length", QByteArray(), shx, true},
        {"wrong magic", QByteArray(100, 'x') + shp.mid(100), shx, true},
        {"truncated main file", shp.left(shp.size() / 2), shx, false},
        {"huge part count", hugeParts, shx, false},
        {"random bytes", QByteArray(3000, char(0x5A)), QByteArray(500, char(0x33)), true},
    };
    // All three files are written anew for each case under the same names, so no case sees the
    // leftovers of the one before.
    for (const Case& c : cases) {
        put("bad.shp", c.shp);
        put("bad.shx", c.shx);
        put("bad.dbf", dbf);
        auto r = ReadFile(dir.filePath("bad.shp"), sftShapeFile);
        EXPECT_EQ(r->Failed, c.fails) << c.what;
        EXPECT_FALSE(r->Rw.Errors().isEmpty()) << c.what;
        if (c.fails) EXPECT_EQ(r->Layer->ShapeCount(), 0) << c.what;
        else EXPECT_LT(r->Layer->ShapeCount(), 3) << c.what; // the damaged records are dropped
    }
    // An index pointing outside the main file is not trusted: every record is read.
    put("bad.shp", shp);
    // The bad.dbf from the last loop pass is still in place, and it is the intact table, so the
    // index is the only damaged file in this read.
    put("bad.shx", badIndex);
    auto outside = ReadFile(dir.filePath("bad.shp"), sftShapeFile);
    EXPECT_EQ(outside->Layer->ShapeCount(), 3);
    EXPECT_TRUE(outside->Rw.Errors().join('\n').contains("\"bad.shx\" points outside"))
        << outside->Rw.Errors().join('\n').toStdString();
    // A missing table: every shape without attributes, reported.
    QFile::remove(dir.filePath("bad.dbf"));
    put("bad.shp", shp);
    put("bad.shx", shx);
    auto r = ReadFile(dir.filePath("bad.shp"), sftShapeFile);
    EXPECT_EQ(r->Layer->ShapeCount(), 3);
    // QStringList::contains compares whole entries, so the message must match this text exactly.
    // The index check above searches the joined text and accepts a fragment.
    EXPECT_TRUE(r->Rw.Errors().contains("DBase Database file does not exist."));
}

// The main file holds every record in order; the index only skips gaps. The
// fixture has 60 multipoint records of one to three points (so records differ in
// length). Expected values from:
//   ogrinfo -so -al tests/data/formats/gdal/multipoints.shp          (Feature Count: 60)
//   ogrinfo -al -q tests/data/formats/gdal/multipoints.shp           (features 44 and 59)
// GDAL itself refuses the cut and missing indexes unless told to rebuild them; with
//   SHAPE_RESTORE_SHX=YES ogrinfo -al -q multipoints.shp   (index cut or removed)
// it also finds all 60 features.
TEST(ReadShapefile, ACutMissingOrWrongIndexNeverLosesRecords) {
    QTemporaryDir dir;
    const QByteArray shp = Bytes(Fixture("gdal/multipoints.shp")), shx = Bytes(Fixture("gdal/multipoints.shx")),
                     dbf = Bytes(Fixture("gdal/multipoints.dbf"));
    auto put = [&](const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(data);
    };
    // A gap of 24 junk bytes after record 10, which only the index can skip.
    const int gapAt = BinaryIO::Int32BE(reinterpret_cast<const unsigned char*>(shx.constData()) + 100 + 8 * 10) * 2;
    // gapAt comes from index entry 10, counted from zero, which is the eleventh record. Index
    // offsets are in 16-bit words, hence the doubling to bytes. The junk goes in right before that
    // record, so ten records lie ahead of the gap and fifty behind it.
    QByteArray gapShp = shp.left(gapAt) + QByteArray(24, char(0x77)) + shp.mid(gapAt);
    QByteArray gapShx = shx;
    // Moves the fifty entries behind the gap. The offsets count 16-bit words, so 24 bytes of junk
    // add 12. The length in the second half of each 8-byte entry stays as it is, since the records
    // themselves did not change.
    for (int i = 10; i < 60; ++i) {
        const int at = 100 + 8 * i;
        BinaryIO::PutInt32BE(gapShx, at,
                             BinaryIO::Int32BE(reinterpret_cast<const unsigned char*>(shx.constData()) + at) + 12);
    }
    // The case that cuts the index to 459 bytes leaves 359 bytes after the header. That is 44
    // whole entries of 8 bytes and a partial one, which is where the 44 in the warning checked
    // further down comes from. A complete index for 60 records has 580 bytes.
    struct Case {
        const char* what;
        QByteArray shp, shx;
        // True when the reader must mention the index file by name. The case with a gap expects no
        // message, because there the index is valid and the junk is just something to step over.
        bool indexWarning;
    } cases[] = {
        {"whole index", shp, shx, false},
        {"index cut to 459 bytes", shp, shx.left(459), true},
        {"index cut to its header", shp, shx.left(100), true},
        {"no index", shp, QByteArray(), true},
        {"index header damaged", shp, QByteArray(60, 'x'), true},
        {"gap skipped by the index", gapShp, gapShx, false},
    };
    for (const Case& c : cases) {
        put("mp.shp", c.shp);
        put("mp.dbf", dbf);
        // Without this the "no index" case would find the index written by the case before it and
        // test nothing.
        QFile::remove(dir.filePath("mp.shx"));
        // isNull separates "no file at all" from a file with little in it. A default-made
        // QByteArray is null, while the array cut to 100 bytes is not, so the latter is still
        // written to disk.
        if (!c.shx.isNull()) put("mp.shx", c.shx);
        auto r = ReadFile(dir.filePath("mp.shp"), sftShapeFile);
        const std::string errors = r->Rw.Errors().join('\n').toStdString();
        ASSERT_FALSE(r->Failed) << c.what << errors;
        TKVRShapeList* layer = r->Layer.get();
        EXPECT_EQ(layer->ShapeType, stMultipoint);
        ASSERT_EQ(layer->ShapeCount(), 60) << c.what << errors;
        // Record 44, counted from zero, is the first one the index cut to 459 bytes no longer
        // covers. Reading it properly shows that the reader carried on in the main file after the
        // entries ran out.
        auto* p44 = dynamic_cast<TKVRMultiPointShape*>(layer->Shapes(44));
        ASSERT_TRUE(p44) << c.what;
        ASSERT_EQ(p44->Part(0)->Count(), 1);
        EXPECT_DOUBLE_EQ(p44->Part(0)->GetVertex(0).X, 67.5) << c.what;
        EXPECT_DOUBLE_EQ(p44->Part(0)->GetVertex(0).Y, 88.75) << c.what;
        // The last record proves that the position stayed right to the end. Records differ in
        // length, so a single wrong step earlier would put this one out of place, and its id of 60
        // also confirms the pairing with the table.
        auto* p59 = dynamic_cast<TKVRMultiPointShape*>(layer->Shapes(59));
        ASSERT_TRUE(p59);
        EXPECT_DOUBLE_EQ(p59->Part(0)->GetVertex(0).X, 90) << c.what;
        EXPECT_DOUBLE_EQ(p59->Part(0)->GetVertex(0).Y, 85) << c.what;
        EXPECT_EQ(Cell(layer, 59, "id"), "60") << c.what;
        EXPECT_EQ(r->Rw.Errors().join('\n').contains("\"mp.shx\""), c.indexWarning) << c.what << errors;
        if (!c.indexWarning) {
            EXPECT_TRUE(r->Rw.Errors().isEmpty()) << c.what << errors;
        }
    }

    // The warning goes through the reporter when errors are shown to the user.
    put("mp.shp", shp);
    put("mp.shx", shx.left(459));
    auto recording = std::make_unique<TRecordingReporter>();
    // The unique_ptr is about to be given away, so this raw pointer is the test's way back to the
    // recorded messages. It stays valid because the recorder is handed back by the second
    // SetErrorReporter call and lives on in kept until the test ends.
    TRecordingReporter* seen = recording.get();
    auto previous = SetErrorReporter(std::move(recording));
    // ReadFile can't be used here, since the flag for showing errors has to be set before Read()
    // runs.
    auto shown = std::make_unique<TRead>();
    shown->Rw.SetShowErrorsToUser(true);
    shown->Rw.SetFileType(sftShapeFile);
    shown->Rw.ImportFileName = dir.filePath("mp.shp");
    shown->Rw.SetShapeList(shown->Layer.get());
    EXPECT_FALSE(shown->Rw.Read());
    // Puts the earlier reporter back before the first ASSERT below. An ASSERT that fails returns
    // from the test at once, and would otherwise leave the recorder installed for the tests that
    // follow.
    auto kept = SetErrorReporter(std::move(previous));
    EXPECT_EQ(shown->Layer->ShapeCount(), 60);
    // One message for the whole file, not one for each of the 16 records missing from the index. A
    // cut index is a warning, so Read() above still reports success.
    ASSERT_EQ(seen->Messages.size(), 1);
    EXPECT_TRUE(seen->Messages[0].contains("\"mp.shx\" ends after 44 records")) << seen->Messages[0].toStdString();
    EXPECT_EQ(seen->Kinds[0], TMessageKind::mkWarning);
}

TEST(WriteShapefile, GdalReadsWhatWeWrite) {
    QTemporaryDir dir;
    TKVRShapeList layer;
    auto* name = new TKVRDataField(layer.Table());
    // The space and the lower case matter here. The dBase column comes out as SITE_NAME, and this
    // is the name expected both from ogrinfo and when the file is read back.
    name->SetName("Site name");
    name->SetFieldType(ftString);
    auto* area = new TKVRDataField(layer.Table());
    area->SetName("area");
    area->SetFieldType(ftFloat);
    // Fixes the digits written to the table: 96.5 is stored as 96.50, as the ogrinfo check below
    // expects.
    area->Decimals = 2;
    auto* seen = new TKVRDataField(layer.Table());
    seen->SetName("seen");
    seen->SetFieldType(ftDate);
    // An outer ring counter-clockwise with a clockwise hole; written the other way round.
    TKVRPolygonShape* p = Square(&layer, 0, 0, 10, false);
    auto hole = std::make_unique<TKVRShapePointArray>();
    for (auto [x, y] : std::vector<std::pair<double, double>>{{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}}) hole->AddXY(x, y);
    p->AddPart(std::move(hole));
    layer.Table()->SetRecordValue("Site name", "Marsh, north", p->Record());
    layer.Table()->SetRecordValue("area", "96.5", p->Record());
    layer.Table()->SetRecordValue("seen", "2004-05-06", p->Record());
    // This square is clockwise already, as a shapefile wants its outer rings, so it has to come
    // out unchanged. Together with the first polygon it shows that the writer turns a ring
    // according to its direction and does not simply reverse everything.
    TKVRPolygonShape* q = Square(&layer, 20, 0, 5, true);
    layer.Table()->SetRecordValue("Site name", "Pond", q->Record());
    ASSERT_TRUE(Write(&layer, dir.filePath("out.shp"), sftShapeFile));

    QString info = OgrInfo(dir.filePath("out.shp"));
    if (info.isEmpty()) GTEST_SKIP() << "ogrinfo not installed";
    EXPECT_TRUE(info.contains("SITE_NAME (String) = Marsh, north")) << info.toStdString();
    EXPECT_TRUE(info.contains("AREA (Real) = 96.50"));
    EXPECT_TRUE(info.contains("SEEN (Date) = 2004/05/06"));
    // Both rings are reversed but keep their starting vertex. The outer ring went in as (0,0)
    // (10,0) (10,10) (0,10) and comes out as (0,0) (0,10) (10,10) (10,0). The hole went in
    // clockwise and comes out counter-clockwise, still starting at (2,2).
    EXPECT_TRUE(info.contains("POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))")) << info.toStdString();
    EXPECT_TRUE(info.contains("POLYGON ((20 5,25 5,25 0,20 0,20 5))")) << info.toStdString(); // clockwise

    // And we read it back the same.
    auto r = ReadFile(dir.filePath("out.shp"), sftShapeFile);
    ASSERT_FALSE(r->Failed);
    ASSERT_EQ(r->Layer->ShapeCount(), 2);
    EXPECT_EQ(Cell(r->Layer.get(), 0, "SITE_NAME"), "Marsh, north");
    // The hole is subtracted: 10 * 10 - 2 * 2 = 96. A result of 104 would mean that the hole was
    // read back as a second outer ring.
    EXPECT_DOUBLE_EQ(dynamic_cast<TKVRPolygonShape*>(r->Layer->Shapes(0))->PolygonArea(), 96);
}

// Differs from OgrInfo in asking for the summary without the quiet switch, because the "Feature
// Count" line is part of what quiet mode leaves out.
QString OgrSummary(const QString& path) {
    QString exe = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
    if (exe.isEmpty()) return {};
    QProcess p;
    p.start(exe, {QStringLiteral("-so"), QStringLiteral("-al"), path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A null-shape record keeps its attribute row: read as a row without a shape and
// written back as a null-shape record. Expected values from:
//   ogrinfo -so -al tests/data/formats/gdal/polygons.shp   (Feature Count: 3)
//   ogrinfo -so -al tests/data/formats/gdal/points.shp     (Feature Count: 4)
//   ogrinfo -al -q tests/data/formats/gdal/polygons.shp    (feature 1: id 2, no geometry)
TEST(WriteShapefile, NullShapeRecordsKeepTheirRows) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        // nullRow counts from zero and serves two purposes: the row in the layer and the feature
        // number ogrinfo prints. In "polygons" the null record sits in the middle, in "points" it
        // is the last one.
        int rows, nullRow;
        const char* idColumn;
        const char* idValue;
    } cases[] = {{"polygons", 3, 1, "id", "2"}, {"points", 4, 3, "name", "No place"}};
    for (const Case& c : cases) {
        auto in = ReadFile(Fixture(QStringLiteral("gdal/%1.shp").arg(c.name)), sftShapeFile);
        ASSERT_FALSE(in->Failed);
        ASSERT_EQ(in->Layer->ShapeCount(), c.rows) << c.name;
        EXPECT_EQ(in->Layer->Shapes(c.nullRow), nullptr) << c.name;
        EXPECT_EQ(Cell(in->Layer.get(), c.nullRow, c.idColumn), c.idValue) << c.name;
        const QString out = dir.filePath(QStringLiteral("%1.shp").arg(c.name));
        ASSERT_TRUE(Write(in->Layer.get(), out, sftShapeFile)) << c.name;

        auto back = ReadFile(out, sftShapeFile);
        ASSERT_FALSE(back->Failed);
        ASSERT_EQ(back->Layer->ShapeCount(), c.rows) << c.name;
        EXPECT_EQ(back->Layer->Shapes(c.nullRow), nullptr) << c.name;
        // The writer puts column names in upper case, so the name that worked on the fixture has
        // to be raised before it is looked up in the copy.
        EXPECT_EQ(Cell(back->Layer.get(), c.nullRow, QString::fromLatin1(c.idColumn).toUpper()), c.idValue) << c.name;

        const QString summary = OgrSummary(out);
        if (summary.isEmpty()) GTEST_SKIP() << "ogrinfo not installed";
        EXPECT_TRUE(summary.contains(QStringLiteral("Feature Count: %1").arg(c.rows))) << summary.toStdString();
        // The null feature has its values and no geometry.
        const QString info = OgrInfo(out);
        const QString head = QStringLiteral("OGRFeature(%1):%2").arg(c.name).arg(c.nullRow);
        const qsizetype at = info.indexOf(head);
        ASSERT_GE(at, 0) << info.toStdString();
        // Cuts out the text of one feature, from its heading up to the next. For the last feature,
        // as in "points", there is no next heading: indexOf gives -1, the length becomes negative,
        // and mid then returns everything up to the end.
        const QString feature = info.mid(at, info.indexOf(QStringLiteral("OGRFeature"), at + 1) - at);
        EXPECT_TRUE(feature.contains(QStringLiteral(" = %1").arg(c.idValue))) << feature.toStdString();
        // The search is case-sensitive, and it has to be: the heading contains the layer name
        // "polygons" or "points" in lower case, which must not count as a geometry.
        EXPECT_FALSE(feature.contains(QStringLiteral("POLYGON")) || feature.contains(QStringLiteral("POINT")))
            << feature.toStdString();
    }

    // Blank shapes and shapes without parts are written as null-shape records too.
    TKVRShapeList layer;
    auto* label = new TKVRDataField(layer.Table());
    label->SetName("label");
    label->SetFieldType(ftString);
    layer.Table()->SetRecordValue("label", "square", Square(&layer, 0, 0, 1, true)->Record());
    // A null shape still adds a record, and GetRecord(1) on the next line relies on it. The
    // polygon made after it has a shape object but no parts, so the two ways of having no geometry
    // are both covered.
    layer.AddShape(nullptr);
    layer.Table()->SetRecordValue("label", "blank", layer.Records()->GetRecord(1));
    auto* empty = new TKVRPolygonShape(TShapeOwner(&layer));
    layer.Table()->SetRecordValue("label", "empty", empty->Record());
    ASSERT_TRUE(Write(&layer, dir.filePath("blank.shp"), sftShapeFile));
    auto back = ReadFile(dir.filePath("blank.shp"), sftShapeFile);
    ASSERT_EQ(back->Layer->ShapeCount(), 3);
    EXPECT_EQ(Cell(back->Layer.get(), 1, "LABEL"), "blank");
    EXPECT_EQ(Cell(back->Layer.get(), 2, "LABEL"), "empty");
    EXPECT_EQ(back->Layer->Shapes(2), nullptr);
    // Works out the exact file size. After the 100-byte header the square takes an 8-byte record
    // header and 128 bytes of content: type 4, box 32, two counts 8, one part index 4, and five
    // points of 16 bytes. Each of the two null records is a header plus its 4-byte type, so the
    // total is 260.
    EXPECT_EQ(Bytes(dir.filePath("blank.shp")).size(), 100 + (8 + 128) + 2 * (8 + 4));
}

TEST(WriteShapefile, ZAndMVariantsRoundTrip) {
    QTemporaryDir dir;
    for (const char* name : {"pointm", "linesz", "polygonzm"}) {
        auto in = ReadFile(Fixture(QStringLiteral("gdal/%1.shp").arg(name)), sftShapeFile);
        ASSERT_FALSE(in->Failed);
        QString out = dir.filePath(QStringLiteral("%1.shp").arg(name));
        ASSERT_TRUE(Write(in->Layer.get(), out, sftShapeFile)) << name;
        QString ours = OgrInfo(out);
        if (ours.isEmpty()) GTEST_SKIP() << "ogrinfo not installed";
        // The measure 6.5 is the value MeasuresZAndHolesOfGdalFiles reads from the same fixture,
        // now seen by GDAL in our copy. A writer that fell back to plain points would lose the M.
        if (QString(name) == "pointm") EXPECT_TRUE(ours.contains("POINT M (4 5 6.5)")) << ours.toStdString();
        if (QString(name) == "linesz")
            EXPECT_TRUE(ours.contains("MULTILINESTRING Z ((0 0 1,10 0 2,10 10 3),(20 20 4,30 30 5))")) << ours.toStdString();
    }
}

TEST(WriteShapefile, AFailedSaveKeepsTheOldFiles) {
    QTemporaryDir dir;
    auto in = ReadFile(Fixture("gdal/points.shp"), sftShapeFile);
    ASSERT_FALSE(in->Failed);
    const QString target = dir.filePath("keep.shp");
    ASSERT_TRUE(Write(in->Layer.get(), target, sftShapeFile));
    const QByteArray shp = Bytes(target), dbf = Bytes(dir.filePath("keep.dbf"));
    // A value no dBase column can hold stops the save after the main file was begun.
    in->Layer->Table()->SetRecordValue("name", QString(300, 'x'), in->Layer->Shapes(1)->Record());
    // Passed in so that the errors can be examined after the save; Write's local component would
    // take them with it.
    TKVRGISReadWrite rw;
    EXPECT_FALSE(Write(in->Layer.get(), target, sftShapeFile, &rw));
    EXPECT_FALSE(rw.Errors().isEmpty());
    // Both files are compared byte for byte, because the main file and the table belong together.
    // A new .shp beside an old .dbf would be as bad as losing one of them.
    EXPECT_EQ(Bytes(target), shp);
    EXPECT_EQ(Bytes(dir.filePath("keep.dbf")), dbf);
    // The four are .shp, .shx, .dbf and .cpg. Hidden files are listed too, so a temporary with a
    // leading dot would be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4); // no temporaries left
    // Cancelling the replace question writes nothing.
    TKVRGISReadWrite asking;
    // Returning false stands for the user declining. The check depends on the exact wording of the
    // question, so the text here and the one in the component must change together.
    asking.OnConfirmReplace = [](TKVRGISReadWrite*, const QString& q) {
        EXPECT_TRUE(q.contains("allready exists"));
        return false;
    };
    // Puts back a value that fits the column. With the 300 characters still there the save would
    // fail for that reason, and the test would say nothing about the callback.
    in->Layer->Table()->SetRecordValue("name", "short", in->Layer->Shapes(1)->Record());
    EXPECT_FALSE(Write(in->Layer.get(), target, sftShapeFile, &asking));
    EXPECT_EQ(Bytes(target), shp);
}

// A layer fed from a database (its data set set, as a table or a query opened
// as a layer has) writes its own table: the shapefile gets its ".dbf", and the
// dBase writer writes the file rather than answer success with nothing written.
TEST(WriteShapefile, ALayerFedFromADatabaseWritesItsTable) {
    QTemporaryDir dir;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("readwrite_feed"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    ASSERT_TRUE(db.open());
    {
        // sqlite_master exists in an empty SQLite database too, so the feed has a real table
        // without creating one. The inner block makes feed and layer go out of scope before the
        // connection is removed below.
        TSqlDataSet feed(db, QStringLiteral("sqlite_master"));
        TKVRShapeList layer;
        layer.ShapeType = stPoint;
        auto* animal = new TKVRDataField(layer.Table());
        animal->SetName("Animal");
        animal->SetFieldType(ftString);
        for (const char* name : {"elk", "lynx"}) {
            auto* p = new TKVRPointShape(TShapeOwner(&layer));
            p->SetXY(1, 2);
            layer.Table()->SetRecordValue("Animal", name, p->Record());
        }
        layer.FileType = sftDatabase;
        // Points are added before the data set is attached, so the layer's own table holds both
        // rows by now. The feed has no column named Animal, which means the expected text can come
        // from the layer's table alone.
        layer.SetDataSet(&feed);
        ASSERT_TRUE(Write(&layer, dir.filePath("fed.shp"), sftShapeFile));
        ASSERT_TRUE(QFile::exists(dir.filePath("fed.dbf")));
        ASSERT_TRUE(Write(&layer, dir.filePath("table.dbf"), sftDbase));
        for (const char* file : {"fed.dbf", "table.dbf"}) {
            TKVRDataFields back;
            TKVRDbf dbf;
            dbf.SetDataFields(&back);
            dbf.Open(dir.filePath(file));
            ASSERT_EQ(dbf.RecordCount(), 2) << file;
            // Record numbers of TKVRDbf start at 1, unlike the row numbers of a layer, so 2 is
            // "lynx", the second and last row.
            dbf.GoToRecord(2);
            EXPECT_EQ(dbf.ReadFieldByName("ANIMAL").toString(), "lynx") << file;
            dbf.Close();
        }
        layer.SetDataSet(nullptr);
    }
    db.close();
    // Replaces the last handle to the connection with an empty one. Qt warns that a connection is
    // still in use if removeDatabase is called while a QSqlDatabase copy exists, so the order
    // close, reset, remove matters.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("readwrite_feed"));
}

// Tables are written in Windows-1252 and say so: language-driver byte 0x57 and a
// ".cpg" holding "1252". Reading follows the ".cpg", else the byte. Expected texts from:
//   ogrinfo -al -q <written>.dbf                               (PLACE (String) = Nação)
//   ogrinfo -al -q tests/data/formats/gdal/accents_utf8.dbf     (Łódź, Ελλάδα; .cpg "UTF-8")
//   ogrinfo -al -q tests/data/formats/gdal/cyrillic_866.dbf     (Москва; byte 0x26, no .cpg)
TEST(DbaseCodePage, WrittenAsWindows1252AndReadInTheDeclaredPage) {
    QTemporaryDir dir;
    TKVRShapeList layer;
    auto* place = new TKVRDataField(layer.Table());
    place->SetName("Place");
    place->SetFieldType(ftString);
    layer.Table()->SetRecordValue("Place", QStringLiteral("Nação"), (new TKVRDataRecord(layer.Records())));
    TKVRDbf writer;
    writer.SetDataFields(layer.Table());
    writer.SaveToFile(dir.filePath("t.dbf"));
    const QByteArray dbf = Bytes(dir.filePath("t.dbf"));
    // Guards the access to byte 29 below: a dBase header is at least 32 bytes long, and a failed
    // save would leave an empty array here.
    ASSERT_GT(dbf.size(), 32);
    EXPECT_EQ(quint8(dbf[29]), 0x57);
    // The two accented letters take one byte each in Windows-1252, E7 and E3. In UTF-8 they would
    // take two bytes each, and this search would find nothing.
    EXPECT_TRUE(dbf.contains("Na\xE7\xE3o"));
    EXPECT_EQ(Bytes(dir.filePath("t.cpg")), QByteArray("1252"));
    // The table and its code-page file are the two.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporaries left

    TKVRDbf reader;
    reader.Open(dir.filePath("t.dbf"));
    // Unlike the layer tests, this reader has been given no table, so it uses its own
    // DataFields(). The new record is a row of that table, and ReadRecord fills it from the first
    // record, where the reader stands after Open.
    TKVRDataRecord* row = new TKVRDataRecord(reader.DataFields()->Records());
    reader.ReadRecord(row);
    EXPECT_EQ(reader.DataFields()->GetRecordValue("PLACE", row), QStringLiteral("Nação"));
    reader.Close();

    // The shapefile writer writes the code-page file beside its table too.
    auto points = ReadFile(Fixture("gdal/points.shp"), sftShapeFile);
    ASSERT_TRUE(Write(points->Layer.get(), dir.filePath("pts.shp"), sftShapeFile));
    EXPECT_EQ(Bytes(dir.filePath("pts.cpg")), QByteArray("1252"));

    // Tables of other programs: the .cpg wins, else the language-driver byte.
    struct Case {
        const char* file;
        int row;
        const char* column;
        QString text;
    } cases[] = {{"gdal/accents_utf8.dbf", 1, "name", QStringLiteral("Łódź")},
                 {"gdal/accents_utf8.dbf", 2, "place", QStringLiteral("Ελλάδα")},
                 {"gdal/cyrillic_866.dbf", 0, "name", QStringLiteral("Москва")},
                 {"gdal/points.dbf", 1, "name", QStringLiteral("Owl, barn")}};
    for (const Case& c : cases) {
        TKVRDbf in;
        in.Open(Fixture(c.file));
        // The rows in the case table count from zero and GoToRecord counts from one.
        in.GoToRecord(c.row + 1);
        TKVRDataRecord* r = new TKVRDataRecord(in.DataFields()->Records());
        in.ReadRecord(r);
        EXPECT_EQ(in.DataFields()->GetRecordValue(c.column, r), c.text) << c.file;
        EXPECT_TRUE(in.Warnings().isEmpty()) << c.file;
    }
    // An unknown code page is reported and the texts read as Windows-1252.
    QFile::copy(dir.filePath("t.dbf"), dir.filePath("u.dbf"));
    // u.dbf is a copy of t.dbf, so it still has the language-driver byte 0x57. What is unknown is
    // just the name in the .cpg. Closing the file before Open makes sure the reader finds the text
    // on disk.
    QFile cpg(dir.filePath("u.cpg"));
    ASSERT_TRUE(cpg.open(QIODevice::WriteOnly));
    cpg.write("KLINGON");
    cpg.close();
    TKVRDbf unknown;
    unknown.Open(dir.filePath("u.dbf"));
    ASSERT_EQ(unknown.Warnings().size(), 1);
    EXPECT_TRUE(unknown.Warnings()[0].contains("\"KLINGON\"")) << unknown.Warnings()[0].toStdString();
    TKVRDataRecord* u = new TKVRDataRecord(unknown.DataFields()->Records());
    unknown.ReadRecord(u);
    EXPECT_EQ(unknown.DataFields()->GetRecordValue("PLACE", u), QStringLiteral("Nação"));

    // The names a .cpg may use.
    struct Name {
        const char* text;
        const char* codec;
    } names[] = {{"1252", "windows-1252"}, {"ANSI 1251", "windows-1251"}, {"UTF-8", "UTF-8"}, {"utf8", "UTF-8"},
                 {"65001", "UTF-8"},       {"88591", "ISO-8859-1"},     {"8859-2", "ISO-8859-2"},
                 {"437", "IBM437"},        {"ISO-8859-15", "ISO-8859-15"}};
    // Comparing codec names and not mere presence catches a number that leads to the wrong page.
    // The table mixes bare numbers, a prefix, different case and missing hyphens, so that each
    // spelling has to end at one canonical codec.
    for (const Name& n : names) {
        QTextCodec* codec = Dbf::CodecForCodePage(QString::fromLatin1(n.text));
        ASSERT_TRUE(codec) << n.text;
        EXPECT_EQ(codec->name(), QByteArray(n.codec)) << n.text;
    }
    // Null is the answer for an unknown name as well as for a driver byte of 0, so callers need a
    // fallback of their own. The reader's fallback is the one tested above with the same unknown
    // name.
    EXPECT_EQ(Dbf::CodecForCodePage(QStringLiteral("KLINGON")), nullptr);
    EXPECT_EQ(Dbf::CodecForLanguageDriver(0), nullptr);
    ASSERT_TRUE(Dbf::CodecForLanguageDriver(0x57));
    EXPECT_EQ(Dbf::CodecForLanguageDriver(0x57)->name(), QByteArray("windows-1252"));

    QString info = OgrInfo(dir.filePath("t.dbf"));
    if (info.isEmpty()) GTEST_SKIP() << "ogrinfo not installed";
    EXPECT_TRUE(info.contains(QStringLiteral("PLACE (String) = Nação"))) << info.toStdString();
}

TEST(ReadWriteComponent, FlagsAndResults) {
    TKVRGISReadWrite rw;
    // The two ways of reporting exclude each other: switching raising on switches showing off.
    // Switching either one off leaves the other alone, as the second pair of checks shows.
    rw.SetShowErrorsToUser(true);
    rw.SetRaiseErrors(true);
    EXPECT_TRUE(rw.RaiseErrors());
    EXPECT_FALSE(rw.ShowErrorsToUser());
    rw.SetShowErrorsToUser(false); // clearing one never clears the other
    EXPECT_TRUE(rw.RaiseErrors());
    // Raising has to be off again here, since the reads below are expected to return true and fill
    // Errors(), not to throw.
    rw.SetRaiseErrors(false);

    TKVRShapeList layer;
    // True means failure. The missing layer is noticed before the missing file name, and the
    // second comparison with a list of one shows that each Read() starts with an empty error list.
    EXPECT_TRUE(rw.Read());
    EXPECT_EQ(rw.Errors(), QStringList{"No shape list defined."});
    rw.SetShapeList(&layer);
    EXPECT_TRUE(rw.Read());
    EXPECT_EQ(rw.Errors(), QStringList{"No file defined."});

    // Unknown types fail, and so does a DXF read of a file that is no drawing.
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.dxf"));
    junk.open(QIODevice::WriteOnly);
    junk.write("this is not a drawing");
    junk.close();
    for (TKVRShapeFileType t : {sftBitmap, sftDXF}) {
        TKVRShapeList l;
        TKVRGISReadWrite r;
        r.SetFileType(t);
        r.ImportFileName = junk.fileName();
        r.SetShapeList(&l);
        EXPECT_TRUE(r.Read()) << int(t);
        EXPECT_FALSE(r.Errors().isEmpty());
    }

    // Write returns the writer's result; switching Active off keeps the layer.
    auto in = ReadFile(Fixture("gdal/points.shp"), sftShapeFile);
    EXPECT_FALSE(Write(in->Layer.get(), "/nonexistent-folder/x.shp", sftShapeFile));
    EXPECT_TRUE(Write(in->Layer.get(), dir.filePath("ok.shp"), sftShapeFile));
    // Switching off must not be confused with clearing: the four rows the component read stay in
    // the layer.
    in->Rw.SetActive(false);
    EXPECT_EQ(in->Layer->ShapeCount(), 4);

    // RaiseErrors raises error-type problems.
    TKVRShapeList l2;
    TKVRGISReadWrite raising;
    raising.SetRaiseErrors(true);
    raising.SetFileType(sftShapeFile);
    raising.ImportFileName = dir.filePath("missing.shp");
    raising.SetShapeList(&l2);
    // The missing file that would otherwise make Read() return true now leaves as an exception, so
    // callers that set this flag have to catch it.
    EXPECT_THROW(raising.Read(), Exception);
}

TEST(TableImport, TextWithHemispheresHeadersAndTypes) {
    QTemporaryDir dir;
    auto put = [&](const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(data);
        // The path is handed back so that a call can be used directly as the argument of ReadFile.
        // The file is closed as the lambda returns, before any reader opens it.
        return f.fileName();
    };
    // Found axes: a title line, then hemisphere letters.
    auto r = ReadFile(put("fixes.txt", "Fixes\nN45.5231 W122.6765 Fox\nS10.25 E5.5 Owl\n"), sftText);
    ASSERT_FALSE(r->Failed) << r->Rw.Errors().join('\n').toStdString();
    // Columns without a header are named by position from zero. The first one starts with N or S
    // and so becomes the Y axis; the second starts with W or E and becomes X. The title line gives
    // no point, which leaves two.
    EXPECT_EQ(r->Rw.XAxisVariable, "field_1");
    EXPECT_EQ(r->Rw.YAxisVariable, "field_0");
    ASSERT_EQ(r->Layer->ShapeCount(), 2);
    auto* p = dynamic_cast<TKVRPointShape*>(r->Layer->Shapes(0));
    // West and south turn the sign, so W122.6765 is read as -122.6765 while N45.5231 stays
    // positive.
    EXPECT_DOUBLE_EQ(p->Coords().X, -122.6765);
    EXPECT_DOUBLE_EQ(p->Coords().Y, 45.5231);

    // Given axes, a header, quoted values and type guessing that never narrows.
    auto t = std::make_unique<TRead>();
    t->Rw.SetFileType(sftText);
    t->Rw.XAxisVariable = "X";
    t->Rw.YAxisVariable = "Y";
    // Each column sets a trap for type guessing. "size" goes 12, 12.5, 1 and must stay a float
    // after the last whole number; "label" goes abc, 7 and must stay text; the empty last "when"
    // must not undo the date type. The quoted "5,5" is one value with a decimal comma, and the
    // comma in "a, b" must not split the cell.
    t->Rw.ImportFileName = put("table.csv", "X,Y,count,size,label,when\n"
                                            "1.5,2.5,12,12,abc,2004-05-06\n"
                                            "3,4,7,12.5,7,2004-05-07\n"
                                            "\"5,5\",6,8,1,\"a, b\",\n");
    t->Rw.SetShapeList(t->Layer.get());
    ASSERT_FALSE(t->Rw.Read()) << t->Rw.Errors().join('\n').toStdString();
    TKVRDataFields* table = t->Layer->Table();
    EXPECT_EQ(table->FieldByName("count")->FieldType(), ftInteger);
    EXPECT_EQ(table->FieldByName("size")->FieldType(), ftFloat);
    EXPECT_EQ(table->FieldByName("label")->FieldType(), ftString);
    EXPECT_EQ(table->FieldByName("when")->FieldType(), ftDate);
    ASSERT_EQ(t->Layer->ShapeCount(), 3);
    EXPECT_EQ(Cell(t->Layer.get(), 2, "label"), "a, b");
    EXPECT_DOUBLE_EQ(dynamic_cast<TKVRPointShape*>(t->Layer->Shapes(2))->Coords().X, 5.5);

    // GDAL's CSV of the points fixture reads with its X and Y columns.
    auto g = std::make_unique<TRead>();
    g->Rw.SetFileType(sftText);
    g->Rw.XAxisVariable = "X";
    g->Rw.YAxisVariable = "Y";
    g->Rw.ImportFileName = Fixture("gdal/points.csv");
    g->Rw.SetShapeList(g->Layer.get());
    ASSERT_FALSE(g->Rw.Read());
    ASSERT_EQ(g->Layer->ShapeCount(), 4);
    EXPECT_EQ(Cell(g->Layer.get(), 2, "name"), "Nest \"A\"");
    EXPECT_DOUBLE_EQ(dynamic_cast<TKVRPointShape*>(g->Layer->Shapes(2))->Coords().X, 1000000.125);

    // Tables need axes unless they are text.
    auto d = ReadFile(Fixture("gdal/points.dbf"), sftDbase);
    // Unlike the text file above, whose axes were found from its hemisphere letters, a dBase table
    // must be told which columns hold the coordinates.
    EXPECT_TRUE(d->Failed);
    EXPECT_TRUE(d->Rw.Errors().contains("No axis variables defined."));
}

TEST(TableImport, DbaseRecordsBecomePointsForEachAxisPair) {
    QTemporaryDir dir;
    TKVRShapeList source;
    for (const char* n : {"Long1", "Lat1", "Long2", "Lat2"}) {
        auto* f = new TKVRDataField(source.Table());
        f->SetName(n);
        f->SetFieldType(ftFloat);
    }
    for (int i = 0; i < 3; ++i) {
        auto* p = new TKVRPointShape(TShapeOwner(&source));
        // The points have no coordinates set and serve to create rows. Row i holds i, i + 10, i +
        // 20 and i + 30, so any value in the result shows which row and which column it came from.
        TKVRDataRecord* rec = p->Record();
        source.Table()->SetRecordValue("Long1", QString::number(i), rec);
        source.Table()->SetRecordValue("Lat1", QString::number(i + 10), rec);
        source.Table()->SetRecordValue("Long2", QString::number(i + 20), rec);
        source.Table()->SetRecordValue("Lat2", QString::number(i + 30), rec);
    }
    ASSERT_TRUE(Write(&source, dir.filePath("pairs.dbf"), sftDbase));
    auto r = std::make_unique<TRead>();
    r->Rw.SetFileType(sftDbase);
    // Axis lists are separated by semicolons and paired by position. The names are in upper case
    // because that is how the dBase writer stored them, and the space after the semicolon in the Y
    // list checks that names are trimmed.
    r->Rw.XAxisVariable = "LONG1;LONG2";
    r->Rw.YAxisVariable = "LAT1; LAT2";
    r->Rw.ImportFileName = dir.filePath("pairs.dbf");
    r->Rw.SetShapeList(r->Layer.get());
    ASSERT_FALSE(r->Rw.Read()) << r->Rw.Errors().join('\n').toStdString();
    // Three records times two axis pairs. Both points of a record come before those of the next,
    // so shape 1 is the second pair of record 0: X = 0 + 20 and Y = 0 + 30.
    ASSERT_EQ(r->Layer->ShapeCount(), 6);
    EXPECT_DOUBLE_EQ(dynamic_cast<TKVRPointShape*>(r->Layer->Shapes(1))->Coords().X, 20);
    EXPECT_DOUBLE_EQ(dynamic_cast<TKVRPointShape*>(r->Layer->Shapes(1))->Coords().Y, 30);
}

// Expected values from: ogrinfo -al -q tests/data/formats/gdal/{points,lines,polygons}.mif
TEST(ReadMapInfo, GdalFilesWithRowsPairedToObjects) {
    auto pts = ReadFile(Fixture("gdal/points.mif"), sftMapInfo);
    ASSERT_FALSE(pts->Failed) << pts->Rw.Errors().join('\n').toStdString();
    ASSERT_EQ(pts->Layer->ShapeCount(), 3);
    EXPECT_EQ(Cell(pts->Layer.get(), 1, "name"), "Owl, barn");
    EXPECT_EQ(pts->Layer->Table()->GetRecordVariant("count", pts->Layer->Shapes(1)->Record()).toInt(), 12);

    auto lines = ReadFile(Fixture("gdal/lines.mif"), sftMapInfo);
    ASSERT_FALSE(lines->Failed);
    ASSERT_EQ(lines->Layer->ShapeCount(), 2);
    EXPECT_EQ(dynamic_cast<TKVRLineShape*>(lines->Layer->Shapes(0))->Parts().Count(), 2);
    EXPECT_EQ(Cell(lines->Layer.get(), 1, "kind"), "one part");

    // The second object is NONE: the third object takes the third row.
    auto polys = ReadFile(Fixture("gdal/polygons.mif"), sftMapInfo);
    ASSERT_FALSE(polys->Failed);
    ASSERT_EQ(polys->Layer->ShapeCount(), 2);
    // Two shapes from three rows. If the NONE object did not use up its row, the second shape
    // would get id 2.
    EXPECT_EQ(Cell(polys->Layer.get(), 1, "id"), "3");
    EXPECT_EQ(polys->Layer->Shapes(0)->Styles().Brush.StyleCode(), bsClear);

    QTemporaryDir dir;
    QFile bad(dir.filePath("bad.mif"));
    bad.open(QIODevice::WriteOnly);
    // Announces a region with 99,999,999 rings and then ends. The reader has to fail on the
    // missing data and leave the layer empty, without relying on the announced count.
    bad.write("Version 300\nColumns 1\n a Char(3)\nData\nRegion 99999999\n");
    bad.close();
    auto b = ReadFile(bad.fileName(), sftMapInfo);
    EXPECT_TRUE(b->Failed);
    EXPECT_EQ(b->Layer->ShapeCount(), 0);
}

TEST(Dxf, ReadsGdalDrawingsAndWritesOnesGdalReads) {
    auto lines = ReadFile(Fixture("gdal/lines.dxf"), sftDXF);
    ASSERT_FALSE(lines->Failed);
    EXPECT_EQ(lines->Layer->ShapeType, stLine);
    EXPECT_EQ(lines->Layer->ShapeCount(), 3);
    auto points = ReadFile(Fixture("gdal/points.dxf"), sftDXF);
    ASSERT_FALSE(points->Failed);
    EXPECT_EQ(points->Layer->ShapeCount(), 3);
    auto polys = ReadFile(Fixture("gdal/polygons.dxf"), sftDXF);
    ASSERT_FALSE(polys->Failed);
    ASSERT_EQ(polys->Layer->ShapeCount(), 3);
    // Shows that the hole drawn as a ring of its own was joined to its outer ring again, since the
    // area is the one with the hole taken off.
    EXPECT_DOUBLE_EQ(dynamic_cast<TKVRPolygonShape*>(polys->Layer->Shapes(0))->PolygonArea(), 96);

    QTemporaryDir dir;
    ASSERT_TRUE(Write(polys->Layer.get(), dir.filePath("out.dxf"), sftDXF));
    QByteArray text = Bytes(dir.filePath("out.dxf"));
    // Group codes are padded to three characters and lines end in a bare line feed. The file is
    // read as raw bytes, so a change in either breaks this check, as would a line break after the
    // closing EOF.
    EXPECT_TRUE(text.startsWith("  0\nSECTION"));
    EXPECT_TRUE(text.endsWith("EOF"));
    QString info = OgrInfo(dir.filePath("out.dxf"));
    if (info.isEmpty()) GTEST_SKIP() << "ogrinfo not installed";
    // Three polygons give four polylines, because the first one is written as two: its outer ring
    // and its hole.
    EXPECT_EQ(info.count("LINESTRING"), 4) << info.toStdString(); // one polyline per ring
    EXPECT_TRUE(info.contains("LINESTRING Z (2 2 0,4 2 0,4 4 0,2 4 0,2 2 0)")) << info.toStdString();
}

TEST(KmlSvg, EscapedTextHolesAsInnerBoundariesAndGdalReadsThem) {
    QTemporaryDir dir;
    TKVRShapeList layer;
    layer.Name = "Dens & <roosts>";
    TKVRPolygonShape* p = Square(&layer, 0, 0, 10, false);
    auto hole = std::make_unique<TKVRShapePointArray>();
    for (auto [x, y] : std::vector<std::pair<double, double>>{{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}}) hole->AddXY(x, y);
    p->AddPart(std::move(hole));
    p->Styles().Brush.SetColor(0x0000FF);
    ASSERT_TRUE(Write(&layer, dir.filePath("out.kml"), sftKeyholeXML));
    QString kml = QString::fromUtf8(Bytes(dir.filePath("out.kml")));
    EXPECT_TRUE(kml.contains("<name>Dens &amp; &lt;roosts&gt;</name>"));
    EXPECT_TRUE(kml.contains("<innerBoundaryIs>"));
    // KML orders colour bytes as alpha, blue, green, red. The brush colour 0000FF fills the last
    // three and 7D in front makes the fill partly transparent.
    EXPECT_TRUE(kml.contains("<color>7D0000FF</color>"));
    EXPECT_FALSE(kml.contains("GeometryCollection"));

    ASSERT_TRUE(Write(&layer, dir.filePath("out.svg"), sftSVG));
    QString svg = QString::fromUtf8(Bytes(dir.filePath("out.svg")));
    // The identifiers end in the shape number and the part number, so the outer ring and the hole
    // of shape 0 can be told apart.
    EXPECT_TRUE(svg.contains("_0_0\"") && svg.contains("_0_1\""));
    // SVG counts Y downwards, so the writer negates it: a layer reaching from 0 to 10 becomes -10
    // to 0. The box is given as left, top, width and height, hence 0, -10, 10, 10.
    EXPECT_TRUE(svg.contains("viewBox=\"0,-10,10,10\""));

    QString info = OgrInfo(dir.filePath("out.kml"));
    if (info.isEmpty()) GTEST_SKIP() << "ogrinfo not installed";
    // Both rings keep the direction and order in which they were built, unlike in the shapefile,
    // where they are turned. Z is written as 0 for a layer that has none.
    EXPECT_TRUE(info.contains("POLYGON Z ((0 0 0,10 0 0,10 10 0,0 10 0,0 0 0),(2 2 0,2 4 0,4 4 0,4 2 0,2 2 0))"))
        << info.toStdString();
}

TEST(TextExport, VerticesKeepFullPrecision) {
    QTemporaryDir dir;
    TKVRShapeList layer;
    auto* l = new TKVRLineShape(TShapeOwner(&layer));
    auto part = std::make_unique<TKVRShapePointArray>();
    // One value needs all fifteen of its digits, the other is so small that a fixed number of
    // decimals would turn it into zero or cut it short.
    part->AddXY(123456.789012345, 0.1);
    part->AddXY(-1e-7, 42);
    l->AddPart(std::move(part));
    ASSERT_TRUE(Write(&layer, dir.filePath("v.txt"), sftText));
    QStringList lines = QString::fromLatin1(Bytes(dir.filePath("v.txt"))).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "0");
    // Uses EXPECT_EQ on doubles on purpose: the text has to give back exactly the same number, not
    // one within a few units of rounding. X is the second column, after the tab.
    EXPECT_EQ(lines[1].split('\t')[1].toDouble(), 123456.789012345);
    EXPECT_EQ(lines[2].split('\t')[1].toDouble(), -1e-7);
    EXPECT_EQ(lines[3], "END");
    QStringList text;
    // The same vertices through the function that fills a string list, here with a comma between
    // columns. Its first line is 1 where the file written above starts with 0, so the two headings
    // are not interchangeable.
    TextFileFunctions::PolygonToText(",", text, l);
    EXPECT_EQ(text.first(), "1");
    EXPECT_EQ(text[1].split(',')[1].toDouble(), 123456.789012345);
}
