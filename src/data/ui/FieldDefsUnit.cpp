/*
 * Edits a table's column definitions in a grid and passes them on to the column objects.
 * TFrameFieldDefs lists one row per column, and the name cell carries a pointer to that column; a
 * changed cell runs itemChanged, which checks names, and then PostRow, which writes the whole row
 * to the column. TFormDBEditFields runs this on the caller's table itself, while TNewDBFile edits
 * a private copy and carries it over when saving. The flags m_loading and m_posting keep the
 * program's own cell changes from being taken for edits. An open cell editor has to be posted
 * before the rows are used. A separate dialog picks one table name.
 */
#include "data/ui/FieldDefsUnit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "display/ui/DialogHelp.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"

namespace FieldDefsRules {

// Ignores case and returns 0 for a name outside the table. Float and Currency share code 6, so the
// code alone does not tell these two apart.
std::uint8_t TypeCodeOfName(const QString& name) {
    static const struct {
        const char* name;
        std::uint8_t code;
    } table[] = {{"Text", 1}, {"Integer", 3}, {"Float", 6}, {"Currency", 6}, {"Date", 9},
                 {"Time", 10}, {"DateTime", 11}, {"True/False", 5}};
    for (const auto& t : table)
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) return t.code;
    return 0;
}

namespace {
// The kinds whose files get the shorter type list; the other kinds offer all eight types.
bool RestrictedKind(int kind) { return kind == sftDatabase || kind == sftShapeFile || kind == sftDbase; }
// Compares whole entries, not substrings: "Date" is not found in "Time,DateTime". The list must
// hold no blanks after its commas, since the parts are not trimmed.
bool In(const QString& list, const QString& name) {
    return list.split(QLatin1Char(',')).contains(name, Qt::CaseInsensitive);
}
} // namespace

// The names must match those in TypeCodeOfName, because PostRow looks up the text picked from this
// list there.
QString TypeListForKind(int kind) {
    return RestrictedKind(kind) ? QStringLiteral("Text,Integer,Float,Date,True/False")
                                : QStringLiteral("Text,Integer,Float,Currency,Date,Time,DateTime,True/False");
}

// Maps a type that the kind does not offer to the nearest one it does: for a restricted kind
// Currency becomes Float, Time and DateTime become Text, and Date stays. A new type left out of
// the restricted list needs a case here, or rows would keep a type the pick list lacks.
QString CoercedTypeName(const QString& typeName, int kind) {
    if (!RestrictedKind(kind)) return typeName;
    if (typeName.compare(QLatin1String("Currency"), Qt::CaseInsensitive) == 0) return QStringLiteral("Float");
    if (In(QStringLiteral("Time,DateTime"), typeName)) return QStringLiteral("Text");
    return typeName;
}

// Tests for the types of fixed size, so an unknown or empty type name counts as editable.
bool SizeEditable(const QString& typeName) { return !In(QStringLiteral("Date,Time,DateTime,True/False"), typeName); }
// Builds on SizeEditable, so a type without an editable size has no editable precision either.
// Integer is the one type that keeps its size cell but loses the precision cell.
bool PrecisionEditable(const QString& typeName) {
    return SizeEditable(typeName) && !In(QStringLiteral("True/False,Integer"), typeName);
}

} // namespace FieldDefsRules

using namespace FieldDefsRules;

