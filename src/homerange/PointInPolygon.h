#pragma once
// Point-in-polygon tagging: each point of a point layer gets, in a result
// column, a value of the first polygon (in layer order) that contains it: a
// column of that polygon, an in/out flag, or the polygon's row.
#include <QString>

#include "model/Exception.h"
#include "model/Progress.h"

class TKVRShapeList;

OSTREL_DECLARE_ERROR(EPointInPolygonError, Exception)

enum TTagSource : int {
    tsColumn = 0,       // a column of the polygon layer
    tsInOut = 1,        // "In / Out (as 1 / 0)"
    tsShapeRecord = 2,  // "Shape Record": the polygon's 0-based row
    tsEmpty = 3         // "---": empty cells inside and outside
};

struct TTagRequest {
    int Source = tsShapeRecord;
    QString Column;  // the polygon column of tsColumn
    QString Title = QStringLiteral("InPolygon");
};

// The name of the result column. For a column source: the title cut to that
// column's width and made unique among the point layer's columns, so the
// points' own columns are never written over (a second run adds a second
// column). For the other sources: the title as typed ("InPolygon" when blank).
QString TagColumnName(TKVRShapeList* points, TKVRShapeList* polygons, const TTagRequest& request);

// Tags every point of the view of points; returns the result column's name.
// A column source always gets a new column, a copy of the polygon column's
// definition; the other sources add an integer column, or reuse one of the
// title's name (its values overwritten) when it can hold their values: any
// column for "---", a number or text column for the others. A column that
// cannot (a date or a logical one) is refused with EPointInPolygonError naming
// it; nothing is changed then.
QString TagPointsInPolygons(TKVRShapeList* points, TKVRShapeList* polygons, const TTagRequest& request,
                            const TProgressEvent& progress = {});
