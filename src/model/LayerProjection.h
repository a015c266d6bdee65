#pragma once
// The projection a layer made from other layers takes. An analysis output, a
// copy, a buffer or a sample is in its source's coordinates, so it carries the
// source's projection (and whether it is known), and saving it writes the
// projection file beside it.
#include <vector>

class TKVRGISObject;

// Layer takes a copy of Source's projection and its known flag.
void TakeProjectionFrom(TKVRGISObject& Layer, const TKVRGISObject& Source);

// For a layer merged from several: the projection they share, known only when
// every source's is known and all would write the same projection file.
void TakeCommonProjection(TKVRGISObject& Layer, const std::vector<const TKVRGISObject*>& Sources);