namespace {

// The item role under which a name cell keeps its column pointer, apart from the text it displays.
constexpr int kFieldRole = Qt::UserRole + 1;

// The pick list of "Field Type" and the up-down boxes of "Field Size" and "Precision".
class TFieldDefsDelegate : public QStyledItemDelegate {
public:
    // Keeps the address of the list, not a copy, so names set later by SetTypeList appear in the
    // next editor opened. The list must outlive the use of the delegate.
    TFieldDefsDelegate(const QStringList* types, QObject* parent) : QStyledItemDelegate(parent), m_types(types) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() == TFieldDefsModel::colType) {
            auto* box = new QComboBox(parent);
            box->addItems(*m_types);
            return box;
        }
        if (index.column() == TFieldDefsModel::colSize || index.column() == TFieldDefsModel::colPrecision) {
            auto* spin = new QSpinBox(parent);
            // These are only the limits of the input box. The column may accept less, and PostRow
            // then puts the accepted width back into the cell.
            spin->setRange(0, index.column() == TFieldDefsModel::colSize ? 65535 : 255);
            return spin;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // MatchFixedString ignores case, so "text" still selects "Text". A type missing from
            // the list gives index -1 and leaves the box without a selection.
            box->setCurrentIndex(box->findText(index.data().toString(), Qt::MatchFixedString));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // Writes the chosen name as text, the form in which PostRow, flags and CoercedTypeName
            // read the type cell.
            model->setData(index, box->currentText());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    // Enter in a cell editor posts the cell and moves on, as Tab does.
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* box = qobject_cast<QComboBox*>(editor);
            // While the pick list is dropped down, Enter has to choose the highlighted entry, so
            // the key is left to the box in that case.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(box && box->view()->isVisible())) {
                // The commit comes first because closing gives up the editor together with
                // whatever was typed in it.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    const QStringList* m_types;
};

// The grid, with its pending cell edit reachable from the frame. Enter moves
// like Tab; Ctrl+Delete deletes the current row after a confirmation.
class TFieldDefsGrid : public QTableView {
public:
    using QTableView::QTableView;
    std::function<void()> OnDeleteRow;
    // Writes the content of the current cell's open editor to the model and leaves the editor
    // open. Without an open editor nothing happens.
    void PostEdit() {
        if (QWidget* editor = indexWidget(currentIndex())) commitData(editor);
    }

protected:
    // Handles keys pressed while no cell editor has the focus; Enter inside an editor is caught by
    // the delegate's event filter instead.
    void keyPressEvent(QKeyEvent* event) override {
        // Enter on the numeric keypad arrives with KeypadModifier set, so that flag is masked out
        // before testing for a plain key press.
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QTableView::keyPressEvent(&tab);
            return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
            // The question is asked only if there is a row to delete and a handler to do it. The
            // key is consumed in either case and never reaches the base class.
            if (currentIndex().isValid() && OnDeleteRow && AskYesNo(QStringLiteral("Delete record?"))) OnDeleteRow();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

} // namespace

// The cast holds because the constructor always creates Grid as a TFieldDefsGrid; a different grid
// class there would break it.
void TFrameFieldDefs::PostPendingEdit() { static_cast<TFieldDefsGrid*>(Grid)->PostEdit(); }

// Derives editability from the row's type cell at each call, so a type change locks or frees the
// size and precision cells without further bookkeeping. In a Date row both are locked; in an
// Integer row only the precision is.
Qt::ItemFlags TFieldDefsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QStandardItemModel::flags(index);
    const QString type = this->index(index.row(), colType).data().toString();
    if ((index.column() == colSize && !SizeEditable(type)) ||
        (index.column() == colPrecision && !PrecisionEditable(type)))
        f &= ~Qt::ItemIsEditable;
    return f;
}

// ---------------------------------------------------------------------------

TFrameFieldDefs::TFrameFieldDefs(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameFieldDefs"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    FieldEdit = new QLineEdit(QStringLiteral("Field1"), this);
    FieldEdit->setObjectName(QStringLiteral("FieldEdit"));
    ButtonAddField = new QPushButton(QStringLiteral("&Add Field"), this);
    ButtonDeleteField = new QPushButton(QStringLiteral("&Delete Field"), this);
    ButtonDeleteField->setEnabled(false);
    // Inside a dialog an auto-default button would also react to Enter, which here belongs to
    // FieldEdit and the grid.
    for (QPushButton* b : {ButtonAddField, ButtonDeleteField}) b->setAutoDefault(false);
    top->addWidget(FieldEdit, 1);
    top->addWidget(ButtonAddField);
    top->addWidget(ButtonDeleteField);
    layout->addLayout(top);
    Model = new TFieldDefsModel(0, 5, this);
    Model->setHorizontalHeaderLabels(
        {QStringLiteral("Visible"), QStringLiteral("Field Name"), QStringLiteral("Field Type"),
         QStringLiteral("Field Size"), QStringLiteral("Precision")});
    Grid = new TFieldDefsGrid(this);
    Grid->setObjectName(QStringLiteral("GridFieldDefs"));
    Grid->setModel(Model);
    // The delegate reads m_typeList through this pointer, so SetTypeList has to change the list in
    // place.
    Grid->setItemDelegate(new TFieldDefsDelegate(&m_typeList, Grid));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    const int widths[] = {58, 200, 109, 73, 69};
    for (int c = 0; c < 5; ++c) Grid->setColumnWidth(c, widths[c]);
    layout->addWidget(Grid, 1);
    // All types are offered until a caller names a file kind.
    SetTypeList(TypeListForKind(sftOther));

    connect(Model, &QStandardItemModel::itemChanged, this, &TFrameFieldDefs::itemChanged);
    connect(ButtonAddField, &QPushButton::clicked, this, [this] { AddFieldClick(); });
    connect(FieldEdit, &QLineEdit::returnPressed, this, [this] { AddFieldClick(); });
    connect(ButtonDeleteField, &QPushButton::clicked, this, &TFrameFieldDefs::DeleteFieldClick);
    static_cast<TFieldDefsGrid*>(Grid)->OnDeleteRow = [this] { DeleteFieldClick(); };
}

// Changes only what the pick list offers; types already in the rows stay as they are.
// SetTypeListForKind converts those as well.
void TFrameFieldDefs::SetTypeList(const QString& names) { m_typeList = names.split(QLatin1Char(','), Qt::SkipEmptyParts); }

// Also converts the types of the rows present, and this works one way only: a Currency column
// turned into Float for a restricted kind stays Float when the full list returns.
void TFrameFieldDefs::SetTypeListForKind(int kind) {
    SetTypeList(TypeListForKind(kind));
    for (int r = 0; r < Model->rowCount(); ++r) {
        QStandardItem* type = Model->item(r, TFieldDefsModel::colType);
        const QString coerced = CoercedTypeName(type->text(), kind);
        if (coerced != type->text()) type->setText(coerced); // posts the row
    }
}

// Returns -1 when no cell is current; callers test for a negative row.
int TFrameFieldDefs::CurrentRow() const { return Grid->currentIndex().isValid() ? Grid->currentIndex().row() : -1; }

void TFrameFieldDefs::SetCurrentRow(int row) { Grid->setCurrentIndex(Model->index(row, TFieldDefsModel::colName)); }

// Finds the column by the stored pointer and not by the row number, because the two drift apart:
// after the first of three rows is deleted, row 0 shows the table's column 1, while the hidden
// column 0 is still in the table. Returns null for a row out of range or a row without a column.
TKVRDataField* TFrameFieldDefs::RowField(int row) const {
    if (row < 0 || row >= Model->rowCount()) return nullptr;
    auto* column = static_cast<TKVRDataField*>(Model->item(row, TFieldDefsModel::colName)->data(kFieldRole).value<void*>());
    // A column that has since left the table is no longer this row's.
    if (!column || !m_table || m_table->IndexOfField(column) < 0) return nullptr;
    return column;
}

// Appends rows after those already listed, so a caller that reloads must empty the model first, as
// TNewDBFile::LoadFields does. The table is kept by pointer and not owned; it has to stay alive
// while the rows are edited. A null table leaves the frame unchanged.
void TFrameFieldDefs::LoadFields(TKVRDataFields* table) {
    if (!table) return;
    m_table = table;
    m_nameCounter = 1;
    // These values describe an added field when no row is current to copy from: text, 20 wide, no
    // decimals.
    m_defaultType = QStringLiteral("Text");
    m_defaultSize = 20;
    m_defaultPrecision = 0;
    m_loading = true;
    for (int i = 0; i < table->FieldCount(); ++i) {
        TKVRDataField* f = table->Fields(i);
        // A column deleted earlier (hidden) is listed unticked: listing it ticked
        // would bring it back into the table and the files written from it.
        appendRow(Model->rowCount(), f->Visible, f->Name(), f->GetTypeName(), f->Width(), f->Decimals, f);
    }
    m_loading = false;
    ButtonDeleteField->setEnabled(Model->rowCount() > 0);
}

// Inserts a row before position at, or at the end when at equals the row count. It only fills the
// grid and posts nothing to the column. With a null column the row exists in the grid alone.
void TFrameFieldDefs::appendRow(int at, bool visible, const QString& name, const QString& type, int size,
                                int precision, TKVRDataField* column) {
    QList<QStandardItem*> items;
    auto* v = new QStandardItem;
    v->setCheckable(true);
    v->setCheckState(visible ? Qt::Checked : Qt::Unchecked);
    // Stops text editing in the cell; the tick box still works, as it depends on the checkable
    // flag.
    v->setEditable(false);
    auto* n = new QStandardItem(name);
    n->setData(QVariant::fromValue(static_cast<void*>(column)), kFieldRole);
    items << v << n << new QStandardItem(type) << new QStandardItem() << new QStandardItem();
    // Size and precision are stored as numbers under the edit role, which is where AddFieldClick
    // and PostRow read them back.
    items[3]->setData(size, Qt::EditRole);
    items[4]->setData(precision, Qt::EditRole);
    // Keeps itemChanged from posting a row that is still being put in.
    m_posting = true;
    Model->insertRow(at, items);
    m_posting = false;
}

// Returns true only if a row was added; an empty or duplicate name is reported and leaves the
// grid's rows as they were.
bool TFrameFieldDefs::AddFieldClick() {
    const QString name = FieldEdit->text().trimmed();
    if (name.isEmpty()) {
        ReportError(QStringLiteral("Empty field names not allowed."), TMessageKind::mkInformation);
        return false;
    }
    // An open editor may hold a name not yet in the model. Posting it first lets the duplicate
    // check below see it.
    PostPendingEdit();
    for (int r = 0; r < Model->rowCount(); ++r)
        if (Model->item(r, TFieldDefsModel::colName)->text().compare(name, Qt::CaseInsensitive) == 0) {
            ReportError(QStringLiteral("Field %1 allready exists.").arg(name), TMessageKind::mkInformation);
            return false;
        }
    const int current = CurrentRow();
    // The new column copies the type, size and precision of the current row.
    if (Model->rowCount() > 0 && current >= 0) {
        m_defaultType = Model->item(current, TFieldDefsModel::colType)->text();
        m_defaultSize = Model->item(current, TFieldDefsModel::colSize)->data(Qt::EditRole).toInt();
        m_defaultPrecision = Model->item(current, TFieldDefsModel::colPrecision)->data(Qt::EditRole).toInt();
    }
    // The new row goes above the current one, except that it is appended when the current row is
    // the last or there is none. With four rows, current row 1 gives position 1, and current row 3
    // gives position 4.
    const int at = (Model->rowCount() == 0 || current < 0 || current == Model->rowCount() - 1) ? Model->rowCount()
                                                                                             : current;
    TKVRDataField* column = nullptr;
    // Without a loaded table the column stays null, and PostRow then skips the row.
    if (!m_loading && m_table) column = m_table->NewField();
    appendRow(at, true, name, m_defaultType, m_defaultSize, m_defaultPrecision, column);
    // appendRow suppresses posting, so this call is what gives the new column its name, type, size
    // and precision.
    PostRow(at);
    SetCurrentRow(at);
    // Counts additions, not names in use: after the first one the box proposes Field2 whatever
    // name was typed. A proposal that is already taken is refused by the check above when it is
    // added.
    ++m_nameCounter;
    FieldEdit->setText(QStringLiteral("Field") + QString::number(m_nameCounter));
    FieldEdit->selectAll();
    ButtonDeleteField->setEnabled(Model->rowCount() > 0);
    return true;
}

// The column is hidden before the row goes, because RowField finds it through the row. The button
// deletes at once; the confirmation belongs to the grid's Ctrl+Delete.
void TFrameFieldDefs::DeleteFieldClick() {
    const int row = CurrentRow();
    if (row < 0) return;
    // The column stays in the table, hidden from the grid, the exports and the writers.
    if (TKVRDataField* column = RowField(row)) column->SetVisible(false);
    Model->removeRow(row);
    ButtonDeleteField->setEnabled(Model->rowCount() > 0);
}

// Each changed cell raises itemChanged, so every affected column is retyped through PostRow
// without a separate pass.
void TFrameFieldDefs::SetAllTypes(const QString& typeName) {
    for (int r = 0; r < Model->rowCount(); ++r) Model->item(r, TFieldDefsModel::colType)->setText(typeName);
}

// Receives each cell change, whether typed, ticked or set by SetAllTypes and SetTypeListForKind. A
// refused name is put back and nothing is posted.
void TFrameFieldDefs::itemChanged(QStandardItem* item) {
    if (m_posting || m_loading) return;
    const int row = item->row();
    if (item->column() == TFieldDefsModel::colName) {
        // Names are unique ignoring case: the table's look-ups ignore case.
        const QString name = item->text().trimmed();
        // The column still has its old name here, since PostRow has not run, and this is what a
        // refused cell is restored to. With rows ID and Area, renaming Area to " id " trims to
        // "id", matches ID, and the cell returns to "Area".
        TKVRDataField* column = RowField(row);
        // An empty name counts as taken from the start, which skips the search and leads to the
        // same restore.
        bool taken = name.isEmpty();
        for (int r = 0; r < Model->rowCount() && !taken; ++r)
            taken = r != row && Model->item(r, TFieldDefsModel::colName)->text().compare(name, Qt::CaseInsensitive) == 0;
        if (taken) {
            // Restoring the text raises itemChanged again; the flag makes that nested call return
            // at once.
            m_posting = true;
            item->setText(column ? column->Name() : QString());
            m_posting = false;
            ReportError(name.isEmpty() ? QStringLiteral("Empty field names not allowed.")
                                       : QStringLiteral("Field %1 allready exists.").arg(name),
                        TMessageKind::mkInformation);
            return;
        }
    }
    PostRow(row);
}

// Writes all five cells whichever one changed, so the column always matches its row afterwards.
// Does nothing for a row without a column.
void TFrameFieldDefs::PostRow(int row) {
    TKVRDataField* column = RowField(row);
    if (!column) return;
    const QString type = Model->item(row, TFieldDefsModel::colType)->text();
    column->SetVisible(Model->item(row, TFieldDefsModel::colVisible)->checkState() == Qt::Checked);
    column->SetName(Model->item(row, TFieldDefsModel::colName)->text().trimmed());
    const std::uint8_t code = TypeCodeOfName(type);
    // Retypes only when the code or the type name differs, so ticking or renaming a row does not
    // set the type again.
    if (code != column->FieldType() || column->GetTypeName().compare(type, Qt::CaseInsensitive) != 0)
        column->SetFieldType(code);
    // Set after the type, so the column takes the size under its new type. A size of 300 entered
    // for a text column comes back as 254 below.
    column->SetWidth(Model->item(row, TFieldDefsModel::colSize)->data(Qt::EditRole).toInt());
    column->Decimals = Model->item(row, TFieldDefsModel::colPrecision)->data(Qt::EditRole).toInt();
    // The row shows what the column took (a text column holds at most 254 characters).
    m_posting = true;
    Model->item(row, TFieldDefsModel::colSize)->setData(column->Width(), Qt::EditRole);
    m_posting = false;
}

// ---------------------------------------------------------------------------

std::function<bool(TNewDBFile*, TKVRDataFields*)>& TNewDBFile::SaveDataTable() {
    // One save function shared by all these dialogs. The accessor returns a reference so that the
    // program can assign it; until then it is empty, and SaveClick tests for that.
    static std::function<bool(TNewDBFile*, TKVRDataFields*)> save;
    return save;
}

TNewDBFile::TNewDBFile(QWidget* parent) : QDialog(parent), m_own(std::make_unique<TKVRDataFields>()) {
    setObjectName(QStringLiteral("NewDBFile"));
    setWindowTitle(QStringLiteral("Create New File"));
    setMinimumSize(470, 360);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    LabelFileType = new QLabel(QStringLiteral("File Type :"), this);
    ComboBoxFileType = new QComboBox(this);
    ComboBoxFileType->setObjectName(QStringLiteral("ComboBoxFileType"));
    ComboBoxFileType->addItems({QStringLiteral("Dbase (.dbf)"), QStringLiteral("Excel (.xls)"),
                                QStringLiteral("Shape File (.shp)"), QStringLiteral("Text (.txt)")});
    ComboBoxFileType->setCurrentIndex(0);
    top->addWidget(LabelFileType);
    top->addWidget(ComboBoxFileType, 1);
    layout->addLayout(top);
    FrameFieldDefs = new TFrameFieldDefs(this);
    layout->addWidget(FrameFieldDefs, 1);
    auto* buttons = new QHBoxLayout;
    ButtonAllText = new QPushButton(QStringLiteral("All Character &Fields"), this);
    ButtonHelp = new QPushButton(QStringLiteral("Help"), this);
    ButtonSave = new QPushButton(QStringLiteral("Save &As..."), this);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    for (QPushButton* b : {ButtonAllText, ButtonHelp, ButtonSave, ButtonClose}) b->setAutoDefault(false);
    buttons->addWidget(ButtonAllText);
    buttons->addStretch();
    buttons->addWidget(ButtonHelp);
    buttons->addWidget(ButtonSave);
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);
    // Gives the frame a table from the start, so fields can be added even if no table is ever
    // handed over.
    FrameFieldDefs->LoadFields(m_own.get());

