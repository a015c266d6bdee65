/*
 * Turns a polygon layer into printed metric reports, at one of three levels: per patch, per class
 * or over the whole layer. A report copies the layer, splits the copy into strata where the level
 * needs them, prints a heading through the sink, and then evaluates each selected metric on a
 * stratum or on the whole copy. The copy is also passed as the landscape, the reference area that
 * shares and densities divide by. Layer and the field names have to be set before Report runs, and
 * the strata have to exist before the loops over the copy's children.
 */
#include "spatialstats/LandscapeGroups.h"

#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ShapeStrata.h"

namespace {

// Only the pixel width of this text matters: MetricLine measures it to place the value column, so
// it is never printed here. A caption wider than this text would run past the tab stop.
const QString& TabText() {
    static const QString text = QStringLiteral("Euclidean Nearest Neighbor Distance Distribution");
    return text;
}

} // namespace

TKVRShapeMetricies::TKVRShapeMetricies(const QString& caption) : Caption(caption) {}

TKVRShapeMetricies::~TKVRShapeMetricies() = default;

// Stops at the first selected metric; a group without metrics gives false.
bool TKVRShapeMetricies::AnySelected() const {
    for (const auto& m : Metrics)
        if (m->Selected) return true;
    return false;
}

// Has to run before the first MetricLine, because it sets up the single tab stop whose position
// MetricLine then fills in.
void TKVRShapeMetricies::Header(TMetricReportSink& sink) {
    sink.ResetTabs(1);
    sink.SetFirstIndent(10);
    sink.AddBlankLine();
    sink.AddLine(Caption, kMetricBlack, 1);
}

// The tab is set before the line is added, 6 pixels beyond the reference text: a measured width of
// 300 puts the values at 306. Because the position does not depend on the caption, all values of a
// report line up in one column.
void TKVRShapeMetricies::MetricLine(TMetricReportSink& sink, const QString& caption, const QString& value) {
    sink.SetTab(0, sink.TextWidth(TabText()) + 6);
    sink.AddLine(caption + QLatin1Char('\t') + value, kMetricBlack, 0);
}

// Without a Layer the result is an empty polygon list rather than null, so the reports can use it
// unchecked. The caller owns the copy, and strata taken from it must not be used after it is gone.
std::unique_ptr<TKVRShapeList> TKVRShapeMetricies::WorkingCopy() const {
    auto copy = std::make_unique<TKVRShapeList>();
    copy->ShapeType = stPolygon;
    if (!Layer) return copy;
    copy->Name = Layer->Name;
    copy->SetAreaDivisor(Layer->AreaDivisor());
    std::vector<std::pair<int, int>> columns; // source cell, copy cell
    for (const QString& name : {PatchLabelField, ClassField}) {
        // An unset name is skipped, and so is one the copy already has, which happens when the
        // patch label and the class are the same field; that column is then copied once.
        if (name.isEmpty() || copy->Table()->FieldByName(name)) continue;
        TKVRDataField* source = Layer->Table()->FieldByName(name);
        if (!source) continue;
        TKVRDataField* field = copy->Table()->NewField();
        field->SetName(source->Name());
        field->SetFieldType(source->FieldType());
        field->SetWidth(source->Width());
        // The column positions differ between the two tables, so each pair remembers where a value
        // is read and where it is written.
        columns.emplace_back(source->Index(), field->Index());
    }
    for (int i = 0; i < Layer->ShapeCount(); ++i) {
        auto* shape = dynamic_cast<TKVRPolygonShape*>(Layer->ShapeAt(i));
        // Shapes that are not polygons are left out, so the copy can hold fewer shapes than Layer.
        if (!shape) continue;
        auto* polygon = new TKVRPolygonShape(copy.get());
        // Parts are cloned so that the copy has its own points and the user's shapes stay as they
        // are.
        for (int k = 0; k < shape->PartCount(); ++k) polygon->AddPart(shape->Part(k)->Clone());
        TKVRDataRecord* from = shape->Record();
        TKVRDataRecord* to = polygon->Record();
        if (from && to)
            for (const auto& [source, target] : columns) to->SetRawValue(target, from->GetRawValue(source));
    }
    return copy;
}

// The area divisor is handed on to each stratum after MakeStrata, when the children exist. Patch
// areas and the landscape area are divided by each other, so both must use the same divisor.
void TKVRShapeMetricies::PatchStrata(TKVRShapeList& copy) {
    TKVRStrataVars& strata = copy.Strata();
    strata.Mode = smRecordGroups;
    strata.StartValue.clear();
    strata.SetInterval(1);
    strata.MakeStrata();
    for (int c = 0; c < copy.ChildCount(); ++c) copy.Children(c)->SetAreaDivisor(copy.AreaDivisor());
}

