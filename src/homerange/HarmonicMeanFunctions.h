#pragma once
// Harmonic-mean distances of a point set.
#include "model/DynamicArrayUnit.h"
#include "model/Progress.h"

// Distances := for each point p, (n - 1) / sum over the other points i of
// 1 / (d(p, i) + 1). Progress "Calculating: HMean" when OnProgress is set.
// Fewer than two points give zeros.
void PointHarmonicDistances(const TDoublePointArray& Points, TDoubleArray& Distances,
                            const TProgressEvent& OnProgress = {}, void* Sender = nullptr);
