/*
 * Computes the landscape metrics for one layer against a landscape and formats the results as
 * text. Evaluate stores both layers in the metric and calls its Value, which draws on shared
 * helpers for areas, perimeters, statistics and class shares. Results that cannot be computed
 * travel as NaN or infinity instead of raising errors, and MetricValueText shows both as "n/a".
 * The diversity metrics look only at the landscape and need its class strata to be built
 * beforehand.
 */
#include "spatialstats/LandscapeMetrics.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "model/GISShape.h"
#include "model/GISShapeList.h"

namespace {

// Returned by the density metrics when the landscape has no area.
constexpr long double kInfinity = std::numeric_limits<long double>::infinity();
// NaN carries through later sums, quotients and roots, so a metric built on an undefined part
// becomes undefined itself without further checks.
constexpr long double kUndefined = std::numeric_limits<long double>::quiet_NaN();

// Tests the divisor exactly against 0, so 0 / 0 is undefined as well, while very small divisors
// still divide.
long double Ratio(long double a, long double b) { return b == 0 ? kUndefined : a / b; }

// Mean over patches of a per-patch value; undefined without patches.
template <typename F> long double PatchMean(const std::vector<TKVRPolygonShape*>& patches, F perPatch) {
    // A single patch whose value is undefined makes the whole mean undefined, because NaN stays in
    // the sum; such patches are not skipped.
    if (patches.empty()) return kUndefined;
    long double sum = 0;
    for (TKVRPolygonShape* p : patches) sum += perPatch(p);
    return sum / (long double)patches.size();
}

// The largest distance from a vertex of the patch to the patch's centre (the
// mean of its part centroids).
long double CircumscribingRadius(TKVRPolygonShape* patch) {
    // The circle is centred on the patch centre and is not the smallest enclosing one. For a 10 by
    // 10 square the centre is (5, 5) and each corner lies sqrt(50) = 7.07 away.
    TDoublePoint centre;
    // A patch without a centre gets radius 0, which the related circle metric then treats as
    // undefined.
    if (!patch->GetCenter(centre)) return 0;
    long double r = 0;
    for (int k = 0; k < patch->PartCount(); ++k) {
        const TKVRShapePointArray* part = patch->Part(k);
        const TShapeVertex* v = part->Vertices();
        for (int i = 0; i < part->GetCount(); ++i)
            r = std::max(r, (long double)std::hypot(v[i].X - centre.X, v[i].Y - centre.Y));
    }
    return r;
}

} // namespace

// ---------------------------------------------------------------- base

TKVRShapeMetric::TKVRShapeMetric() = default;

// The neutral result of a metric that does not override Value.
long double TKVRShapeMetric::Value() { return 1; }

// Value reads Layer and Landscape, so it gives a meaningful result only through this call. Both
// pointers are borrowed and stay set afterwards, possibly beyond the life of the layers, until the
// next Evaluate replaces them.
long double TKVRShapeMetric::Evaluate(TKVRShapeList* ALayer, TKVRShapeList* ALandscape) {
    Layer = ALayer;
    Landscape = ALandscape;
    return Value();
}

long double TKVRShapeMetric::CountOf(TKVRShapeList* layer) {
    if (!layer) return 0;
    return (long double)layer->ShapeCount() * (1 + layer->ChildCount());
}

long double TKVRShapeMetric::AreaOf(TKVRShapeList* layer) { return layer ? layer->TotalArea() : 0; }

long double TKVRShapeMetric::PerimeterOf(TKVRShapeList* layer) { return layer ? layer->TotalLength() : 0; }

// The pointers belong to the layer and are valid only as long as it is. A null layer gives an
// empty list, and shapes of other kinds are passed over.
std::vector<TKVRPolygonShape*> TKVRShapeMetric::Patches(TKVRShapeList* layer) {
    std::vector<TKVRPolygonShape*> out;
    if (!layer) return out;
    out.reserve(std::size_t(layer->ShapeCount()));
    for (int i = 0; i < layer->ShapeCount(); ++i)
        if (auto* p = dynamic_cast<TKVRPolygonShape*>(layer->ShapeAt(i))) out.push_back(p);
    return out;
}

// Uses PolygonArea, the counterpart of the layer's total area, whereas the shape metrics below
// take RawArea in map units.
std::vector<double> TKVRShapeMetric::PatchAreas(TKVRShapeList* layer) {
    std::vector<double> v;
    for (TKVRPolygonShape* p : Patches(layer)) v.push_back(p->PolygonArea());
    return v;
}