    connect(ComboBoxFileType, &QComboBox::currentIndexChanged, this, &TNewDBFile::fileTypeChanged);
    connect(ButtonAllText, &QPushButton::clicked, this, [this] { FrameFieldDefs->SetAllTypes(QStringLiteral("Text")); });
    connect(ButtonSave, &QPushButton::clicked, this, &TNewDBFile::SaveClick);
    connect(ButtonClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, QStringLiteral("newdatabase.htm"));
    });
    InstallHelpKey(this, QStringLiteral("newdatabase.htm"), &RYNOnHelp);
    // The box got its index before the signal was connected, so the type list for the first entry
    // has to be set by hand.
    fileTypeChanged();
}

TNewDBFile::~TNewDBFile() = default;

// Copying means that closing the dialog without saving leaves the handed table untouched. That
// table is not owned and must live until the dialog is done. The dialog's own table is refused
// because it would be destroyed here before being copied.
void TNewDBFile::LoadFields(TKVRDataFields* table) {
    if (!table || table == m_own.get()) return;
    // The handed table's columns are edited in a copy of their own.
    m_handed = table;
    // Marks where the handed columns end and added ones begin; applyCopy relies on it.
    m_handedCount = table->FieldCount();
    m_own = std::make_unique<TKVRDataFields>();
    m_own->AssignFields(*table);
    // The copy shows (and on Accept hands back) each column's own visibility:
    // a column deleted from the table stays deleted unless it is ticked here.
    for (int i = 0; i < m_own->FieldCount() && i < table->FieldCount(); ++i)
        m_own->Fields(i)->Visible = table->Fields(i)->Visible;
    // The old rows point to columns of the copy just replaced, and LoadFields would append behind
    // them, so they are removed first.
    FrameFieldDefs->Model->removeRows(0, FrameFieldDefs->Model->rowCount());
    FrameFieldDefs->LoadFields(m_own.get());
    // Converts the loaded types to what the selected file type offers: with dBase selected, a
    // DateTime column of the copy becomes Text here.
    fileTypeChanged();
}

