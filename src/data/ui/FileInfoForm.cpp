/*
 * Shows a fixed set of top tree nodes and one tab per shape layer of the canvas. Setting the
 * canvas or showing the window rebuilds the tabs, and both a rebuild and a tab change end in
 * ShowLayer, which refills the nodes from FileInfoRows. A tab holds its layer's address only for
 * comparison with the canvas's present list, so a tab whose layer has closed shows empty nodes.
 */
#include "data/ui/FileInfoForm.h"

#include "data/FileInfoRows.h"
#include "display/ui/GISImage.h"
#include "model/GISShapeList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMap>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

TFormFileInfo::TFormFileInfo(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FormFileInfo"));
    setWindowTitle(QStringLiteral("File Modifiers"));
    setMinimumSize(200, 300);
    TreeView = new QTreeWidget(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setToolTipDuration(0);
    TabControl = new QTabBar(this);
    TabControl->setObjectName(QStringLiteral("TabControl"));
    TabControl->setShape(QTabBar::RoundedSouth);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonHelp = new QPushButton(QStringLiteral("&Help"), this);
    ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonHelp);
    buttons->addWidget(ButtonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TreeView, 1);
    layout->addWidget(TabControl);
    layout->addLayout(buttons);
    resize(320, 420);
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    // These nodes are made once; ShowLayer replaces only what hangs below them.
    for (const QString& name : FileInfoTopNodes()) {
        auto* item = new QTreeWidgetItem(TreeView, QStringList{name});
        item->setIcon(0, folder);
    }
    connect(TabControl, &QTabBar::currentChanged, this, &TFormFileInfo::ShowLayer);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (OnHelp) OnHelp(QStringLiteral("datamodifiers.htm"));
    });
}

void TFormFileInfo::SetCanvas(TKVRGISImage* Canvas) {
    m_canvas = Canvas;
    FillTabs();
}

void TFormFileInfo::showEvent(QShowEvent* event) {
    FillTabs();
    QDialog::showEvent(event);
}

void TFormFileInfo::FillTabs() {
    // With signals on, each removed or added tab could run ShowLayer through currentChanged; the
    // call at the end does it once, and its -1 still empties the tree when there are no layers.
    const QSignalBlocker block(TabControl);
    while (TabControl->count() > 0) TabControl->removeTab(0);
    if (m_canvas)
        for (TKVRShapeList* layer : m_canvas->ShapeLists) {
            const int i = TabControl->addTab(layer->Name);
            TabControl->setTabData(i, QVariant::fromValue(static_cast<void*>(layer)));
        }
    ShowLayer(TabControl->count() > 0 ? 0 : -1);
}

void TFormFileInfo::ShowLayer(int Index) {
    // takeChildren only detaches the items, so they must be deleted here.
    for (int i = 0; i < TreeView->topLevelItemCount(); ++i) qDeleteAll(TreeView->topLevelItem(i)->takeChildren());
    if (!m_canvas || Index < 0 || Index >= TabControl->count()) return;
    // The stored address may be stale, so it is looked up in the canvas's list before anything is
    // read through it.
    void* wanted = TabControl->tabData(Index).value<void*>();
    TKVRShapeList* layer = nullptr;
    for (TKVRShapeList* l : m_canvas->ShapeLists)
        if (static_cast<void*>(l) == wanted) layer = l;
    if (!layer) return; // closed since the tabs were made
    // Maps a path to its item. A row with Node "A" and Text "B" is entered as "A/B", and a later
    // row with Node "A/B" goes under it. Parents must therefore come before their children; a row
    // whose node is not yet known is dropped.
    QMap<QString, QTreeWidgetItem*> nodes;
    for (int i = 0; i < TreeView->topLevelItemCount(); ++i) nodes.insert(TreeView->topLevelItem(i)->text(0), TreeView->topLevelItem(i));
    for (const TFileInfoRow& row : FileInfoRows(*layer)) {
        QTreeWidgetItem* parent = nodes.value(row.Node);
        if (!parent) continue;
        auto* item = new QTreeWidgetItem(parent, QStringList{row.Text});
        QTreeWidgetItem* top = parent;
        while (top->parent()) top = top->parent();
        item->setIcon(0, top->icon(0));
        nodes.insert(row.Node + QLatin1Char('/') + row.Text, item);
    }
    TreeView->expandAll();
}
