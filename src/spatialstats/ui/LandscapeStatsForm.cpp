/*
 * Reports the chosen metrics for the ticked polygon layers of a canvas. SetImage fills one tree
 * with layers and their fields, the constructor fills the other with metric groups, and both keep
 * raw addresses in item data. Clicks and the space bar pass through eventFilter to ToggleNode,
 * which changes the tick, the tick count and a metric's Selected flag. Calculate then walks both
 * trees, lends each layer to the groups with selected metrics and lets them write into the results
 * window through a sink. Layer addresses are looked up on the canvas before use, since a layer can
 * be closed while the dialog exists.
 */
#include "spatialstats/ui/LandscapeStatsForm.h"

#include <QApplication>
#include <QGroupBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/ui/EZFilterUnit.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/DialogKeys.h"
#include "display/ui/GISImage.h"
#include "display/ui/ResultsForm.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "spatialstats/LandscapeGroups.h"

namespace {

// Holds the image number, which is also the tick state: ToggleNode and Calculate read this number
// and not the icon.
constexpr int kImageRole = Qt::UserRole + 1;
// Holds the address of a layer, group or metric as quintptr; kKindRole tells which type to cast it
// back to.
constexpr int kDataRole = Qt::UserRole + 2;
constexpr int kKindRole = Qt::UserRole + 3;
// nkNone is 0 because an item without kind data reads as 0. Field headings and fields are such
// items.
enum TNodeKind { nkNone = 0, nkLayer, nkGroup, nkMetric };

const QString& PatchHeading() {
    static const QString text = QStringLiteral("Patch Label Field : ");
    return text;
}
const QString& ClassHeading() {
    static const QString text = QStringLiteral("Class Definition Field : ");
    return text;
}

// The image list shared by both trees: 0 group, 2 and 3 the field headings,
// 4 an empty tick box, 5 a ticked box.
QIcon NodeIcon(int image) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (image) {
    case 0:
        p.setBrush(QColor(230, 190, 80));
        p.setPen(QColor(120, 90, 20));
        p.drawRect(1, 4, 13, 10);
        break;
    case 2:
    case 3:
        p.setBrush(image == 2 ? QColor(120, 170, 230) : QColor(140, 200, 120));
        p.setPen(Qt::darkGray);
        p.drawEllipse(3, 3, 10, 10);
        break;
    // Images 4 and 5 share this white box, and 5 gets the tick on top.
    default:
        p.setBrush(Qt::white);
        p.setPen(Qt::black);
        p.drawRect(2, 2, 11, 11);
        if (image == 5) {
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(4, 8, 7, 11);
            p.drawLine(7, 11, 12, 4);
        }
        break;
    }
    return QIcon(pixmap);
}

// The results window as the groups' report target.
class TResultsSink : public TMetricReportSink {
public:
    // Keeps a reference, so the sink must not outlive the results window; Calculate creates it as
    // a local object.
    explicit TResultsSink(TFormGenericResults& results) : m_results(results) {}
    void AddBlankLine() override { m_results.AddBlankLine(); }
    void AddLine(const QString& text, std::uint32_t colour, int style) override { m_results.AddLine(text, colour, style); }
    void SetFirstIndent(int pixels) override { m_results.SetFirstIndent(pixels); }
    void ResetTabs(int) override { m_results.ResetTabs(); }
    void SetTab(int index, int position) override { m_results.SetTab(index, position); }
    int TextWidth(const QString& text) override { return m_results.TextWidth(text); }

private:
    TFormGenericResults& m_results;
};

} // namespace

