#pragma once
// Dialogs that make or change layers of the current map canvas: "New Shape
// List" (a layer to draw into and the drawing tool), "Available Shapes" (the
// target layer of the promote commands) and "Clean Shape" (snapping dangling
// line ends, with a preview).
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

#include "helplauncher/RynHelp.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TKVRDataFields;
class TKVRGISImage;
class TKVRShapeFunctions;
class TKVRShapeList;
class TNewDBFile;
class TRadioGroup;
class TSpeedButtonColor;
class TSpinEditDouble;

class TNewShapeListForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewShapeListForm(QWidget* parent = nullptr);
    ~TNewShapeListForm() override;

    void SetCanvas(TKVRGISImage* Canvas) { m_canvas = Canvas; }
    TRYNOnHelp RYNOnHelp;
    // Kind flags: 1 an existing layer, 2 points, 4 lines, 8 polygons, 16 rectangles, 32 ellipses.
    int Kind() const { return m_kind; }
    TKVRDataFields& Definition() { return *m_fields; }
    // Shows the field dialog of "Create More Data Fields..." (tests answer it).
    std::function<int(TNewDBFile& Dialog)> ExecFieldDialog;

    QComboBox* ComboBoxAddTo;
    QToolButton *ToolButtonPoints, *ToolButtonLines, *ToolButtonRectangles, *ToolButtonEllipses, *ToolButtonPolygons;
    QGroupBox* GroupBoxPointFields;
    QLineEdit* EditXField;
    QLineEdit* EditYField;
    QPushButton* ButtonDefDataFields;
    QCheckBox* CheckBoxCenterEllipse;
    QPushButton *ButtonAccept, *ButtonCancel, *ButtonHelp;

    void ComboBoxAddToChange();
    void ToolButtonClick(QToolButton* Sender);
    void ButtonDefDataFieldsClick();
    void ButtonAcceptClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TKVRShapeList* ExistingLayer() const;
    void AddPointFields();
    QPointer<TKVRGISImage> m_canvas;
    std::unique_ptr<TKVRDataFields> m_fields;
    QButtonGroup* m_tools;
    int m_kind = 0;
};

class TFormShapeListsOfType : public QDialog {
    Q_OBJECT
public:
    explicit TFormShapeListsOfType(QWidget* parent = nullptr);

    // Lists the canvas's layers of ShapeType and selects the layer chosen last.
    void ShowListsOfType(int ShapeType, TKVRGISImage* Canvas);
    // 0 None, 1 Ordered Points, 2 Nearest Neighbor.
    int GetOrderType() const;
    // The chosen layer (a new one from "Create New Shape" is not on the canvas yet).
    TKVRShapeList* ShapeList() const { return m_chosen; }
    bool ShapeListIsNew() const { return m_new != nullptr && m_new.get() == m_chosen; }
    // Hands over a layer made by "Create New Shape".
    std::unique_ptr<TKVRShapeList> TakeNewShapeList();

    QListWidget* ListBoxShapeLists;
    TRadioGroup* RadioGroupOrderType;
    QPushButton *BitBtnNewShape, *BitBtnApply, *BitBtnCancel;

    void ListBoxShapeListsClick();
    void BitBtnNewShapeClick();

private:
    int m_shapeType = 0;
    QPointer<TKVRGISImage> m_canvas;
    TKVRShapeList* m_chosen = nullptr;
    std::unique_ptr<TKVRShapeList> m_new;
};

class TFormCleanShape : public QDialog {
    Q_OBJECT
public:
    explicit TFormCleanShape(QWidget* parent = nullptr);
    ~TFormCleanShape() override;

    void SetCanvas(TKVRGISImage* Canvas) { m_canvas = Canvas; }
    TRYNOnHelp RYNOnHelp;
    TKVRShapeList* PreviewLayer() const { return m_preview.get(); }

    QComboBox* ComboBoxShapes;
    QLabel* LabelShapeType;
    TSpeedButtonColor* SpeedButtonColorPreview;
    QGroupBox* GroupBoxLines;
    TSpinEditDouble* SpinEditDoubleDistance;
    QCheckBox* CheckBoxDeleteDanglingLines;
    QGroupBox* GroupBoxPolygons;
    QPushButton *BitBtnPreview, *BitBtnApply, *BitBtnClose, *BitBtnHelp;

    void ComboBoxShapesChange();
    void BitBtnPreviewClick();
    void BitBtnApplyClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TKVRShapeList* ChosenLayer() const;
    void DropPreview();
    QPointer<TKVRGISImage> m_canvas;
    std::unique_ptr<TKVRShapeList> m_preview;
    std::unique_ptr<TKVRShapeFunctions> m_functions;
};
