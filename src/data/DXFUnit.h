#pragma once
// Writes a layer as an ASCII DXF drawing and reads the POINT, LINE, POLYLINE,
// LWPOLYLINE and HATCH entities of a drawing into a layer. Attributes are neither
// written nor read.
#include <QString>
#include <QStringList>

class TKVRShapeList;

class TKvrDXFClass {
public:
    // Every part of every shape of the layer's active view as one open POLYLINE
    // on the layer "LUB" (points as POINT entities). Written through a temporary;
    // false with Error when the file cannot be written.
    bool WriteDXF(const QString& fileName, TKVRShapeList* layer, QString& error);
    // Adds the drawing's entities to the layer. An untyped layer takes the kind of
    // the first entity (points, lines, or polygons for hatches); entities of
    // other kinds are skipped and counted in Warnings. False with Error when the
    // file cannot be read or is damaged.
    bool ReadDXF(const QString& fileName, TKVRShapeList* layer, QString& error);
    const QStringList& Warnings() const { return m_warnings; }

private:
    QStringList m_warnings;
};
