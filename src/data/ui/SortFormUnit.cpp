/*
 * A dialog lets the user choose columns of a table, order them as sort keys with a direction and
 * sort the records by them. A column name stands in one of two lists, the alphabetical one of free
 * columns or the ordered one of keys, and moves between them by button, double click or drag. The
 * key list handles drops and clicks on the direction icon itself and passes them on to the form.
 * SetDataFields fills the lists from the table's stored keys, Apply sorts with the keys shown, and
 * closing the dialog stores them. Fill the lists before each showing, as closing empties them.
 */
#include "data/ui/SortFormUnit.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "display/ui/DialogHelp.h"
#include "display/ui/KVRDataGrid.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

namespace SortRules {

// Reads the keys kept with the table's records and leaves out those that no longer fit. A key is
// dropped when its column is missing or already listed, so two stored keys that both lead to a
// column Area give one key, with the direction of the first.
std::vector<TSortInfo> StoredKeys(TKVRDataFields* table) {
    std::vector<TSortInfo> keys;
    if (!table) return keys;
    TSortValues& stored = table->Records()->SortKeys();
    for (int i = 0; i < stored.Count(); ++i) {
        const TSortInfo* key = stored.GetItem(i);
        TKVRDataField* column = table->FieldByName(key->FieldName);
        if (!column) continue;
        const bool listed = std::any_of(keys.begin(), keys.end(), [&](const TSortInfo& k) {
            return k.FieldName.compare(column->Name(), Qt::CaseInsensitive) == 0;
        });
        // Takes the column's own spelling and not the stored one. SetDataFields relies on this
        // when it compares key names with column names exactly.
        if (!listed) keys.push_back({column->Name(), key->Ascending});
    }
    return keys;
}

// An empty result means that the count is accepted. A count equal to the limit still passes.
QString KeyCountRefusal(int count) {
    return count > kMaxSortKeys ? QStringLiteral("Too many fields to order at once.") : QString();
}

} // namespace SortRules

namespace {
// Item data that holds a key's direction as a bool. Keys() reads this and not the icon, so the two
// have to be changed together.
constexpr int kAscendingRole = Qt::UserRole;

QIcon DirectionIcon(bool ascending) {
    return QApplication::style()->standardIcon(ascending ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown);
}

// Paints as the list's own delegate does; tells where an item's icon goes.
class TSortKeyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The style works out the place of the icon from a fully prepared option. Preparing it needs
    // initStyleOption, which is protected in the base class, hence this subclass. The option is
    // passed by value, so the caller's copy stays as it was.
    QRect DecorationRect(QStyleOptionViewItem option, const QModelIndex& index) const {
        initStyleOption(&option, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        return style->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, widget);
    }
};
} // namespace

// ---------------------------------------------------------------------------

TSortFieldList::TSortFieldList(QWidget* parent) : QListWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // IconRect depends on this delegate and returns an empty rectangle with another one, which
    // turns off flipping by a click on the icon.
    setItemDelegate(new TSortKeyDelegate(this));
}

// The rectangle is in viewport coordinates, as are the mouse positions it is compared with. An
// item that is not in this list gives an empty rectangle, which contains no point.
QRect TSortFieldList::IconRect(const QListWidgetItem* item) const {
    const QModelIndex index = indexFromItem(item);
    // The delegate class has no Q_OBJECT macro, so qobject_cast cannot be used for it.
    auto* delegate = dynamic_cast<TSortKeyDelegate*>(itemDelegate());
    if (!index.isValid() || !delegate) return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return delegate->DecorationRect(option, index);
}

// Takes drags that start in this list or in the list of available names, and refuses others, such
// as text from another program.
void TSortFieldList::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this || (Available && event->source() == Available)) event->acceptProposedAction();
    else event->ignore();
}

// Sent again and again while the mouse moves, so it has to apply the same test as dragEnterEvent;
// otherwise the drop could be refused or allowed differently on the way.
void TSortFieldList::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == this || (Available && event->source() == Available)) event->acceptProposedAction();
    else event->ignore();
}

void TSortFieldList::dropEvent(QDropEvent* event) {
    // Null when the drag comes from another program or from a widget that is not a list.
    auto* source = qobject_cast<QListWidget*>(event->source());
    if (source != this && source != Available) {
        event->ignore();
        return;
    }
    DropFrom(source, event->position().toPoint());
    // After a move action the view where the drag started would remove the dragged row itself. The
    // items have already been moved by DropFrom, so that would take away a further row.
    event->setDropAction(Qt::IgnoreAction); // the move is done here
    event->accept();
}