TLandscapeStatsForm::TLandscapeStatsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LandscapeStatsForm"));
    setWindowTitle(QStringLiteral("Overlay Summary"));
    resize(460, 480);
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);

    // Builds a page with a tree in a group box and hands the tree back through the last parameter.
    // The filter goes on both the tree and its viewport, because key presses arrive at the tree
    // while mouse events arrive at the viewport.
    auto treePage = [this](const char* name, const QString& caption, const QString& box, QTreeWidget*& tree) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(page);
        auto* group = new QGroupBox(box, page);
        auto* g = new QVBoxLayout(group);
        tree = new QTreeWidget(group);
        tree->setHeaderHidden(true);
        tree->setColumnCount(1);
        tree->installEventFilter(this);
        tree->viewport()->installEventFilter(this);
        g->addWidget(tree);
        l->addWidget(group);
        PageControl->addTab(page, caption);
        return page;
    };
    TabSheetApplyTo = treePage("TabSheetApplyTo", QStringLiteral("Apply To:"), QStringLiteral("Files to Test : "), FileTree);
    TabSheetGrid = new QWidget;
    TabSheetGrid->setObjectName(QStringLiteral("TabSheetGrid"));
    PageControl->addTab(TabSheetGrid, QStringLiteral("Grid"));
    TabSheetCoreAreas = new QWidget;
    TabSheetCoreAreas->setObjectName(QStringLiteral("TabSheetCoreAreas"));
    PageControl->addTab(TabSheetCoreAreas, QStringLiteral("Core Areas"));
    TabSheetAnalysis =
        treePage("TabSheetAnalysis", QStringLiteral("Analysis"), QStringLiteral("Analysis Options : "), AnalysisTree);
    FileTree->setObjectName(QStringLiteral("FileTree"));
    AnalysisTree->setObjectName(QStringLiteral("AnalysisTree"));

    auto* buttons = new QHBoxLayout;
    ButtonHelp = new QPushButton(QStringLiteral("Help"), this);
    ButtonCalculate = new QPushButton(QStringLiteral("Calc&ulate"), this);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    ButtonFilters = new QPushButton(QStringLiteral("&Filters"), this);
    for (QPushButton* b : {ButtonHelp, ButtonFilters}) buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton* b : {ButtonCalculate, ButtonClose}) buttons->addWidget(b);
    SetEnterButton(ButtonCalculate);
    layout->addLayout(buttons);

    // Has both a Qt parent and a unique_ptr. The member is destroyed before the base class deletes
    // its children, and takes itself off the parent's list by then, so it is deleted once.
    m_results = std::make_unique<TFormGenericResults>(this);
    m_results->SetTab(3, 400);
    // m_groups has to stay as it is while the tree exists: the items below store addresses of its
    // groups and metrics without owning them.
    m_groups = CreateMetricGroups();
    for (const auto& group : m_groups) {
        auto* root = new QTreeWidgetItem(AnalysisTree, QStringList{group->Caption});
        SetImage(root, niGroup);
        root->setData(0, kKindRole, nkGroup);
        root->setData(0, kDataRole, QVariant::fromValue<quintptr>(quintptr(group.get())));
        for (const auto& metric : group->Metrics) {
            auto* node = new QTreeWidgetItem(root, QStringList{metric->Caption});
            SetImage(node, niUnticked);
            node->setData(0, kKindRole, nkMetric);
            node->setData(0, kDataRole, QVariant::fromValue<quintptr>(quintptr(metric.get())));
        }
    }

    connect(ButtonCalculate, &QPushButton::clicked, this, &TLandscapeStatsForm::Calculate);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonFilters, &QPushButton::clicked, this, &TLandscapeStatsForm::Filters);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, QStringLiteral("overlaysummary.htm"));
    });
    InstallHelpKey(this, QStringLiteral("overlaysummary.htm"), &RYNOnHelp);
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        // Moves the focus to the tree, so the space bar ticks metrics as soon as the page is
        // opened.
        if (PageControl->widget(index) == TabSheetAnalysis) AnalysisTree->setFocus();
    });
    connect(FileTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    UpdateButtons();
}

TLandscapeStatsForm::~TLandscapeStatsForm() = default;

// Gives -1 for a null node, which matches neither tick state, so callers can pass the result of a
// failed lookup.
int TLandscapeStatsForm::ImageOf(const QTreeWidgetItem* node) { return node ? node->data(0, kImageRole).toInt() : -1; }

// Number and icon are set together; changing one alone would make the tick on screen disagree with
// the one Calculate sees.
void TLandscapeStatsForm::SetImage(QTreeWidgetItem* node, int image) {
    node->setData(0, kImageRole, image);
    node->setIcon(0, NodeIcon(image));
}

