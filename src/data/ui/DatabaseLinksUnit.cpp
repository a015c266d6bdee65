/*
 * Runs the dialog that links another table to a layer's table by matching key columns. SetLayer
 * comes first: it fills the left list, and the link held by the layer's table is the state the
 * other steps work on. Choosing a file fills the right list, selecting keys in both enables Link,
 * and LinkClick or UnlinkClick writes or clears the link. Mind the reversed naming: what the
 * window calls the child table is stored as the link's parent, in ParentFileName, ParentTable and
 * ParentKeys.
 */
#include "data/ui/DatabaseLinksUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "display/ui/DialogHelp.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/TableLink.h"

namespace LinkRules {

// Goes by the last extension and ignores case, so "Roads.2.DBF" gives 1. When the result is 0,
// message holds the text to show; otherwise it is left as it was. OpenClick casts the number to
// TKVRShapeFileType, so the codes must agree with that enum.
int LinkFileKind(const QString& fileName, QString& message) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("dbf")) return 1;
    if (ext == QLatin1String("txt")) return 2;
    if (ext == QLatin1String("xls")) return 3;
    message = QStringLiteral("Link files must be .dbf, .txt or .xls tables.");
    return 0;
}

// Gives one name per entry of childList, in the same order, checked against the columns of the
// other two lists. The table called names is scratch space for that check.
QStringList JoinedNames(const QStringList& layerColumns, const QStringList& parentList, const QStringList& childList) {
    TKVRDataFields names;
    for (const QString& n : layerColumns + parentList) names.NewField()->SetName(n);
    QStringList joined;
    for (const QString& child : childList) {
        const QString unique = names.UniqueFieldName(child, int(child.size()));
        // Entered at once so that the next child is checked against it too: with two children
        // called NAME, the second meets the name given to the first.
        names.NewField()->SetName(unique);
        joined << unique;
    }
    return joined;
}

// Both sides need the same number of keys, and at least one: ID, YEAR against CODE, YR passes,
// while ID against CODE, YR does not. Commas are refused because LinkClick joins the names with
// commas, and "A,B" would look like two keys.
bool CanLink(const QStringList& parentKeys, const QStringList& childKeys) {
    if (parentKeys.isEmpty() || parentKeys.size() != childKeys.size()) return false;
    for (const QString& k : parentKeys + childKeys)
        if (k.contains(QLatin1Char(','))) return false;
    return true;
}

} // namespace LinkRules

using namespace LinkRules;

namespace {
// Returns names in row order, not in the order clicked: picking row 3 and then row 1 gives row 1
// first. LinkClick writes the keys in this order.
QStringList Selected(const QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) names << list->item(i)->text();
    return names;
}

int KindOfLayer(const TKVRShapeList* layer) {
    switch (layer->FileType) {
    case sftText: return 2;
    case sftExcel: return 3;
    default: return 1;
    }
}

// A column whose name holds a comma cannot be a key: it is listed but not selectable.
void Fill(QListWidget* list, const QStringList& names) {
    list->clear();
    for (const QString& n : names) {
        auto* item = new QListWidgetItem(n, list);
        if (n.contains(QLatin1Char(','))) item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    }
}
} // namespace

// One hook shared by all instances, returned by reference so that it can be assigned from outside.
// It starts empty, and calling an empty std::function throws, so it is tested before use.
std::function<QString(QWidget*)>& TDatabaseLinksForm::ChooseLinkFile() {
    static std::function<QString(QWidget*)> choose;
    return choose;
}

std::function<QStringList(const QString&, int)>& TDatabaseLinksForm::ListColumns() {
    static std::function<QStringList(const QString&, int)> list;
    return list;
}

TDatabaseLinksForm::TDatabaseLinksForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DatabaseLinksForm"));
    setWindowTitle(QStringLiteral("Database Links"));
    setMinimumSize(350, 340);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Child Table:"), this));
    EditChildName = new QLineEdit(this);
    EditChildName->setObjectName(QStringLiteral("EditChildName"));
    ButtonOpen = new QToolButton(this);
    ButtonOpen->setText(QStringLiteral("..."));
    ButtonOpen->setToolTip(QStringLiteral("Open Child Table"));
    top->addWidget(EditChildName, 1);
    top->addWidget(ButtonOpen);
    layout->addLayout(top);
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto column = [split](const QString& caption, QListWidget*& list) {
        auto* w = new QWidget(split);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(caption, w));
        list = new QListWidget(w);
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        l->addWidget(list, 1);
        split->addWidget(w);
    };
    column(QStringLiteral("Parent Table Field"), ListParent);
    column(QStringLiteral("Child Table Field"), ListChild);
    layout->addWidget(split, 1);
    CheckIndexed = new QCheckBox(QStringLiteral("Indexed Fields"), this);
    CheckIndexed->setChecked(true);
    layout->addWidget(CheckIndexed);
    auto* buttons = new QHBoxLayout;
    ButtonLink = new QPushButton(QStringLiteral("&Link"), this);
    ButtonUnlink = new QPushButton(QStringLiteral("&Unlink"), this);
    ButtonHelp = new QPushButton(QStringLiteral("Help"), this);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    for (QPushButton* b : {ButtonLink, ButtonUnlink, ButtonHelp, ButtonClose}) {
        // Without this, Enter in the file name box could press one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(ButtonOpen, &QToolButton::clicked, this, &TDatabaseLinksForm::OpenClick);
    connect(ListParent, &QListWidget::itemSelectionChanged, this, &TDatabaseLinksForm::ListClicked);
    connect(ListChild, &QListWidget::itemSelectionChanged, this, &TDatabaseLinksForm::ListClicked);
    connect(ButtonLink, &QPushButton::clicked, this, &TDatabaseLinksForm::LinkClick);
    connect(ButtonUnlink, &QPushButton::clicked, this, &TDatabaseLinksForm::UnlinkClick);
    connect(ButtonClose, &QPushButton::clicked, this, &TDatabaseLinksForm::CloseClick);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, QStringLiteral("linkdata.htm"));
    });
    InstallHelpKey(this, QStringLiteral("linkdata.htm"), &RYNOnHelp);
    ButtonLink->setEnabled(false);
    ButtonUnlink->setEnabled(false);
}