// Groups by the values of classField, which WorkingCopy must have carried over into the copy.
// Start value and interval are set explicitly before MakeStrata, and the divisor is passed down as
// in PatchStrata.
void TKVRShapeMetricies::ClassStrata(TKVRShapeList& copy, const QString& classField) {
    TKVRStrataVars& strata = copy.Strata();
    strata.Mode = smColumnValues;
    strata.FieldName = classField;
    strata.StartValue.clear();
    strata.SetInterval(1);
    strata.MakeStrata();
    for (int c = 0; c < copy.ChildCount(); ++c) copy.Children(c)->SetAreaDivisor(copy.AreaDivisor());
}

// Reading record 0 is enough for a label: a patch stratum has one record, and the records of a
// class stratum share the class value.
QString TKVRShapeMetricies::FirstValue(TKVRShapeList* layer, const QString& field) {
    if (!layer || field.isEmpty() || layer->ShapeCount() == 0) return QString();
    TKVRDataField* column = layer->Table()->FieldByName(field);
    TKVRDataRecord* record = layer->Records()->GetRecord(0);
    if (!column || !record) return QString();
    return record->GetValue(column->Index());
}

// ---------------------------------------------------------------- groups

TKVRPatchMetric::TKVRPatchMetric() : TKVRShapeMetricies(QStringLiteral("Patch Metrics")) {
    // The order of the Add calls is the order of the printed lines, here and in the other groups.
    Add<TKVRShapeCount>();
    Add<TKVRShapeArea>();
    Add<TKVRShapePerimeter>();
    Add<TKVRShapePerimAreaRatio>();
    Add<TKVRShapeFractalDimension>();
    Add<TKVRRadiusOfGyration>();
    Add<TKVRShapeCircumscribingCircle>();
    Add<TKVRShapeRelatedCircumscribingCircle>();
    Add<TKVRShapePercentOfLandscape>();
}

// Each child of the copy is one patch, evaluated against the whole copy, so Percent of Landscape
// relates that patch to the total of all patches.
void TKVRPatchMetric::Report(TMetricReportSink& sink) {
    std::unique_ptr<TKVRShapeList> copy = WorkingCopy();
    PatchStrata(*copy);
    Header(sink);
    for (int c = 0; c < copy->ChildCount(); ++c) {
        TKVRShapeList* patch = copy->Children(c);
        sink.SetFirstIndent(25);
        // Without a label field the stratum's own name is the heading.
        const QString label = PatchLabelField.isEmpty() ? patch->Name : FirstValue(patch, PatchLabelField);
        sink.AddLine(label, kMetricBlue, 1);
        sink.SetFirstIndent(35);
        for (const auto& m : Metrics)
            if (m->Selected) MetricLine(sink, m->Caption, MetricValueText(m->Evaluate(patch, copy.get())));
    }
}

TKVRClassMetric::TKVRClassMetric() : TKVRShapeMetricies(QStringLiteral("Patch Class Metrics")) {
    Add<TKVRShapeCount>();
    Add<TKVRShapeDensity>();
    Add<TKVRShapeArea>();
    Add<TKVRShapeAreaMean>();
    Add<TKVRShapeMaxArea>();
    Add<TKVRShapeAreaWeightedMean>();
    Add<TKVRShapeAreaMedian>();
    Add<TKVRShapeAreaRange>();
    Add<TKVRShapeAreaDensity>();
    Add<TKVRShapeAreaStdDev>();
    Add<TKVRShapeAreaCoffVar>();
    Add<TKVRShapePerimeter>();
    Add<TKVRShapeTotalEdge>();
    Add<TKVRShapePerimeterMaxValue>();
    Add<TKVRShapePerimeterMean>();
    Add<TKVRShapePerimeterWeightedMean>();
    Add<TKVRShapePerimeterMedian>();
    Add<TKVRShapePerimeterRange>();
    Add<TKVRShapeEdgeDensity>();
    Add<TKVRShapePerimeterStdDev>();
    Add<TKVRShapePerimeterCoffVar>();
    Add<TKVRShapePerimAreaRatio>();
    Add<TKVRShapeFractalDimension>();
    Add<TKVRShapePercentOfLandscape>();
}

