#pragma once
// The four groups of landscape metrics of the overlay summary (patches,
// classes, the whole layer, diversity), each printing its selected metrics for
// a polygon layer. The groups never touch the user's layer beyond reading it:
// a run works on a temporary copy holding the layer's shapes and the patch
// label and class fields, and the strata it needs are built on that copy.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "spatialstats/LandscapeMetrics.h"

class TKVRShapeList;

// Where a group's report goes (the results window in the program).
class TMetricReportSink {
public:
    virtual ~TMetricReportSink() = default;
    virtual void AddBlankLine() = 0;
    // style: 1 bold; colour 0x00BBGGRR.
    virtual void AddLine(const QString& text, std::uint32_t colour, int style) = 0;
    virtual void SetFirstIndent(int pixels) = 0;
    virtual void ResetTabs(int count) = 0;
    virtual void SetTab(int index, int position) = 0;
    // Pixel width of a text in the report's font.
    virtual int TextWidth(const QString& text) = 0;
};

inline constexpr std::uint32_t kMetricBlack = 0x000000;
inline constexpr std::uint32_t kMetricBlue = 0xFF0000;

class TKVRShapeMetricies {
public:
    explicit TKVRShapeMetricies(const QString& caption);
    virtual ~TKVRShapeMetricies();

    QString Caption;
    QString ClassField;
    std::vector<std::unique_ptr<TKVRShapeMetric>> Metrics;
    QString PatchLabelField;
    TKVRShapeList* Layer = nullptr;

    bool AnySelected() const;
    // Prints the group's selected metrics for Layer.
    virtual void Report(TMetricReportSink& sink) = 0;

protected:
    template <typename T> void Add() { Metrics.push_back(std::make_unique<T>()); }
    void Header(TMetricReportSink& sink);
    void MetricLine(TMetricReportSink& sink, const QString& caption, const QString& value);
    // The working copy of Layer: its polygons with the patch label and class
    // fields (those set and present), the area divisor kept.
    std::unique_ptr<TKVRShapeList> WorkingCopy() const;
    // Strata of the copy: one per record (patches) or per class value.
    static void PatchStrata(TKVRShapeList& copy);
    static void ClassStrata(TKVRShapeList& copy, const QString& classField);
    // The text of a field in the first record of a stratum; empty when none.
    static QString FirstValue(TKVRShapeList* layer, const QString& field);
};

class TKVRPatchMetric : public TKVRShapeMetricies {
public:
    TKVRPatchMetric();
    void Report(TMetricReportSink& sink) override;
};

class TKVRClassMetric : public TKVRShapeMetricies {
public:
    TKVRClassMetric();
    void Report(TMetricReportSink& sink) override;
};

class TKVRLandscapeMetric : public TKVRShapeMetricies {
public:
    TKVRLandscapeMetric();
    void Report(TMetricReportSink& sink) override;
};

class TKVRDiversityMetric : public TKVRShapeMetricies {
public:
    TKVRDiversityMetric();
    void Report(TMetricReportSink& sink) override;
};

// The four groups in display order.
std::vector<std::unique_ptr<TKVRShapeMetricies>> CreateMetricGroups();