void TLandscapeStatsForm::SetImage(TKVRGISImage* Canvas) {
    // A repeated call with the same canvas adds no second set of rows and leaves the ticks alone.
    if (Canvas == m_canvas.data()) return;
    m_canvas = Canvas;
    if (!Canvas) return;
    for (TKVRShapeList* layer : Canvas->ShapeLists) {
        if (!layer || layer->ShapeType != stPolygon) continue;
        auto* root = new QTreeWidgetItem(FileTree, QStringList{layer->Name});
        SetImage(root, niUnticked);
        root->setData(0, kKindRole, nkLayer);
        root->setData(0, kDataRole, QVariant::fromValue<quintptr>(quintptr(layer)));
        const QStringList fields = layer->FieldNames();
        // The order is relied on elsewhere: Calculate takes child 0 of a layer as the patch
        // heading and child 1 as the class heading.
        const std::pair<const QString*, int> headings[] = {{&PatchHeading(), niPatchHeading}, {&ClassHeading(), niClassHeading}};
        for (const auto& [text, image] : headings) {
            auto* heading = new QTreeWidgetItem(root, QStringList{*text});
            SetImage(heading, image);
            // Fields get a tick image but no kind, so ToggleNode can tick them while Calculate
            // finds them by their place under the heading.
            for (const QString& field : fields) SetImage(new QTreeWidgetItem(heading, QStringList{field}), niUnticked);
        }
        root->setExpanded(true);
    }
    UpdateButtons();
}

void TLandscapeStatsForm::ToggleNode(QTreeWidgetItem* node) {
    // Groups and field headings carry other images and cannot be ticked, so a click on them ends
    // here.
    if (ImageOf(node) != niUnticked && ImageOf(node) != niTicked) return;
    // Under a field heading at most one field is ticked: its siblings, the
    // node among them, are unticked first (the count of ticks is left as it
    // is), so a click on a ticked field ticks it again.
    if (node->treeWidget() == FileTree && node->parent())
        for (int i = 0; i < node->parent()->childCount(); ++i) SetImage(node->parent()->child(i), niUnticked);
    // Read after the loop above, because for a field it depends on the siblings having been
    // cleared.
    const bool tick = ImageOf(node) == niUnticked;
    SetImage(node, tick ? niTicked : niUnticked);
    m_tickCount += tick ? 1 : -1;
    // Copies the tick into the metric, since Calculate asks the group through AnySelected and does
    // not look at the ticks of the analysis tree.
    if (node->data(0, kKindRole).toInt() == nkMetric)
        reinterpret_cast<TKVRShapeMetric*>(node->data(0, kDataRole).value<quintptr>())->Selected = tick;
    UpdateButtons();
}

// Needed after a change of ticks or of the current row: the first button depends on the tick
// count, the second on the layer the current row belongs to.
void TLandscapeStatsForm::UpdateButtons() {
    ButtonCalculate->setEnabled(m_tickCount > 0);
    ButtonFilters->setEnabled(SelectedLayer() != nullptr);
}

// Climbs from the current row to its top-level row, so a field or heading stands for the layer
// above it. The result is null without a current row.
TKVRShapeList* TLandscapeStatsForm::SelectedLayer() const {
    QTreeWidgetItem* node = FileTree->currentItem();
    while (node && node->parent()) node = node->parent();
    if (!node || node->data(0, kKindRole).toInt() != nkLayer) return nullptr;
    auto* layer = reinterpret_cast<TKVRShapeList*>(node->data(0, kDataRole).value<quintptr>());
    // A layer closed since the tree was built is not offered.
    if (!m_canvas) return nullptr;
    // The stored address is searched for among the canvas's layers and not dereferenced, as the
    // layer behind it may be gone.
    const auto& lists = m_canvas->ShapeLists;
    return std::find(lists.begin(), lists.end(), layer) == lists.end() ? nullptr : layer;
}

// Returns the first ticked field under the heading, or an empty string when the heading is null or
// has no tick.
QString TLandscapeStatsForm::TickedChild(QTreeWidgetItem* heading) const {
    if (!heading) return QString();
    for (int i = 0; i < heading->childCount(); ++i)
        if (ImageOf(heading->child(i)) == niTicked) return heading->child(i)->text(0);
    return QString();
}