// Works like the patch report, but a child holds all patches of one class, so means, medians and
// deviations describe the spread within that class.
void TKVRClassMetric::Report(TMetricReportSink& sink) {
    std::unique_ptr<TKVRShapeList> copy = WorkingCopy();
    ClassStrata(*copy, ClassField);
    Header(sink);
    for (int c = 0; c < copy->ChildCount(); ++c) {
        TKVRShapeList* patches = copy->Children(c);
        sink.SetFirstIndent(25);
        const QString label = ClassField.isEmpty() ? patches->Name : FirstValue(patches, ClassField);
        sink.AddLine(label, kMetricBlue, 1);
        sink.SetFirstIndent(35);
        for (const auto& m : Metrics)
            if (m->Selected) MetricLine(sink, m->Caption, MetricValueText(m->Evaluate(patches, copy.get())));
    }
}

TKVRLandscapeMetric::TKVRLandscapeMetric() : TKVRShapeMetricies(QStringLiteral("Landscape Metrics")) {
    Add<TKVRShapeCount>();
    Add<TKVRShapeAreaMean>();
    Add<TKVRShapeMaxArea>();
    Add<TKVRShapeAreaWeightedMean>();
    Add<TKVRShapeAreaMedian>();
    Add<TKVRShapeAreaRange>();
    Add<TKVRShapeAreaStdDev>();
    Add<TKVRShapeAreaCoffVar>();
    Add<TKVRShapePerimeter>();
    Add<TKVRShapePerimeterSum>();
    Add<TKVRShapePerimeterMaxValue>();
    Add<TKVRShapePerimeterMean>();
    Add<TKVRShapePerimeterWeightedMean>();
    Add<TKVRShapePerimeterMedian>();
    Add<TKVRShapePerimeterRange>();
    Add<TKVRShapePerimeterStdDev>();
    Add<TKVRShapePerimeterCoffVar>();
    Add<TKVRShapeTotalEdge>();
    Add<TKVRShapeEdgeDensity>();
}

// No strata are made here; the copy serves as both layer and landscape, so Edge Density divides
// the layer's perimeter by its own area.
void TKVRLandscapeMetric::Report(TMetricReportSink& sink) {
    std::unique_ptr<TKVRShapeList> copy = WorkingCopy();
    Header(sink);
    sink.SetFirstIndent(25);
    sink.AddLine(Layer ? Layer->Name : QString(), kMetricBlue, 1);
    sink.SetFirstIndent(35);
    for (const auto& m : Metrics)
        if (m->Selected) MetricLine(sink, m->Caption, MetricValueText(m->Evaluate(copy.get(), copy.get())));
}

TKVRDiversityMetric::TKVRDiversityMetric() : TKVRShapeMetricies(QStringLiteral("Diversity Metrics")) {
    Add<TKVRShapePatchRichness>();
    Add<TKVRShapePatchRichnessDensity>();
    Add<TKVRShapeShannonDiversityIndex>();
    Add<TKVRShapeSimpsonDiversityIndex>();
    Add<TKVRShapeModifiedSimpsonDiversityIndex>();
    Add<TKVRShapeShannonEvennessIndex>();
    Add<TKVRShapeSimpsonEvennessIndex>();
    Add<TKVRShapeModifedSimpsonEvennessIndex>();
}

// The diversity metrics read the class shares from the copy's children, which is why the strata
// are built before anything is evaluated and the whole copy is passed. Without a class field each
// selected metric prints a notice in place of a value.
void TKVRDiversityMetric::Report(TMetricReportSink& sink) {
    std::unique_ptr<TKVRShapeList> copy = WorkingCopy();
    if (!ClassField.isEmpty()) ClassStrata(*copy, ClassField);
    Header(sink);
    sink.SetFirstIndent(35);
    for (const auto& m : Metrics) {
        if (!m->Selected) continue;
        if (ClassField.isEmpty())
            sink.AddLine(m->Caption + QStringLiteral(" : ") + QStringLiteral("No class field selected."), kMetricBlack, 0);
        else
            MetricLine(sink, m->Caption, MetricValueText(m->Evaluate(copy.get(), copy.get())));
    }
}

// Every group creates its own metric objects, so Patch Count can be selected for classes and left
// out for the landscape.
std::vector<std::unique_ptr<TKVRShapeMetricies>> CreateMetricGroups() {
    std::vector<std::unique_ptr<TKVRShapeMetricies>> groups;
    groups.push_back(std::make_unique<TKVRPatchMetric>());
    groups.push_back(std::make_unique<TKVRClassMetric>());
    groups.push_back(std::make_unique<TKVRLandscapeMetric>());
    groups.push_back(std::make_unique<TKVRDiversityMetric>());
    return groups;
}
