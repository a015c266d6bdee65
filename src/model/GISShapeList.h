#pragma once
// The vector layer: its shapes are the shapes of the records of its attribute
// table, in the order of the table's active view. The layer adds type rules,
// extent, measures, selection, nearest-shape searches, parent and child layers
// and geometric edits of all its shapes.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/FileParameters.h"
#include "model/GISShape.h"
#include "model/ShapeColors.h"

class TKVRShapeIndex;
class TKVRShapeOverlap;
class TKVRStrataVars;
struct TLayerGeometryState;
struct TLayerGeometryStateDeleter {
    void operator()(TLayerGeometryState* state) const;
};

using TAfterShapeAddedEvent = std::function<void(void* Sender, TKVRShapeObject* AShapeObject)>;

class TKVRShapeList : public TKVRGISObject {
public:
    TKVRShapeList();
    ~TKVRShapeList() override;

    bool AutoDraw = false;
    double ZMin = 0.0;
    double ZMax = 0.0;
    double BufferRadius = 0.0;
    bool MeasureFlag = false;
    void* DataSet = nullptr;  // an outside data set linked to the layer
    bool CloseDataSet = false;
    std::function<void(void* dataSet)> OnCloseDataSet;  // closes DataSet when the layer is freed
    std::int32_t DisplayPercent = 0;
    bool Progressive = false;
    std::int32_t TotalPoints = 0;
    bool Modified = false;
    std::function<void(TKVRShapeList* Sender)> OnBeforeDraw;
    TMapView View;
    bool ShowLabels = false;
    TKVRShapeColors* StrataColours = nullptr;
    std::uint8_t Role = 0;  // 0 ordinary, 1 child or stratified, 3 analysis result
    TAfterShapeAddedEvent OnAfterShapeAdded;
    // Told when a shape of the layer is destroyed (the map canvas drops it from its selection).
    std::function<void(TKVRShapeList* Sender, TKVRShapeObject* shape)> OnShapeDestroyed;
    // Further listeners (the map canvas, the identification window): told when a
    // shape is freed or leaves the layer, and when the layer itself is freed.
    struct TShapeListener {
        std::function<void(TKVRShapeList* Sender, TKVRShapeObject* shape)> ShapeGone;
        std::function<void(TKVRShapeList* Sender)> LayerGone;
    };
    // Returns a key for RemoveShapeListener.
    int AddShapeListener(TShapeListener listener);
    void RemoveShapeListener(int key);

    TKVRDataFields* Table() const { return m_table.get(); }
    TKVRRecords* Records() const { return m_table->Records(); }
    const QStringList& FieldNames() { return m_table->FieldNames(); }
    void ClearRecords() { Records()->Clear(); }
    TFileParameters& FileParameters() { return *m_fileParameters; }
    const TFileParameters& FileParameters() const { return *m_fileParameters; }
    const std::vector<TKVRShapeObject*>& SelectedShapeList() const { return m_selected; }
    TKVRShapeList* Parent() const { return m_parent; }

    // Contents.
    int ShapeCount() const { return Records()->RecordCount(); }
    int GetCount() const { return ShapeCount(); }
    // The shape of row i (range-checked).
    TKVRShapeObject* Shapes(int i) const;
    // The shape of row i, nil out of range or for a row without a shape.
    TKVRShapeObject* ShapeAt(int i) const;
    TKVRLineShape* Lines(int i) const;
    TKVRPointShape* Points(int i) const;
    TKVRPolygonShape* Polygons(int i) const;
    int IndexOfShape(const TKVRShapeObject* shape) const;
    void GetVisiblePoints(TDoublePointArray& points) const;
    TKVRShapeObject* NewShape();
    // A new empty shape of the layer's type whose record goes into records.
    TKVRShapeObject* NewShapeIn(TKVRRecords* records);

    // Adding and copying.
    int AddShape(TKVRShapeObject* shape);
    TKVRShapeObject* CopyShapeTo(TKVRShapeObject* shape, TKVRShapeList* destination);
    // The first half of CopyShapeTo: a new shape in destination holding a copy
    // of shape's record values, with no geometry or style of shape yet.
    TKVRShapeObject* CopyRecordTo(TKVRShapeObject* shape, TKVRShapeList* destination);
    TKVRShapeObject* CopyShapeToAt(int i, TKVRShapeList* destination);
    int AddCopy(TKVRShapeObject* shape);
    void AssignLayer(TKVRShapeList* source);
    // A copy of layer put on canvas; null when layer is already there. With
    // parents, a parent not on the canvas is copied first (without its
    // children); with children, each child is copied under the new layer.
    // The copy becomes a child of the (copied) parent when that parent is on
    // the canvas; otherwise it is a layer of its own, which, like a layer
    // read from a file, lives until it is closed.
    static TKVRShapeList* CloneToImage(TKVRShapeList* layer, TKVRGISImage* canvas, bool withParents,
                                       bool withChildren);
    int SplitParts(TKVRShapeObject* shape);
    int AddPartsAsShapes(std::unique_ptr<TKVRShapePointArray> part);

    // Deleting.
    void DeleteShape(int i);
    int RemoveShape(TKVRShapeObject* shape);
    void RemoveRecord(TKVRShapeObject* shape);
    void Clear();

    // Extent.
    TDoubleRect GetExtent() override;
    void SetExtent(const TDoubleRect& extent) override;
    TDoubleRect RecalcExtent();
    bool ExtentDirty() const { return m_extentDirty; }

