/*
 * Three dialogs let the user pick or make a layer of a map canvas and then act on it. Combo boxes
 * and lists carry layer addresses as item data, and FindLayer checks such an address against the
 * canvas's current layers before it is used. The new-layer dialog keeps its choice as bit flags
 * that follow the typed name and the pressed tool, and turns them into a layer type and a drawing
 * mode on Accept. The list dialog keeps one chosen layer, either from the canvas or made by itself
 * and handed over later. The cleaning dialog owns a temporary preview layer that it takes off the
 * canvas before it previews again, applies or closes.
 */
#include "data/ui/ShapeListTools.h"

#include "controls/RadioGroup.h"
#include "controls/SpinEditDouble.h"
#include "data/ui/FieldDefsUnit.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SpeedButtonColor.h"
#include "model/DataFields.h"
#include "model/GISShapeList.h"
#include "model/ShapeFunctions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Turns an address kept as item data back into a layer. The address is compared and not followed,
// so an entry whose layer has left the canvas since the list was filled gives null instead of a
// dangling pointer. Callers have to handle null, which also comes back for a missing canvas or an
// empty item.
TKVRShapeList* FindLayer(TKVRGISImage* canvas, void* wanted) {
    if (!canvas || !wanted) return nullptr;
    for (TKVRShapeList* l : canvas->ShapeLists)
        if (static_cast<void*>(l) == wanted) return l;
    return nullptr;
}
} // namespace

// ---------------------------------------------------------------------------
// New Shape List

TNewShapeListForm::TNewShapeListForm(QWidget* parent)
    : QDialog(parent), m_fields(std::make_unique<TKVRDataFields>()) {
    setObjectName(QStringLiteral("NewShapeListForm"));
    setWindowTitle(QStringLiteral("New Shape List"));
    ComboBoxAddTo = new QComboBox(this);
    ComboBoxAddTo->setObjectName(QStringLiteral("ComboBoxAddTo"));
    ComboBoxAddTo->setEditable(true);
    // Set before the signals are connected further down, so this text does not run
    // ComboBoxAddToChange. showEvent replaces it with a numbered name.
    ComboBoxAddTo->setEditText(QStringLiteral("New Shapes"));
    m_tools = new QButtonGroup(this);
    // With exclusive buttons, checking one releases the others. ToolButtonClick relies on this
    // when it moves the choice to another tool.
    m_tools->setExclusive(true);
    auto tool = [this](const char* name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_tools->addButton(b);
        // The clicked signal comes from the user's click and not from setChecked, so
        // ToolButtonClick can check another button without calling itself again.
        connect(b, &QToolButton::clicked, this, [this, b] { ToolButtonClick(b); });
        return b;
    };
    ToolButtonPoints = tool("ToolButtonPoints", QStringLiteral("Points"));
    ToolButtonLines = tool("ToolButtonLines", QStringLiteral("Lines"));
    ToolButtonRectangles = tool("ToolButtonRectangles", QStringLiteral("Rectangles"));
    ToolButtonEllipses = tool("ToolButtonEllipses", QStringLiteral("Ellipses"));
    ToolButtonPolygons = tool("ToolButtonPolygons", QStringLiteral("Polygons"));
    // One tool is down from the start, which gives checkedButton() a result when the dialog is
    // first shown.
    ToolButtonPoints->setChecked(true);
    GroupBoxPointFields = new QGroupBox(QStringLiteral("Data Fields:"), this);
    GroupBoxPointFields->setObjectName(QStringLiteral("GroupBoxPointFields"));
    EditXField = new QLineEdit(GroupBoxPointFields);
    EditXField->setObjectName(QStringLiteral("EditXField"));
    EditYField = new QLineEdit(GroupBoxPointFields);
    EditYField->setObjectName(QStringLiteral("EditYField"));
    auto* fields = new QFormLayout(GroupBoxPointFields);
    fields->addRow(QStringLiteral("Point X Field:"), EditXField);
    fields->addRow(QStringLiteral("Point Y Field:"), EditYField);
    ButtonDefDataFields = new QPushButton(QStringLiteral("Create More Data Fields..."), this);
    ButtonDefDataFields->setObjectName(QStringLiteral("ButtonDefDataFields"));
    CheckBoxCenterEllipse = new QCheckBox(QStringLiteral("Center Ellipse at Start Location"), this);
    CheckBoxCenterEllipse->setObjectName(QStringLiteral("CheckBoxCenterEllipse"));
    ButtonAccept = new QPushButton(QStringLiteral("&Accept"), this);
    ButtonAccept->setObjectName(QStringLiteral("ButtonAccept"));
    ButtonAccept->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonHelp = new QPushButton(QStringLiteral("&Help"), this);
    ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));

    auto* layout = new QVBoxLayout(this);
    auto* addTo = new QFormLayout;
    addTo->addRow(QStringLiteral("Add To:"), ComboBoxAddTo);
    layout->addLayout(addTo);
    auto* tools = new QHBoxLayout;
    for (QAbstractButton* b : m_tools->buttons()) tools->addWidget(b);
    layout->addLayout(tools);
    layout->addWidget(GroupBoxPointFields);
    layout->addWidget(ButtonDefDataFields);
    layout->addWidget(CheckBoxCenterEllipse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonAccept);
    buttons->addWidget(ButtonCancel);
    buttons->addWidget(ButtonHelp);
    layout->addLayout(buttons);

    // An editable box reports typed text as well as picked entries through this signal, so the
    // tool state is worked out again with each change of the name.
    connect(ComboBoxAddTo, &QComboBox::currentTextChanged, this, &TNewShapeListForm::ComboBoxAddToChange);
    connect(ButtonDefDataFields, &QPushButton::clicked, this, &TNewShapeListForm::ButtonDefDataFieldsClick);
    connect(ButtonAccept, &QPushButton::clicked, this, &TNewShapeListForm::ButtonAcceptClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, QStringLiteral("cad_newshape.htm"));
    });
    // ButtonDefDataFieldsClick calls this without testing it for empty, so a replacement has to be
    // a callable function.
    ExecFieldDialog = [](TNewDBFile& d) { return d.exec(); };
}