void TDatabaseLinksForm::showEvent(QShowEvent* event) {
    ListParent->setEnabled(true);
    ListChild->setEnabled(true);
    ButtonLink->setEnabled(false);
    ButtonUnlink->setEnabled(false);
    QDialog::showEvent(event);
}

QStringList TDatabaseLinksForm::ParentItems() const {
    QStringList l;
    for (int i = 0; i < ListParent->count(); ++i) l << ListParent->item(i)->text();
    return l;
}

QStringList TDatabaseLinksForm::ChildItems() const {
    QStringList l;
    for (int i = 0; i < ListChild->count(); ++i) l << ListChild->item(i)->text();
    return l;
}

// Column names come from the link's child table when it has any, then from the layer's table, and
// last from the file through ListColumns. With a null layer, the Open, Link and Unlink handlers
// return at once.
void TDatabaseLinksForm::SetLayer(TKVRShapeList* layer) {
    m_layer = layer;
    ListParent->clear();
    if (!layer) return;
    TKVRLink* link = layer->Table()->Link();
    QStringList names;
    if (link->ChildTable().FieldCount() > 0) names = link->ChildTable().FieldNames();
    else if (layer->Table()->FieldCount() > 0) names = layer->Table()->FieldNames(); // read already: no second read
    else if (ListColumns()) names = ListColumns()(layer->FileName, KindOfLayer(layer));
    Fill(ListParent, names);
    EditChildName->setText(link->ParentFileName);
    // Reads the name box, so the box has to be set first.
    RefillChildList();
}

void TDatabaseLinksForm::RefillChildList() {
    if (EditChildName->text().isEmpty() || !m_layer) return;
    TKVRLink* link = m_layer->Table()->Link();
    QStringList names;
    if (link->ParentTable().FieldCount() > 0) names = link->ParentTable().FieldNames();
    else if (ListColumns()) names = ListColumns()(EditChildName->text(), int(link->ParentFileType));
    Fill(ListChild, names);
}

void TDatabaseLinksForm::OpenClick() {
    if (!m_layer || !ChooseLinkFile()) return;
    const QString file = ChooseLinkFile()(this);
    if (file.isEmpty()) return;
    QString message;
    const int kind = LinkFileKind(file, message);
    if (kind == 0) {
        ReportError(message, TMessageKind::mkInformation);
        return;
    }
    TKVRLink* link = m_layer->Table()->Link();
    link->ParentFileType = TKVRShapeFileType(kind);
    EditChildName->setText(file);
    link->ParentKeys.clear();
    // The old columns must go before the refill: RefillChildList prefers columns already in
    // ParentTable and would list those instead of the new file's.
    link->ParentTable().ClearFields();
    RefillChildList();
}

void TDatabaseLinksForm::ListClicked() {
    const bool focused = ListParent->currentItem() && ListChild->currentItem();
    // Link stays off while Unlink is on, so selecting other columns cannot offer a second link
    // over an existing one.
    ButtonLink->setEnabled(focused && !ButtonUnlink->isEnabled() && CanLink(Selected(ListParent), Selected(ListChild)));
}

void TDatabaseLinksForm::LinkClick() {
    if (!m_layer || !CanLink(Selected(ListParent), Selected(ListChild))) return;
    // Override cursors stack, so this needs its matching restore at the end; an early return in
    // between would leave the wait cursor showing.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TKVRLink* link = m_layer->Table()->Link();
    link->SetParentFileName(EditChildName->text());
    // The sides cross over here. With ID selected on the left and CODE on the right, ParentKeys
    // becomes CODE and ChildKeys becomes ID.
    link->ParentKeys = Selected(ListChild).join(QLatin1Char(','));
    link->ChildKeys = Selected(ListParent).join(QLatin1Char(','));
    ButtonLink->setEnabled(false);
    ButtonUnlink->setEnabled(true);
    ListParent->setEnabled(false);
    ListChild->setEnabled(false);
    link->Active = true;
    link->SetChildFileName(m_layer->FileName);
    link->Indexed = CheckIndexed->isChecked();
    m_linked = true;
    QApplication::restoreOverrideCursor();
}

void TDatabaseLinksForm::UnlinkClick() {
    if (!m_layer) return;
    TKVRLink* link = m_layer->Table()->Link();
    link->Active = false;
    link->ParentTable().ClearFields();
    link->ParentFileName.clear();
    link->ParentKeys.clear();
    link->ChildKeys.clear();
    ListParent->setEnabled(true);
    ListChild->setEnabled(true);
    // Disabling the lists kept their selection, and the name box is not cleared, so the same link
    // can be made again at once; LinkClick checks the keys once more.
    ButtonLink->setEnabled(true);
    ButtonUnlink->setEnabled(false);
    m_linked = false;
}

// Appends the right list's names, made unique by JoinedNames, to the left list and closes with the
// accepted result. Without a layer, the check is against the left list alone.
void TDatabaseLinksForm::CloseClick() {
    const QStringList layerColumns = m_layer ? m_layer->Table()->FieldNames() : QStringList();
    const QStringList joined = JoinedNames(layerColumns, ParentItems(), ChildItems());
    for (const QString& n : joined) ListParent->addItem(n);
    accept();
}