// The table to be saved: the handed one if there is one, otherwise the dialog's own.
TKVRDataFields* TNewDBFile::Table() const { return m_handed ? m_handed : m_own.get(); }

// Holds for one run of the dialog, because done shows both controls again.
void TNewDBFile::ShowFileType(bool flag) {
    LabelFileType->setVisible(flag);
    ComboBoxFileType->setVisible(flag);
}

// Looks for the extension, without its dot and in lower case, inside the entries: ".XLS" becomes
// "xls" and selects "Excel (.xls)". An unknown extension keeps the current entry.
void TNewDBFile::SelectFileTypeByExtension(const QString& extension) {
    m_extension = extension.toLower();
    QString ext = m_extension;
    if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
    // An empty extension has to be excluded, as every text contains the empty string and the first
    // entry would be chosen.
    for (int i = 0; i < ComboBoxFileType->count(); ++i)
        if (!ext.isEmpty() && ComboBoxFileType->itemText(i).toLower().contains(ext)) {
            ComboBoxFileType->setCurrentIndex(i);
            break;
        }
    // The box signals only a change of index. This call covers the case where the matching entry
    // was already selected.
    fileTypeChanged();
}

// Shape files are treated as dBase because their attributes are kept in a .dbf table.
void TNewDBFile::fileTypeChanged() {
    const QString text = ComboBoxFileType->currentText().toLower();
    const int kind = text.contains(QLatin1String("dbase")) || text.contains(QLatin1String("shape file")) ? sftDbase
                                                                                                        : sftOther;
    FrameFieldDefs->SetTypeListForKind(kind);
}