// Defined here, where TKVRDataFields is a complete type. The header has just a forward
// declaration, which is not enough for the unique_ptr to delete its object.
TNewShapeListForm::~TNewShapeListForm() = default;

// Starts a fresh definition: columns left from an earlier showing are dropped, the layer names are
// read again from the canvas and a free default name is proposed.
void TNewShapeListForm::showEvent(QShowEvent* event) {
    m_fields->ClearFields();
    // Clearing and filling the box would send a change signal at several steps, with the list half
    // built. The signals are held back and ComboBoxAddToChange is called once by hand at the end.
    const QSignalBlocker block(ComboBoxAddTo);
    ComboBoxAddTo->clear();
    QStringList names;
    if (m_canvas)
        for (TKVRShapeList* l : m_canvas->ShapeLists) {
            ComboBoxAddTo->addItem(l->Name, QVariant::fromValue(static_cast<void*>(l)));
            names << l->Name;
        }
    // Finds the lowest free number. With layers "New Shape 1" and "New Shape 3" the loop stops at
    // n = 2 and proposes "New Shape 2".
    int n = 1;
    while (names.contains(QStringLiteral("New Shape %1").arg(n))) ++n;
    // Filling the box can make its first entry current. Clearing the index also empties the edit
    // text, so the proposed name has to be set after it.
    ComboBoxAddTo->setCurrentIndex(-1);
    ComboBoxAddTo->setEditText(QStringLiteral("New Shape %1").arg(n));
    ComboBoxAddToChange();
    QDialog::showEvent(event);
}

// The text decides whether a layer is meant, not the current index, because a name can be typed
// without picking an entry. Of several layers with the same name the first one in the box is
// found. Null means that Accept will create a new layer.
TKVRShapeList* TNewShapeListForm::ExistingLayer() const {
    const int i = ComboBoxAddTo->findText(ComboBoxAddTo->currentText());
    return i >= 0 ? FindLayer(m_canvas, ComboBoxAddTo->itemData(i).value<void*>()) : nullptr;
}

void TNewShapeListForm::ComboBoxAddToChange() {
    TKVRShapeList* existing = ExistingLayer();
    // Sets just the lowest bit and drops the old tool bit. ToolButtonClick, called below, keeps
    // this bit and adds the one for the tool.
    m_kind = existing ? 1 : 0;
    auto* down = qobject_cast<QToolButton*>(m_tools->checkedButton());
    ToolButtonClick(down ? down : ToolButtonPoints);
    // Columns can be defined for a new layer, as an existing layer keeps its own table.
    ButtonDefDataFields->setEnabled(!existing);
}

