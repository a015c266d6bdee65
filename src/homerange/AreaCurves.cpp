/*
 * Computes how a home range estimate grows with the number of locations, as a list of sample size
 * and area pairs. Curve takes a layer's visible points, has AreaCurveSampleSizes choose the sizes,
 * and passes a growing leading part of the points to SampleArea, which applies the method chosen
 * in Settings. A size without a usable area leaves a gap in the curve, while the EndCurve flag
 * stops the run. The free functions supply method names and captions and adjust the settings when
 * the method changes.
 */
#include "homerange/AreaCurves.h"

#include <algorithm>
#include <cmath>

#include "homerange/HarmonicMeanFunctions.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "spatialstats/ConvexHull.h"
#include "spatialstats/StatisticalFunctions.h"

QStringList AreaCurveMethodNames() {
    return {QStringLiteral("Minimum Convex Polygon"), QStringLiteral("Frequency Ellipse"),
            QStringLiteral("Harmonic Mean"), QStringLiteral("Fixed Kernel"), QStringLiteral("Adaptive Kernel")};
}

// Only tightens the settings: the percentage can drop and the minimum sample size can rise, but
// switching back to the polygon restores neither. With a significance level of 0.05 the cap is 100
// - 5 = 95, so 100 becomes 95 and 80 stays.
void ApplyMethodChangeRule(TAreaCurveSettings& Settings) {
    const int cap = 100 - int(100 * DefaultSignificanceLevel);
    switch (Settings.Method) {
    case acHarmonicMean: case acFixedKernel: case acAdaptiveKernel:
        Settings.DataPercent = std::min(Settings.DataPercent, cap);
        Settings.MinSampleSize = std::max(Settings.MinSampleSize, 30);
        break;
    case acFrequencyEllipse:
        Settings.DataPercent = std::min(Settings.DataPercent, cap);
        break;
    default: break;
    }
}

// Sizes run from m in steps of inc and always close with n itself, so the last point uses the full
// data even when the step misses it. For n = 100, m = 30, inc = 20 this gives 30, 50, 70, 90, 100;
// for n = m just n, and for n below m nothing.
std::vector<int> AreaCurveSampleSizes(int n, int m, int inc) {
    std::vector<int> sizes;
    m = std::max(m, 1);
    inc = std::max(inc, 1);
    if (n < m) return sizes;
    // The wide counter keeps k += inc from overflowing int when n or inc is very large.
    for (long long k = m; k < n; k += inc) sizes.push_back(int(k));
    sizes.push_back(n);
    return sizes;
}

QString AreaCurveMethodText(const TAreaCurveSettings& Settings, const TMCPSettings& MCP) {
    switch (Settings.Method) {
    case acMinimumConvexPolygon: {
        QString text = QStringLiteral(" MCP ");
        // The centroid rule matters only when points are peeled, so it is named only below 100
        // percent; the range test guards the caption lookup.
        if (Settings.DataPercent < 100 && MCP.CentroidType >= 0 && MCP.CentroidType < 10)
            text += QString::fromLatin1(MCPCentroidCaptions[std::size_t(MCP.CentroidType)]);
        return text;
    }
    case acFrequencyEllipse: return QStringLiteral(" CE");
    case acHarmonicMean: return QStringLiteral(" HM");
    case acFixedKernel: return QStringLiteral(" FK");
    default: return QStringLiteral(" AK");
    }
}

