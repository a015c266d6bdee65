#pragma once
// ASCII DXF drawings: the group-code/value pairs, the POINT, LINE, POLYLINE
// (with VERTEX and SEQEND), LWPOLYLINE and HATCH entities of the ENTITIES section, and
// the text of a written drawing. Reading walks the pairs with every index
// checked; a damaged drawing ends with a message, never a read past its end.
#include <QByteArray>
#include <QString>
#include <vector>

namespace Dxf {

struct TVertex {
    double X = 0, Y = 0, Z = 0;
};

enum TEntityKind { ekPoint, ekLine, ekPolyline, ekHatch };

struct TEntity {
    TEntityKind Kind = ekLine;
    std::vector<TVertex> Vertices;
    bool Closed = false; // a closed polyline: its first vertex is repeated at its end
    QString Layer;
    // The boundary rings of a HATCH (polyline and line-edge paths), each closed;
    // Vertices stays empty for a hatch.
    std::vector<std::vector<TVertex>> Rings;
};

// Parses the entities of a drawing. False with Error for a binary drawing, a
// value that is not a number where one is needed, or a drawing cut off inside an
// entity; Entities then holds the entities read before.
bool Parse(const QByteArray& bytes, std::vector<TEntity>& entities, QString& error);

// Builds a drawing: the header with the given limits, the line-type table, and
// one open POLYLINE per part (vertices with z 0) or one POINT per point, on the
// layer "LUB"; lines end with LF, the last without one.
class TWriter {
public:
    TWriter(double xmin, double ymin, double xmax, double ymax);
    void AddPolyline(const std::vector<TVertex>& vertices);
    void AddPoint(double x, double y, double z);
    // The finished document.
    QByteArray Finish();

private:
    void Pair(const char* code, const QString& value);
    void Pair(const char* code, const char* value);
    QByteArray m_text;
};

} // namespace Dxf