// Brings the pressed tool in line with the type of the chosen layer and rebuilds the tool bit of
// m_kind. The decision rests on which button is checked, so ComboBoxAddToChange can call it
// without a click. For an existing line layer with Rectangles pressed, the choice moves to Lines
// and m_kind becomes 1 + 4 = 5.
void TNewShapeListForm::ToolButtonClick(QToolButton* Sender) {
    const bool points = Sender == ToolButtonPoints;
    GroupBoxPointFields->setEnabled(points);
    TKVRShapeList* existing = ExistingLayer();
    // Keeps the existing-layer bit and removes the earlier tool bit, so that one tool bit is set
    // when the method ends.
    m_kind &= 1;
    const int type = existing ? existing->ShapeType : stNull;
    if (ToolButtonPoints->isChecked()) {
        // A polygon or line layer cannot take points, so the matching tool is pressed instead. A
        // new layer has type stNull here and keeps the user's tool.
        if (existing && type == stPolygon) ToolButtonPolygons->setChecked(true), m_kind |= 8;
        else if (existing && type == stLine) ToolButtonLines->setChecked(true), m_kind |= 4;
        else m_kind |= 2;
    } else if (ToolButtonLines->isChecked()) {
        if (existing && type == stPolygon) ToolButtonPolygons->setChecked(true), m_kind |= 8;
        else if (existing && type == stPoint) ToolButtonPoints->setChecked(true), m_kind |= 2;
        else m_kind |= 4;
    } else {
        // Read before a possible setChecked below, which would change the checked button.
        QToolButton* down = qobject_cast<QToolButton*>(m_tools->checkedButton());
        // Rectangles and ellipses are drawn into polygon layers, so these tools stay pressed
        // there. On a point or line layer they give way to the tool of that layer.
        if (existing && type != stPolygon && (type == stPoint || type == stLine)) {
            (type == stPoint ? ToolButtonPoints : ToolButtonLines)->setChecked(true);
            m_kind |= type == stPoint ? 2 : 4;
        } else {
            // Polygons is the remaining case. For a new layer with Ellipses pressed m_kind ends as
            // 32, and for an existing polygon layer as 1 + 32 = 33.
            m_kind |= down == ToolButtonEllipses ? 32 : down == ToolButtonRectangles ? 16 : 8;
        }
    }
    // Set again from the checked button, because the code above may have moved the choice away
    // from Sender.
    GroupBoxPointFields->setEnabled(ToolButtonPoints->isChecked());
    CheckBoxCenterEllipse->setEnabled(ToolButtonEllipses->isChecked());
}

// Puts the X and Y columns into the definition of a point layer. It runs before the field dialog
// opens and again on Accept; the test for existing fields makes the second call do nothing once
// columns are there. Both names must be filled in, otherwise neither column is made.
void TNewShapeListForm::AddPointFields() {
    if (!ToolButtonPoints->isChecked() || m_fields->FieldCount() > 0) return;
    const QString x = EditXField->text().trimmed(), y = EditYField->text().trimmed();
    if (x.isEmpty() || y.isEmpty()) return;
    for (const QString& name : {x, y})
        if (!m_fields->FieldByName(name)) {
            // A name that the definition already has is passed over, so a column defined earlier
            // keeps its type and decimals.
            auto* f = new TKVRDataField(m_fields.get());
            f->SetName(name);
            f->SetFieldType(ftFloat);
            f->Decimals = 6;
        }
}

void TNewShapeListForm::ButtonDefDataFieldsClick() {
    // Comes before LoadFields so that the dialog shows the coordinate columns among the others.
    AddPointFields();
    TNewDBFile dialog(this);
    // The dialog is set up to edit column definitions without writing a file: its save button
    // reads Apply and the choice of file type is hidden.
    dialog.SaveMode = true;
    dialog.ButtonSave->setText(QStringLiteral("&Apply"));
    dialog.LoadFields(m_fields.get());
    dialog.ShowFileType(false);
    ExecFieldDialog(dialog); // an accepted dialog writes the columns back
}