// Does the work of a drop, apart from the event. A drag within this list reorders the keys, and a
// drag from the other list goes to the form's callback, which changes both lists.
void TSortFieldList::DropFrom(QListWidget* source, const QPoint& pos) {
    if (!source || !source->currentItem()) return;
    if (source == this) {
        // A key moves to the place of the key under the mouse (the end when none).
        const int from = currentRow();
        QListWidgetItem* target = itemAt(pos);
        // The row counts after the item has been taken out. With A, B, C, dragging A onto C gives
        // to = 2 and the order B, C, A; dragging C onto A gives to = 0 and C, A, B. With no key
        // under the mouse, count() - 1 is the end of the shortened list.
        int to = target ? row(target) : count() - 1;
        if (from < 0 || from == to) return;
        QListWidgetItem* item = takeItem(from);
        insertItem(to, item);
        // Taking the item out moves the current row to a neighbour, so the moved key is made
        // current again.
        setCurrentItem(item);
    } else if (OnInsertFromAvailable) {
        // An available name goes before the selected key (the end when none).
        OnInsertFromAvailable(source, currentItem() && currentItem()->isSelected() ? currentRow() : count());
    }
}

void TSortFieldList::mousePressEvent(QMouseEvent* event) {
    QListWidgetItem* item = itemAt(event->position().toPoint());
    if (item && event->button() == Qt::LeftButton) {
        // The icon as the delegate draws it flips the key's direction.
        if (IconRect(item).contains(event->position().toPoint())) {
            // The base class goes first, so the clicked key is already the current one when the
            // direction is flipped.
            QListWidget::mousePressEvent(event);
            emit IconClicked(row(item));
            return;
        }
    }
    QListWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------

TSortForm::TSortForm(QWidget* parent, const TRYNOnHelp& help) : QDialog(parent), m_help(help) {
    setObjectName(QStringLiteral("SortForm"));
    setWindowTitle(QStringLiteral("Sort Rows by Field Values"));
    resize(460, 360);
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Available Fields"), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Sort Fields"), this), 0, 2);
    ListViewAvailable = new QListWidget(this);
    ListViewAvailable->setObjectName(QStringLiteral("ListViewAvailable"));
    ListViewAvailable->setDragEnabled(true);
    ListViewAvailable->setDragDropMode(QAbstractItemView::DragOnly);
    ListViewSort = new TSortFieldList(this);
    ListViewSort->setObjectName(QStringLiteral("ListViewSort"));
    // Tells the key list which other list it may accept drags from. It has to be set for drops of
    // available names to work.
    ListViewSort->Available = ListViewAvailable;
    lists->addWidget(ListViewAvailable, 1, 0);
    auto* middle = new QVBoxLayout;
    ButtonAdd = new QPushButton(QStringLiteral(">"), this);
    ButtonRemove = new QPushButton(QStringLiteral("<"), this);
    middle->addStretch();
    middle->addWidget(ButtonAdd);
    middle->addWidget(ButtonRemove);
    middle->addStretch();
    lists->addLayout(middle, 1, 1);
    lists->addWidget(ListViewSort, 1, 2);
    auto* updown = new QVBoxLayout;
    ButtonUp = new QPushButton(QStringLiteral("Up"), this);
    ButtonUp->setToolTip(QStringLiteral("Move field up"));
    ButtonDown = new QPushButton(QStringLiteral("Down"), this);
    ButtonDown->setToolTip(QStringLiteral("Move field down"));
    updown->addStretch();
    updown->addWidget(ButtonUp);
    updown->addWidget(ButtonDown);
    updown->addStretch();
    lists->addLayout(updown, 1, 3);
    layout->addLayout(lists, 1);
    auto* legend = new QHBoxLayout;
    auto iconLabel = [this](bool ascending) {
        auto* l = new QLabel(this);
        l->setPixmap(DirectionIcon(ascending).pixmap(16, 16));
        return l;
    };
    legend->addWidget(iconLabel(true));
    legend->addWidget(new QLabel(QStringLiteral("= Ascending"), this));
    legend->addWidget(iconLabel(false));
    legend->addWidget(new QLabel(QStringLiteral("= Descending"), this));
    legend->addStretch();
    layout->addLayout(legend);
    auto* buttons = new QHBoxLayout;
    ButtonHelp = new QPushButton(QStringLiteral("Help"), this);
    ButtonApply = new QPushButton(QStringLiteral("&Apply"), this);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    // Keeps the Enter key from pressing one of these three as the dialog's automatic default
    // button.
    for (QPushButton* b : {ButtonHelp, ButtonApply, ButtonClose}) b->setAutoDefault(false);
    buttons->addWidget(ButtonHelp);
    buttons->addStretch();
    buttons->addWidget(ButtonApply);
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);
    // Without a help handler there is nothing for the button to open, so it is hidden.
    ButtonHelp->setVisible(bool(m_help));

    connect(ButtonAdd, &QPushButton::clicked, this, &TSortForm::AddClick);
    connect(ButtonRemove, &QPushButton::clicked, this, &TSortForm::RemoveClick);
    // A double click makes its item current and selected first, so AddClick finds it as if the
    // button had been pressed.
    connect(ListViewAvailable, &QListWidget::itemDoubleClicked, this, [this] { AddClick(); });
    connect(ListViewSort, &QListWidget::itemDoubleClicked, this, [this] { RemoveClick(); });
    connect(ButtonUp, &QPushButton::clicked, this, &TSortForm::MoveUp);
    connect(ButtonDown, &QPushButton::clicked, this, &TSortForm::MoveDown);
    connect(ButtonApply, &QPushButton::clicked, this, &TSortForm::ApplyClick);
    // Goes through done(), so closing in this way also stores the keys.
    connect(ButtonClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(ListViewSort, &TSortFieldList::IconClicked, this, &TSortForm::ToggleDirection);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (m_help) m_help(this, QStringLiteral("sortdata.htm"));
    });
    // The counterpart of AddClick for a drop: the name goes to the given row and not to the end.
    ListViewSort->OnInsertFromAvailable = [this](QListWidget* source, int row) {
        QListWidgetItem* item = source->currentItem();
        if (!item) return;
        const int at = source->row(item);
        addKey(item->text(), true, row);
        // The text was copied by addKey above, so the item can go now. takeItem gives up
        // ownership, so the item has to be deleted here.
        delete source->takeItem(at);
        // Selects the name that moved up into the gap, or the last one. Taking row 2 out of three
        // names leaves two, and min(2, 1) selects row 1.
        if (source->count() > 0) source->setCurrentRow(std::min(at, source->count() - 1));
        updateButtons();
    };
    // The handler is passed by address, so m_help has to stay in place for as long as the help key
    // is installed.
    if (m_help) InstallHelpKey(this, QStringLiteral("sortdata.htm"), &m_help);
    updateButtons();
}