    // Measures.
    double AreaDivisor() const { return m_areaDivisor; }
    void SetAreaDivisor(double d);
    void CalcMeasures(bool flag);
    long double TotalArea();
    long double TotalLength();
    long double TotalAreaCache() const { return m_totalAreaValid ? m_totalArea : 0.0L; }
    long double TotalLengthCache() const { return m_totalLengthValid ? m_totalLength : 0.0L; }

    // Selection.
    int SelectShape(int i);
    int SelectShapeObject(TKVRShapeObject* shape);
    bool UnselectShape(TKVRShapeObject* shape);
    bool UnselectShapeAt(int i);
    TKVRShapeObject* ResetShape(int i);
    void UnselectAll();
    void RestoreShape(TKVRShapeObject* shape);
    TKVRShapeObject* LastSelected() const { return m_selected.empty() ? nullptr : m_selected.back(); }

    // Nearest shape and location tests.
    double NearestPoint(double x, double y, int& index);
    double NearestEdge(double x, double y, int& index);
    int FindPolygonAt(int first, int last, double x, double y);
    // Rows, ascending, of the shapes whose extent meets the closed box, through
    // the layer's grid; false (rows empty) for a layer type the grid does not serve.
    bool ShapesInBox(const TDoubleRect& box, std::vector<int>& rows);
    double NearestShape(double x, double y, int& index);

    // Hierarchy (children are owned by their parent).
    void SetParent(TKVRShapeList* layer);
    bool HasParent() const { return m_parent != nullptr; }
    TKVRShapeList* Children(int i) const;
    int ChildCount() const { return int(m_children.size()); }

    // Geometric edits of every shape of the active view.
    void MoveShapes(double dx, double dy);
    bool StretchX(int mode, double d);
    bool StretchY(int mode, double d);
    void RemoveHoles(int mode);

    // Other.
    void Sort(const std::vector<bool>& ascending, const QString& names);
    void SetDataSet(void* dataSet);
    void* GetDataSet() const { return DataSet; }
    TKVRDataGrid* GetDataGrid() const { return m_table->Grid(); }
    void SetDataGrid(TKVRDataGrid* grid) { m_table->SetGrid(grid); }
    void SetAutoDraw(bool flag);
    // Repaints the bound attribute grid (installed by the display library).
    std::function<void(TKVRShapeList* Sender)> OnRepaintGrid;
    // Brings a row of the bound attribute grid into view: the grid moves its top
    // row to the row when it lies outside the visible rows (installed by the
    // display library together with OnRepaintGrid).
    std::function<void(TKVRShapeList* Sender, int Row)> OnShowGridRow;

    // Overlay engine, strata settings and buffers (see the geometry units).
    TKVRShapeOverlap& Overlap();
    TKVRStrataVars& Strata();
    void BufferShape(TKVRShapeObject* shape, TKVRShapeList* result, double r);
    bool MakeBuffers(int mode, TKVRShapeList* result, double r);

    // Drawing (see the layer drawing unit).
    void Draw() override;
    bool DrawOn(QPainter& canvas, const TMapView& view) override;
    void DrawShape(TKVRShapeObject* shape);
    void DrawInRect(const TDoubleRect& r, TDoubleRect& u);
    void SetDisplayPercent(int v);
    int BlinkShape(TKVRShapeObject* shape, int n, bool select, int pause);
    int BlinkShapeAt(int i, int n, bool select, int pause);

    // Called by shapes: geometry changed (extent rebuilt on next use, totals and
    // search index dropped) or only grew by a box.
    void GeometryChanged();
    void GeometryGrew(const TDoubleRect& box);
    // A shape of the layer is going away or moves to another table.
    void ShapeLeaving(TKVRShapeObject* shape);
    // A copy of the layer's style for a new shape, shared while unchanged.
    std::shared_ptr<TGraphicStyles> StyleSnapshot();
    // The point column names of the file parameters, shared while unchanged.
    std::shared_ptr<const TPointFields> PointFieldSnapshot();

private:
    friend class TKVRShapeIndex;
    void EnsureIndex();
    void RemoveChild(TKVRShapeList* child);
    bool StretchAxis(bool alongX, int mode, double d);
    template <typename Fn> void ForEachVertex(Fn fn);

    std::unique_ptr<TKVRDataFields> m_table;
    std::unique_ptr<TFileParameters> m_fileParameters;
    std::vector<TKVRShapeObject*> m_selected;
    // Set when a shape of m_selected was reset (unselected but still listed):
    // only then must selecting look whether the shape is listed already.
    bool m_selectedMayHoldUnselected = false;
    std::vector<TKVRShapeList*> m_children;
    TKVRShapeList* m_parent = nullptr;
    double m_areaDivisor = 1.0;
    bool m_extentDirty = true;
    long double m_totalArea = 0.0L;
    long double m_totalLength = 0.0L;
    bool m_totalAreaValid = false;
    bool m_totalLengthValid = false;
    bool m_destroying = false;
    std::shared_ptr<TGraphicStyles> m_styleSnapshot;
    std::shared_ptr<const TPointFields> m_pointFields;
    std::unique_ptr<TKVRShapeIndex> m_index;
    std::unique_ptr<TLayerGeometryState, TLayerGeometryStateDeleter> m_geometry;
    std::vector<std::pair<int, TShapeListener>> m_listeners;
    int m_nextListenerKey = 1;
};

// Writes record i's shape extent, perimeter, area and vertex count into the
// columns of those names; the layer's area divisor comes from the program setting.
void UpdateGeometryFields(int i, TKVRShapeList* layer);