void TLandscapeStatsForm::Calculate() {
    QTextEdit* report = m_results->GetRichEdit();
    // The question comes up when the report already has text; any answer but yes empties it first.
    // It is asked before the wait cursor is set, so the user answers with the normal one.
    if (!report->document()->isEmpty() && !AskYesNo(QStringLiteral("Append to end of current report?"), true))
        report->clear();
    TResultsSink sink(*m_results);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor when the function is left, including by an exception from a group's
    // report. Each setOverrideCursor needs its matching restore, or the wait cursor would stay.
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    for (int i = 0; i < FileTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = FileTree->topLevelItem(i);
        if (ImageOf(root) != niTicked || root->data(0, kKindRole).toInt() != nkLayer) continue;
        auto* layer = reinterpret_cast<TKVRShapeList*>(root->data(0, kDataRole).value<quintptr>());
        // Comes before layer->Name is read below, which would otherwise touch a layer that no
        // longer exists.
        if (!m_canvas || std::find(m_canvas->ShapeLists.begin(), m_canvas->ShapeLists.end(), layer) ==
                             m_canvas->ShapeLists.end())
            continue; // closed meanwhile
        const QString patchField = TickedChild(root->child(0));
        const QString classField = TickedChild(root->child(1));
        m_results->AddHeading(layer->Name);
        for (int g = 0; g < AnalysisTree->topLevelItemCount(); ++g) {
            auto* group =
                reinterpret_cast<TKVRShapeMetricies*>(AnalysisTree->topLevelItem(g)->data(0, kDataRole).value<quintptr>());
            // A group without a selected metric writes nothing; the layer's heading has been added
            // by then.
            if (!group || !group->AnySelected()) continue;
            // The group works on whatever layer and fields it was last given, so all three are set
            // before Report.
            group->Layer = layer;
            group->PatchLabelField = patchField;
            group->ClassField = classField;
            group->Report(sink);
            // The groups live as long as the dialog while a layer may be closed, so the pointer is
            // not kept after the report.
            group->Layer = nullptr;
        }
    }
    m_results->show();
    m_results->raise();
}

void TLandscapeStatsForm::Filters() {
    TKVRShapeList* layer = SelectedLayer();
    // Tested again although the button is disabled without a layer: the layer can be closed after
    // the button was last updated.
    if (!layer) return;
    TFormEZFilter filter(this);
    filter.SetLayer(layer);
    filter.RYNOnHelp = RYNOnHelp;
    filter.exec();
}

void TLandscapeStatsForm::showEvent(QShowEvent* event) {
    PageControl->setCurrentWidget(TabSheetApplyTo);
    m_tickCount = 0;
    AnalysisTree->scrollToTop();
    // Looked up by widget and not by number, so the calls do not depend on the order of the tabs.
    // The constructor gives these two pages no content.
    PageControl->setTabVisible(PageControl->indexOf(TabSheetCoreAreas), false);
    PageControl->setTabVisible(PageControl->indexOf(TabSheetGrid), false);
    UpdateButtons();
    QDialog::showEvent(event);
}

// Turns a press of the space bar or a click on the icon into a tick. Other events go on to QDialog
// unchanged, as do the mouse releases handled here.
bool TLandscapeStatsForm::eventFilter(QObject* watched, QEvent* event) {
    for (QTreeWidget* tree : {FileTree, AnalysisTree}) {
        if (!tree) continue; // an event while the window is being built
        if (watched == tree && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            if (QTreeWidgetItem* node = tree->currentItem()) ToggleNode(node);
            // The key is consumed even without a current row, so the tree does not act on it as
            // well.
            return true;
        }
        if (watched == tree->viewport() && event->type() == QEvent::MouseButtonRelease) {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            QTreeWidgetItem* node = tree->itemAt(pos);
            // The press before this release has normally made the row current; if the mouse was
            // released over a different row, nothing is ticked.
            if (node && node == tree->currentItem()) {
                const QRect row = tree->visualItemRect(node);
                const int iconRight = row.left() + tree->iconSize().width() + 6;
                // Restricts ticking to the icon, so a click on the text just selects the row. The
                // zone is at least 22 pixels wide: with a row starting at 40, an icon width of 16
                // gives 40 to 62 and one of 24 gives 40 to 70. An unset icon size, with width -1,
                // would otherwise leave only 5 pixels.
                if (pos.x() >= row.left() && pos.x() <= std::max(iconRight, row.left() + 22)) ToggleNode(node);
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
