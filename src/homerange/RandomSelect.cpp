/*
 * Computes the home-range area of a sample by a chosen estimator and summarizes many such areas.
 * TSampleAreaComputer builds a fresh estimator per call from its settings, lets it draw into a
 * temporary layer and reads that layer's total area. SampleArea wraps Area to collect messages,
 * and SampleAreaStatistics sorts out the 0 and -1 that Area returns for failures.
 */
#include "homerange/RandomSelect.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "homerange/HarmonicMeanFunctions.h"
#include "model/DynamicArrayUnit.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "spatialstats/StatisticalFunctions.h"

QStringList SampleAreaMethodCaptions() {
    return {QStringLiteral("Minimum Convex Polygon Areas"), QStringLiteral("Frequency Ellipse Areas"),
            QStringLiteral("Harmonic Mean Areas"), QStringLiteral("Fixed Kernel Areas"),
            QStringLiteral("Adaptive Kernel Areas")};
}

// 1 percent of 20 shapes is 0.2, which rounds to 0 and is raised to 1. Exact halves go to the even
// number in the default rounding mode, so 25 percent of 10 gives 2.
int PercentSampleSize(int percent, int shapeCount) {
    const int k = int(std::nearbyint(double(percent) * double(shapeCount) / 100.0));
    return std::max(1, k);
}

// The levels are read through the same estimator classes that Area uses, so the text names the
// level that is computed. The 95 of the harmonic mean is fixed here and in Area, and the two must
// change together.
QString TSampleAreaComputer::MethodText() const {
    const QString caption = SampleAreaMethodCaptions().value(Method);
    switch (Method) {
    case amMinimumConvexPolygon:
        return QString::number(MCP.Percent) + QStringLiteral("% ") + caption + QStringLiteral(", ") +
               QString::fromLatin1(MCPCentroidCaptions[size_t(std::clamp(MCP.CentroidType, 0, 9))]);
    case amFrequencyEllipse: {
        TConfidenceEllipse e;
        e.Settings = Ellipse;
        const int q = e.EllipseLevels().isEmpty() ? 0 : e.EllipseLevel(0);
        return QString::number(q) + QStringLiteral("% ") + caption;
    }
    case amHarmonicMean: return QStringLiteral("95% ") + caption;
    default: return QString::number(KernelLevel()) + QStringLiteral("% ") + caption;
    }
}

// Goes through a temporary kernel object, so the level text is read by the estimator's own rules.
int TSampleAreaComputer::KernelLevel() const {
    TKernelHomeRange kernel;
    kernel.Settings = Kernel;
    return kernel.KernelLevel(0);
}

double TSampleAreaComputer::Area(TKVRShapeList* source) const {
    if (!source || source->ShapeType != stPoint) return 0.0;
    try {
        auto target = std::make_unique<TKVRShapeList>();
        // Set before the estimator runs, so that the total area comes out in the source layer's
        // unit.
        target->SetAreaDivisor(source->AreaDivisor());
        bool ok = false;
        switch (Method) {
        case amMinimumConvexPolygon: {
            TMinimumConvexPolygon m;
            ok = m.BuildMCPOverlay(source, target.get(), MCP.Percent, MCP.CentroidType);
            break;
        }
        case amFrequencyEllipse: {
            TConfidenceEllipse e;
            e.Settings = Ellipse;
            const int q = e.EllipseLevels().isEmpty() ? 0 : e.EllipseLevel(0);
            ok = e.EllipseForLevel(q, source, target.get());
            break;
        }
        case amHarmonicMean: {
            // Leaving the switch here keeps ok false, so a missing grid ends as area 0 and not as
            // the -1 of an exception.
            if (!Grid) break;
            THarmonicMean hm;
            ok = hm.HarmonicMeanContour(95, source, Grid, target.get());
            break;
        }
        case amFixedKernel:
        case amAdaptiveKernel: {
            if (!Grid) break;
            TKernelHomeRange kernel;
            kernel.Settings = Kernel;
            // Overrides the type in the local copy only; the Kernel member stays as the caller set
            // it.
            kernel.Settings.KernelType = Method == amAdaptiveKernel ? ktAdaptiveKernel : ktFixedKernel;
            kernel.Settings.Statistics = false;
            ok = kernel.KernelContour(source, target.get(), Grid, kernel.KernelLevel(0));
            break;
        }
        default: break;
        }
        if (!ok) return 0.0;
        return double(target->TotalArea());
    } catch (const std::exception&) {
        return -1.0;
    }
}

double TSampleAreaComputer::SampleArea(TKVRShapeList* sample) const {
    // Must be in place before Area runs, because it catches what the estimator reports during the
    // call.
    const TRecordingScope recording;
    const double area = Area(sample);
    const TRecordingReporter& kept = recording.Get();
    for (int i = 0; i < kept.Messages.size(); ++i) {
        const QString& text = kept.Messages.at(i);
        // Texts are compared with those of earlier samples too, since the list grows from call to
        // call until the caller clears it. A repeated text keeps the kind it first came with.
        const bool known = std::any_of(SampleMessages.begin(), SampleMessages.end(),
                                       [&](const TSampleMessage& m) { return m.Text == text; });
        if (!known) SampleMessages.push_back({text, kept.Kinds.at(std::size_t(i))});
    }
    return area;
}

// Areas 2, 4, 6 and -1 against an original of 5 give Failed 1, Count 3, Less 2 and Greater 1. The
// mean is 4 and the squares sum to 8, so StdDev is about 1.63, Variance 4 and SampleSD 2. An area
// equal to the original counts as neither less nor greater.
TSampleAreaStats SampleAreaStatistics(const std::vector<double>& areas, double original) {
    TSampleAreaStats s;
    TDoubleArray a;
    for (double v : areas) {
        // Written as a negation so that NaN is counted as failed too.
        if (!(v > 0)) {
            ++s.Failed;
            continue;
        }
        a.Add(v);
        if (v < original) ++s.Less;
        if (v > original) ++s.Greater;
    }
    s.Count = a.GetCount();
    // With no usable area the Has flags stay false, and the minimum, mean and quartiles are not
    // asked of an empty array.
    if (s.Count == 0) return s;
    s.Minimum = a.Min();
    s.Maximum = a.Max();
    s.Mean = a.Mean();
    s.Median = a.Median();
    double ss = 0.0;
    for (int i = 0; i < s.Count; ++i) ss += (a.GetItem(i) - s.Mean) * (a.GetItem(i) - s.Mean);
    s.StdDev = std::sqrt(ss / s.Count);
    s.HasStdDev = true;
    // Dividing by N - 1 needs at least two areas.
    if (s.Count > 1) {
        s.Variance = ss / (s.Count - 1);
        s.SampleSD = std::sqrt(s.Variance);
        s.HasSampleSD = s.HasVariance = true;
    }
    Quartiles(a, s.LowerQuartile, s.UpperQuartile);
    return s;
}