// Makes the chosen layer active, creating it first if the name is new, and then switches the
// canvas to the drawing mode for the tool. Without a canvas nothing happens and the dialog stays
// open.
void TNewShapeListForm::ButtonAcceptClick() {
    if (!m_canvas) return;
    // Has to run before AssignFields below, which copies the definition into the new layer's
    // table.
    AddPointFields();
    TKVRShapeList* layer = ExistingLayer();
    if (layer) {
        // An existing layer keeps its name, type and columns and is just made active. The
        // definition in m_fields is not used for it.
        m_canvas->SetActiveShapeList(layer);
    } else {
        layer = new TKVRShapeList;
        layer->FileName = ComboBoxAddTo->currentText();
        layer->Name = ComboBoxAddTo->currentText();
        layer->Table()->AssignFields(*m_fields);
        // ToolButtonClick leaves one tool bit set, so the order of these tests does not matter.
        // Bits 8, 16 and 32 all end in the last branch, because rectangles and ellipses are stored
        // as polygons.
        if (m_kind & 2) {
            layer->ShapeType = stPoint;
            // Names the columns that hold the coordinates. They are trimmed in the same way as in
            // AddPointFields, so that both places use the same names.
            layer->FileParameters().Variables().XVariable = EditXField->text().trimmed();
            layer->FileParameters().Variables().YVariable = EditYField->text().trimmed();
        } else if (m_kind & 4) {
            layer->ShapeType = stLine;
        } else {
            layer->ShapeType = stPolygon;
        }
        layer->CalcMeasures(true);
        // The layer has its type, columns and names before the canvas gets it. The dialog keeps no
        // pointer to it after Accept.
        m_canvas->AddShapeList(layer);
        m_canvas->SetActiveShapeList(layer);
        if (TKVRLegend* legend = m_canvas->Legend()) {
            // The legend is addressed by the position in Layers(), so the new layer is looked up
            // there and not in ShapeLists.
            const auto& layers = m_canvas->Layers();
            for (int i = 0; i < int(layers.size()); ++i)
                if (layers[size_t(i)] == layer) legend->SetItemIndex(i);
        }
    }
    // Handed over as a dynamic property under this name. It is written for the other tools too, so
    // a value from an earlier ellipse does not linger.
    m_canvas->setProperty("CenterEllipse", CheckBoxCenterEllipse->isChecked());
    // The polygon mode covers bit 8. A new layer with Rectangles has m_kind 16, so it gets the
    // type stPolygon above and moNewRect here.
    TMode mode = moNewPolygon;
    if (m_kind & 2) mode = moNewPoint;
    else if (m_kind & 4) mode = moNewLine;
    else if (m_kind & 16) mode = moNewRect;
    else if (m_kind & 32) mode = moNewEllipse;
    m_canvas->SetMode(mode);
    accept();
}

// ---------------------------------------------------------------------------
// Available Shapes