std::vector<double> TKVRShapeMetric::PatchPerimeters(TKVRShapeList* layer) {
    std::vector<double> v;
    for (TKVRPolygonShape* p : Patches(layer)) v.push_back(p->PolygonPerimeter());
    return v;
}

// The divisor is the caller's n, not the length of v; n = 0 gives an undefined mean.
long double TKVRShapeMetric::MeanOf(const std::vector<double>& v, long double n) {
    long double sum = 0;
    for (double x : v) sum += x;
    return Ratio(sum, n);
}

// The mean m is passed in, so it has to come from the same values and the same n. For 2, 4 and 6
// with m = 4 and n = 3 the squares sum to 8, giving sqrt(8 / 3) = 1.633.
long double TKVRShapeMetric::StdDevOf(const std::vector<double>& v, long double m, long double n) {
    if (n == 0 || !std::isfinite(m)) return kUndefined;
    long double ss = 0;
    for (double x : v) ss += (x - m) * (x - m);
    return std::sqrt(ss / n);
}

// Sorts a copy, so the caller's order is kept. An odd count takes the middle value; 3, 9, 4, 8
// sorts to 3, 4, 8, 9 and gives (4 + 8) / 2 = 6.
long double TKVRShapeMetric::MedianOf(const std::vector<double>& v) {
    if (v.empty()) return kUndefined;
    std::vector<double> s(v);
    std::sort(s.begin(), s.end());
    const std::size_t n = s.size();
    return n % 2 ? s[n / 2] : ((long double)s[n / 2 - 1] + s[n / 2]) / 2;
}

// A single value has range 0, but an empty list is undefined.
long double TKVRShapeMetric::RangeOf(const std::vector<double>& v) {
    if (v.empty()) return kUndefined;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return (long double)*hi - *lo;
}

// Starts from 0, which suits areas and lengths; an empty list therefore gives 0, not an undefined
// value as in RangeOf.
long double TKVRShapeMetric::MaxOf(const std::vector<double>& v) {
    long double m = 0;
    for (double x : v) m = std::max(m, (long double)x);
    return m;
}

// Each share is a stratum's area over the landscape's: classes of 50, 30 and 20 give 0.5, 0.3 and
// 0.2. Without strata the list is empty.
std::vector<long double> TKVRShapeMetric::ClassShares(TKVRShapeList* landscape) {
    std::vector<long double> shares;
    if (!landscape) return shares;
    const long double total = AreaOf(landscape);
    for (int c = 0; c < landscape->ChildCount(); ++c) {
        const long double a = AreaOf(landscape->Children(c));
        // Strata without area are dropped, which keeps ln 0 out of the Shannon sum and stops empty
        // classes from counting towards richness.
        if (a > 0) shares.push_back(total == 0 ? kUndefined : a / total);
    }
    return shares;
}

// ---------------------------------------------------------------- counts, areas

TKVRShapeCount::TKVRShapeCount() { Caption = QStringLiteral("Patch Count"); }
long double TKVRShapeCount::Value() { return CountOf(Layer); }

// Shown as "Patch Density": the count's own caption would name two values alike.
TKVRShapeDensity::TKVRShapeDensity() { Caption = QStringLiteral("Patch Density"); }
// Patches per unit of landscape area, in the unit the area divisor sets: 12 patches on an area of
// 40 give 0.3.
long double TKVRShapeDensity::Value() {
    const long double g = AreaOf(Landscape);
    return g == 0 ? kInfinity : CountOf(Layer) / g;
}

TKVRShapeArea::TKVRShapeArea() { Caption = QStringLiteral("Total Patch Area"); }
long double TKVRShapeArea::Value() { return AreaOf(Layer); }

TKVRShapeMaxArea::TKVRShapeMaxArea() { Caption = QStringLiteral("Largest Patch Area"); }
long double TKVRShapeMaxArea::Value() { return MaxOf(PatchAreas(Layer)); }

TKVRShapeAreaMean::TKVRShapeAreaMean() { Caption = QStringLiteral("Patch Area Mean"); }
long double TKVRShapeAreaMean::Value() { return Ratio(AreaOf(Layer), CountOf(Layer)); }

