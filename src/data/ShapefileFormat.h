#pragma once
// The byte layout of shapefile main (.shp) and index (.shx) files: the 100-byte
// header and one record's content, read with full bounds checking and written
// in the published layout. Knows nothing of layers; the reader/writer component
// turns these records into shapes and back.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace Shapefile {

constexpr int HeaderSize = 100;
constexpr int FileCode = 9994;
constexpr int Version = 1000;
// M values below this mark "no data".
constexpr double NoDataM = -1.0e38;

enum TShpFamily { sfNull = 0, sfPoint = 1, sfLine = 3, sfPolygon = 5, sfMultipoint = 8, sfUnknown = -1 };

// The family of a record or header type: 0 null; 1, 11, 21 point; 3, 13, 23 line;
// 5, 15, 25, 31 polygon; 8, 18, 28 multipoint; anything else unknown.
TShpFamily Family(int shapeType);
bool HasZ(int shapeType); // 11, 13, 15, 18, 31
bool HasM(int shapeType); // the Z types and 21, 23, 25, 28

struct THeader {
    std::int32_t FileLengthWords = 50;
    std::int32_t ShapeType = 0;
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    double ZMin = 0, ZMax = 0, MMin = 0, MMax = 0;
};

// Reads a header from the first bytes of a main or index file. False (with a
// message) when there are fewer than 100 bytes or the file code is not 9994.
bool ParseHeader(const unsigned char* data, std::size_t size, THeader& header, QString& error);
// Appends the 100-byte header.
void AppendHeader(QByteArray& out, const THeader& header);

// One record's geometry. Points use element 0 of X/Y (and Z/M when present).
// Z and M are empty when the record carries none.
struct TGeometry {
    std::int32_t ShapeType = 0;
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    std::vector<std::int32_t> PartStarts; // first vertex of each part
    std::vector<std::int32_t> PartTypes;  // multipatch (31) only
    std::vector<double> X, Y, Z, M;

    void Clear();
    int PartCount() const { return int(PartStarts.size()); }
    int PointCount() const { return int(X.size()); }
    // Vertex range [first, last) of part i.
    int PartBegin(int i) const { return PartStarts[std::size_t(i)]; }
    int PartEnd(int i) const { return i + 1 < PartCount() ? PartStarts[std::size_t(i) + 1] : PointCount(); }
};

// Parses one record's content (the bytes after the 8-byte record header, Length
// of them). Every count and part start is checked against Length; M values are
// read only when the content is long enough to hold them. Returns an empty text
// on success, else what is wrong with the record.
QString ParseContent(const unsigned char* data, std::size_t length, TGeometry& geometry);

// Content length in 16-bit words of a record written by AppendContent.
std::int32_t ContentWords(const TGeometry& geometry);
// Appends the content of a record of geometry.ShapeType (0, 1, 11, 21, 8, 18,
// 28, 3, 13, 23, 5, 15, 25): X/Y and, for Z and M types, Z and M (missing M
// values are written as no-data). The bounding boxes are computed here.
void AppendContent(QByteArray& out, const TGeometry& geometry);

// Closes every ring (appending the first vertex when the last differs) and
// orients rings as shapefiles require: outer rings clockwise, holes (rings inside
// an odd number of other rings) counter-clockwise. Works on geometry in place.
void NormalisePolygonRings(TGeometry& geometry);

// Signed area (positive counter-clockwise) of vertices [first, last).
double RingSignedArea(const TGeometry& g, int first, int last);

} // namespace Shapefile
