#include "model/LayerProjection.h"

#include <optional>

#include <QString>

#include "coords/ProjectionsUnit.h"
#include "model/GISShapeBase.h"

void TakeProjectionFrom(TKVRGISObject& Layer, const TKVRGISObject& Source) {
    if (&Layer == &Source) return;
    Layer.SetProjection(Source.Projection().Clone());
    Layer.ProjectionKnown = Source.ProjectionKnown;
}

void TakeCommonProjection(TKVRGISObject& Layer, const std::vector<const TKVRGISObject*>& Sources) {
    std::vector<const TKVRGISObject*> from;
    for (const TKVRGISObject* source : Sources)
        if (source && source != &Layer) from.push_back(source);
    if (from.empty()) return;
    TakeProjectionFrom(Layer, *from.front());
    if (from.size() == 1 || !Layer.ProjectionKnown) return;
    const std::optional<QString> first = ProjectionToWkt(from.front()->Projection());
    for (std::size_t i = 1; i < from.size() && Layer.ProjectionKnown; ++i)
        if (!first || !from[i]->ProjectionKnown || ProjectionToWkt(from[i]->Projection()) != first)
            Layer.ProjectionKnown = false;
}