TKVRShapeAreaDensity::TKVRShapeAreaDensity() { Caption = QStringLiteral("Patch Area Density"); }
long double TKVRShapeAreaDensity::Value() {
    const long double g = AreaOf(Landscape);
    return g == 0 ? kInfinity : AreaOf(Layer) / g;
}

// Area-weighted mean patch area: sum a_i * (a_i / A(L)), the weights summing to 1
// (McGarigal and Marks 1995, AREA_AM).
TKVRShapeAreaWeightedMean::TKVRShapeAreaWeightedMean() { Caption = QStringLiteral("Area Weighted Mean"); }
// Large patches pull this above the plain mean: areas 1 and 3 give (1 + 9) / 4 = 2.5, where the
// plain mean is 2.
long double TKVRShapeAreaWeightedMean::Value() {
    long double sum = 0;
    for (double a : PatchAreas(Layer)) sum += (long double)a * a;
    return Ratio(sum, AreaOf(Layer));
}

TKVRShapeAreaMedian::TKVRShapeAreaMedian() { Caption = QStringLiteral("Area Median"); }
long double TKVRShapeAreaMedian::Value() { return MedianOf(PatchAreas(Layer)); }

TKVRShapeAreaRange::TKVRShapeAreaRange() { Caption = QStringLiteral("Area Range"); }
long double TKVRShapeAreaRange::Value() { return RangeOf(PatchAreas(Layer)); }

// Population standard deviation sqrt(sum (a_i - m)^2 / N) (AREA_SD).
TKVRShapeAreaStdDev::TKVRShapeAreaStdDev() { Caption = QStringLiteral("Area Standard Deviation"); }
long double TKVRShapeAreaStdDev::Value() {
    const long double n = CountOf(Layer);
    return StdDevOf(PatchAreas(Layer), Ratio(AreaOf(Layer), n), n);
}

TKVRShapeAreaCoffVar::TKVRShapeAreaCoffVar() { Caption = QStringLiteral("Area Coefficient of Variation"); }
// The deviation as a percentage of the mean: a deviation of 1.633 around a mean of 4 gives 40.8. A
// mean of 0 leaves it undefined.
long double TKVRShapeAreaCoffVar::Value() {
    const long double n = CountOf(Layer);
    const long double m = Ratio(AreaOf(Layer), n);
    return Ratio(StdDevOf(PatchAreas(Layer), m, n), m) * 100;
}

// ---------------------------------------------------------------- perimeters, edges

TKVRShapePerimeter::TKVRShapePerimeter() { Caption = QStringLiteral("Perimeter"); }
// Perimeter, Perimeter Total and Total Edge all return this same sum under different captions.
long double TKVRShapePerimeter::Value() { return PerimeterOf(Layer); }

TKVRShapePerimeterSum::TKVRShapePerimeterSum() { Caption = QStringLiteral("Perimeter Total"); }
long double TKVRShapePerimeterSum::Value() { return PerimeterOf(Layer); }

TKVRShapePerimeterMaxValue::TKVRShapePerimeterMaxValue() { Caption = QStringLiteral("Perimeter Maximum"); }
long double TKVRShapePerimeterMaxValue::Value() { return MaxOf(PatchPerimeters(Layer)); }

TKVRShapePerimeterMean::TKVRShapePerimeterMean() { Caption = QStringLiteral("Perimeter Mean"); }
long double TKVRShapePerimeterMean::Value() { return Ratio(PerimeterOf(Layer), CountOf(Layer)); }

// Area-weighted mean perimeter: sum p_i * (a_i / A(L)).
TKVRShapePerimeterWeightedMean::TKVRShapePerimeterWeightedMean() { Caption = QStringLiteral("Perimeter Weighted Mean"); }
// Squares with sides 1 and 2 have perimeters 4 and 8 and areas 1 and 4, which gives (4 + 32) / 5 =
// 7.2.
long double TKVRShapePerimeterWeightedMean::Value() {
    long double sum = 0;
    for (TKVRPolygonShape* p : Patches(Layer)) sum += (long double)p->PolygonPerimeter() * p->PolygonArea();
    return Ratio(sum, AreaOf(Layer));
}

TKVRShapePerimeterMedian::TKVRShapePerimeterMedian() { Caption = QStringLiteral("Perimeter Median"); }
long double TKVRShapePerimeterMedian::Value() { return MedianOf(PatchPerimeters(Layer)); }

