/*
 * Counts point locations per habitat of a region layer and tests whether use follows the share of
 * area that each habitat takes. Calculate builds Rows, the table the other methods read.
 * ComputeProportions fills the derived cells and Totals from the checked rows; Test calls it
 * before working out G, and Intervals relies on the Totals it leaves. After a row is checked,
 * unchecked or merged, ComputeProportions or Test has to run again before the derived cells and
 * the intervals match the table.
 */
#include "homerange/NeuAnalysis.h"

#include <algorithm>
#include <cmath>

#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "spatialstats/Distributions.h"

// Works in three passes: collect the habitat names, add up the polygon areas, then count the
// points. Rows and Totals are emptied first, so a missing region or column leaves an empty table.
// Counts from several layers add up in the same rows.
void TNeuAnalysis::Calculate(const std::vector<TKVRShapeList*>& pointLayers, TKVRShapeList* region,
                             const QString& column) {
    Rows.clear();
    Totals = TNeuTotals();
    if (!region) return;
    TKVRDataField* f = region->Table()->FieldByName(column);
    if (!f) return;
    const auto& records = region->Records()->ActiveList();
    std::vector<QString> texts(records.size());
    QStringList names;
    for (size_t k = 0; k < records.size(); ++k) {
        texts[k] = f->StringOf(records[k]->GetRawValue(f->Index())).trimmed();
        if (!texts[k].isEmpty()) names << texts[k];
    }
    // Sorting brings spellings that differ only in case together, so comparing with the last row
    // is enough to drop duplicates. The sort is stable, so the spelling met first in record order
    // names the row: "Oak", "ash", "oak" give the rows ash and Oak.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    for (const QString& n : names)
        if (Rows.empty() || QString::compare(Rows.back().Name, n, Qt::CaseInsensitive) != 0) Rows.push_back({n});
    auto rowOf = [this](const QString& t) {
        for (size_t r = 0; r < Rows.size(); ++r)
            if (QString::compare(Rows[r].Name, t, Qt::CaseInsensitive) == 0) return int(r);
        return -1;
    };
    // Maps a record's position to its row, -1 for a blank habitat, so that the point loop gets
    // from polygon to row without comparing names again.
    std::vector<int> rowOfRecord(records.size(), -1);
    for (size_t k = 0; k < records.size(); ++k) {
        if (texts[k].isEmpty()) continue;
        rowOfRecord[k] = rowOf(texts[k]);
        if (auto* polygon = dynamic_cast<TKVRPolygonShape*>(records[k]->Shape))
            Rows[size_t(rowOfRecord[k])].Area += polygon->PolygonArea();
    }
    for (TKVRShapeList* layer : pointLayers) {
        if (!layer) continue;
        const int n = layer->ShapeCount();
        for (int i = 0; i < n; ++i) {
            // Reports once per 1024 shapes. The product is taken in 64 bits because i * 100 leaves
            // the int range above about 21 million shapes.
            if (OnProgress && (i & 1023) == 0)
                OnProgress(this, TProgressStage::psRunning, int(qint64(i) * 100 / n), false, QRect(), layer->Name);
            auto* p = dynamic_cast<TKVRPointShape*>(layer->ShapeAt(i));
            if (!p) continue;
            const TDoublePoint xy = p->PointXY();
            const int k = region->FindPolygonAt(-1, -1, xy.X, xy.Y);
            // A point outside the polygons, or in one with a blank habitat, is counted nowhere and
            // so stays out of the use total too.
            if (k < 0 || size_t(k) >= rowOfRecord.size() || rowOfRecord[size_t(k)] < 0) continue;
            Rows[size_t(rowOfRecord[size_t(k)])].Count += 1.0;
        }
    }
}

int TNeuAnalysis::CheckedCount() const {
    int k = 0;
    for (const TNeuRow& r : Rows) k += r.Checked ? 1 : 0;
    return k;
}

QStringList TNeuAnalysis::HabitatNames() const {
    QStringList out;
    for (const TNeuRow& r : Rows)
        if (r.Checked) out << r.Name;
    return out;
}

