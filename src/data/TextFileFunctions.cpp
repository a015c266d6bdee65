/*
 * Writes the parts of a shape as text lines, one block per part; each block closes with its own
 * END and the whole list with one more.
 */
#include "data/TextFileParser.h"

#include "model/ProgramValues.h"
#include "data/NumberText.h"
#include "model/GISShape.h"

namespace TextFileFunctions {

void PolygonToText(const QString& delimiter, QStringList& strings, TKVRShapeObject* shape) {
    auto* m = dynamic_cast<TKVRManyPointsShape*>(shape);
    if (!m) return;
    const int decimals = std::max(0, std::min(ProgramSettings().FloatAccuracy, 18));
    // Two parts of 3 vertices each give 2 * (1 + 3 + 1) + 1 = 11 lines.
    for (int j = 0; j < m->Parts().Count(); ++j) {
        strings << QString::number(j + 1);
        const TKVRShapePointArray* part = m->Part(j);
        for (int k = 0; k < part->Count(); ++k) {
            TShapeVertex v = part->GetVertex(k);
            strings << delimiter + NumberText::ShortestFixed(v.X, decimals) + delimiter +
                           NumberText::ShortestFixed(v.Y, decimals);
        }
        strings << QStringLiteral("END");
    }
    strings << QStringLiteral("END");
}

} // namespace TextFileFunctions