void TNewDBFile::showEvent(QShowEvent* event) {
    // Reloads only when the frame shows a different table, since loading the same one again would
    // list its columns twice.
    if (FrameFieldDefs->Table() != m_own.get()) FrameFieldDefs->LoadFields(m_own.get());
    fileTypeChanged();
    QDialog::showEvent(event);
}

// Pairs columns by position. This works because deleting a field only hides its column, so
// positions in the copy never shift. With three handed columns, one deleted and one added, the
// copy has four: 0 to 2 go to their originals, one of them hidden, and 3 goes to a new column.
void TNewDBFile::applyCopy() {
    if (!m_handed) return;
    // The copy's first columns are the handed table's, in order; the rest are new.
    for (int i = 0; i < m_own->FieldCount(); ++i) {
        TKVRDataField* from = m_own->Fields(i);
        TKVRDataField* to = i < m_handedCount ? m_handed->Fields(i) : m_handed->NewField();
        if (!to) continue;
        to->SetName(from->Name());
        if (to->FieldType() != from->FieldType()) to->SetFieldType(from->FieldType());
        to->SetWidth(from->Width());
        to->Decimals = from->Decimals;
        to->SetVisible(from->Visible);
    }
    // If saving fails the dialog stays open and this may run again. The raised count makes the
    // columns just created count as existing ones, so they are updated and not added twice.
    m_handedCount = m_handed->FieldCount();
    m_handed->SetFieldsChanged(true);
}