TFormShapeListsOfType::TFormShapeListsOfType(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormShapeListsOfType"));
    setWindowTitle(QStringLiteral("Available Shapes"));
    ListBoxShapeLists = new QListWidget(this);
    ListBoxShapeLists->setObjectName(QStringLiteral("ListBoxShapeLists"));
    RadioGroupOrderType = new TRadioGroup(QStringLiteral("Order"), this);
    RadioGroupOrderType->setObjectName(QStringLiteral("RadioGroupOrderType"));
    RadioGroupOrderType->SetItems({QStringLiteral("None"), QStringLiteral("Ordered Points"), QStringLiteral("Nearest Neighbor")});
    RadioGroupOrderType->SetItemIndex(0);
    BitBtnNewShape = new QPushButton(QStringLiteral("Create &New Shape"), this);
    BitBtnNewShape->setObjectName(QStringLiteral("BitBtnNewShape"));
    BitBtnApply = new QPushButton(QStringLiteral("&Apply"), this);
    BitBtnApply->setObjectName(QStringLiteral("BitBtnApply"));
    BitBtnApply->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Add Shape To :"), this));
    layout->addWidget(ListBoxShapeLists);
    layout->addWidget(RadioGroupOrderType);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnNewShape);
    buttons->addStretch();
    buttons->addWidget(BitBtnApply);
    buttons->addWidget(BitBtnCancel);
    layout->addLayout(buttons);
    // The signal follows the current row, so moving through the list with the keys updates the
    // choice as a click does.
    connect(ListBoxShapeLists, &QListWidget::currentRowChanged, this, &TFormShapeListsOfType::ListBoxShapeListsClick);
    connect(BitBtnNewShape, &QPushButton::clicked, this, &TFormShapeListsOfType::BitBtnNewShapeClick);
    connect(BitBtnApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Call this before showing the dialog. It stores the type and canvas that the other methods use
// and fills the list again, matching the last chosen layer by its address.
void TFormShapeListsOfType::ShowListsOfType(int ShapeType, TKVRGISImage* Canvas) {
    m_shapeType = ShapeType;
    m_canvas = Canvas;
    // An order of points has a meaning for lines and polygons, so the group is hidden for other
    // types.
    RadioGroupOrderType->setVisible(ShapeType == stLine || ShapeType == stPolygon);
    // Keeps clear() and setCurrentRow() from running ListBoxShapeListsClick, which would set
    // m_chosen to null before it is compared in the loop.
    const QSignalBlocker block(ListBoxShapeLists);
    ListBoxShapeLists->clear();
    int selected = -1;
    if (Canvas)
        for (TKVRShapeList* l : Canvas->ShapeLists)
            if (l->ShapeType == ShapeType) {
                auto* item = new QListWidgetItem(l->Name, ListBoxShapeLists);
                item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(l)));
                if (l == m_chosen) selected = ListBoxShapeLists->count() - 1;
            }
    // A choice that is not in the new list is forgotten, so ShapeList() does not return a layer
    // that is gone or of another type. A layer made here and not yet taken is not on the canvas,
    // so its absence from the list is no reason to drop it.
    if (selected < 0 && !ShapeListIsNew()) m_chosen = nullptr;
    ListBoxShapeLists->setCurrentRow(selected);
    // Has to be set by hand because the signals are blocked. With no row selected, the user can
    // still create a new layer.
    BitBtnApply->setEnabled(selected >= 0);
}

// A negative index, with no button chosen, counts as 0, the entry None.
int TFormShapeListsOfType::GetOrderType() const { return std::max(0, RadioGroupOrderType->ItemIndex()); }

void TFormShapeListsOfType::ListBoxShapeListsClick() {
    QListWidgetItem* item = ListBoxShapeLists->currentItem();
    // The address is checked against the canvas again, since a layer may have gone while the
    // dialog was open. Picking a row also moves the choice away from a layer made by
    // BitBtnNewShapeClick.
    m_chosen = item ? FindLayer(m_canvas, item->data(Qt::UserRole).value<void*>()) : nullptr;
    BitBtnApply->setEnabled(m_chosen != nullptr);
}

// Makes an empty layer of the asked type and accepts the dialog at once. The layer belongs to the
// dialog until TakeNewShapeList is called, and a second one made before that deletes the first.
void TFormShapeListsOfType::BitBtnNewShapeClick() {
    m_new = std::make_unique<TKVRShapeList>();
    m_new->ShapeType = TKVRShapeType(m_shapeType);
    // The number is the layer count plus one: with three layers on the canvas the name ends in "
    // 4".
    const int count = m_canvas ? m_canvas->LayerCount() : 0;
    m_new->Name = m_new->ShapeTypeName() + QStringLiteral(" %1").arg(count + 1);
    m_new->FileName = m_new->Name;
    m_chosen = m_new.get();
    accept();
}

// The caller becomes the owner. Ask ShapeListIsNew() before this call: afterwards m_new is empty
// and it returns false, while ShapeList() still points to the layer that was handed over.
std::unique_ptr<TKVRShapeList> TFormShapeListsOfType::TakeNewShapeList() {
    if (m_chosen == m_new.get()) m_chosen = m_new.get();
    return std::move(m_new);
}

// ---------------------------------------------------------------------------
// Clean Shape

