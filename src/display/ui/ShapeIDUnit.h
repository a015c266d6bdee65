#pragma once
// The "Selected Items" window: the shapes identified on the map, their
// attributes in an inspector where they can be edited, and buttons to flash,
// zoom to, unselect, take off the list, delete or copy the listed shapes.
#include <QDialog>

#include <unordered_map>

#include "model/Exception.h"
#include "model/GISShapeList.h"

class QListWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

OSTREL_DECLARE_ERROR(InvalidShapeOperation, Exception)

class TFormShapeID : public QDialog {
    Q_OBJECT
public:
    explicit TFormShapeID(QWidget* parent = nullptr);
    ~TFormShapeID() override;

    QListWidget* ListBox;
    QTreeWidget* O32InspectorGrid; // column name, value
    QToolButton* SpeedButtonDeleteShape; // "Remove selected items from list"
    QToolButton* SpeedButtonTrash;       // "Delete selected items from shape list"
    QToolButton* SpeedButtonBlinkShape;
    QToolButton* SpeedButtonZoomIn;
    QToolButton* SpeedButtonUnselectShapes;
    QToolButton* SpeedButtonCopyShapes;  // "Spawn Shapes"

    void AddShape(const QString& title, TKVRShapeObject* shape);
    void SelectShape(TKVRShapeObject* shape);
    int Count() const;
    TKVRShapeObject* ShapeAt(int row) const;
    TKVRShapeObject* CurrentShape() const;
    void ListBoxClick();
    void ShowAttributes(TKVRShapeObject* shape);
    // Raise InvalidShapeOperation when the shape or its canvas is not available.
    void SpeedButtonBlinkShapeClick();
    void SpeedButtonZoomInClick();
    void SpeedButtonUnselectShapesClick();
    void SpeedButtonDeleteShapeClick();
    void SpeedButtonTrashClick();
    // The new "Shape Copy" layer, or null when nothing was copied.
    TKVRShapeList* SpeedButtonCopyShapesClick();
    void O32InspectorGridAfterEdit(QTreeWidgetItem* item);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RemoveRow(int row);
    void RemoveEntriesOf(const TKVRShapeObject* shape, const TKVRShapeList* layer);
    void Listen(TKVRShapeList* layer);
    void ForgetUnusedLayers();
    std::unordered_map<TKVRShapeList*, int> m_listeners;
    bool m_showing = false;
};

// The program-wide window, made at the first identification; closing hides it.
TFormShapeID* ShapeIDForm();
