/*
 * Lists shapes picked on the map and lets their attribute values be edited in a grid. List rows
 * hold bare shape pointers, so a listener on the shape's layer takes rows off when a shape or its
 * layer goes away. A selection change runs ListBoxClick, which refills the grid from the current
 * row and sets the buttons. An edit runs the other way: the delegate writes text into the grid,
 * and the itemChanged signal carries it into the shape's record. Code that moves the current row
 * with signals blocked calls ListBoxClick itself afterwards.
 */
#include "display/ui/ShapeIDUnit.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

#include "display/ui/GISImage.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"

namespace {

// The first role belongs to list rows and holds the shape as a void pointer. The other two sit on
// column 0 of the inspector rows, so code working on the value column has to go to column 0 for
// them.
constexpr int kShapeRole = Qt::UserRole + 1;
constexpr int kColumnRole = Qt::UserRole + 2;
constexpr int kTypeRole = Qt::UserRole + 3;

// Both the delegate and O32InspectorGridAfterEdit sort columns with the number tests, so a type
// added to one of them changes its editor and the parsing of its text together.
bool IsIntegerType(int t) { return t == ftSmallint || t == ftInteger || t == ftWord; }
bool IsFloatType(int t) { return t == ftFloat || t == ftCurrency || t == ftBCD; }
bool IsDateType(int t) { return t == ftDate || t == ftDateTime; }

// The inspector's editors follow the column type.
class TInspectorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A null editor for column 0 keeps the column names read-only, although the editable flag
    // holds for the whole row.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() != 1) return nullptr;
        const int type = index.siblingAtColumn(0).data(kTypeRole).toInt();
        if (IsIntegerType(type)) {
            auto* spin = new QSpinBox(parent);
            // A new QSpinBox runs from 0 to 99 and would clamp a stored 250 to 99 as the editor
            // opens.
            spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            return spin;
        }
        if (IsFloatType(type)) {
            auto* spin = new QDoubleSpinBox(parent);
            // The default here is 0 to 99.99 with two decimals. The box rounds what it is given to
            // the decimals set, so 1.23456789 is held as 1.234568.
            spin->setRange(-1e300, 1e300);
            spin->setDecimals(6);
            return spin;
        }
        if (IsDateType(type)) {
            auto* date = new QDateTimeEdit(parent);
            date->setCalendarPopup(true);
            return date;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QString text = index.data().toString();
        const QLocale locale;
        // toInt gives 0 for text that is not a whole number, so an empty cell opens at 0.
        if (auto* spin = qobject_cast<QSpinBox*>(editor)) spin->setValue(text.toInt());
        else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(editor)) {
            bool ok = false;
            // The system's form is tried first and the C form second; text that reads in neither
            // opens as 0.
            double v = locale.toDouble(text, &ok);
            if (!ok) v = QLocale::c().toDouble(text);
            dspin->setValue(v);
        } else if (auto* date = qobject_cast<QDateTimeEdit*>(editor)) {
            // The cell shows the program's date text, which reads back in every locale.
            double serial = 0;
            // When the text does not read as a date, the QDateTime stays invalid; QDateTimeEdit
            // ignores an invalid value and keeps the one it started with.
            const QDateTime value = TryTextToDateTime(text, serial) ? SerialToDateTime(serial) : QDateTime();
            // Rebuilding the value from its date and time alone makes it local time, so the editor
            // shows the same clock reading whatever time zone the converted value carried.
            date->setDateTime(QDateTime(value.date(), value.time()));
        } else {
            QStyledItemDelegate::setEditorData(editor, index);
        }
    }
    // Writes text rather than typed values, because the change raises itemChanged and
    // O32InspectorGridAfterEdit parses that text again. Doubles use the system's form with up to
    // 15 significant digits: under a German locale 1234.5 becomes "1.234,5", which the same locale
    // reads back as 1234.5. For dates the last flag is false at midnight.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const QLocale locale;
        if (auto* spin = qobject_cast<QSpinBox*>(editor)) model->setData(index, QString::number(spin->value()));
        else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(editor))
            model->setData(index, locale.toString(dspin->value(), 'g', 15));
        else if (auto* date = qobject_cast<QDateTimeEdit*>(editor))
            model->setData(index, SerialToText(DateTimeToSerial(date->dateTime()), true, date->time() != QTime(0, 0)));
        else QStyledItemDelegate::setModelData(editor, model, index);
    }
};