// A null layer empties the dialog, just as a null table does.
void TSortForm::SetLayer(TKVRShapeList* layer) { SetDataFields(layer ? layer->Table() : nullptr); }

// Fills both lists for a table: its stored keys go to the right in their order, the other columns
// to the left. With a null table both lists stay empty and ApplyClick does not sort.
void TSortForm::SetDataFields(TKVRDataFields* table) {
    m_table = table;
    ListViewAvailable->clear();
    ListViewSort->clear();
    if (!table) return updateButtons();
    const std::vector<TSortInfo> keys = SortRules::StoredKeys(table);
    for (const TSortInfo& key : keys) addKey(key.FieldName, key.Ascending);
    for (int i = 0; i < table->FieldCount(); ++i) {
        const QString name = table->Fields(i)->Name();
        const bool isKey = std::any_of(keys.begin(), keys.end(), [&](const TSortInfo& k) { return k.FieldName == name; });
        if (!isKey) addAvailable(name);
    }
    updateButtons();
}

// A negative row, or one past the end, appends the key. The list takes ownership of the item on
// insertion.
void TSortForm::addKey(const QString& name, bool ascending, int row) {
    auto* item = new QListWidgetItem(DirectionIcon(ascending), name);
    item->setData(kAscendingRole, ascending);
    if (row < 0 || row > ListViewSort->count()) row = ListViewSort->count();
    ListViewSort->insertItem(row, item);
}

void TSortForm::addAvailable(const QString& name) {
    // Finds the place that keeps the list alphabetical without regard to case. With "area" and
    // "Name" listed, "Length" passes the first and stops at the second, so it goes to row 1.
    int at = 0;
    while (at < ListViewAvailable->count() &&
           QString::compare(ListViewAvailable->item(at)->text(), name, Qt::CaseInsensitive) <= 0)
        ++at;
    ListViewAvailable->insertItem(at, name);
}

// Gives the keys from top to bottom, so the place in the list is the rank of the key.
std::vector<TSortInfo> TSortForm::Keys() const {
    std::vector<TSortInfo> keys;
    for (int i = 0; i < ListViewSort->count(); ++i)
        keys.push_back({ListViewSort->item(i)->text(), ListViewSort->item(i)->data(kAscendingRole).toBool()});
    return keys;
}