// Posts the open cell, then carries the copy over, then saves, since Table() returns the handed
// table, which must have the edits by then. With SaveMode set nothing is written, and the caller
// takes the definitions from Table().
void TNewDBFile::SaveClick() {
    if (FrameFieldDefs->RowCount() == 0) {
        ReportError(QStringLiteral("No fields to save"), TMessageKind::mkInformation);
        return;
    }
    FrameFieldDefs->PostPendingEdit();
    applyCopy();
    if (!SaveMode) {
        const auto& save = SaveDataTable();
        if (!save) {
            ReportError(QStringLiteral("Tables cannot be saved here."));
            return;
        }
        // A false result keeps the dialog open with its rows, so the user can try again.
        if (!save(this, Table())) return;
    }
    accept();
}

// Accepting and rejecting both end here, so the settings made for one run are undone for the next.
// A caller that reuses the dialog must set SaveMode and the file type controls before each run,
// and finds SaveMode already cleared afterwards.
void TNewDBFile::done(int result) {
    LabelFileType->setVisible(true);
    ComboBoxFileType->setVisible(true);
    ComboBoxFileType->setEnabled(true);
    SaveMode = false;
    QDialog::done(result);
}

// ---------------------------------------------------------------------------

TFormDBEditFields::TFormDBEditFields(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormDBEditFields"));
    setWindowTitle(QStringLiteral("Edit Field Definitions"));
    setMinimumSize(470, 360);
    auto* layout = new QVBoxLayout(this);
    FrameFieldDefs = new TFrameFieldDefs(this);
    layout->addWidget(FrameFieldDefs, 1);
    auto* buttons = new QHBoxLayout;
    ButtonHelp = new QPushButton(QStringLiteral("Help"), this);
    ButtonFinished = new QPushButton(QStringLiteral("&Finished"), this);
    for (QPushButton* b : {ButtonHelp, ButtonFinished}) b->setAutoDefault(false);
    buttons->addWidget(ButtonHelp);
    buttons->addStretch();
    buttons->addWidget(ButtonFinished);
    layout->addLayout(buttons);
    connect(ButtonFinished, &QPushButton::clicked, this, &TFormDBEditFields::FinishedClick);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, QStringLiteral("editfields.htm"));
    });
    InstallHelpKey(this, QStringLiteral("editfields.htm"), &RYNOnHelp);
}

