/*
 * Places circular quadrats on a layer and counts the points inside each. BuildScatteredQuadrats
 * puts candidate circles into a temporary layer, lets the grid's confinements thin them, copies
 * the survivors and repeats until enough are placed or the trials run out. CountPointsPerCircle
 * then works on the finished layer and writes into the CellValue column that PrepareLayer made.
 * Centres come from RandomGenerator unless the first pass is given reference points.
 */
#include "spatialstats/ScatteredQuadrats.h"

#include "model/CommonFunctions.h"
#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/RandomGenerator.h"
#include "spatialstats/GridDefinitionsUnit.h"

#include <algorithm>

namespace {

void AddCircle(TKVRShapeList* layer, const TDoublePoint& centre, double r) {
    const TRing ring = TKVRCommonFunctions::CircleRing(ScatteredQuadratStep, centre, r);
    auto part = std::make_unique<TKVRShapePointArray>();
    for (const TDoublePoint& p : ring) part->AddXY(p.X, p.Y);
    // The centroid is the exact centre asked for, not one worked out from the polygon's vertices.
    part->SetCentroid(centre.X, centre.Y);
    // The layer passed in is what ties the circle to it: the caller finds its circles through that
    // layer afterwards.
    auto* circle = new TKVRPolygonShape(layer);
    circle->AddPart(std::move(part));
}

void PrepareLayer(TKVRShapeList* layer, const QString& name) {
    layer->ShapeType = stPolygon;
    layer->FileType = sftArcView;
    layer->SetFileName(name);
    // Adding the column only when it is absent lets the same layer be prepared again for a later
    // pass without a duplicate.
    if (!layer->Table()->FieldByName(QStringLiteral("CellValue"))) {
        TKVRDataField* column = layer->Table()->NewField();
        column->SetName(QStringLiteral("CellValue"));
        column->SetFieldType(ftFloat);
    }
}

std::vector<TDoublePoint> VisiblePoints(TKVRShapeList* layer) {
    std::vector<TDoublePoint> out;
    if (!layer) return out;
    for (int i = 0, n = layer->ShapeCount(); i < n; ++i) {
        auto* p = dynamic_cast<TKVRPointShape*>(layer->ShapeAt(i));
        // Hidden points and shapes of other kinds are skipped, so they serve neither as centres
        // nor as counted points.
        if (p && p->GetVisible()) out.push_back(p->PointXY());
    }
    return out;
}

} // namespace

int BuildScatteredQuadrats(int Pass, TKVRShapeList* Layer, TKVRShapeList* Quadrats, TGridFunctions& Grid,
                           const TScatteredQuadratSettings& s) {
    if (!Quadrats) return 0;
    // Written as a negated comparison so that NaN is rejected too.
    if (!(s.Radius > 0.0)) throw EGridDefinitionError(QStringLiteral("The quadrat radius must be above 0."));
    Quadrats->Clear();
    PrepareLayer(Quadrats, (Layer ? Layer->Name : QString()) + QStringLiteral(" Scattered Quadrats"));

    std::vector<TDoublePoint> fixed;
    const bool referenced = Pass == 0 && s.ReferenceCenters;
    if (referenced) fixed = VisiblePoints(s.ReferenceCenters);
    // With reference centres, the number of visible points replaces Count.
    const int n = referenced ? int(fixed.size()) : s.Count;
    if (n < 1) throw EGridDefinitionError(QStringLiteral("At least one quadrat must be placed."));
    if (n > Grid.CellLimit)
        throw EGridDefinitionError(QStringLiteral("%1 quadrats are more than the limit of %2.").arg(n).arg(Grid.CellLimit));
    TDoubleRect limits;
    Grid.CurrentLimits(limits);

    int trials = 0;
    // Bounds the loop when the confinements leave little or no room: 50 quadrats allow 500 trials.
    const int maxTrials = 10 * n;
    while (Quadrats->ShapeCount() < n && trials < maxTrials) {
        ++trials;
        // Only the missing circles are placed; each is kept or dropped by the
        // confinements on its own (the overlay modes select shape by shape).
        TKVRShapeList trial;
        PrepareLayer(&trial, Quadrats->Name);
        const int missing = n - Quadrats->ShapeCount();
        for (int k = 0; k < missing; ++k) {
            TDoublePoint c;
            if (referenced) {
                // In this mode the loop ends after one trial, so ShapeCount is 0 here and k walks
                // through the reference points in order.
                c = fixed[std::size_t(Quadrats->ShapeCount() + k)];
            } else {
                c.X = limits.XMin + RandomGenerator::Uniform() * (limits.XMax - limits.XMin);
                c.Y = limits.YMin + RandomGenerator::Uniform() * (limits.YMax - limits.YMin);
            }
            AddCircle(&trial, c, s.Radius);
        }
        Grid.ApplyConfinements(&trial);
        for (int k = 0; k < trial.ShapeCount() && Quadrats->ShapeCount() < n; ++k)
            trial.CopyShapeTo(trial.ShapeAt(k), Quadrats);
        if (referenced && Quadrats->ShapeCount() < n) break; // the same centres again would fail the same way
        // Called after each trial, the last one included, so returning false then still cancels.
        // The exception leaves the circles placed so far in Quadrats.
        if (s.OnProgress && !s.OnProgress(Quadrats->ShapeCount(), n))
            throw EScatteredQuadratsCancelled(QStringLiteral("The placing of the quadrats was cancelled."));
    }
    if (Quadrats->ShapeCount() < n)
        throw EConfineGridOverrunError(QStringLiteral("Confine grid overrun error.  Could not create requested grid "
                                                      "confinment after %1 trials.")
                                           .arg(trials));
    return trials;
}

double CountPointsPerCircle(TKVRShapeList* Points, TKVRShapeList* Quadrats, TDoubleArray& Counts) {
    if (!Quadrats) return 0.0;
    const int n = Quadrats->ShapeCount();
    Counts.SetCount(n);
    Counts.FillZero();
    std::vector<TDoublePoint> pts = VisiblePoints(Points);
    // Sorting by X lets each circle look only at the points within its own width instead of the
    // whole set.
    std::sort(pts.begin(), pts.end(), [](const TDoublePoint& a, const TDoublePoint& b) { return a.X < b.X; });
    TKVRDataField* column = Quadrats->Table()->FieldByName(QStringLiteral("CellValue"));
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        auto* circle = dynamic_cast<TKVRPolygonShape*>(Quadrats->ShapeAt(i));
        // A shape that is not a polygon keeps the count of 0 set by FillZero.
        if (!circle) continue;
        const TDoubleRect e = circle->ShapeExtent();
        // Starts at the first point not left of the circle; the loop ends once X passes the right
        // edge. The Y comparison comes before ContainsPoint, so the costlier polygon test runs
        // only for points inside the bounding box.
        auto it = std::lower_bound(pts.begin(), pts.end(), e.XMin,
                                   [](const TDoublePoint& p, double x) { return p.X < x; });
        int count = 0;
        for (; it != pts.end() && it->X <= e.XMax; ++it)
            if (it->Y >= e.YMin && it->Y <= e.YMax && circle->ContainsPoint(it->X, it->Y)) ++count;
        Counts.SetItem(i, count);
        // Overlapping circles can make the total exceed the number of points.
        total += count;
        // Record i must belong to shape i, so shapes and records have to stay in the same order.
        if (column) Quadrats->Records()->GetRecord(i)->SetRawValue(column->Index(), QString::number(count));
    }
    return total;
}
