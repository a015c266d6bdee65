#pragma once
// The overlay engine of a layer: compares the layer (the base layer) with
// another layer in one of eight modes, selecting base shapes or writing
// result shapes into a new child layer of the base layer. Ring booleans are
// computed by GEOS; the base and other layers are left as they were.
#include "model/GeosRings.h"
#include "model/ShapeConstructor.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <unordered_map>

class TKVRShapeList;
class TKVRShapeObject;

enum TOverlayMode : std::uint8_t {
    omIntersect = 0, omInclusive, omExclusive, omContaining, omVerticies, omMerge, omOverlap, omUnion
};

// Output kinds: select base shapes, write a new child layer, or neither.
enum TOverlayOutput : std::uint8_t { ooSelectOnly = 0, ooNewLayer = 1, ooNone = 2 };

// One crossing of two ring segments.
struct TIntersectGroup {
    int Ring1 = 0, Ring2 = 0;       // ring of the first and of the second shape
    int Segment1 = 0, Segment2 = 0; // segment in each ring
    double X = 0, Y = 0;            // crossing point
    double StartX = 0, StartY = 0;  // start of the first ring's segment
    double EndX = 0, EndY = 0;      // end of the first ring's segment
};

using TOverlapProgressEvent = std::function<void(void* Sender, int position, int total)>;

class TKVRShapeOverlap : public TKVRShapeConstructor {
public:
    explicit TKVRShapeOverlap(TKVRShapeList* baseLayer);
    ~TKVRShapeOverlap() override;

    TKVRShapeList* BaseLayer = nullptr;
    TKVRShapeList* OtherLayer = nullptr;
    std::uint8_t OverlayMode = omIntersect;
    std::int32_t Proximity = 0; // below 1: none
    QString MatchField;
    TOverlapProgressEvent OnProgress;

    std::uint8_t OutputKind() const { return m_outputKind; }
    void SetOutputKind(std::uint8_t kind) { m_outputKind = kind > ooNone ? ooNewLayer : kind; }
    bool CreateResults() const { return m_outputKind == ooNewLayer; }
    bool SelectOnly() const { return m_outputKind == ooSelectOnly; }
    void SetSelectOnly(bool flag) { m_outputKind = flag ? ooSelectOnly : ooNewLayer; }
    void SetCreateNewList(bool flag) { m_outputKind = flag ? ooNewLayer : ooNone; }

    // Runs the overlay; true.
    bool Execute();
    // Tests the base shapes against the rectangle with the pair test (in row
    // order; those off the rectangle only in the modes that pass them); true
    // when any passed.
    bool SelectInRect(const TDoubleRect& r);

    // The dialog's name of a mode ("Intersect", ...), empty for others.
    static QString ModeName(int mode);
    // The result layer of the last run with results, or nil.
    TKVRShapeList* ResultLayer() const { return m_result; }

private:
    // A result shape of the pair loop waiting to be written: a copy of Source,
    // or (RingCount above 0) Source's attributes with rings of m_pieces.
    struct TPendingShape {
        TKVRShapeList* From;
        TKVRShapeObject* Source;
        std::size_t FirstRing, RingCount;
    };

    bool PairTest(TKVRShapeObject* s, TKVRShapeObject* t);
    bool RingOverlay(TKVRShapeObject* s, TKVRShapeObject* t);
    bool PolygonContains(TKVRShapeObject* polygon, TKVRShapeObject* other);
    void Pass(TKVRShapeObject* s);
    // Queue a copy of shape (of layer from) for the result layer.
    void QueueCopy(TKVRShapeList* from, TKVRShapeObject* shape);
    // Queue s's attributes with the rings of m_pieces from firstRing on.
    void QueuePieces(TKVRShapeObject* s, std::size_t firstRing);
    // Writes the queued shapes in order into the result layer.
    void FlushPending();
    void ClearCache();
    const TGeosShape& GeosOf(TKVRShapeObject* shape);
    // t prepared for the predicates against every base shape it meets.
    const TGeosPrepared& PreparedOf(TKVRShapeObject* t);
    void ConvertAll(const std::vector<TKVRShapeObject*>& base);
    void PairLoop();
    void PointsInPolygons(bool vertices);
    void Merge();
    void Union();
    TKVRShapeList* MakeResultLayer(bool pointsInPolygons);
    void CopyPointValues(TKVRShapeObject* point, TKVRShapeObject* target);
    std::vector<TKVRShapeObject*> SortedBaseShapes() const;

    std::uint8_t m_outputKind = ooNewLayer;
    TKVRShapeList* m_result = nullptr;
    TGeosRings m_geos;
    std::unordered_map<const TKVRShapeObject*, TGeosShape> m_cache;
    const TKVRShapeObject* m_preparedShape = nullptr;
    TGeosPrepared m_prepared;
    // Result shapes of the pair loop are written in batches, so that the
    // long-lived result objects are not strewn among the overlay's scratch
    // allocations; m_pieces holds their rings meanwhile.
    std::vector<TPendingShape> m_pending;
    TRingBuffer m_pieces;
    static constexpr std::size_t PendingPointLimit = std::size_t(1) << 20;
    // Point columns renamed in the result so they do not clobber the polygon's.
    std::vector<std::pair<QString, QString>> m_pointColumns;
};