// Hands the frame the caller's table directly. Each posted row changes it at once, and closing the
// window takes nothing back.
void TFormDBEditFields::LoadFields(TKVRDataFields* table) { FrameFieldDefs->LoadFields(table); }

void TFormDBEditFields::FinishedClick() {
    if (FrameFieldDefs->RowCount() == 0) {
        ReportError(QStringLiteral("No fields to save"), TMessageKind::mkInformation);
        return;
    }
    // A value still being typed in a cell would otherwise be missing from the table.
    FrameFieldDefs->PostPendingEdit();
    accept();
}

// ---------------------------------------------------------------------------

TFormAcessTableNames::TFormAcessTableNames(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAcessTableNames"));
    setWindowTitle(QStringLiteral("Database Table Names"));
    resize(300, 320);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select Table to Open :"), this));
    CheckListBoxTables = new QListWidget(this);
    CheckListBoxTables->setObjectName(QStringLiteral("CheckListBoxTables"));
    CheckListBoxTables->setSortingEnabled(true);
    layout->addWidget(CheckListBoxTables, 1);
    auto* buttons = new QHBoxLayout;
    ButtonAccept = new QPushButton(QStringLiteral("&Accept"), this);
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    // Stays disabled until itemChanged finds a checked table.
    ButtonAccept->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(ButtonAccept);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(CheckListBoxTables, &QListWidget::itemChanged, this, &TFormAcessTableNames::itemChanged);
    connect(ButtonAccept, &QPushButton::clicked, this, [this] { accept(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Replaces the list and starts with nothing checked. The guard keeps itemChanged out while the
// list is rebuilt.
void TFormAcessTableNames::SetTableNames(const QStringList& names) {
    m_guard = true;
    CheckListBoxTables->clear();
    for (const QString& n : names) {
        auto* item = new QListWidgetItem(n);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An explicit state is needed even for an unchecked item, because the list draws a check
        // box only for items that have one.
        item->setCheckState(Qt::Unchecked);
        CheckListBoxTables->addItem(item);
    }
    m_guard = false;
    ButtonAccept->setEnabled(false);
}

// Returns an empty string when nothing is checked. Stopping at the first hit is enough, as
// itemChanged leaves at most one item checked.
QString TFormAcessTableNames::CheckedTableName() const {
    for (int i = 0; i < CheckListBoxTables->count(); ++i)
        if (CheckListBoxTables->item(i)->checkState() == Qt::Checked) return CheckListBoxTables->item(i)->text();
    return {};
}

void TFormAcessTableNames::itemChanged(QListWidgetItem* item) {
    if (m_guard) return;
    // Unchecking the other items raises this signal again. The guard drops those nested calls, so
    // the button is set once, from the final state.
    m_guard = true;
    // At most one table is checked.
    if (item->checkState() == Qt::Checked)
        for (int i = 0; i < CheckListBoxTables->count(); ++i)
            if (CheckListBoxTables->item(i) != item) CheckListBoxTables->item(i)->setCheckState(Qt::Unchecked);
    m_guard = false;
    // Unchecking the only checked table disables Accept again.
    ButtonAccept->setEnabled(!CheckedTableName().isEmpty());
}

// Each showing starts without a choice, so a table checked beforehand is not kept. Hiding the
// dialog clears nothing, and CheckedTableName can still be read after it closes.
void TFormAcessTableNames::showEvent(QShowEvent* event) {
    m_guard = true;
    for (int i = 0; i < CheckListBoxTables->count(); ++i) CheckListBoxTables->item(i)->setCheckState(Qt::Unchecked);
    m_guard = false;
    ButtonAccept->setEnabled(false);
    QDialog::showEvent(event);
}
