/*
 * Fills a polygon layer with a random patch mosaic made from Voronoi tiles. The settings are
 * checked first, then random points in the extent become tiles, which are clipped to an optional
 * container and measured. Patches grow from tile to tile along the cell links until each checked
 * class has its share of the area, and what is left becomes unassigned patches. Only then are the
 * tiles of each patch dissolved and written as polygons, so a cancellation before that stage adds
 * no shapes.
 */
#include "spatialstats/SimulatedLandscape.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <unordered_map>

#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/GeosRings.h"
#include "model/RandomGenerator.h"
#include "model/ShapeConstructor.h"
#include "spatialstats/Delaunay.h"
#include "spatialstats/Dirichlet.h"

namespace {

// Makes the vertices that neighbouring cells computed separately for the same
// Voronoi vertex bitwise equal, so that dissolving cells leaves no slivers.
class TVertexWelder {
public:
    explicit TVertexWelder(double tolerance) : m_tol(tolerance) {}
    // Returns an earlier vertex within the tolerance on both axes, or stores p and returns it
    // unchanged. Buckets are one tolerance wide, so a match can lie in the bucket of p or in one
    // of its eight neighbours; looking only in its own would lose pairs split by a bucket edge.
    TDoublePoint Weld(const TDoublePoint& p) {
        const long long kx = (long long)std::floor(p.X / m_tol), ky = (long long)std::floor(p.Y / m_tol);
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy) {
                auto it = m_cells.find(Key(kx + dx, ky + dy));
                if (it == m_cells.end()) continue;
                const TDoublePoint& q = it->second;
                // The coordinates decide, not the key: neighbouring buckets also hold points up to
                // two tolerances away, and different buckets may share a key.
                if (std::abs(q.X - p.X) <= m_tol && std::abs(q.Y - p.Y) <= m_tol) return q;
            }
        m_cells.emplace(Key(kx, ky), p);
        return p;
    }

private:
    static unsigned long long Key(long long x, long long y) {
        return (unsigned long long)(x * 73856093LL) ^ ((unsigned long long)(y * 19349663LL) << 1);
    }
    double m_tol;
    std::unordered_multimap<unsigned long long, TDoublePoint> m_cells;
};

// An existing field of that name is kept as it is, whatever its type or width. A width of 0 leaves
// the new field's own default.
void EnsureField(TKVRShapeList* layer, const QString& name, std::uint8_t type, int width) {
    if (layer->Table()->FieldByName(name)) return;
    TKVRDataField* f = layer->Table()->NewField();
    f->SetName(name);
    f->SetFieldType(type);
    if (width > 0) f->SetWidth(width);
}

TRingSet PolygonRings(TKVRPolygonShape* polygon) {
    TRingSet rings;
    for (int k = 0; k < polygon->PartCount(); ++k) rings.push_back(PartRing(*polygon->Part(k)));
    return rings;
}

} // namespace

QString UnassignedClassName() { return QStringLiteral("Unassigned"); }

// Returns the first problem found as a message, or an empty string when the settings can be used.
// Unchecked classes are ignored entirely, so their values may be out of range.
QString CheckLandscapeSettings(const TSimulatedLandscapeSettings& s) {
    // Written as a negated comparison so that a NaN extent is refused too; the mean size test
    // below does the same.
    if (!(s.West < s.East)) return QStringLiteral("The Western Extent must lie west of the Eastern Extent.");
    if (!(s.South < s.North)) return QStringLiteral("The Southern Extent must lie south of the Northern Extent.");
    int total = 0;
    bool any = false;
    for (const TLandscapeClass& c : s.Classes) {
        if (!c.Checked) continue;
        any = true;
        if (c.Percent <= 0)
            return QStringLiteral("The Percent of Landscape of the class %1 must be above 0.").arg(c.Name);
        if (!(c.MeanSize > 0)) return QStringLiteral("The Mean Size of the class %1 must be above 0.").arg(c.Name);
        if (c.StdDev < 0) return QStringLiteral("The Standard Deviation of the class %1 may not be below 0.").arg(c.Name);
        total += c.Percent;
    }
    if (!any) return QStringLiteral("Check at least one patch class.");
    // Less than 100 is fine, as the remainder becomes unassigned. Classes of 60 and 50 percent
    // give 110 and are refused.
    if (total > 100) return QStringLiteral("The checked classes take %1 percent of the landscape; at most 100 is possible.").arg(total);
    return QString();
}