TFormCleanShape::TFormCleanShape(QWidget* parent)
    : QDialog(parent), m_functions(std::make_unique<TKVRShapeFunctions>()) {
    setObjectName(QStringLiteral("FormCleanShape"));
    setWindowTitle(QStringLiteral("Clean Shape"));
    // The map stays usable while the dialog is open, so layers can come and go. This is why
    // ChosenLayer looks the layer up again at each use.
    setModal(false);
    ComboBoxShapes = new QComboBox(this);
    ComboBoxShapes->setObjectName(QStringLiteral("ComboBoxShapes"));
    LabelShapeType = new QLabel(QStringLiteral("None"), this);
    LabelShapeType->setObjectName(QStringLiteral("LabelShapeType"));
    SpeedButtonColorPreview = new TSpeedButtonColor(this);
    SpeedButtonColorPreview->setObjectName(QStringLiteral("SpeedButtonColorPreview"));
    SpeedButtonColorPreview->SetColor(0x0000FF);
    GroupBoxLines = new QGroupBox(QStringLiteral("Lines"), this);
    GroupBoxLines->setObjectName(QStringLiteral("GroupBoxLines"));
    SpinEditDoubleDistance = new TSpinEditDouble(GroupBoxLines);
    SpinEditDoubleDistance->setObjectName(QStringLiteral("SpinEditDoubleDistance"));
    SpinEditDoubleDistance->SetValue(1.0);
    CheckBoxDeleteDanglingLines = new QCheckBox(QStringLiteral("&Delete All Dangling Lines"), GroupBoxLines);
    CheckBoxDeleteDanglingLines->setObjectName(QStringLiteral("CheckBoxDeleteDanglingLines"));
    auto* lines = new QFormLayout(GroupBoxLines);
    lines->addRow(QStringLiteral("Maxium Linear Distance:"), SpinEditDoubleDistance);
    lines->addRow(CheckBoxDeleteDanglingLines);
    // Polygon cleaning has no method behind it: its group is shown disabled.
    GroupBoxPolygons = new QGroupBox(QStringLiteral("Polygons"), this);
    GroupBoxPolygons->setObjectName(QStringLiteral("GroupBoxPolygons"));
    auto* polygons = new QVBoxLayout(GroupBoxPolygons);
    auto* area = new TSpinEditDouble(GroupBoxPolygons);
    area->setObjectName(QStringLiteral("SpinEditDouble3"));
    auto* areaRow = new QFormLayout;
    areaRow->addRow(QStringLiteral("Maxium Area "), area);
    polygons->addLayout(areaRow);
    for (const QString& text : {QStringLiteral("&Average Collapse"), QStringLiteral("&Largest Area Addition"), QStringLiteral("&Smallest Area Addition")})
        polygons->addWidget(new QCheckBox(text, GroupBoxPolygons));
    GroupBoxPolygons->setEnabled(false);
    BitBtnPreview = new QPushButton(QStringLiteral("&Preview"), this);
    BitBtnPreview->setObjectName(QStringLiteral("BitBtnPreview"));
    BitBtnApply = new QPushButton(QStringLiteral("&Apply"), this);
    BitBtnApply->setObjectName(QStringLiteral("BitBtnApply"));
    BitBtnClose = new QPushButton(QStringLiteral("&Close"), this);
    BitBtnClose->setObjectName(QStringLiteral("BitBtnClose"));
    BitBtnHelp = new QPushButton(QStringLiteral("&Help"), this);
    BitBtnHelp->setObjectName(QStringLiteral("BitBtnHelp"));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Shape :"), ComboBoxShapes);
    top->addRow(QStringLiteral("Shape Type :"), LabelShapeType);
    top->addRow(QStringLiteral("Preview Color : "), SpeedButtonColorPreview);
    layout->addLayout(top);
    layout->addWidget(GroupBoxLines);
    layout->addWidget(GroupBoxPolygons);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnPreview);
    buttons->addWidget(BitBtnApply);
    buttons->addStretch();
    buttons->addWidget(BitBtnClose);
    buttons->addWidget(BitBtnHelp);
    layout->addLayout(buttons);

    // showEvent blocks this signal while it fills the box, so the handler runs for choices made
    // afterwards.
    connect(ComboBoxShapes, &QComboBox::currentIndexChanged, this, &TFormCleanShape::ComboBoxShapesChange);
    connect(BitBtnPreview, &QPushButton::clicked, this, &TFormCleanShape::BitBtnPreviewClick);
    connect(BitBtnApply, &QPushButton::clicked, this, &TFormCleanShape::BitBtnApplyClick);
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(BitBtnHelp, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, QStringLiteral("cleanshapes.htm"));
    });
}

// The preview is taken off and the canvas repainted while the dialog's members still exist.
TFormCleanShape::~TFormCleanShape() { DropPreview(); }