TKVRShapePerimeterRange::TKVRShapePerimeterRange() { Caption = QStringLiteral("Perimeter Range"); }
long double TKVRShapePerimeterRange::Value() { return RangeOf(PatchPerimeters(Layer)); }

// Population standard deviation of the perimeters.
TKVRShapePerimeterStdDev::TKVRShapePerimeterStdDev() { Caption = QStringLiteral("Perimeter Standard Deviation"); }
long double TKVRShapePerimeterStdDev::Value() {
    const long double n = CountOf(Layer);
    return StdDevOf(PatchPerimeters(Layer), Ratio(PerimeterOf(Layer), n), n);
}

TKVRShapePerimeterCoffVar::TKVRShapePerimeterCoffVar() { Caption = QStringLiteral("Perimeter Coefficient of Variation"); }
// Same calculation as the area coefficient, with perimeters; the mean is worked out once and
// serves both the deviation and the final quotient.
long double TKVRShapePerimeterCoffVar::Value() {
    const long double n = CountOf(Layer);
    const long double m = Ratio(PerimeterOf(Layer), n);
    return Ratio(StdDevOf(PatchPerimeters(Layer), m, n), m) * 100;
}

TKVRShapeTotalEdge::TKVRShapeTotalEdge() { Caption = QStringLiteral("Total Edge"); }
long double TKVRShapeTotalEdge::Value() { return PerimeterOf(Layer); }

// Edge density E / A(G); its divisor is the landscape's area.
TKVRShapeEdgeDensity::TKVRShapeEdgeDensity() { Caption = QStringLiteral("Edge Density"); }
long double TKVRShapeEdgeDensity::Value() {
    const long double g = AreaOf(Landscape);
    return g == 0 ? kInfinity : PerimeterOf(Layer) / g;
}

TKVRShapePerimAreaRatio::TKVRShapePerimAreaRatio() { Caption = QStringLiteral("Perimeter to Area Ratio"); }
long double TKVRShapePerimAreaRatio::Value() { return Ratio(PerimeterOf(Layer), AreaOf(Layer)); }

// Mean patch fractal dimension: 2 ln(0.25 p) / ln a per patch, a in map units
// squared, averaged over patches (McGarigal and Marks 1995, FRAC_MN); lies in
// [1, 2] for patches of ordinary shape.
TKVRShapeFractalDimension::TKVRShapeFractalDimension() { Caption = QStringLiteral("Fractal Dimension"); }
// A square of side 10 has perimeter 40 and area 100, so 2 ln 10 / ln 100 = 1, the value for a
// plain square. RawArea is needed because a divided area would change the logarithm, not just
// scale the result.
long double TKVRShapeFractalDimension::Value() {
    return PatchMean(Patches(Layer), [](TKVRPolygonShape* p) -> long double {
        const long double a = p->RawArea();
        const long double per = p->PolygonPerimeter();
        // ln a is 0 for an area of 1 and does not exist at 0 or below, so these patches have no
        // fractal dimension.
        if (a <= 0 || a == 1 || per <= 0) return kUndefined;
        return 2 * std::log(0.25L * per) / std::log(a);
    });
}

// ---------------------------------------------------------------- shape

// Mean radius of gyration: per patch the root of the mean squared distance of its
// vertices (the closing repeat left out) from their part's centroid, averaged
// over patches (GYRATE_MN, on the outline's vertices).
TKVRRadiusOfGyration::TKVRRadiusOfGyration() { Caption = QStringLiteral("Radius of Gyration"); }
// The squared distances of all parts go into one sum per patch before the root is taken, so parts
// with more vertices weigh more. A patch without vertices gives 0, not an undefined value.
long double TKVRRadiusOfGyration::Value() {
    return PatchMean(Patches(Layer), [](TKVRPolygonShape* p) -> long double {
        long double ss = 0;
        long double n = 0;
        for (int k = 0; k < p->PartCount(); ++k) {
            const TKVRShapePointArray* part = p->Part(k);
            int count = part->GetCount();
            // A closed outline repeats its first vertex at the end; counting it would give that
            // corner double weight. The check on count keeps a lone point from being dropped.
            if (count > 1 && part->IsClosed()) --count;
            const TDoublePoint c = part->GetCentroid();
            const TShapeVertex* v = part->Vertices();
            for (int i = 0; i < count; ++i) {
                ss += (long double)(v[i].X - c.X) * (v[i].X - c.X) + (long double)(v[i].Y - c.Y) * (v[i].Y - c.Y);
                n += 1;
            }
        }
        return n == 0 ? 0 : std::sqrt(ss / n);
    });
}

