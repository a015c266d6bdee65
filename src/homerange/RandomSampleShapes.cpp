/*
 * Draws random samples of a layer's shapes into new layers. Run steps SampleSize through the
 * range, SampleRepeats makes the samples of one size, and SimpleDraw or StratifiedDraw gathers
 * candidates for Draw, which picks and copies them. SampleSize is shared working state: Run
 * advances it and the draws may lower it, so a caller that needs the starting size must keep it.
 */
#include "homerange/RandomSampleShapes.h"

#include <QSet>

#include <algorithm>
#include <cmath>

#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/LayerProjection.h"
#include "model/RandomGenerator.h"
#include "model/ShapeStrata.h"

// Raises the stored end itself, so the higher value remains after SampleSize is lowered again.
int TCustomRandomSample::RangeEnd() {
    if (m_rangeEnd < SampleSize) m_rangeEnd = SampleSize;
    return m_rangeEnd;
}

// The end is left out: size 10, end 30, step 5 gives 10, 15, 20, 25. Size 10, end 12, step 5
// divides to 0, which is raised to 1 and gives 10 alone.
std::vector<int> TCustomRandomSample::Sizes() {
    std::vector<int> out;
    const int e = RangeEnd();
    if (SampleSize >= e) {
        out.push_back(SampleSize);
        return out;
    }
    if (RangeStep <= 0) return out;
    const int count = std::max(1, (e - SampleSize) / RangeStep);
    for (int i = 0; i < count; ++i) out.push_back(SampleSize + i * RangeStep);
    return out;
}

bool TRandomSampleShapes::Run(TKVRShapeList* layer) {
    if (!layer) return false;
    // Fixed before the loop, because SampleSize changes during it. Only the number of entries is
    // used afterwards.
    const std::vector<int> sizes = Sizes();
    if (sizes.empty()) return false;
    for (size_t i = 0; i < sizes.size(); ++i) {
        SampleRepeats(layer);
        if (OnSizeDone) OnSizeDone(this, layer, 0);
        SampleSize += RangeStep;
    }
    return true;
}

// The first sample is not a repeat: a RepeatCount of 0 makes one sample and 4 makes five. OnSample
// is called even when the draw found nothing, so it can receive an empty layer.
void TRandomSampleShapes::SampleRepeats(TKVRShapeList* layer) {
    for (int r = 0; r <= RepeatCount; ++r) {
        auto sample = std::make_unique<TKVRShapeList>();
        sample->SetAreaDivisor(layer->AreaDivisor());
        TakeProjectionFrom(*sample, *layer);
        if (Stratified)
            StratifiedDraw(layer, sample.get());
        else
            SimpleDraw(layer, sample.get());
        if (OnSample) OnSample(this, layer, sample.get());
        // A sample given a parent is kept by it.
        if (sample->Parent()) sample.release();
    }
}

// Stops early when the candidates run out, so a sample may be smaller than count. Without
// replacement the caller's list is used up; with replacement it stays whole and a shape can be
// copied more than once. True means count was at least 1, not that shapes were drawn.
bool TRandomSampleShapes::Draw(TKVRShapeList* layer, TKVRShapeList* sample, int count,
                               std::vector<TKVRShapeObject*>& candidates) {
    if (count < 1) return false;
    for (int i = 0; i < count && !candidates.empty(); ++i) {
        const auto k = size_t(RandomGenerator::UniformInt(std::int64_t(candidates.size())));
        layer->CopyShapeTo(candidates[k], sample);
        if (WithoutReplacement) {
            // The last candidate takes the drawn one's place: every remaining candidate stays equally likely.
            candidates[k] = candidates.back();
            candidates.pop_back();
        }
    }
    return true;
}

bool TRandomSampleShapes::SimpleDraw(TKVRShapeList* layer, TKVRShapeList* sample) {
    // The limit counts hidden shapes too, while only visible ones become candidates, so the list
    // can still be shorter than SampleSize.
    SampleSize = std::min(SampleSize, layer->ShapeCount());
    std::vector<TKVRShapeObject*> candidates;
    for (int i = 0; i < layer->ShapeCount(); ++i) {
        TKVRShapeObject* s = layer->ShapeAt(i);
        if (s && s->GetVisible()) candidates.push_back(s);
    }
    return Draw(layer, sample, SampleSize, candidates);
}

// With n = 50 and strata of 30 and 20 percent, 15 and 10 shapes are asked for, and the other 25
// come from strata without a percent. Strata are told apart by the column's displayed text, case
// included.
bool TRandomSampleShapes::StratifiedDraw(TKVRShapeList* layer, TKVRShapeList* sample) {
    const QString columnName = StrataColumn.isEmpty() ? layer->Strata().FieldName : StrataColumn;
    TKVRDataField* column = layer->Table()->FieldByName(columnName);
    if (!column) return false;
    const auto& records = layer->Records()->ActiveList();
    struct Entry {
        QString Text;
        int Percent;
    };
    std::vector<Entry> entries;
    // The first record with a nonzero percent sets the stratum's percent. A negative one also puts
    // the stratum here, so it is neither drawn below nor part of the remainder.
    QSet<QString> withPercent;
    for (const TKVRDataRecord* r : records)
        if (r->StratumPercent() != 0) {
            const QString t = column->StringOf(r->GetRawValue(column->Index()));
            if (withPercent.contains(t)) continue;  // one entry per stratum
            entries.push_back({t, r->StratumPercent()});
            withPercent.insert(t);
        }
    if (entries.empty()) return false;
    SampleSize = std::min(SampleSize, layer->ShapeCount());
    const int n = SampleSize;
    int assigned = 0;
    bool drew = false;
    for (const Entry& e : entries) {
        const int p = e.Percent;
        if (p <= 0) continue;
        // Halves go to the even number in the default rounding mode: 5 percent of 50 is 2.5 and
        // gives 2.
        const int k = int(std::nearbyint(double(p) * n / 100.0));
        // Added before the candidates are known, so what a stratum falls short of is not made up
        // from the remainder.
        assigned += k;
        std::vector<TKVRShapeObject*> candidates;
        for (TKVRDataRecord* r : records) {
            if (!r->Shape || !r->Shape->GetVisible()) continue;
            if (column->StringOf(r->GetRawValue(column->Index())) == e.Text) candidates.push_back(r->Shape);
        }
        if (candidates.empty()) continue;
        // An answer of saAll is kept in the member, so it also silences the question for later
        // strata, repeats and sizes until LastAnswer is set anew.
        if (int(candidates.size()) < k && LastAnswer != saAll) {
            const QString text =
                QStringLiteral("Strata \"%1\" expected percent count of %2 exceeds total available strata count of "
                               "%3.  Ignore this and continue, abort all processing or ingore all such error?")
                    .arg(e.Text)
                    .arg(k)
                    .arg(candidates.size());
            LastAnswer = OnStrataQuestion ? OnStrataQuestion(text) : saIgnore;
            if (LastAnswer == saAbort) return drew;
        }
        drew = Draw(layer, sample, k, candidates) || drew;
    }
    // The remainder comes from the strata without a percent, each shape once.
    std::vector<TKVRShapeObject*> pool;
    for (TKVRDataRecord* r : records) {
        if (!r->Shape || !r->Shape->GetVisible()) continue;
        if (!withPercent.contains(column->StringOf(r->GetRawValue(column->Index())))) pool.push_back(r->Shape);
    }
    // Rounded shares can reach or pass n; the count is then 0 or less and Draw takes nothing.
    drew = Draw(layer, sample, n - assigned, pool) || drew;
    return drew;
}