// Returns false for an unusable layer or settings, and when progress returns false. The fields are
// added before the first progress call, so they stay on the layer after a cancellation.
bool GenerateLandscape(const TSimulatedLandscapeSettings& s, TKVRShapeList* Layer,
                       const std::function<bool(int percent)>& progress) {
    if (!Layer || Layer->ShapeType != stPolygon || !CheckLandscapeSettings(s).isEmpty()) return false;
    auto report = [&progress](int percent) { return !progress || progress(percent); };
    EnsureField(Layer, QStringLiteral("Class"), ftString, 75);
    EnsureField(Layer, QStringLiteral("Patch"), ftInteger, 0);
    EnsureField(Layer, QStringLiteral("AREA"), ftFloat, 0);
    const int classColumn = Layer->Table()->FieldByName(QStringLiteral("Class"))->Index();
    const int patchColumn = Layer->Table()->FieldByName(QStringLiteral("Patch"))->Index();

    // 1. The mesh: tiles of about a twentieth of the smallest mean size.
    const double width = s.East - s.West, height = s.North - s.South;
    // Zero can stand for "none yet" because the settings check has already refused checked classes
    // with a mean size of 0 or less.
    double smallest = 0;
    for (const TLandscapeClass& c : s.Classes)
        if (c.Checked && (smallest == 0 || c.MeanSize < smallest)) smallest = c.MeanSize;
    // The factor turns the class sizes into squared map units; 0 or less counts as 1.
    const double divisor = s.AreaDivisor > 0 ? s.AreaDivisor : 1.0;
    const double tileArea = smallest * divisor / 20.0;
    const double wanted = std::nearbyint(width * height / tileArea);
    // An extent of 1000 by 1000 with a smallest mean size of 10000 and a divisor of 1 gives tiles
    // of 500, so 2000 of them. Clamping happens before the conversion because a huge double would
    // not fit an int.
    const int n = int(std::clamp(wanted, 1.0, double(std::max(s.MaxTiles, 1))));
    std::vector<TDoublePoint> points(static_cast<std::size_t>(n));
    for (TDoublePoint& p : points) p = {s.West + RandomGenerator::Uniform() * width, s.South + RandomGenerator::Uniform() * height};
    std::vector<TDoublePoint> generators;
    // Coinciding points are dropped, so there may be fewer generators than n.
    for (int i : DistinctPointIndexes(points.data(), n)) generators.push_back(points[std::size_t(i)]);
    const TDoubleRect frame{s.West, s.South, s.East, s.North};
    std::vector<TVoronoiCell> cells;
    TDirichlet::Cells(generators.data(), int(generators.size()), frame, cells);
    if (!report(10)) return false;

    // The tolerance follows the largest coordinate, since rounding errors grow with it: at 500000
    // it is 0.00005.
    const double scale = std::max({std::abs(s.West), std::abs(s.East), std::abs(s.North), std::abs(s.South), width, height});
    TVertexWelder welder(scale * 1e-10);
    const int tiles = int(cells.size());
    std::vector<TRingSet> shapes(static_cast<std::size_t>(tiles));
    for (int i = 0; i < tiles; ++i) {
        TRing ring;
        for (const TDoublePoint& v : cells[std::size_t(i)].Vertices) ring.push_back(welder.Weld(v));
        // Closes the ring by repeating its first vertex.
        ring.push_back(ring.front());
        shapes[std::size_t(i)].push_back(std::move(ring));
    }

    // Clipped to the "Contained Within" polygons.
    TGeosRings geos;
    if (s.ContainedWithin) {
        std::vector<TRingSet> parts;
        for (int r = 0; r < s.ContainedWithin->ShapeCount(); ++r)
            if (auto* polygon = dynamic_cast<TKVRPolygonShape*>(s.ContainedWithin->ShapeAt(r)))
                parts.push_back(PolygonRings(polygon));
        std::vector<const TRingSet*> pointers;
        for (const TRingSet& p : parts) pointers.push_back(&p);
        // Without a polygon in the container layer this is empty, and every tile is then emptied,
        // so no patches result.
        const TRingSet container = pointers.empty() ? TRingSet{} : geos.Dissolve(pointers);
        TGeosShape containerShape = geos.MakePolygon(container);
        TGeosPrepared prepared = geos.Prepare(containerShape);
        for (int i = 0; i < tiles; ++i) {
            TRingSet& shape = shapes[std::size_t(i)];
            if (container.empty()) {
                shape.clear();
                continue;
            }
            TGeosShape cell = geos.MakePolygon(shape);
            // Tiles wholly inside keep their welded vertices untouched; only those crossing the
            // container's edge are cut. The links are not changed by clipping, so the tile indexes
            // must stay as they are, even for emptied tiles.
            if (geos.Disjoint(prepared, cell)) shape.clear();
            else if (!geos.Covers(containerShape, cell)) shape = geos.Overlay(cell, containerShape, TRingOp::Intersection);
        }
    }
    std::vector<double> area(static_cast<std::size_t>(tiles));
    double total = 0;
    // Summed after clipping, so class percentages refer to the area inside the container, not to
    // the whole extent.
    for (int i = 0; i < tiles; ++i) total += area[std::size_t(i)] = std::abs(RingSetArea(shapes[std::size_t(i)]));
    if (!report(20)) return false;

    // 2. Patches grown through the tile links from random free tiles.
    std::vector<int> owner(static_cast<std::size_t>(tiles), -1); // patch of each tile
    // position[t] is the index of tile t in freeTiles, or -1 when it is taken or has no area. Both
    // must change together, which is the job of take.
    std::vector<int> freeTiles, position(static_cast<std::size_t>(tiles), -1);
    for (int i = 0; i < tiles; ++i)
        if (area[std::size_t(i)] > 0) {
            position[std::size_t(i)] = int(freeTiles.size());
            freeTiles.push_back(i);
        }
    // Removes a free tile in constant time by moving the last entry into its place. The tile must
    // still be free. Its position is reset last because it may itself be the last entry, whose
    // position has just been written.
    auto take = [&](int t, int patch) {
        owner[std::size_t(t)] = patch;
        const int at = position[std::size_t(t)];
        const int last = freeTiles.back();
        freeTiles[std::size_t(at)] = last;
        position[std::size_t(last)] = at;
        freeTiles.pop_back();
        position[std::size_t(t)] = -1;
    };
    std::vector<QString> patchClass;
    auto& engine = RandomGenerator::Engine();
    const int assignable = int(freeTiles.size());
    int lastPercent = -1;
    // Maps the tiles taken to 20 to 80 percent and reports only changes: with 500 of 1000 taken it
    // reports 50.
    auto step = [&]() {
        const int percent = 20 + int(60.0 * (assignable - int(freeTiles.size())) / std::max(assignable, 1));
        if (percent == lastPercent) return true;
        lastPercent = percent;
        return report(percent);
    };
    // Candidate tiles next to the growing patch. A tile is entered once for each patch tile
    // linking to it, which makes tiles with many such links likelier to be drawn.
    std::vector<int> frontier;
    for (const TLandscapeClass& c : s.Classes) {
        if (!c.Checked) continue;
        // Compared before a tile is added, so a class can exceed its target by part of one tile.
        const double target = total * c.Percent / 100.0;
        double classArea = 0;
        std::normal_distribution<double> sizes(c.MeanSize * divisor, c.StdDev * divisor);
        while (classArea < target && !freeTiles.empty()) {
            double size = sizes(engine);
            // A normal variate can be 0 or negative; after 20 redraws the mean size is used
            // instead, so the size is positive.
            for (int tries = 0; size <= 0 && tries < 20; ++tries) size = sizes(engine);
            if (size <= 0) size = c.MeanSize * divisor;
            const int patch = int(patchClass.size());
            patchClass.push_back(c.Name);
            const int seed = freeTiles[std::size_t(RandomGenerator::UniformInt(std::int64_t(freeTiles.size())))];
            take(seed, patch);
            double patchArea = area[std::size_t(seed)];
            frontier.clear();
            auto grow = [&](int t) {
                for (int link : cells[std::size_t(t)].Links)
                    if (link >= 0 && position[std::size_t(link)] >= 0) frontier.push_back(link);
            };
            grow(seed);
            // Growth also ends when no free neighbour is left, so a patch may stay below its drawn
            // size. The outer loop then starts another patch from a new seed.
            while (patchArea < size && classArea + patchArea < target && !frontier.empty()) {
                const std::size_t k = std::size_t(RandomGenerator::UniformInt(std::int64_t(frontier.size())));
                const int t = frontier[k];
                frontier[k] = frontier.back();
                frontier.pop_back();
                // Skips a repeated entry whose tile this patch has already taken.
                if (position[std::size_t(t)] < 0) continue;
                take(t, patch);
                patchArea += area[std::size_t(t)];
                grow(t);
            }
            classArea += patchArea;
            if (!step()) return false;
        }
    }
    // Leftover tiles: one "Unassigned" patch per connected group.
    while (!freeTiles.empty()) {
        const int patch = int(patchClass.size());
        patchClass.push_back(UnassignedClassName());
        frontier.assign(1, freeTiles.back());
        take(freeTiles.back(), patch);
        while (!frontier.empty()) {
            const int t = frontier.back();
            frontier.pop_back();
            for (int link : cells[std::size_t(t)].Links)
                if (link >= 0 && position[std::size_t(link)] >= 0) {
                    // Taken when pushed, not when popped, so that no tile enters the frontier
                    // twice.
                    take(link, patch);
                    frontier.push_back(link);
                }
        }
    }
    if (!report(80)) return false;

    // 3. Each patch dissolved into one polygon.
    std::vector<std::vector<const TRingSet*>> members(patchClass.size());
    // Tiles without area have no owner and are left out. The pointers refer into shapes, which
    // must not be resized from here on.
    for (int i = 0; i < tiles; ++i)
        if (owner[std::size_t(i)] >= 0) members[std::size_t(owner[std::size_t(i)])].push_back(&shapes[std::size_t(i)]);
    for (std::size_t p = 0; p < members.size(); ++p) {
        const TRingSet rings = members[p].size() == 1 ? *members[p].front() : geos.Dissolve(members[p]);
        if (rings.empty()) continue;
        auto* polygon = new TKVRPolygonShape(Layer);
        for (const TRing& ring : rings) polygon->AddPart(RingPart(ring));
        polygon->Record()->SetRawValue(classColumn, patchClass[p]);
        // Patch numbers start at 1 and run through all classes. A patch skipped above for having
        // no rings leaves a gap in them.
        polygon->Record()->SetRawValue(patchColumn, QString::number(p + 1));
        polygon->PolygonArea();
        // Progress is polled only at every 64th patch. A cancellation here clears the whole layer,
        // including shapes it held before the call.
        if (p % 64 == 0 && !report(80 + int(20.0 * double(p) / double(members.size())))) {
            Layer->Clear();
            return false;
        }
    }
    report(100);
    return true;
}
