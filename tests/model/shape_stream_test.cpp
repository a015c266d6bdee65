// The stream form of one shape: exact layout, round trips of every shape type,
// overwriting from position 0, and refusal of truncated and lying streams.
#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <memory>

#include "model/GISShapeList.h"

namespace {

std::unique_ptr<TKVRShapePointArray> Part(std::initializer_list<TShapeVertex> vertices) {
    auto part = std::make_unique<TKVRShapePointArray>();
    for (const TShapeVertex& v : vertices) part->AddVertex(v);
    return part;
}

// The buffer starts empty, so the returned bytes are the shape's stream and nothing else. The
// result is an implicitly shared QByteArray and stays valid after the local buffer is gone.
QByteArray Save(TKVRShapeObject& shape) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    shape.SaveToStream(buffer);
    return buffer.data();
}

// QBuffer wants a pointer to a non-const array, hence the copy. An exception from LoadFromStream
// passes straight through to the caller, which the refusal tests rely on.
void Load(TKVRShapeObject& shape, const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    shape.LoadFromStream(buffer);
}

// The counts are asserted first because the loops index both shapes by a's counts. A failed ASSERT
// leaves only this helper, so the calling test runs on. Vertices are compared without a tolerance.
void ExpectSameParts(const TKVRManyPointsShape& a, const TKVRManyPointsShape& b) {
    ASSERT_EQ(a.Parts().GetCount(), b.Parts().GetCount());
    for (int p = 0; p < a.Parts().GetCount(); ++p) {
        ASSERT_EQ(a.Part(p)->GetCount(), b.Part(p)->GetCount());
        for (int v = 0; v < a.Part(p)->GetCount(); ++v) EXPECT_EQ(a.Part(p)->GetVertex(v), b.Part(p)->GetVertex(v));
    }
}

// Overwrites four bytes in place, in little-endian order on any host. The array must already reach
// to offset + 4, since nothing here checks or grows it.
void PutInt32(QByteArray& bytes, int offset, std::int32_t v) { qToLittleEndian<qint32>(v, bytes.data() + offset); }

// Offset of the shape record in a stream of version 100: the int32 version comes first, then the
// style record. The version 99 test cannot use it, as that stream has no style record.
constexpr int kHead = 4 + StyleRecordSize;

} // namespace

// Behind the head come 44 bytes: the type at 0, four extent doubles from 4, the part count at 36
// and the point count at 40. Each part then takes an int32 count and 32 bytes per vertex, so five
// vertices need 4 + 160.
TEST(ShapeStream, PolygonLayoutAndRoundTrip) {
    TKVRPolygonShape polygon;
    polygon.AddPart(Part({{0, 0, 1, 2}, {4, 0, 0, 0}, {4, 3, 0, 0}, {0, 3, 0, 0}, {0, 0, 1, 2}}));
    polygon.Styles().Brush.SetColor(0x00102030);
    polygon.Styles().Brush.SetStyleCode(9);
    polygon.Styles().Pen.SetStyleCode(3);
    const QByteArray bytes = Save(polygon);
    ASSERT_EQ(bytes.size(), kHead + 44 + 4 + 160);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData()), 100);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + kHead), 5);
    EXPECT_EQ(qFromLittleEndian<double>(bytes.constData() + kHead + 20), 4.0);   // XMax
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + kHead + 36), 1);     // parts
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + kHead + 40), 5);     // points
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + kHead + 44), 5);     // first part's count
    // Vertex 0 starts at 48, behind the first part's count. Its x and y take 16 bytes, which puts
    // z at 64.
    EXPECT_EQ(qFromLittleEndian<double>(bytes.constData() + kHead + 48 + 16), 1.0);  // z of vertex 0

    TKVRPolygonShape copy;
    Load(copy, bytes);
    EXPECT_EQ(copy.PartCount(), 1);
    EXPECT_EQ(copy.PointCount(), 5);
    EXPECT_EQ(copy.ShapeExtent(), DoubleRect(0, 0, 4, 3));
    EXPECT_TRUE(copy.HasGeometry);
    EXPECT_DOUBLE_EQ(copy.PolygonArea(), 12.0);
    ExpectSameParts(polygon, copy);
    EXPECT_EQ(copy.Styles().Brush.GetColor(), 0x00102030u);
    EXPECT_EQ(copy.Styles().Brush.StyleCode(), 9);
    EXPECT_EQ(copy.Styles().Pen.StyleCode(), 3);
}