QToolButton* Button(QWidget* parent, const QString& hint, const QString& text) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setToolTip(hint);
    b->setText(text);
    return b;
}

// The QPointer turns null by itself when the window is destroyed, so ShapeIDForm then builds a new
// one instead of returning a dangling pointer. The reference lets ShapeIDForm assign to it.
QPointer<TFormShapeID>& GlobalForm() {
    static QPointer<TFormShapeID> form;
    return form;
}

} // namespace

TFormShapeID* ShapeIDForm() {
    if (!GlobalForm()) GlobalForm() = new TFormShapeID(nullptr);
    return GlobalForm();
}

TFormShapeID::TFormShapeID(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(tr("Selected Items"));
    ListBox = new QListWidget(this);
    ListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    O32InspectorGrid = new QTreeWidget(this);
    O32InspectorGrid->setColumnCount(2);
    O32InspectorGrid->setHeaderHidden(true);
    O32InspectorGrid->setRootIsDecorated(false);
    // setItemDelegate does not take ownership, so the grid is made the delegate's parent to have
    // it freed.
    O32InspectorGrid->setItemDelegate(new TInspectorDelegate(O32InspectorGrid));
    O32InspectorGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    SpeedButtonDeleteShape = Button(this, tr("Remove selected items from list"), tr("Remove"));
    SpeedButtonTrash = Button(this, tr("Delete selected items from shape list"), tr("Delete"));
    SpeedButtonBlinkShape = Button(this, tr("Blink shape"), tr("Blink"));
    SpeedButtonZoomIn = Button(this, tr("Zoom to shape"), tr("Zoom"));
    SpeedButtonUnselectShapes = Button(this, tr("Unselect shapes"), tr("Unselect"));
    SpeedButtonCopyShapes = Button(this, tr("Spawn Shapes"), tr("Spawn"));
    // The list starts empty; from the first ListBoxClick on, the number of selected rows decides.
    for (QToolButton* b : {SpeedButtonDeleteShape, SpeedButtonTrash, SpeedButtonBlinkShape, SpeedButtonZoomIn,
                           SpeedButtonCopyShapes})
        b->setEnabled(false);
    auto* close = new QPushButton(tr("&Close"), this);
    auto* buttons = new QHBoxLayout;
    for (QToolButton* b : {SpeedButtonDeleteShape, SpeedButtonTrash, SpeedButtonBlinkShape, SpeedButtonZoomIn,
                           SpeedButtonUnselectShapes, SpeedButtonCopyShapes})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(ListBox);
    layout->addWidget(O32InspectorGrid, 1);
    layout->addWidget(close, 0, Qt::AlignRight);

    // Blink and Zoom throw when the shape or its canvas is missing. Qt does not support exceptions
    // leaving a slot, so the wrapper catches them and reports the message.
    const auto guarded = [this](auto action) {
        return [this, action] {
            try {
                (this->*action)();
            } catch (const Exception& e) {
                ReportError(e.Message());
            }
        };
    };
    // This signal also comes when the selection is changed from the keyboard, which a click signal
    // would miss.
    connect(ListBox, &QListWidget::itemSelectionChanged, this, [this] { ListBoxClick(); });
    // Only the value column counts as an edit, and m_showing keeps changes made while
    // ShowAttributes fills the grid from being written back to the record.
    connect(O32InspectorGrid, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 1 && !m_showing) O32InspectorGridAfterEdit(item);
    });
    connect(SpeedButtonBlinkShape, &QToolButton::clicked, this, guarded(&TFormShapeID::SpeedButtonBlinkShapeClick));
    connect(SpeedButtonZoomIn, &QToolButton::clicked, this, guarded(&TFormShapeID::SpeedButtonZoomInClick));
    connect(SpeedButtonUnselectShapes, &QToolButton::clicked, this, [this] { SpeedButtonUnselectShapesClick(); });
    connect(SpeedButtonDeleteShape, &QToolButton::clicked, this, [this] { SpeedButtonDeleteShapeClick(); });
    connect(SpeedButtonTrash, &QToolButton::clicked, this, [this] { SpeedButtonTrashClick(); });
    connect(SpeedButtonCopyShapes, &QToolButton::clicked, this, [this] { SpeedButtonCopyShapesClick(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

// The layers' listeners capture this window, so they must be taken off before it goes. Layers that
// went first have left the map through LayerGone, so the remaining keys can still be called.
TFormShapeID::~TFormShapeID() {
    for (auto& [layer, key] : m_listeners) layer->RemoveShapeListener(key);
}

// Ignoring the event stops Qt from closing the window itself, so the listed shapes and the layer
// listeners are kept while it is hidden.
void TFormShapeID::closeEvent(QCloseEvent* event) {
    hide();
    event->ignore();
}

int TFormShapeID::Count() const { return ListBox->count(); }

// QListWidget::item returns null outside the list, so row -1, meaning no current row, gives a null
// shape. CurrentShape relies on this.
TKVRShapeObject* TFormShapeID::ShapeAt(int row) const {
    const QListWidgetItem* item = ListBox->item(row);
    return item ? static_cast<TKVRShapeObject*>(item->data(kShapeRole).value<void*>()) : nullptr;
}

TKVRShapeObject* TFormShapeID::CurrentShape() const { return ShapeAt(ListBox->currentRow()); }

// One listener serves a layer however many of its shapes are listed; the map lookup stops a second
// one.
void TFormShapeID::Listen(TKVRShapeList* layer) {
    if (!layer || m_listeners.count(layer)) return;
    TKVRShapeList::TShapeListener listener;
    listener.ShapeGone = [this](TKVRShapeList*, TKVRShapeObject* shape) { RemoveEntriesOf(shape, nullptr); };
    listener.LayerGone = [this](TKVRShapeList* gone) {
        // The entry goes first, so that neither ForgetUnusedLayers nor the destructor calls into a
        // layer that is gone. RemoveEntriesOf then asks listed shapes for their layer, so this
        // callback has to come while those shapes still exist.
        m_listeners.erase(gone);
        RemoveEntriesOf(nullptr, gone);
    };
    m_listeners[layer] = layer->AddShapeListener(std::move(listener));
}

// Drops the listener of each layer that no row refers to any more, so it has to run after the rows
// were taken off. The iterator comes from erase, since the erased one may not be incremented.
void TFormShapeID::ForgetUnusedLayers() {
    for (auto it = m_listeners.begin(); it != m_listeners.end();) {
        bool used = false;
        for (int row = 0; row < Count() && !used; ++row) used = ShapeAt(row) && ShapeAt(row)->Layer() == it->first;
        if (used) {
            ++it;
        } else {
            it->first->RemoveShapeListener(it->second);
            it = m_listeners.erase(it);
        }
    }
}

// A shape that is already listed gets no second row: its existing row is selected and the new
// title is not used.
void TFormShapeID::AddShape(const QString& title, TKVRShapeObject* shape) {
    if (!shape) return;
    int row = -1;
    for (int i = 0; i < Count(); ++i)
        if (ShapeAt(i) == shape) row = i;
    if (row < 0) {
        // Giving the list as parent appends the item, which is why its row is Count() - 1.
        auto* item = new QListWidgetItem(title, ListBox);
        item->setData(kShapeRole, QVariant::fromValue(static_cast<void*>(shape)));
        row = Count() - 1;
        Listen(shape->Layer());
    }
    SelectShape(shape);
}

// Signals are held back because clearing the selection would otherwise run ListBoxClick for a
// moment with nothing selected. The single call at the end also runs when the shape is not listed.
void TFormShapeID::SelectShape(TKVRShapeObject* shape) {
    for (int i = 0; i < Count(); ++i)
        if (ShapeAt(i) == shape) {
            ListBox->blockSignals(true);
            ListBox->clearSelection();
            ListBox->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
            ListBox->blockSignals(false);
        }
    ListBoxClick();
}

// The inspector follows the current row, the buttons the number of selected rows. With three rows
// selected, Blink and Zoom are off and the other four are on; with none, all six are off.
void TFormShapeID::ListBoxClick() {
    ShowAttributes(CurrentShape());
    const int selected = int(ListBox->selectedItems().size());
    SpeedButtonBlinkShape->setEnabled(selected == 1);
    SpeedButtonZoomIn->setEnabled(selected == 1);
    SpeedButtonUnselectShapes->setEnabled(selected >= 1);
    SpeedButtonDeleteShape->setEnabled(selected >= 1);
    SpeedButtonTrash->setEnabled(selected >= 1);
    SpeedButtonCopyShapes->setEnabled(selected >= 1);
}

// Clearing comes first, so a null shape, or one without a layer or record, leaves the grid empty.
void TFormShapeID::ShowAttributes(TKVRShapeObject* shape) {
    m_showing = true;
    O32InspectorGrid->clear();
    TKVRShapeList* layer = shape ? shape->Layer() : nullptr;
    if (layer && shape->Record()) {
        TKVRDataFields* table = layer->Table();
        for (int c = 0; c < table->FieldCount(); ++c) {
            const TKVRDataField* column = table->Fields(c);
            QString text;
            try {
                text = shape->Record()->GetValue(c);
            } catch (...) {
                text.clear(); // a cell that cannot be read stays empty
            }
            auto* item = new QTreeWidgetItem(O32InspectorGrid, {column->Name(), text});
            // The edit handler finds the table field through this index, not through the row's
            // position or name.
            item->setData(0, kColumnRole, c);
            item->setData(0, kTypeRole, int(column->FieldType()));
            // Tree items are not editable by default; without this flag no edit trigger would open
            // the delegate's editor.
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
    }
    m_showing = false;
}

// Writes to the current row's shape, the one ListBoxClick fills the grid from.
void TFormShapeID::O32InspectorGridAfterEdit(QTreeWidgetItem* item) {
    TKVRShapeObject* shape = CurrentShape();
    if (!item || !shape || !shape->Record()) return;
    const int column = item->data(0, kColumnRole).toInt();
    const int type = item->data(0, kTypeRole).toInt();
    const QString text = item->text(1).trimmed();
    if (IsFloatType(type) || IsIntegerType(type)) {
        // Numbers are typed in the system's form or the C form.
        bool ok = false;
        double v = QLocale().toDouble(text, &ok);
        if (!ok) v = QLocale::c().toDouble(text, &ok);
        if (ok) {
            // Integer columns are rounded to the nearest whole number, halves away from zero: 2.6
            // is stored as 3 and -2.5 as -3.
            shape->SetFieldValue(column, IsIntegerType(type) ? QVariant(qlonglong(std::llround(v))) : QVariant(v));
            return;
        }
    }
    // Dates, plain text and number cells that read in neither form arrive here and are passed on
    // as text.
    shape->Record()->SetValue(column, text);
}

namespace {
// Throws at the first missing link from shape to layer to canvas, so a caller may use the shape
// and its layer untested once this has returned.
TKVRGISImage* CanvasOf(TKVRShapeObject* shape) {
    TKVRShapeList* layer = shape ? shape->Layer() : nullptr;
    TKVRGISImage* canvas = layer ? layer->MapCanvas : nullptr;
    if (!canvas) throw InvalidShapeOperation(QStringLiteral("Shape or canvas not available"));
    return canvas;
}
} // namespace

void TFormShapeID::SpeedButtonBlinkShapeClick() {
    TKVRShapeObject* shape = CurrentShape();
    TKVRGISImage* canvas = CanvasOf(shape);
    // BlinkShapeAt wants the shape's index within its layer, which is unrelated to its row in this
    // list.
    const int row = shape->Layer()->IndexOfShape(shape);
    if (row < 0) throw InvalidShapeOperation(QStringLiteral("Shape or canvas not available"));
    // The blink is called on the layer, not the canvas, so the layer is first given the canvas's
    // present view.
    shape->Layer()->View = canvas->View();
    shape->Layer()->BlinkShapeAt(row, canvas->BlinkCount, false, canvas->BlinkRate);
}

void TFormShapeID::SpeedButtonZoomInClick() {
    TKVRShapeObject* shape = CurrentShape();
    // This comes before ShapeExtent because it throws for a null shape.
    TKVRGISImage* canvas = CanvasOf(shape);
    canvas->ZoomToExtent(shape->ShapeExtent());
    canvas->RedrawLayers();
}

// Unselects on the layers only; this handler takes no row off the list.
void TFormShapeID::SpeedButtonUnselectShapesClick() {
    for (int row = 0; row < Count(); ++row)
        if (ListBox->item(row)->isSelected())
            if (TKVRShapeObject* shape = ShapeAt(row); shape && shape->Layer()) shape->Layer()->UnselectShape(shape);
}

// takeItem hands the item over to the caller, hence the delete. The current row then moves up by
// one: taking row 3 of five leaves four and selects min(2, 3) = 2. Taking row 0 selects the new
// row 0, and an emptied list gets -1. Callers must run ListBoxClick afterwards, as signals are
// blocked here.
void TFormShapeID::RemoveRow(int row) {
    delete ListBox->takeItem(row);
    ListBox->blockSignals(true);
    if (Count() == 0) ListBox->setCurrentRow(-1);
    else if (row == 0) ListBox->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    else ListBox->setCurrentRow(std::min(row - 1, Count() - 1), QItemSelectionModel::ClearAndSelect);
    ListBox->blockSignals(false);
}

// Callers pass either a shape or a layer and null for the other. A shape is matched by address
// alone, without calling into it. Going from the last row up keeps the rows still to be visited at
// their indexes.
void TFormShapeID::RemoveEntriesOf(const TKVRShapeObject* shape, const TKVRShapeList* layer) {
    bool removed = false;
    for (int row = Count() - 1; row >= 0; --row) {
        TKVRShapeObject* s = ShapeAt(row);
        if ((shape && s == shape) || (layer && s && s->Layer() == layer)) {
            RemoveRow(row);
            removed = true;
        }
    }
    if (removed) ListBoxClick();
}

void TFormShapeID::SpeedButtonDeleteShapeClick() {
    for (int row = Count() - 1; row >= 0; --row) {
        if (!ListBox->item(row)->isSelected()) continue;
        // The pointer is read first because it is stored in the item that RemoveRow deletes.
        TKVRShapeObject* shape = ShapeAt(row);
        RemoveRow(row);
        if (shape && shape->Layer()) shape->Layer()->UnselectShape(shape);
    }
    ForgetUnusedLayers();
    ListBoxClick();
}

void TFormShapeID::SpeedButtonTrashClick() {
    if (!AskYesNo(tr("Are you sure you wish to delete the selected shapes?  They can only be recovered by "
                     "reloading the parent file.")))
        return;
    for (int row = Count() - 1; row >= 0; --row) {
        if (!ListBox->item(row)->isSelected()) continue;
        TKVRShapeObject* shape = ShapeAt(row);
        // The row goes before the shape does, so a ShapeGone callback for this shape finds no row
        // left to remove.
        RemoveRow(row);
        TKVRShapeList* layer = shape ? shape->Layer() : nullptr;
        if (!layer) continue;
        // The canvas is fetched beforehand and the shape pointer is not used again after
        // RemoveShape.
        TKVRGISImage* canvas = layer->MapCanvas;
        if (layer->IndexOfShape(shape) >= 0) layer->RemoveShape(shape);
        if (canvas) canvas->RedrawLayers();
    }
    ForgetUnusedLayers();
    ListBoxClick();
}

// The new layer is held by a unique_ptr until it goes to a canvas, so the early return frees it.
TKVRShapeList* TFormShapeID::SpeedButtonCopyShapesClick() {
    auto copy = std::make_unique<TKVRShapeList>();
    copy->Name = QStringLiteral("Shape Copy");
    copy->FileName = copy->Name;
    TKVRGISImage* canvas = nullptr;
    int copied = 0;
    for (int row = Count() - 1; row >= 0; --row) {
        if (!ListBox->item(row)->isSelected()) continue;
        TKVRShapeObject* shape = ShapeAt(row);
        try {
            TKVRShapeList* layer = shape ? shape->Layer() : nullptr;
            if (!layer) throw InvalidShapeOperation(QStringLiteral("Shape or canvas not available"));
            // The new table takes its columns from the first source layer; shapes copied later
            // from other layers go into that same set of columns.
            if (copied == 0 && copy->Table()->FieldCount() == 0) copy->Table()->AssignFields(*layer->Table());
            if (!layer->CopyShapeTo(shape, copy.get())) throw InvalidShapeOperation(QStringLiteral("Shape or canvas not available"));
            ++copied;
            // The last copied shape whose layer has a canvas decides where the new layer goes; as
            // the loop runs upward, that is the topmost such row.
            if (layer->MapCanvas) canvas = layer->MapCanvas;
        } catch (const std::exception&) {
            RemoveRow(row); // another shape type, or a shape no longer available
        }
    }
    ListBoxClick();
    if (copied == 0 || !canvas) return nullptr;
    TKVRShapeList* layer = copy.release(); // lives until it is closed, like a layer read from a file
    canvas->AddShapeList(layer);
    canvas->RedrawLayers();
    return layer;
}