bool TSampleSizeAreaCurves::SampleArea(const TDoublePointArray& Sample, TKVRShapeList* Source, double& Area,
                                       bool& EndCurve) {
    EndCurve = false;
    Area = 0.0;
    // A divisor that is zero or negative counts as 1, which leaves the area in squared map units.
    const double divisor = ProgramAreaDivisor > 0 ? ProgramAreaDivisor : 1.0;
    switch (Settings.Method) {
    case acMinimumConvexPolygon: {
        // The sample peeled to the percentage by the MCP's centroid rule, as
        // the chart's title says; each group's hull adds its area.
        if (MCP.CentroidType == ctClusterGroupings) return false;
        if (MCPKeepCount(Sample.Count(), std::min(Settings.DataPercent, 100)) < 3) return false;
        TDoublePointArrayList groups;
        TDoublePointArray points;
        points.AssignArray(Sample);
        if (Settings.DataPercent >= 100) {
            auto* all = new TDoublePointArray();
            all->AssignArray(points);
            groups.Add(all);
        } else {
            TMinimumConvexPolygon builder;
            builder.PeelPoints(&groups, points, Settings.DataPercent, MCP.CentroidType);
        }
        double area = 0.0;
        TDoublePointArray hull;
        for (int g = 0; g < groups.Count(); ++g) {
            ConvexHull(*groups.GetItem(g), hull);
            // A group with fewer than three hull vertices adds nothing, yet the size still
            // succeeds, with area 0 if no group counts.
            if (HullVertexCount(hull) >= 3) area += HullArea(hull);
        }
        Area = area / divisor;
        return true;
    }
    case acFrequencyEllipse: {
        const int n = Sample.Count();
        if (n < 3) return false;
        TMatrix2x2 covariance{};
        TDoublePoint mean{};
        PointCovariance(Sample, covariance, EllipseDivisor(Ellipse.Method, n), mean);
        TEigenValues eigen;
        // Capped here again, so the limit holds even if ApplyMethodChangeRule was not run on these
        // settings.
        const int level = std::min(Settings.DataPercent, 100 - int(100 * DefaultSignificanceLevel));
        const double c = EllipseScaleFactor(level, Ellipse.Method, n);
        // Written as a negated comparison so that NaN is rejected along with zero and negative
        // factors.
        if (!(c > 0.0) || !std::isfinite(c)) return false;
        // EllipseArea divides by the area divisor itself.
        return EllipseArea(Area, 0.0, c, covariance, eigen, false) == ellipseOk;
    }
    case acHarmonicMean: {
        THarmonicMean hm;
        hm.Grid = Grid;
        double total = 0.0;
        TDoublePoint centre{};
        if (!hm.HarmonicMeanIsopleths(total, Source ? Source->Name : QString(), centre, Source, Sample,
                                      QString::number(Settings.DataPercent))) {
            // Unlike the other methods, a failure or a zero total here ends the whole curve, so
            // larger samples are not tried.
            EndCurve = true;
            return false;
        }
        if (total == 0.0) {
            EndCurve = true;
            return false;
        }
        Area = total / divisor;
        return true;
    }
    default: {
        // The kernel estimate comes from a callback; while none is set, each size is skipped and
        // the curve stays empty.
        if (!KernelArea) return false;
        double area = 0.0;
        if (!KernelArea(Settings.Method == acAdaptiveKernel, Sample, Source, Grid, Settings.DataPercent, area))
            return false;
        Area = area / divisor;
        return true;
    }
    }
}

std::vector<TAreaCurvePoint> TSampleSizeAreaCurves::Curve(TKVRShapeList* Layer) {
    std::vector<TAreaCurvePoint> curve;
    if (!Layer) return curve;
    TDoublePointArray all;
    Layer->GetVisiblePoints(all);
    const std::vector<int> sizes = AreaCurveSampleSizes(all.Count(), Settings.MinSampleSize, Settings.DataIncrement);
    const QString message = QStringLiteral("Calculating:");
    const auto progress = [&](TProgressStage stage, int percent) {
        if (OnProgress) OnProgress(Sender, stage, percent, false, QRect(), message);
    };
    progress(TProgressStage::psStarting, 0);
    const int steps = int(sizes.size());
    for (int p = 0; p < steps; ++p) {
        // One step only: it is the whole run.
        progress(TProgressStage::psRunning, steps > 1 ? p * 100 / (steps - 1) : 100);
        TDoublePointArray sample;
        // Samples are nested, not random: each holds the first points in the layer's order, so
        // that order shapes the curve.
        for (int i = 0; i < sizes[std::size_t(p)]; ++i) sample.Add(all[i]);
        double area = 0.0;
        bool end = false;
        if (SampleArea(sample, Layer, area, end)) curve.push_back({sizes[std::size_t(p)], area});
        if (end) break;
    }
    // Also reached after an early end or with no sizes at all, so each psStarting is matched by a
    // psEnding.
    progress(TProgressStage::psEnding, 100);
    return curve;
}