TKVRShapeCircumscribingCircle::TKVRShapeCircumscribingCircle() { Caption = QStringLiteral("Circumscribing Circle Radius"); }
// Takes the largest radius among the patches, not a mean; for a stratum of one patch it is that
// patch's own radius, and without patches it is 0.
long double TKVRShapeCircumscribingCircle::Value() {
    long double r = 0;
    for (TKVRPolygonShape* p : Patches(Layer)) r = std::max(r, CircumscribingRadius(p));
    return r;
}

// Related circumscribing circle 1 - a / (pi r^2) per patch, r the patch's own
// circumscribing radius and a its area in map units squared, averaged over
// patches (CIRCLE_MN).
TKVRShapeRelatedCircumscribingCircle::TKVRShapeRelatedCircumscribingCircle() {
    Caption = QStringLiteral("Area Related Circumscribing Circle");
}
// The 10 by 10 square has r squared = 50, so the result is 1 - 100 / (pi * 50) = 0.363. Compact
// patches come out low and long, thin ones close to 1.
long double TKVRShapeRelatedCircumscribingCircle::Value() {
    return PatchMean(Patches(Layer), [](TKVRPolygonShape* p) -> long double {
        const long double r = CircumscribingRadius(p);
        if (r == 0) return kUndefined;
        return 1 - p->RawArea() / (std::numbers::pi_v<long double> * r * r);
    });
}

TKVRShapePercentOfLandscape::TKVRShapePercentOfLandscape() { Caption = QStringLiteral("Percent of Landscape"); }
// A class covering 25 of 200 gives 12.5; a landscape without area makes it undefined.
long double TKVRShapePercentOfLandscape::Value() { return Ratio(AreaOf(Layer) * 100, AreaOf(Landscape)); }

// ---------------------------------------------------------------- diversity

TKVRShapeProportion::TKVRShapeProportion() { Caption = QStringLiteral("Patch Richess"); }
long double TKVRShapeProportion::Value() { return Ratio(AreaOf(Layer), AreaOf(Landscape)); }

// Patch richness m: the number of classes present (class strata with area).
TKVRShapePatchRichness::TKVRShapePatchRichness() { Caption = QStringLiteral("Patch Richess"); }
// Counts the shares only, so a landscape without strata has richness 0. Layer plays no part here
// or in the other diversity metrics.
long double TKVRShapePatchRichness::Value() { return (long double)ClassShares(Landscape).size(); }

TKVRShapePatchRichnessDensity::TKVRShapePatchRichnessDensity() { Caption = QStringLiteral("Patch Richness Density"); }
long double TKVRShapePatchRichnessDensity::Value() {
    const long double g = AreaOf(Landscape);
    return g == 0 ? kInfinity : (long double)ClassShares(Landscape).size() / g;
}

// Shannon's diversity -sum p ln p (SHDI).
TKVRShapeShannonDiversityIndex::TKVRShapeShannonDiversityIndex() { Caption = QStringLiteral("Shannon Diversity Index"); }
// Grows with the number of classes and the evenness of their areas: one class gives 0, two equal
// classes give ln 2 = 0.693.
long double TKVRShapeShannonDiversityIndex::Value() {
    long double h = 0;
    for (long double p : ClassShares(Landscape)) h -= p * std::log(p);
    return h == 0 ? 0 : h;
}

// Simpson's diversity 1 - sum p^2 (SIDI).
TKVRShapeSimpsonDiversityIndex::TKVRShapeSimpsonDiversityIndex() { Caption = QStringLiteral("Simpson Diversity Index"); }
// Shares of 0.5, 0.3 and 0.2 have squares summing to 0.38, which gives 0.62; a single class gives
// 0.
long double TKVRShapeSimpsonDiversityIndex::Value() {
    long double s = 0;
    for (long double p : ClassShares(Landscape)) s += p * p;
    return 1 - s;
}

// Modified Simpson's diversity -ln sum p^2 (MSIDI).
TKVRShapeModifiedSimpsonDiversityIndex::TKVRShapeModifiedSimpsonDiversityIndex() {
    Caption = QStringLiteral("Modified Simpson Diversity Index");
}
long double TKVRShapeModifiedSimpsonDiversityIndex::Value() {
    long double s = 0;
    for (long double p : ClassShares(Landscape)) s += p * p;
    // Without any shares the sum is 0 and has no logarithm.
    if (s <= 0) return kUndefined;
    const long double v = -std::log(s);
    // For a single class s is 1, and negating ln 1 gives a negative zero; this turns it into a
    // plain 0.
    return v == 0 ? 0 : v;
}

