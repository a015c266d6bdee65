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
    tsColumn = 0,      // a column of the polygon layer
    tsInOut = 1,       // "In / Out (as 1 / 0)"
    tsShapeRecord = 2  // "Shape Record": the polygon's 0-based row
};

struct TTagRequest {
    int Source = tsShapeRecord;
    QString Column;  // the polygon column of tsColumn
    QString Title = QStringLiteral("InPolygon");
};

// The name of the result column: the title, for a column source cut to that
// column's width.
QString TagColumnName(TKVRShapeList* polygons, const TTagRequest& request);

// Tags every point of the view of points; returns the result column's name.
// A result column of that name is reused (its values overwritten) when its
// type fits, else EPointInPolygonError names it; nothing is changed then.
QString TagPointsInPolygons(TKVRShapeList* points, TKVRShapeList* polygons, const TTagRequest& request,
                            const TProgressEvent& progress = {});