// With counts 30 and 10 on areas 25 and 75, u is 40 and A is 100: the proportions are 0.25 and
// 0.75, the expected counts 10 and 30, the ratios 3 and 0.333, and the standardized ratios 0.9 and
// 0.1.
bool TNeuAnalysis::ComputeProportions(QString* message) {
    double u = 0.0, A = 0.0;
    for (const TNeuRow& r : Rows)
        if (r.Checked) {
            u += r.Count;
            A += r.Area;
        }
    Totals = TNeuTotals();
    Totals.Count = u;
    // Blanks the checked rows so that cells of an earlier run can't pass for current ones. Totals
    // keeps the new count but stays not valid, which makes Intervals return nothing.
    auto refuse = [&](const QString& text) {
        for (TNeuRow& r : Rows)
            if (r.Checked) r.Valid = false;
        if (message) *message = text;
        return false;
    };
    for (const TNeuRow& r : Rows)
        if (r.Checked && !(r.Area > 0))
            return refuse(QStringLiteral("Habitat \"%1\" has no area; uncheck it or merge it with another habitat.")
                              .arg(r.Name));
    if (!(u > 0)) return refuse(QStringLiteral("No location lies in the checked habitats."));
    if (!(A > 0)) return refuse(QStringLiteral("The checked habitats have no area."));
    double sumW = 0.0;
    for (TNeuRow& r : Rows) {
        if (!r.Checked) continue;
        r.Proportion = r.Area / A;
        r.Expected = r.Proportion * u;
        r.Ratio = (r.Count / u) / r.Proportion;
        r.Valid = true;
        sumW += r.Ratio;
    }
    // Needs a second pass, since the standardized ratio divides by the sum of the ratios over the
    // checked rows.
    for (TNeuRow& r : Rows) {
        if (!r.Checked) continue;
        r.Standardized = sumW > 0 ? r.Ratio / sumW : 0.0;
        Totals.Proportion += r.Proportion;
        Totals.Expected += r.Expected;
        Totals.Ratio += r.Ratio;
        Totals.Standardized += r.Standardized;
    }
    Totals.Valid = true;
    return true;
}

// Counts 30 and 10 against expected 10 and 30 give 2 (30 ln 3 + 10 ln(1/3)), about 43.9. Rows must
// hold the cells from ComputeProportions.
double TNeuAnalysis::ChiSquareValue() {
    ExpectedBelowFive = false;
    double sum = 0.0;
    for (const TNeuRow& r : Rows) {
        if (!r.Checked || !r.Valid) continue;
        // Tested before the skip below, so a habitat without locations can still raise the flag.
        if (r.Expected < 5.0) ExpectedBelowFive = true;
        // c ln c tends to 0 with c, so an unused habitat adds nothing, while 0 times the logarithm
        // of 0 would turn the sum into NaN.
        if (r.Count < 1e-5 || !(r.Expected > 0)) continue;
        sum += r.Count * std::log(r.Count / r.Expected);
    }
    return std::fabs(2.0 * sum);
}

bool TNeuAnalysis::Test(TNeuTest& result, QString* message) {
    result = TNeuTest();
    result.Habitats = CheckedCount();
    // The test has k - 1 degrees of freedom, so a single habitat leaves nothing to compare.
    if (result.Habitats <= 1) {
        if (message) *message = QStringLiteral("Insufficient habitat count to perform analysis.");
        return false;
    }
    if (!ComputeProportions(message)) return false;
    result.G = ChiSquareValue();
    result.ExpectedBelowFive = ExpectedBelowFive;
    result.Critical = double(InverseChiSquare(result.Habitats - 1, Alpha));
    result.P = double(ChiSquareProbability(result.Habitats - 1, result.G));
    result.Reject = result.P < Alpha;
    return true;
}

std::vector<TNeuInterval> TNeuAnalysis::Intervals() const {
    std::vector<TNeuInterval> out;
    const double u = Totals.Count;
    const int k = CheckedCount();
    if (!(u > 0) || k == 0 || !Totals.Valid) return out;
    // Alpha is split over the k intervals and then over two tails: 0.05 with 2 habitats passes
    // 0.0125 on.
    const double z = double(InverseNormal(Alpha / k / 2.0));
    for (size_t r = 0; r < Rows.size(); ++r) {
        const TNeuRow& row = Rows[r];
        if (!row.Checked) continue;
        TNeuInterval iv;
        iv.Row = int(r);
        iv.Proportion = row.Proportion;
        iv.Observed = row.Count / u;
        // Normal approximation of a share's standard error: a share of 0.75 from 40 locations has
        // about 0.068. A share of 0 or 1 gives a width of 0.
        const double f = z * std::sqrt(iv.Observed * (1.0 - iv.Observed) / u);
        iv.Lower = iv.Observed - f;
        iv.Upper = iv.Observed + f;
        out.push_back(iv);
    }
    return out;
}

// The source is read in full before the erase, which invalidates both references. Rows behind s
// move up one place, so a target with t above s is found at t - 1 afterwards. The target keeps its
// own Checked flag.
bool TNeuAnalysis::Merge(int s, int t) {
    if (s == t || s < 0 || t < 0 || size_t(s) >= Rows.size() || size_t(t) >= Rows.size()) return false;
    TNeuRow& target = Rows[size_t(t)];
    const TNeuRow& source = Rows[size_t(s)];
    target.Name = target.Name + QStringLiteral(" + ") + source.Name;
    target.Count += source.Count;
    target.Area += source.Area;
    Rows.erase(Rows.begin() + s);
    return true;
}