// Shannon's evenness SHDI / ln m (SHEI).
TKVRShapeShannonEvennessIndex::TKVRShapeShannonEvennessIndex() { Caption = QStringLiteral("Shannon Evenness Index"); }
// Shares of 0.5, 0.3 and 0.2 have a diversity of 1.030, and divided by ln 3 = 1.099 that is 0.937.
// With one class ln m is 0, so evenness is undefined.
long double TKVRShapeShannonEvennessIndex::Value() {
    const long double m = (long double)ClassShares(Landscape).size();
    // Naming the base class calls its formula directly; an unqualified Value would call this
    // method again without end.
    return Ratio(TKVRShapeShannonDiversityIndex::Value(), m > 0 ? std::log(m) : 0);
}

// Simpson's evenness SIDI / (1 - 1/m) (SIEI).
TKVRShapeSimpsonEvennessIndex::TKVRShapeSimpsonEvennessIndex() { Caption = QStringLiteral("Simpson Evenness Index"); }
// Divides by the highest diversity m classes can reach: for three classes 0.62 / (1 - 1/3) = 0.93.
// A single class makes the divisor 0 and the result undefined.
long double TKVRShapeSimpsonEvennessIndex::Value() {
    const long double m = (long double)ClassShares(Landscape).size();
    return Ratio(TKVRShapeSimpsonDiversityIndex::Value(), m > 0 ? 1 - 1 / m : 0);
}

// Modified Simpson's evenness -ln sum p^2 / ln m (MSIEI).
TKVRShapeModifedSimpsonEvennessIndex::TKVRShapeModifedSimpsonEvennessIndex() {
    Caption = QStringLiteral("Modifed Simpson Evenness Index");
}
// Takes the shares once and uses them for both the sum of squares and the class count. For 0.5,
// 0.3 and 0.2 this is 0.968 / 1.099 = 0.881.
long double TKVRShapeModifedSimpsonEvennessIndex::Value() {
    const std::vector<long double> shares = ClassShares(Landscape);
    long double s = 0;
    for (long double p : shares) s += p * p;
    const long double m = (long double)shares.size();
    if (s <= 0) return kUndefined;
    return Ratio(-std::log(s), m > 0 ? std::log(m) : 0);
}

// ---------------------------------------------------------------- text

QString MetricValueText(long double v) {
    // Undefined and infinite results end here alike, so the text does not show which of the two
    // occurred.
    if (!std::isfinite(v)) return QStringLiteral("n/a");
    const QLocale locale;
    const double d = double(v);
    // Whole numbers such as counts are shown without decimals, 12 rather than 12.0000. Zero also
    // leaves here, so the logarithm further down never sees it.
    if (v == std::nearbyint(v)) {
        QString s = locale.toString(d, 'g', 18);
        return s.remove(locale.groupSeparator());
    }
    // Four decimals would show such a value as 0.0000 or 0.0001 and lose its digits, hence the
    // exponent form.
    if (std::abs(v) < 0.0001L) {
        // d.dddd E sign exponent, the exponent with as few digits as it needs.
        int exponent = int(std::floor(std::log10(std::abs(d))));
        // For 0.0000256 the exponent is -5 and the mantissa 2.56, printed as 2.5600E-5 where the
        // locale uses a decimal point.
        double mantissa = d / std::pow(10.0, exponent);
        // Rounding to four decimals can lift a mantissa such as 9.99999 to 10.0000; it is then
        // rescaled so that one digit stays before the separator, and 9.99999E-6 is printed as
        // 1.0000E-5.
        if (std::abs(std::nearbyint(mantissa * 10000) / 10000) >= 10) {
            mantissa /= 10;
            ++exponent;
        }
        return locale.toString(mantissa, 'f', 4) + QLatin1Char('E') + (exponent < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
               QString::number(std::abs(exponent));
    }
    QString s = locale.toString(d, 'f', 4);
    // Thousands separators are taken out but the locale's decimal separator stays, so 1234.5
    // becomes 1234.5000 or 1234,5000.
    return s.remove(locale.groupSeparator());
}
