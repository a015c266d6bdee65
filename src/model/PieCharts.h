#pragma once
// Pie charts over the shapes of one layer: the slices are values of chosen
// numeric columns of each shape's record, the radius grows with the row's
// total, and a key pie with the column names sits in the view's lower left.
#include "model/MapView.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class TKVRDataFields;
class TKVRShapeList;

class TKVRPieCharts {
public:
    TKVRPieCharts();
    ~TKVRPieCharts();

    std::int32_t MaxRadius = 30;
    bool Active = false;
    double MinTotal = 0;
    double MaxTotal = 0;
    QString FieldList;
    std::int32_t MinRadius = 10;
    TKVRShapeList* Layer = nullptr;
    TKVRDataFields* SliceTable() const { return m_sliceTable.get(); }

    void SetMaxRadius(int n);
    void SetMinRadius(int n);
    void SetShapeList(TKVRShapeList* layer);
    void SetFieldList(const QString& text);
    void Draw(const TMapView& view, QPainter& canvas);
    void CalcSlices();
    void DrawPieKey(const TMapView& view, QPainter& canvas);
    static std::uint32_t SliceColor(int n);
    // The names of a list cut at every ",": blanks kept, empty pieces kept,
    // the piece after the last comma always added.
    static QStringList SplitNames(const QString& text);

private:
    std::unique_ptr<TKVRDataFields> m_sliceTable;
};

// Draws the slices of one pie: values in order, clockwise from twelve
// o'clock, slice k in colour k. A slice holding the whole total is a full
// disc; a total of 0 or less draws nothing. Returns the wedges drawn.
int DrawPieSlices(QPainter& canvas, QPoint centre, int radius, const std::vector<double>& values, double total);