// Lists the line and polygon layers of the canvas and starts with none chosen.
void TFormCleanShape::showEvent(QShowEvent* event) {
    // Without the block, the first added entry could become current and run ComboBoxShapesChange.
    // The buttons and the type label are therefore reset by hand below.
    const QSignalBlocker block(ComboBoxShapes);
    ComboBoxShapes->clear();
    if (m_canvas)
        for (TKVRShapeList* l : m_canvas->ShapeLists)
            if ((l->ShapeType == stLine || l->ShapeType == stPolygon) && l != m_preview.get())
                ComboBoxShapes->addItem(l->Name, QVariant::fromValue(static_cast<void*>(l)));
    ComboBoxShapes->setCurrentIndex(-1);
    BitBtnApply->setEnabled(false);
    BitBtnPreview->setEnabled(false);
    LabelShapeType->setText(QStringLiteral("None"));
    QDialog::showEvent(event);
}

// The preview exists for this dialog alone, so it goes when the dialog closes.
void TFormCleanShape::closeEvent(QCloseEvent* event) {
    DropPreview();
    QDialog::closeEvent(event);
}

// Null when nothing is chosen or when the chosen layer has left the canvas since the box was
// filled.
TKVRShapeList* TFormCleanShape::ChosenLayer() const {
    const int i = ComboBoxShapes->currentIndex();
    return i >= 0 ? FindLayer(m_canvas, ComboBoxShapes->itemData(i).value<void*>()) : nullptr;
}

void TFormCleanShape::DropPreview() {
    if (!m_preview) return;
    // Read before the reset, because the pointer is a member of the layer that is about to be
    // deleted. The repaint has to come after it, or the old preview would be drawn once more.
    TKVRGISImage* canvas = m_preview->MapCanvas;
    m_preview.reset(); // leaves the canvas as it goes
    if (canvas) canvas->Repaint();
}

void TFormCleanShape::ComboBoxShapesChange() {
    TKVRShapeList* layer = ChosenLayer();
    BitBtnApply->setEnabled(layer != nullptr);
    // Snapping works on line ends, so there is a preview for line layers only.
    BitBtnPreview->setEnabled(layer != nullptr && layer->ShapeType == stLine);
    LabelShapeType->setText(layer ? layer->ShapeTypeName() : QStringLiteral("None"));
    // With no layer chosen the group for lines is the one shown.
    GroupBoxLines->setVisible(!layer || layer->ShapeType == stLine);
    GroupBoxPolygons->setVisible(layer && layer->ShapeType != stLine);
}

// Runs the snapping into a separate layer and lays it over the map, leaving the chosen layer as it
// is.
void TFormCleanShape::BitBtnPreviewClick() {
    // Comes first so that repeated previews replace one another, and so that an early return below
    // leaves no outdated preview on the map.
    DropPreview();
    TKVRShapeList* layer = ChosenLayer();
    if (!layer || layer->ShapeType != stLine || !m_canvas) return;
    m_preview = std::make_unique<TKVRShapeList>();
    m_preview->ShapeType = stLine;
    m_preview->Name = layer->Name + QStringLiteral(" preview");
    // The chosen colour and a wider pen set the preview off from the layer beneath it.
    m_preview->Styles().Pen.Color = SpeedButtonColorPreview->Color();
    m_preview->Styles().Pen.Width = 3;
    // With a target layer given, the result goes there. BitBtnApplyClick passes null instead and
    // changes the layer itself; the other arguments are the same in both, so the preview matches
    // what Apply does.
    m_functions->SnapDanglingEnds(layer, m_preview.get(), CheckBoxDeleteDanglingLines->isChecked(),
                                  SpinEditDoubleDistance->Value());
    // The canvas gets a plain pointer, and m_preview stays the owner. DropPreview must therefore
    // be the way to remove it.
    m_canvas->AddShapeList(m_preview.get());
    m_canvas->Repaint();
}

void TFormCleanShape::BitBtnApplyClick() {
    // The preview only shows what Apply does: it is dropped and the snapping
    // is applied to the chosen layer.
    DropPreview();
    TKVRShapeList* layer = ChosenLayer();
    // A polygon layer, or none, ends here unchanged; the preview is gone by then.
    if (!layer || layer->ShapeType != stLine) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_functions->SnapDanglingEnds(layer, nullptr, CheckBoxDeleteDanglingLines->isChecked(), SpinEditDoubleDistance->Value());
    QApplication::restoreOverrideCursor();
    // Marks the layer as changed, since its shapes were altered in place.
    layer->Modified = true;
    if (m_canvas) m_canvas->Repaint();
}