TEST(ShapeStream, EveryShapeTypeRoundTrips) {
    TKVRPointShape point;
    point.SetShapeType(stPoint);
    point.SetXYZ(1.5, -2.5, 3.5);
    point.SetM(4.5);
    const QByteArray pointBytes = Save(point);
    // A point has neither extent nor counts: an int32 type and two sets of x, y, z and m as
    // doubles give 4 + 32 + 32 = 68 bytes.
    EXPECT_EQ(pointBytes.size(), kHead + 68);
    TKVRPointShape pointCopy;
    pointCopy.SetShapeType(stPoint);
    Load(pointCopy, pointBytes);
    EXPECT_EQ(pointCopy.PointXY(), DoublePoint(1.5, -2.5));
    EXPECT_EQ(pointCopy.CoordsCopy().Z, 3.5);

    // A stream may store a copy of the coordinates that differs from them: it is
    // kept and written back, and setting coordinates sets them in both.
    QByteArray apart = pointBytes;
    qToLittleEndian(7.25, apart.data() + kHead + 4 + 32);  // the copy's x
    TKVRPointShape loaded;
    loaded.SetShapeType(stPoint);
    Load(loaded, apart);
    EXPECT_EQ(loaded.Coords().X, 1.5);
    EXPECT_EQ(loaded.CoordsCopy().X, 7.25);
    EXPECT_EQ(loaded.CoordsCopy().M, 4.5);
    EXPECT_EQ(Save(loaded), apart);
    loaded.SetXY(8.0, 9.0);
    EXPECT_EQ(loaded.CoordsCopy().X, 8.0);
    EXPECT_EQ(loaded.CoordsCopy().Y, 9.0);
    EXPECT_EQ(loaded.CoordsCopy().Z, 3.5);
    EXPECT_EQ(pointCopy.Coords().M, 4.5);
    EXPECT_TRUE(pointCopy.HasGeometry);

    TKVRMultiPointShape multi;
    multi.AddPart(Part({{1, 1, 0, 0}, {2, 5, 0, 0}}));
    multi.AddPart(Part({{-3, 0, 9, 9}}));
    TKVRMultiPointShape multiCopy;
    Load(multiCopy, Save(multi));
    ExpectSameParts(multi, multiCopy);
    EXPECT_EQ(multiCopy.ShapeExtent(), DoubleRect(-3, 0, 2, 5));
    EXPECT_EQ(multiCopy.TypeCode, 2);

    TKVRLineShape line;
    line.AddPart(Part({{0, 0, 0, 0}, {3, 4, 0, 0}}));
    line.Parts().AddPointArray(new TKVRShapePointArray());  // an empty part
    line.AddPart(Part({{10, 10, 0, 0}, {10, 14, 0, 0}}));
    const QByteArray lineBytes = Save(line);
    // The empty part between the two lines still writes its 4-byte count, but no vertices. That
    // count sits right behind the first part's 4 + 64 = 68 bytes.
    EXPECT_EQ(lineBytes.size(), kHead + 44 + (4 + 64) + 4 + (4 + 64));
    EXPECT_EQ(qFromLittleEndian<qint32>(lineBytes.constData() + kHead + 44 + 68), 0);
    TKVRLineShape lineCopy;
    Load(lineCopy, lineBytes);
    ExpectSameParts(line, lineCopy);
    EXPECT_EQ(lineCopy.PartCount(), 3);
    EXPECT_EQ(lineCopy.PointCount(), 4);
    // The lengths are 5 and 4. The empty part adds nothing here, although PartCount includes it.
    EXPECT_DOUBLE_EQ(lineCopy.LineLength(), 9.0);
}

TEST(ShapeStream, WritingStartsAtPositionZero) {
    TKVRPointShape point;
    point.SetShapeType(stPoint);
    point.SetXY(7, 8);
    QByteArray data(200, 'x');
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    // Moves away from the start, so that a write at the current position would leave the bytes at
    // 0 as 'x' and fail the checks. The later seek to 120 does the same for loading.
    buffer.seek(150);
    point.SaveToStream(buffer);
    EXPECT_EQ(qFromLittleEndian<qint32>(data.constData()), 100);
    EXPECT_EQ(qFromLittleEndian<double>(data.constData() + kHead + 4), 7.0);
    EXPECT_EQ(data.at(kHead + 68), 'x');  // bytes behind the shape are left alone
    buffer.seek(120);
    TKVRPointShape copy;
    copy.SetShapeType(stPoint);
    copy.LoadFromStream(buffer);
    EXPECT_EQ(copy.PointXY(), DoublePoint(7, 8));
}

// The version number decides the layout: at 99 the shape record follows directly behind the 4
// version bytes. A load then takes over the version but has no styles to read, so the target keeps
// the ones it had.
TEST(ShapeStream, VersionBelowHundredHasNoStyleRecord) {
    TKVRLineShape line;
    line.Version = 99;
    line.AddPart(Part({{0, 0, 0, 0}, {1, 0, 0, 0}}));
    const QByteArray bytes = Save(line);
    EXPECT_EQ(bytes.size(), 4 + 44 + 4 + 64);
    TKVRLineShape copy;
    const TModelColor before = copy.Styles().Brush.GetColor();
    Load(copy, bytes);
    EXPECT_EQ(copy.Version, 99);
    EXPECT_EQ(copy.Styles().Brush.GetColor(), before);
    EXPECT_EQ(copy.PointCount(), 2);
}