void TSortForm::AddClick() {
    QListWidgetItem* item = ListViewAvailable->currentItem();
    // An item can be current without being selected, for instance after its selection was cleared.
    // It does not count as a choice then.
    if (!item || !item->isSelected()) {
        ReportError(QStringLiteral("No field name selected."), TMessageKind::mkInformation);
        ListViewSort->setFocus();
        return;
    }
    const int at = ListViewAvailable->row(item);
    // A key added in this way goes to the end and starts as ascending.
    addKey(item->text(), true);
    delete ListViewAvailable->takeItem(at);
    if (ListViewAvailable->count() > 0) ListViewAvailable->setCurrentRow(std::min(at, ListViewAvailable->count() - 1));
    updateButtons();
}

void TSortForm::RemoveClick() {
    QListWidgetItem* item = ListViewSort->currentItem();
    if (!item || !item->isSelected()) {
        ReportError(QStringLiteral("No field name selected."), TMessageKind::mkInformation);
        ListViewAvailable->setFocus();
        return;
    }
    const int at = ListViewSort->row(item);
    // The name returns to its alphabetical place. Its direction is not kept, so a key that is
    // added again starts as ascending.
    addAvailable(item->text());
    delete ListViewSort->takeItem(at);
    if (ListViewSort->count() > 0) ListViewSort->setCurrentRow(std::min(at, ListViewSort->count() - 1));
    updateButtons();
}

// Swaps the current key with the one above it. The first row, or no current row, is left alone;
// the buttons do not check this themselves.
void TSortForm::MoveUp() {
    const int at = ListViewSort->currentRow();
    if (at <= 0) return;
    QListWidgetItem* item = ListViewSort->takeItem(at);
    ListViewSort->insertItem(at - 1, item);
    // Keeps the moved key current, so that pressing the button again moves the same key further.
    ListViewSort->setCurrentItem(item);
}

void TSortForm::MoveDown() {
    const int at = ListViewSort->currentRow();
    // The last key has no row below it. In a list of three, row 2 gives 3 >= 3 and nothing moves.
    if (at < 0 || at + 1 >= ListViewSort->count()) return;
    QListWidgetItem* item = ListViewSort->takeItem(at);
    ListViewSort->insertItem(at + 1, item);
    ListViewSort->setCurrentItem(item);
}

// Reached from the icon click in the key list. A row outside the list gives a null item and is
// passed over.
void TSortForm::ToggleDirection(int row) {
    QListWidgetItem* item = ListViewSort->item(row);
    if (!item) return;
    const bool ascending = !item->data(kAscendingRole).toBool();
    item->setData(kAscendingRole, ascending);
    item->setIcon(DirectionIcon(ascending));
}

// Sorts the table by the keys shown and leaves the dialog open, so that the order can be changed
// and applied again. The keys are stored with the table later, in done().
void TSortForm::ApplyClick() {
    const std::vector<TSortInfo> keys = Keys();
    // The count is tested before anything is touched, so a refused sort leaves the records in
    // their order.
    const QString refusal = SortRules::KeyCountRefusal(int(keys.size()));
    if (!refusal.isEmpty()) {
        ReportError(refusal, TMessageKind::mkInformation);
        return;
    }
    if (!m_table) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Sort takes the names as one comma-separated text and the directions as a separate list, so
    // both have to be built in the same order. The keys City ascending and Area descending become
    // "City,Area" with true, false.
    QStringList names;
    std::vector<bool> ascending;
    for (const TSortInfo& k : keys) {
        names << k.FieldName;
        ascending.push_back(k.Ascending);
    }
    if (keys.empty()) ReportError(QStringLiteral("No fields selected for sorting."), TMessageKind::mkInformation);
    m_table->Records()->Sort(ascending, names.join(QLatin1Char(',')));
    // A table can be without a grid; its records are sorted all the same.
    if (TKVRDataGrid* grid = m_table->Grid()) {
        grid->BeginUpdate();
        grid->EndUpdate();
    }
    QApplication::restoreOverrideCursor();
}

// Accepting and rejecting both end here, so the keys are stored whatever the result is, even when
// Apply was not pressed. An empty key list leaves the stored keys as they were.
void TSortForm::done(int result) {
    if (m_table && ListViewSort->count() > 0) {
        TSortValues& stored = m_table->Records()->SortKeys();
        stored.Clear();
        // Has to run before the lists are cleared below, because Keys() reads the items of the key
        // list.
        for (const TSortInfo& k : Keys()) stored.Add(k.FieldName, k.Ascending);
    }
    ListViewAvailable->clear();
    ListViewSort->clear();
    QDialog::done(result);
}

// To be called after a change in the number of keys. The buttons are enabled as soon as there is
// one key; MoveUp and MoveDown deal with the first and last row themselves.
void TSortForm::updateButtons() {
    const bool keys = ListViewSort->count() > 0;
    ButtonUp->setEnabled(keys);
    ButtonDown->setEnabled(keys);
}
