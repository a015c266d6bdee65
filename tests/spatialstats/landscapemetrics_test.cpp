// Landscape metrics on a map small enough to check by hand, against sf and vegan.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ShapeConstructor.h"
#include "model/ShapeStrata.h"
#include "spatialstats/LandscapeGroups.h"
#include "spatialstats/LandscapeMetrics.h"

namespace {

// Two 10 x 10 squares (class A), a 20 x 10 rectangle and an L-shaped patch (class B).
std::unique_ptr<TKVRShapeList> HandMap() {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPolygon;
    layer->Name = QStringLiteral("habitat");
    for (const char* name : {"NAME", "CLASS"}) {
        TKVRDataField* f = layer->Table()->NewField();
        f->SetName(QString::fromLatin1(name));
        f->SetFieldType(ftString);
        f->SetWidth(10);
    }
    struct Patch {
        const char* name;
        const char* cls;
        TRing ring;
    };
    const Patch patches[] = {
        {"P1", "A", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        {"P2", "A", {{20, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 0}}},
        {"P3", "B", {{0, 20}, {20, 20}, {20, 30}, {0, 30}, {0, 20}}},
        {"P4", "B", {{30, 20}, {50, 20}, {50, 30}, {40, 30}, {40, 40}, {30, 40}, {30, 20}}},
    };
    for (const Patch& p : patches) {
        auto* polygon = new TKVRPolygonShape(layer.get());
        polygon->AddPart(RingPart(p.ring));
        polygon->SetFieldValue(0, QString::fromLatin1(p.name));
        polygon->SetFieldValue(1, QString::fromLatin1(p.cls));
    }
    return layer;
}

template <typename M> long double Eval(TKVRShapeList* l, TKVRShapeList* g) {
    M m;
    return m.Evaluate(l, g);
}

class RecordingSink : public TMetricReportSink {
public:
    void AddBlankLine() override { Lines.append(QString()); }
    void AddLine(const QString& text, std::uint32_t, int) override { Lines.append(text); }
    void SetFirstIndent(int) override {}
    void ResetTabs(int) override {}
    void SetTab(int, int) override {}
    int TextWidth(const QString& text) override { return int(text.size()) * 7; }
    QStringList Lines;
};

// The class strata of a layer, made as the user's stratify command makes them.
void StratifyByClass(TKVRShapeList& layer) {
    layer.Strata().Mode = smColumnValues;
    layer.Strata().FieldName = QStringLiteral("CLASS");
    layer.Strata().SetInterval(1);
    layer.Strata().MakeStrata();
}

} // namespace

// Expected values: Rscript with sf and vegan, the same map as sf polygons:
//   a <- as.numeric(st_area(g)); p <- as.numeric(st_length(st_boundary(g))); A <- sum(a)
//   sdp <- function(v) sqrt(mean((v - mean(v))^2))
//   per class k: sum(ak), length(ak)/A, mean(ak), max(ak), sum(ak*ak)/sum(ak), median(ak),
//     diff(range(ak)), sum(ak)/A, sdp(ak), 100*sdp(ak)/mean(ak), sum(pk), max(pk), mean(pk),
//     sum(pk*ak)/sum(ak), median(pk), diff(range(pk)), sum(pk)/A, sdp(pk), 100*sdp(pk)/mean(pk),
//     sum(pk)/sum(ak), mean(2*log(0.25*pk)/log(ak)), 100*sum(ak)/A
TEST(LandscapeMetricsTest, ClassMetricsMatchSf) {
    auto layer = HandMap();
    StratifyByClass(*layer);
    ASSERT_EQ(layer->ChildCount(), 2);
    TKVRShapeList* g = layer.get();
    struct Row {
        double area, density, mean, max, awm, median, range, areaDensity, sd, cv, perim, pmax, pmean, pwm, pmedian,
            prange, ed, psd, pcv, par, frac, percent;
    };
    const Row expected[2] = {
        {200, 0.002857143, 100, 100, 100, 100, 0, 0.2857143, 0, 0, 80, 40, 40, 40, 40, 0, 0.1142857, 0, 0, 0.4, 1,
         28.57143},
        {500, 0.002857143, 250, 300, 260, 250, 100, 0.7142857, 50, 20, 140, 80, 70, 72, 70, 20, 0.2, 10, 14.28571, 0.28,
         1.036334, 71.42857},
    };
    for (int c = 0; c < 2; ++c) {
        TKVRShapeList* l = layer->Children(c);
        const Row& e = expected[c];
        const double tol = 1e-6;
        // The count reads a stratum's own rows (it has no strata of its own).
        EXPECT_EQ(Eval<TKVRShapeCount>(l, g), 2);
        EXPECT_NEAR(Eval<TKVRShapeArea>(l, g), e.area, tol);
        EXPECT_NEAR(Eval<TKVRShapeDensity>(l, g), e.density, tol);
        EXPECT_NEAR(Eval<TKVRShapeAreaMean>(l, g), e.mean, tol);
        EXPECT_NEAR(Eval<TKVRShapeMaxArea>(l, g), e.max, tol);
        EXPECT_NEAR(Eval<TKVRShapeAreaWeightedMean>(l, g), e.awm, tol);
        EXPECT_NEAR(Eval<TKVRShapeAreaMedian>(l, g), e.median, tol);
        EXPECT_NEAR(Eval<TKVRShapeAreaRange>(l, g), e.range, tol);
        EXPECT_NEAR(Eval<TKVRShapeAreaDensity>(l, g), e.areaDensity, tol);
        EXPECT_NEAR(Eval<TKVRShapeAreaStdDev>(l, g), e.sd, tol);
        EXPECT_NEAR(Eval<TKVRShapeAreaCoffVar>(l, g), e.cv, 1e-5);
        EXPECT_NEAR(Eval<TKVRShapePerimeter>(l, g), e.perim, tol);
        EXPECT_NEAR(Eval<TKVRShapeTotalEdge>(l, g), e.perim, tol);
        EXPECT_NEAR(Eval<TKVRShapePerimeterMaxValue>(l, g), e.pmax, tol);
        EXPECT_NEAR(Eval<TKVRShapePerimeterMean>(l, g), e.pmean, tol);
        EXPECT_NEAR(Eval<TKVRShapePerimeterWeightedMean>(l, g), e.pwm, tol);
        EXPECT_NEAR(Eval<TKVRShapePerimeterMedian>(l, g), e.pmedian, tol);
        EXPECT_NEAR(Eval<TKVRShapePerimeterRange>(l, g), e.prange, tol);
        EXPECT_NEAR(Eval<TKVRShapeEdgeDensity>(l, g), e.ed, tol);
        EXPECT_NEAR(Eval<TKVRShapePerimeterStdDev>(l, g), e.psd, tol);
        EXPECT_NEAR(Eval<TKVRShapePerimeterCoffVar>(l, g), e.pcv, 1e-5);
        EXPECT_NEAR(Eval<TKVRShapePerimAreaRatio>(l, g), e.par, tol);
        EXPECT_NEAR(Eval<TKVRShapeFractalDimension>(l, g), e.frac, tol);
        EXPECT_NEAR(Eval<TKVRShapePercentOfLandscape>(l, g), e.percent, 1e-5);
    }
}

// specnumber(ca), specnumber(ca)/A, diversity(ca, "shannon"), diversity(ca, "simpson"),
// log(diversity(ca, "invsimpson")), shannon/log(m), simpson/(1 - 1/m), log(invsimpson)/log(m)
// with ca <- tapply(a, cls, sum)
TEST(LandscapeMetricsTest, DiversityMatchesVegan) {
    auto layer = HandMap();
    StratifyByClass(*layer);
    TKVRShapeList* g = layer.get();
    const double tol = 1e-7;
    EXPECT_EQ(Eval<TKVRShapePatchRichness>(g, g), 2);
    EXPECT_NEAR(Eval<TKVRShapePatchRichnessDensity>(g, g), 0.002857143, 1e-9);
    EXPECT_NEAR(Eval<TKVRShapeShannonDiversityIndex>(g, g), 0.5982696, tol);
    EXPECT_NEAR(Eval<TKVRShapeSimpsonDiversityIndex>(g, g), 0.4081633, tol);
    EXPECT_NEAR(Eval<TKVRShapeModifiedSimpsonDiversityIndex>(g, g), 0.5245245, tol);
    EXPECT_NEAR(Eval<TKVRShapeShannonEvennessIndex>(g, g), 0.8631206, tol);
    EXPECT_NEAR(Eval<TKVRShapeSimpsonEvennessIndex>(g, g), 0.8163265, tol);
    EXPECT_NEAR(Eval<TKVRShapeModifedSimpsonEvennessIndex>(g, g), 0.7567288, tol);

    // A class stratum without area does not count as a class present.
    auto* empty = new TKVRShapeList();
    empty->ShapeType = stPolygon;
    empty->SetParent(g);
    EXPECT_EQ(Eval<TKVRShapePatchRichness>(g, g), 2);
    EXPECT_NEAR(Eval<TKVRShapeShannonEvennessIndex>(g, g), 0.8631206, tol);

    // One class: evenness undefined (ln 1 = 0), diversity 0.
    auto single = HandMap();
    single->Strata().Mode = smRecordGroups;
    single->Strata().SetInterval(4);
    single->Strata().MakeStrata();
    ASSERT_EQ(single->ChildCount(), 1);
    EXPECT_EQ(Eval<TKVRShapeShannonDiversityIndex>(single.get(), single.get()), 0);
    EXPECT_EQ(MetricValueText(Eval<TKVRShapeShannonEvennessIndex>(single.get(), single.get())), QStringLiteral("n/a"));
}

// Landscape: length(a), mean(a), max(a), sum(a*a)/A, median(a), diff(range(a)), sdp(a),
// 100*sdp(a)/mean(a), sum(p), max(p), mean(p), sum(p*a)/A, median(p), diff(range(p)), sdp(p),
// 100*sdp(p)/mean(p), sum(p)/A
TEST(LandscapeMetricsTest, LandscapeAndPatchShapeMetrics) {
    auto layer = HandMap();
    TKVRShapeList* g = layer.get();
    const double tol = 1e-5;
    EXPECT_EQ(Eval<TKVRShapeCount>(g, g), 4);
    EXPECT_NEAR(Eval<TKVRShapeAreaMean>(g, g), 175, tol);
    EXPECT_NEAR(Eval<TKVRShapeAreaWeightedMean>(g, g), 214.2857, 1e-4);
    EXPECT_NEAR(Eval<TKVRShapeAreaMedian>(g, g), 150, tol);
    EXPECT_NEAR(Eval<TKVRShapeAreaStdDev>(g, g), 82.91562, tol);
    EXPECT_NEAR(Eval<TKVRShapeAreaCoffVar>(g, g), 47.38035, tol);
    EXPECT_NEAR(Eval<TKVRShapePerimeterSum>(g, g), 220, tol);
    EXPECT_NEAR(Eval<TKVRShapePerimeterWeightedMean>(g, g), 62.85714, tol);
    EXPECT_NEAR(Eval<TKVRShapePerimeterStdDev>(g, g), 16.58312, tol);
    EXPECT_NEAR(Eval<TKVRShapePerimeterCoffVar>(g, g), 30.15113, tol);
    EXPECT_NEAR(Eval<TKVRShapeEdgeDensity>(g, g), 0.3142857, 1e-7);

    // Per patch: a 10 x 10 square's vertices lie sqrt(50) from its centre,
    // 1 - 100 / (pi 50) is its related circumscribing circle, and its fractal
    // dimension 2 ln(10) / ln(100) is 1; the L patch: 2*log(0.25*80)/log(300).
    layer->Strata().Mode = smRecordGroups;
    layer->Strata().SetInterval(1);
    layer->Strata().MakeStrata();
    ASSERT_EQ(layer->ChildCount(), 4);
    TKVRShapeList* square = layer->Children(0);
    EXPECT_NEAR(Eval<TKVRRadiusOfGyration>(square, g), std::sqrt(50.0), 1e-12);
    EXPECT_NEAR(Eval<TKVRShapeCircumscribingCircle>(square, g), std::sqrt(50.0), 1e-12);
    EXPECT_NEAR(Eval<TKVRShapeRelatedCircumscribingCircle>(square, g), 1 - 100 / (M_PI * 50), 1e-12);
    EXPECT_NEAR(Eval<TKVRShapeFractalDimension>(square, g), 1.0, 1e-12);
    EXPECT_NEAR(Eval<TKVRShapeFractalDimension>(layer->Children(3), g), 1.050437, 1e-6);
    EXPECT_NEAR(Eval<TKVRShapePercentOfLandscape>(layer->Children(3), g), 300 * 100 / 700.0, 1e-9);
}

TEST(LandscapeMetricsTest, UndefinedValuesAndCaptions) {
    TKVRShapeList empty;
    empty.ShapeType = stPolygon;
    auto map = HandMap();
    // A(G) = 0 gives infinite densities; A(L) = 0 leaves the edge density defined by A(G).
    EXPECT_TRUE(std::isinf(Eval<TKVRShapeDensity>(map.get(), &empty)));
    EXPECT_TRUE(std::isinf(Eval<TKVRShapeAreaDensity>(map.get(), &empty)));
    EXPECT_EQ(Eval<TKVRShapeEdgeDensity>(&empty, map.get()), 0);
    // No shapes: maxima and radius 0, the range, mean and deviation undefined.
    EXPECT_EQ(Eval<TKVRShapeMaxArea>(&empty, &empty), 0);
    EXPECT_EQ(Eval<TKVRShapePerimeterMaxValue>(&empty, &empty), 0);
    EXPECT_EQ(Eval<TKVRShapeCircumscribingCircle>(&empty, &empty), 0);
    EXPECT_EQ(MetricValueText(Eval<TKVRShapeAreaRange>(&empty, &empty)), QStringLiteral("n/a"));
    EXPECT_EQ(MetricValueText(Eval<TKVRShapeAreaStdDev>(&empty, &empty)), QStringLiteral("n/a"));
    // A landscape without strata: Simpson 1 - 0.
    EXPECT_EQ(Eval<TKVRShapeSimpsonDiversityIndex>(map.get(), map.get()), 1);

    EXPECT_EQ(TKVRShapeDensity().Caption, QStringLiteral("Patch Density"));
    EXPECT_EQ(TKVRShapePatchRichness().Caption, QStringLiteral("Patch Richess"));
    EXPECT_EQ(TKVRShapeModifedSimpsonEvennessIndex().Caption, QStringLiteral("Modifed Simpson Evenness Index"));
    EXPECT_EQ(TKVRShapeMetric().Evaluate(map.get(), map.get()), 1);
}

TEST(LandscapeMetricsTest, ValueTexts) {
    const struct {
        long double v;
        const char* text;
    } cases[] = {
        {0, "0"},         {12, "12"},      {3.0, "3"},         {0.00005L, "5.0000E-5"}, {12.5, "12.5000"},
        {-0.5, "-0.5000"}, {1e6, "1000000"}, {-0.000012345L, "-1.2345E-5"},
        {std::numeric_limits<long double>::infinity(), "n/a"}, {std::numeric_limits<long double>::quiet_NaN(), "n/a"},
    };
    for (const auto& c : cases) EXPECT_EQ(MetricValueText(c.v), QString::fromLatin1(c.text)) << double(c.v);
}

TEST(LandscapeMetricsTest, GroupReportsLeaveTheUsersLayerAlone) {
    auto layer = HandMap();
    // The user's own strata (by record) and row order before the report.
    layer->Strata().Mode = smRecordGroups;
    layer->Strata().SetInterval(2);
    layer->Strata().MakeStrata();
    ASSERT_EQ(layer->ChildCount(), 2);
    TKVRShapeList* first = layer->Children(0);

    auto groups = CreateMetricGroups();
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0]->Caption, QStringLiteral("Patch Metrics"));
    EXPECT_EQ(groups[1]->Metrics.size(), 24u);
    EXPECT_EQ(groups[2]->Metrics.size(), 19u);
    for (auto& group : groups) {
        for (auto& m : group->Metrics) m->Selected = true;
        group->Layer = layer.get();
        group->ClassField = QStringLiteral("CLASS");
        group->PatchLabelField = QStringLiteral("NAME");
    }
    // Class B listed first in the layer: the class strata sort their copy, never the layer.
    RecordingSink sink;
    for (auto& group : groups) group->Report(sink);
    EXPECT_EQ(layer->ChildCount(), 2);
    EXPECT_EQ(layer->Children(0), first);
    EXPECT_EQ(layer->Shapes(0)->GetFieldValue(0).toString(), QStringLiteral("P1"));

    const QStringList& lines = sink.Lines;
    // Patch labels from the label field, class labels from the class field.
    EXPECT_TRUE(lines.contains(QStringLiteral("P4")));
    const int classB = int(lines.indexOf(QStringLiteral("B")));
    ASSERT_GE(classB, 0);
    EXPECT_EQ(lines[classB + 1], QStringLiteral("Patch Count\t2"));
    EXPECT_EQ(lines[classB + 2], QStringLiteral("Patch Density\t0.0029"));
    EXPECT_EQ(lines[classB + 3], QStringLiteral("Total Patch Area\t500"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Shannon Diversity Index\t0.5983")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Landscape Metrics")));
    EXPECT_TRUE(lines.contains(QStringLiteral("habitat")));

    // Without a class field the diversity group says so for each selected metric.
    RecordingSink noClass;
    groups[3]->ClassField.clear();
    groups[3]->Report(noClass);
    EXPECT_TRUE(noClass.Lines.contains(QStringLiteral("Shannon Diversity Index : No class field selected.")));
}
