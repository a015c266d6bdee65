/*
 * Writes into a column of a point layer what the polygon under each point supplies.
 * TagPointsInPolygons first settles the request, the name from TagColumnName and the result
 * column, and only then walks the points. The errors it throws itself come before a column is
 * added or a cell is stored, and that order has to be kept.
 */
#include "homerange/PointInPolygon.h"

#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

namespace {
// Whether an existing column can take the values of an in/out or row source.
bool HoldsWholeNumbers(int code) {
    // Text columns count as well, because the tag values are handed over as strings.
    switch (code) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return true;
    default:
        return false;
    }
}
} // namespace

// A width of 0 means no known limit. With a width of 4 and no point layer, "InPolygon" becomes
// "InPo"; with a point layer, UniqueFieldName gets the width and settles the name.
QString TagColumnName(TKVRShapeList* points, TKVRShapeList* polygons, const TTagRequest& request) {
    QString name = request.Title.trimmed();
    if (name.isEmpty()) name = QStringLiteral("InPolygon");
    if (request.Source == tsColumn && polygons) {
        TKVRDataField* f = polygons->Table()->FieldByName(request.Column);
        const int width = f ? f->Width() : 0;
        if (points) return points->Table()->UniqueFieldName(name, width);
        if (width > 0 && name.size() > width) name.truncate(width);
    }
    return name;
}

QString TagPointsInPolygons(TKVRShapeList* points, TKVRShapeList* polygons, const TTagRequest& request,
                            const TProgressEvent& progress) {
    if (!points || !polygons) throw EPointInPolygonError(QStringLiteral("No polygon file was selected."));
    TKVRDataField* source = nullptr;
    if (request.Source == tsColumn) {
        source = polygons->Table()->FieldByName(request.Column);
        if (!source) throw EPointInPolygonError(QStringLiteral("No polygon file field selected as reference."));
    }
    const QString name = TagColumnName(points, polygons, request);
    TKVRDataFields* table = points->Table();
    // A column source never looks for an existing column, so the branch below adds a new one even
    // when the title is taken.
    TKVRDataField* result = source ? nullptr : table->FieldByName(name);
    if (result) {
        const bool fits = request.Source == tsEmpty || HoldsWholeNumbers(result->FieldType());
        if (!fits)
            throw EPointInPolygonError(
                QStringLiteral("Column \"%1\" of \"%2\" holds %3 values; choose another result title.")
                    .arg(result->Name(), points->Name, result->GetTypeName()));
    } else {
        result = table->NewField();
        if (source) {
            result->Assign(*source);
            // Set after Assign, so that the tag name stands whatever name the copied definition
            // brings.
            result->SetName(name);
        } else {
            result->SetName(name);
            result->SetFieldType(ftInteger);
        }
    }

    TKVRRecords* records = points->Records();
    const int sourceIndex = source ? source->Index() : -1;
    const int n = points->ShapeCount();
    const QString calculating = QStringLiteral("Calculating:");
    if (progress) progress(points, TProgressStage::psStarting, 0, false, QRect(), calculating);
    const QString one = QStringLiteral("1"), zero = QStringLiteral("0");
    const auto& list = records->ActiveList();
    for (int i = 0; i < n; ++i) {
        if (progress && (i & 4095) == 0)
            progress(points, TProgressStage::psRunning, int(qint64(i) * 100 / n), false, QRect(), calculating);
        TKVRDataRecord* record = list[size_t(i)];
        auto* p = dynamic_cast<TKVRPointShape*>(record->Shape);
        if (!p) continue;
        // Shapes that are not points were skipped above and keep the cell they had.
        const TDoublePoint xy = p->PointXY();
        const int k = polygons->FindPolygonAt(-1, -1, xy.X, xy.Y);
        // Starts empty for each point, so for a column or row source a point outside the polygons
        // has its old cell overwritten with an empty value.
        QString value;
        switch (request.Source) {
        case tsColumn:
            // Takes the raw stored value rather than the displayed text, which suits a result
            // column that shares the source's definition.
            if (k >= 0) value = polygons->Records()->GetRecord(k)->GetRawValue(sourceIndex);
            break;
        case tsInOut: value = k >= 0 ? one : zero; break;
        case tsEmpty: break;
        // Besides tsShapeRecord, this takes any source number not listed above.
        default:
            if (k >= 0) value = QString::number(k);
            break;
        }
        records->StoreValue(record, result, value);
    }
    if (progress) progress(points, TProgressStage::psEnding, 100, false, QRect(), calculating);
    if (points->OnRepaintGrid) points->OnRepaintGrid(points);
    return name;
}