TEST(ShapeStream, TruncatedStreamsRaiseAndLeaveTheShapeAlone) {
    TKVRPolygonShape polygon;
    polygon.AddPart(Part({{0, 0, 0, 0}, {4, 0, 0, 0}, {4, 3, 0, 0}, {0, 0, 0, 0}}));
    polygon.AddPart(Part({{1, 1, 0, 0}, {2, 1, 0, 0}, {2, 2, 0, 0}, {1, 1, 0, 0}}));
    const QByteArray full = Save(polygon);
    TKVRPointShape point;
    point.SetShapeType(stPoint);
    point.SetXY(1, 2);
    const QByteArray fullPoint = Save(point);

    // Cuts the stream at every length short of the full one, from the empty stream on, so each
    // field is cut once at its start and once at each inner byte. The target has contents of its
    // own, which shows that nothing is assigned before the whole stream has been read.
    for (int size = 0; size < full.size(); ++size) {
        TKVRPolygonShape target;
        target.AddPart(Part({{9, 9, 0, 0}, {10, 9, 0, 0}, {10, 10, 0, 0}, {9, 9, 0, 0}}));
        EXPECT_THROW(Load(target, full.left(size)), ShapeStreamError) << size;
        EXPECT_EQ(target.Parts().GetCount(), 1) << size;
        EXPECT_EQ(target.ShapeExtent(), DoubleRect(9, 9, 10, 10)) << size;
    }
    for (int size = 0; size < fullPoint.size(); ++size) {
        TKVRPointShape target;
        target.SetShapeType(stPoint);
        target.SetXY(5, 6);
        EXPECT_THROW(Load(target, fullPoint.left(size)), ShapeStreamError) << size;
        EXPECT_EQ(target.PointXY(), DoublePoint(5, 6)) << size;
    }
}

TEST(ShapeStream, LyingStreamsAreRefused) {
    TKVRLineShape line;
    line.AddPart(Part({{0, 0, 0, 0}, {3, 4, 0, 0}}));
    const QByteArray good = Save(line);
    // Each row falsifies one int32 of a valid stream holding one part with two vertices. With a
    // part count of 2, for example, the bytes end where the second part's count should begin; with
    // a point count of 3, the total no longer matches the 2 vertices in the part.
    const struct {
        const char* what;
        int offset;
        std::int32_t value;
    } lies[] = {
        {"part count far beyond the stream", kHead + 36, 0x7FFFFFFF},
        {"negative part count", kHead + 36, -1},
        {"two parts, bytes for one", kHead + 36, 2},
        {"vertex count beyond the stream", kHead + 44, 1000000},
        {"negative vertex count", kHead + 44, -5},
        {"point count that disagrees", kHead + 40, 3},
        {"another shape type", kHead, 5},
    };
    for (const auto& lie : lies) {
        QByteArray bytes = good;
        PutInt32(bytes, lie.offset, lie.value);
        TKVRLineShape target;
        EXPECT_THROW(Load(target, bytes), ShapeStreamError) << lie.what;
        EXPECT_EQ(target.Parts().GetCount(), 0) << lie.what;
        EXPECT_FALSE(target.HasGeometry) << lie.what;
    }
    // A point stream read as a line, and a line stream read as a point.
    TKVRPointShape point;
    point.SetShapeType(stPoint);
    TKVRLineShape asLine;
    EXPECT_THROW(Load(asLine, Save(point)), ShapeStreamError);
    EXPECT_THROW(Load(point, good), ShapeStreamError);
}

TEST(ShapeStream, LoadingInALayerUpdatesItsExtent) {
    TKVRPolygonShape source;
    source.AddPart(Part({{10, 10, 0, 0}, {20, 10, 0, 0}, {20, 30, 0, 0}, {10, 10, 0, 0}}));
    const QByteArray bytes = Save(source);
    TKVRShapeList layer;
    auto* polygon = new TKVRPolygonShape(&layer);
    polygon->AddPart(Part({{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}}));
    EXPECT_EQ(layer.GetExtent(), DoubleRect(0, 0, 1, 1));
    // The shape already belongs to the layer, so the load must replace its old share of the
    // layer's extent, not merely widen it: (0, 0) is no longer inside. The new triangle has base
    // 10 and height 20, hence the area of 100.
    Load(*polygon, bytes);
    EXPECT_EQ(layer.GetExtent(), DoubleRect(10, 10, 20, 30));
    EXPECT_DOUBLE_EQ(double(layer.TotalArea()), 100.0);
}
