// The stream form of one shape: version, style record, then a point body or a
// parted body. Reading checks every count against the bytes that are left and
// changes the shape only once the whole stream has been read.
#include <QBuffer>
#include <QIODevice>
#include <QtEndian>

#include <cstring>
#include <vector>

#include "model/GISShapeList.h"

namespace {

// Type code (4 bytes) plus two blocks of four doubles (2 x 32 bytes): 4 + 64 = 68.
constexpr int PointBodySize = 68;
// Type code (4), the box as four doubles (32), part count (4) and point count (4): 44 bytes before
// the first part.
constexpr int PartedHeaderSize = 44;

[[noreturn]] void Fail(const QString& text) { throw ShapeStreamError(text); }

// A short write counts as a failure too, so a truncated record never passes as saved.
void WriteBytes(QIODevice& stream, const void* data, qint64 size) {
    if (stream.write(static_cast<const char*>(data), size) != size) Fail(QStringLiteral("Stream write error"));
}

void WriteInt32(QIODevice& stream, std::int32_t v) {
    char b[4];
    qToLittleEndian<qint32>(v, b);
    WriteBytes(stream, b, 4);
}

void WriteDouble(QIODevice& stream, double v) {
    char b[8];
    qToLittleEndian<double>(v, b);
    WriteBytes(stream, b, 8);
}

// Reads from the in-memory copy of the stream.
class Reader {
public:
    explicit Reader(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    qint64 Left() const { return m_bytes.size() - m_pos; }
    // Compares n with the bytes left instead of adding it to the position, so a huge n cannot
    // overflow the test.
    void Need(qint64 n) const {
        if (n < 0 || Left() < n) Fail(QStringLiteral("Stream read error"));
    }
    std::int32_t Int32() {
        Need(4);
        const std::int32_t v = qFromLittleEndian<qint32>(m_bytes.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    double Double() {
        Need(8);
        const double v = qFromLittleEndian<double>(m_bytes.constData() + m_pos);
        m_pos += 8;
        return v;
    }
    // The returned pointer aims into m_bytes and is good only as long as the reader lives; callers
    // copy what they keep.
    const char* Take(qint64 n) {
        Need(n);
        const char* p = m_bytes.constData() + m_pos;
        m_pos += n;
        return p;
    }
    qint64 Pos() const { return m_pos; }

private:
    QByteArray m_bytes;
    qint64 m_pos = 0;
};

// Rewinds first, so the shape has to start at the beginning of the stream, wherever the caller
// left the position.
QByteArray ReadWhole(QIODevice& stream) {
    if (!stream.seek(0)) Fail(QStringLiteral("Stream read error"));
    return stream.readAll();
}

} // namespace

// Rewinds and writes the part common to all shapes, so it must run before any body is written. The
// style record is present only for versions above 99; ReadHead and LoadHead make the same test,
// and the three have to stay in step or the body is read from the wrong offset.
void TKVRShapeObject::SaveHead(QIODevice& stream) {
    if (!stream.seek(0)) Fail(QStringLiteral("Stream write error"));
    WriteInt32(stream, Version);
    if (Version > 99) Styles().WriteStyleRecord(stream);
}

void TKVRShapeObject::LoadHead(QIODevice& stream) {
    // Only used by classes without a body of their own.
    Reader reader(ReadWhole(stream));
    const std::int32_t version = reader.Int32();
    QByteArray style;
    if (version > 99) style = QByteArray(reader.Take(StyleRecordSize), StyleRecordSize);
    // Assigned only after Take has succeeded, so a stream too short for its style record leaves
    // the shape's version as it was.
    Version = version;
    if (!style.isEmpty()) {
        QByteArray copy = style;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        Styles().ReadStyleRecord(version, buffer);
    }
}

void TKVRShapeObject::SaveToStream(QIODevice& stream) { SaveHead(stream); }

void TKVRShapeObject::LoadFromStream(QIODevice& stream) { LoadHead(stream); }

namespace {
// Version and style record of a stream held in reader; the style record is
// applied later, once the body has been read too.
struct Head {
    std::int32_t Version = 0;
    QByteArray Style;
};

Head ReadHead(Reader& reader) {
    Head head;
    head.Version = reader.Int32();
    if (head.Version > 99) head.Style = QByteArray(reader.Take(StyleRecordSize), StyleRecordSize);
    return head;
}

// An empty Style means a version of 99 or below; the shape then keeps the styles it already has.
void ApplyStyle(const Head& head, TGraphicStyles& styles) {
    if (head.Style.isEmpty()) return;
    QByteArray copy = head.Style;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    styles.ReadStyleRecord(head.Version, buffer);
}
} // namespace

void TKVRPointShape::SaveToStream(QIODevice& stream) {
    SaveHead(stream);
    WriteInt32(stream, TypeCode);
    // LoadFromStream reads the blocks back in this order: the coordinates first, then their copy.
    const TPointCoords* blocks[] = {&m_coords, &CoordsCopy()};
    for (const TPointCoords* c : blocks) {
        WriteDouble(stream, c->X);
        WriteDouble(stream, c->Y);
        WriteDouble(stream, c->Z);
        WriteDouble(stream, c->M);
    }
}

void TKVRPointShape::LoadFromStream(QIODevice& stream) {
    Reader reader(ReadWhole(stream));
    const Head head = ReadHead(reader);
    // Checks for the whole body at once, so the reads below cannot run out halfway.
    reader.Need(PointBodySize);
    const std::int32_t typeCode = reader.Int32();
    if (typeCode != 1) Fail(QStringLiteral("Stream holds shape type %1, not a point").arg(typeCode));
    TPointCoords coords[2];
    for (TPointCoords& c : coords) {
        c.X = reader.Double();
        c.Y = reader.Double();
        c.Z = reader.Double();
        c.M = reader.Double();
    }
    // The reads and checks of the stream are done; the shape's members change only from here on.
    Version = head.Version;
    ApplyStyle(head, Styles());
    TypeCode = typeCode;
    m_coords = coords[0];
    SetCoordsCopy(coords[1]);
    // A point read from a stream has its coordinates.
    HasGeometry = true;
    if (m_layer) m_layer->GeometryGrew(ShapeExtent());
}

void TKVRManyPointsShape::SaveToStream(QIODevice& stream) {
    SaveHead(stream);
    m_partCount = m_parts.GetCount();
    std::int64_t points = 0;
    // A null part counts as zero vertices here and is written as a zero count below, so it comes
    // back as an empty part.
    for (int i = 0; i < m_parts.GetCount(); ++i) points += m_parts.PartAt(i) ? m_parts.PartAt(i)->GetCount() : 0;
    m_pointCount = int(points);
    const TDoubleRect e = ShapeExtent();
    WriteInt32(stream, TypeCode);
    WriteDouble(stream, e.XMin);
    WriteDouble(stream, e.YMin);
    WriteDouble(stream, e.XMax);
    WriteDouble(stream, e.YMax);
    WriteInt32(stream, m_partCount);
    WriteInt32(stream, m_pointCount);
    for (int i = 0; i < m_parts.GetCount(); ++i) {
        const TKVRShapePointArray* part = m_parts.PartAt(i);
        const int n = part ? part->GetCount() : 0;
        WriteInt32(stream, n);
        // The vertices go out as one block of 32-byte records, so the memory layout of
        // TShapeVertex is part of the stream format. With version 99 or below, one part of three
        // vertices gives 4 + 44 + 4 + 96 = 148 bytes.
        if (n > 0) WriteBytes(stream, part->Memory(), qint64(n) * qint64(sizeof(TShapeVertex)));
    }
}

void TKVRManyPointsShape::LoadFromStream(QIODevice& stream) {
    Reader reader(ReadWhole(stream));
    const Head head = ReadHead(reader);
    reader.Need(PartedHeaderSize);
    const std::int32_t typeCode = reader.Int32();
    // The type code must match the shape's own type; 0 stands for any other shape type, which
    // accepts each of the three parted codes.
    const int expected = ShapeType() == stMultipoint ? 2 : ShapeType() == stLine ? 3 : ShapeType() == stPolygon ? 5 : 0;
    if ((expected != 0 && typeCode != expected) || (expected == 0 && typeCode != 2 && typeCode != 3 && typeCode != 5))
        Fail(QStringLiteral("Stream holds shape type %1, not a %2").arg(typeCode).arg(ShapeTypeDisplayName(ShapeType())));
    TDoubleRect extent;
    extent.XMin = reader.Double();
    extent.YMin = reader.Double();
    extent.XMax = reader.Double();
    extent.YMax = reader.Double();
    const std::int32_t partCount = reader.Int32();
    const std::int32_t pointCount = reader.Int32();
    // Every part needs at least its 4-byte count.
    if (partCount < 0 || qint64(partCount) * 4 > reader.Left())
        Fail(QStringLiteral("Shape stream part count %1 exceeds the stream").arg(partCount));
    // Holds the new parts until the stream has passed every check; if Fail throws midway they are
    // freed and the old geometry stays.
    std::vector<std::unique_ptr<TKVRShapePointArray>> parts;
    parts.reserve(std::size_t(partCount));
    std::int64_t points = 0;
    for (int i = 0; i < partCount; ++i) {
        const std::int32_t n = reader.Int32();
        // The product is taken in 64 bits: 100,000,000 vertices need 3,200,000,000 bytes, which
        // would overflow an int. Testing before the resize below also keeps a false count from
        // causing a huge allocation.
        if (n < 0 || qint64(n) * qint64(sizeof(TShapeVertex)) > reader.Left() || n > MaxArrayCount)
            Fail(QStringLiteral("Shape stream part %1 claims %2 vertices beyond the stream").arg(i).arg(n));
        auto part = std::make_unique<TKVRShapePointArray>();
        const char* data = reader.Take(qint64(n) * qint64(sizeof(TShapeVertex)));
        // Copied through a vector because the bytes need not be aligned for doubles: without a
        // style record the first vertex starts at offset 4 + 44 + 4 = 52, not a multiple of 8.
        std::vector<TShapeVertex> vertices;
        vertices.resize(std::size_t(n));
        if (n > 0) std::memcpy(vertices.data(), data, std::size_t(n) * sizeof(TShapeVertex));
        part->LoadVertices(vertices.data(), n);
        points += n;
        parts.push_back(std::move(part));
    }
    // The header's total must agree with the sum of the part counts, summed in 64 bits so that it
    // cannot wrap to a matching value.
    if (points != pointCount)
        Fail(QStringLiteral("Shape stream point count %1 does not match its %2 vertices").arg(pointCount).arg(points));

    // Everything was read: replace the shape's geometry.
    Version = head.Version;
    ApplyStyle(head, Styles());
    while (m_parts.GetCount() > 0) delete m_parts.Delete(m_parts.GetCount() - 1);
    TypeCode = typeCode;
    m_partCount = 0;
    m_pointCount = 0;
    for (auto& part : parts) {
        // Ownership passes from the unique_ptr to the part list.
        TKVRShapePointArray* raw = part.release();
        if (raw->GetCount() == 0) {
            // Empty parts are kept and counted, so the counts match the stream.
            m_parts.Add(raw);
            AdoptPart(raw);
            continue;
        }
        AddPart(raw);
    }
    RecountParts();
    m_extent = extent;
    // While HasGeometry is false the box from the stream stands as it was read.
    m_extentDirty = HasGeometry;  // the vertices, not the stored box, decide the extent
    ResetMeasures();
    // The layer is told last, when parts, counts and extent already describe the new geometry.
    if (m_layer) m_layer->GeometryChanged();
}
