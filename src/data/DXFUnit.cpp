/*
 * Turns a layer's shapes into DXF bytes, and DXF entities back into shapes. Writing collects
 * points and part outlines in one Dxf::TWriter and passes the finished bytes to
 * WriteFileAtomically, so the drawing is complete in memory before the target is touched. Reading
 * parses the whole file first, so a parse error comes before any shape is added; then it settles
 * the layer's shape type and adds the entities that fit it. Warnings belong to the latest read,
 * because ReadDXF clears them at its start.
 */
#include "data/DXFUnit.h"

#include "data/AtomicFileSet.h"
#include "data/DxfFormat.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

#include <QFile>
#include <QFileInfo>

bool TKvrDXFClass::WriteDXF(const QString& fileName, TKVRShapeList* layer, QString& error) {
    TDoubleRect e = layer->GetExtent();
    // The extent goes into the writer's constructor, so a layer without shapes is given a plain
    // zero box here.
    if (layer->ShapeCount() == 0) e = TDoubleRect{0, 0, 0, 0};
    Dxf::TWriter writer(e.XMin, e.YMin, e.XMax, e.YMax);
    std::vector<Dxf::TVertex> vertices;
    for (int i = 0; i < layer->ShapeCount(); ++i) {
        TKVRShapeObject* s = layer->Shapes(i);
        if (auto* p = dynamic_cast<TKVRPointShape*>(s)) {
            writer.AddPoint(p->Coords().X, p->Coords().Y, 0);
        } else if (auto* m = dynamic_cast<TKVRManyPointsShape*>(s)) {
            // Parts stay separate: a shape with three parts gives three polylines. Heights are not
            // carried over; Z is written as 0.
            for (int j = 0; j < m->Parts().Count(); ++j) {
                const TKVRShapePointArray* part = m->Part(j);
                vertices.clear();
                for (int k = 0; k < part->Count(); ++k) {
                    TShapeVertex v = part->GetVertex(k);
                    vertices.push_back({v.X, v.Y, 0});
                }
                if (!vertices.empty()) writer.AddPolyline(vertices);
            }
        }
    }
    QByteArray bytes = writer.Finish();
    return WriteFileAtomically(fileName, bytes, error);
}

bool TKvrDXFClass::ReadDXF(const QString& fileName, TKVRShapeList* layer, QString& error) {
    m_warnings.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open file \"%1\". %2").arg(QFileInfo(fileName).fileName(), file.errorString());
        return false;
    }
    std::vector<Dxf::TEntity> entities;
    if (!Dxf::Parse(file.readAll(), entities, error)) {
        error = QStringLiteral("\"%1\": %2").arg(QFileInfo(fileName).fileName(), error);
        return false;
    }
    auto kindOf = [](const Dxf::TEntity& e) {
        return e.Kind == Dxf::ekPoint ? stPoint : e.Kind == Dxf::ekHatch ? stPolygon : stLine;
    };
    // Settled before the loop, which compares every entity with it. A drawing without entities
    // leaves an untyped layer untyped.
    if (layer->ShapeType == stNull && !entities.empty()) layer->ShapeType = kindOf(entities.front());
    int skipped = 0;
    std::vector<TShapeVertex> vertices;
    // Also adds the part's vertices to the layer's TotalPoints, so call it once for each part that
    // is really added.
    auto makePart = [&](const std::vector<Dxf::TVertex>& from) {
        vertices.clear();
        for (const Dxf::TVertex& v : from) vertices.push_back(TShapeVertex{v.X, v.Y, v.Z, 0});
        auto part = std::make_unique<TKVRShapePointArray>();
        part->LoadVertices(vertices.data(), int(vertices.size()));
        layer->TotalPoints += int(vertices.size());
        return part;
    };
    for (const Dxf::TEntity& e : entities) {
        if (kindOf(e) != layer->ShapeType) {
            ++skipped;
            continue;
        }
        switch (e.Kind) {
        case Dxf::ekPoint: {
            auto* p = new TKVRPointShape(TShapeOwner(layer));
            p->SetPointXYZ(e.Vertices[0].X, e.Vertices[0].Y, e.Vertices[0].Z);
            break;
        }
        case Dxf::ekLine:
        case Dxf::ekPolyline: {
            auto* l = new TKVRLineShape(TShapeOwner(layer));
            l->AddPart(makePart(e.Vertices));
            break;
        }
        case Dxf::ekHatch: {
            auto* p = new TKVRPolygonShape(TShapeOwner(layer));
            // All rings go into one polygon: a hatch with two rings becomes one shape with two
            // parts.
            for (const auto& ring : e.Rings) p->AddPart(makePart(ring));
            break;
        }
        }
    }
    if (skipped > 0)
        m_warnings << QStringLiteral("%1 entities of other kinds than the layer's were not read: a layer holds one kind of shape.")
                          .arg(skipped);
    return true;
}
