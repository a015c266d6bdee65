/*
 * Turns parallel vectors of coordinates, times and visibility flags into one point shape per
 * position, and turns doubles into texts that fit the time argument.
 */
#pragma once
// Point layers for the movement and space-time tests: coordinates, an
// optional time column named "Time" set as the layer's date/time variable,
// and hidden points.
#include <QString>

#include <memory>
#include <vector>

#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

namespace movementfix {

// The loop runs over x and indexes the others unchecked, so y must be at least as long as x, and
// times and visible must be either empty or that long too. The caller owns the layer.
inline std::unique_ptr<TKVRShapeList> PathLayer(const std::vector<double>& x, const std::vector<double>& y,
                                                const std::vector<QString>& times = {},
                                                const std::vector<bool>& visible = {},
                                                const QString& fileName = QStringLiteral("/data/elk.shp")) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPoint;
    layer->FileName = fileName;
    layer->Name = QStringLiteral("elk.shp");
    if (!times.empty()) {
        TKVRDataField* f = layer->Table()->NewField();
        f->SetName(QStringLiteral("Time"));
        f->SetFieldType(ftString);
        f->SetWidth(30);
        layer->FileParameters().Variables().DateVariable = QStringLiteral("Time");
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        auto* p = new TKVRPointShape(layer.get());
        p->SetXY(x[i], y[i]);
        if (!times.empty()) layer->Table()->SetRecordValue(QStringLiteral("Time"), times[i], p->Record());
        if (!visible.empty() && !visible[i]) p->SetVisible(false);
    }
    return layer;
}

inline std::vector<QString> Texts(const std::vector<double>& values) {
    std::vector<QString> out;
    // Seventeen significant digits let a double be parsed back to the same value, so a time serial
    // handed over as text loses nothing.
    for (double v : values) out.push_back(QString::number(v, 'g', 17));
    return out;
}

} // namespace movementfix
