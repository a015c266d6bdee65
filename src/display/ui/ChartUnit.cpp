/*
 * Runs the charts dialog, from ticking layers and fields to opening the chart windows. Each file
 * item carries its layer pointer and its list of entries as item data, and the fields list is only
 * a view of the current file's entries, thrown away and filled again whenever the file or the
 * chart type changes. Ticks in the fields list and choices in the labels box are written back into
 * those entries, which "Create" then reads for each ticked file. m_loading is set while code fills
 * the lists, so that their change signals are not taken for the user's.
 */
#include "display/ui/ChartUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "display/ui/ChartFrame.h"
#include "display/ui/ChartsFloatingUnit.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/GISImage.h"
#include "model/DataFields.h"
#include "model/GISShapeList.h"

namespace {
constexpr int LayerRole = Qt::UserRole + 1;
constexpr int EntriesRole = Qt::UserRole + 2;
// Marks the one entry that names a label field among the plain field entries. ButtonCreateClick
// cuts it off by its length, so the text "labels : Name" gives "Name".
const QString LabelsPrefix = QStringLiteral("labels : ");
}  // namespace

TFormCharts::TFormCharts(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormCharts"));
    setWindowTitle(QStringLiteral("Charts"));
    // Modal to the window that opens it only: the chart windows "Create" makes
    // belong to no window, so they take clicks while the dialog stays open.
    setWindowModality(Qt::WindowModal);
    auto* main = new QVBoxLayout(this);

    ToolBarChartType = new QToolBar(this);
    ToolBarChartType->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The position in this array is the chart kind: it becomes the button's Tag, then ChartKind,
    // and the tests for 0, 1, 2, 6 and 7 in ToolButtonLineClick depend on it. Reordering the names
    // changes what they select.
    const char* names[] = {"Line", "XY", "Bar", "Histogram", "Error", "Arrows", "Bubbles", "Pie"};
    for (int i = 0; i < 8; ++i) {
        auto* b = new QToolButton(ToolBarChartType);
        b->setText(QString::fromLatin1(names[i]));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setProperty("Tag", i);
        QAction* a = ToolBarChartType->addWidget(b);
        // Arrows and Bubbles keep their place, so Pie stays 7, but are not offered. A widget in a
        // toolbar is shown or hidden through its action, not through the widget itself.
        if (i == 5 || i == 6) a->setVisible(false);
        connect(b, &QToolButton::clicked, this, [this, b] { ToolButtonLineClick(b->property("Tag").toInt()); });
        ChartTypeButtons.push_back(b);
    }
    ChartTypeButtons[0]->setChecked(true);
    main->addWidget(ToolBarChartType);

    auto* lists = new QHBoxLayout();
    ListViewFiles = new QTreeWidget(this);
    ListViewFiles->setObjectName(QStringLiteral("ListViewFiles"));
    ListViewFiles->setHeaderLabels({QStringLiteral("File List"), QStringLiteral("Fields")});
    ListViewFiles->setRootIsDecorated(false);
    ListViewFields = new QTreeWidget(this);
    ListViewFields->setObjectName(QStringLiteral("ListViewFields"));
    ListViewFields->setHeaderLabels({QStringLiteral("Fields to Chart"), QStringLiteral("Field Type")});
    ListViewFields->setRootIsDecorated(false);
    // Names (and field pairs) show whole; the entries column takes the rest.
    for (QTreeWidget* list : {ListViewFiles, ListViewFields})
        list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lists->addWidget(ListViewFiles);
    lists->addWidget(ListViewFields);
    main->addLayout(lists, 1);

    CheckBoxSameChart = new QCheckBox(QStringLiteral("Plot All Gaphs On The Same Chart"), this);
    main->addWidget(CheckBoxSameChart);
    PanelLabels = new QWidget(this);
    auto* pl = new QHBoxLayout(PanelLabels);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(new QLabel(QStringLiteral("Labels:"), PanelLabels));
    ComboBoxLabels = new QComboBox(PanelLabels);
    pl->addWidget(ComboBoxLabels, 1);
    main->addWidget(PanelLabels);
    PanelBubbles = new QWidget(this);
    auto* pb = new QHBoxLayout(PanelBubbles);
    pb->setContentsMargins(0, 0, 0, 0);
    pb->addWidget(new QLabel(QStringLiteral("Bubble Sizes:"), PanelBubbles));
    ComboBoxBubbles = new QComboBox(PanelBubbles);
    pb->addWidget(ComboBoxBubbles, 1);
    PanelBubbles->hide();
    main->addWidget(PanelBubbles);

    auto* buttons = new QHBoxLayout();
    ButtonFieldFilter = new QPushButton(QStringLiteral("Field Filter..."), this);
    ButtonFieldFilter->hide();
    ButtonCreate = new QPushButton(QStringLiteral("C&reate"), this);
    // The first ticked file enables the button, and nothing here disables it again, so
    // ButtonCreateClick must cope with a list where no file is ticked any more.
    ButtonCreate->setEnabled(false);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    buttons->addWidget(ButtonFieldFilter);
    buttons->addStretch(1);
    buttons->addWidget(ButtonCreate);
    buttons->addWidget(close);
    buttons->addWidget(help);
    main->addLayout(buttons);

    connect(ButtonCreate, &QPushButton::clicked, this, [this] { ButtonCreateClick(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        ShowDialogHelp(this, RYNOnHelp, QStringLiteral("charts.htm"));
    });
    connect(ListViewFiles, &QTreeWidget::currentItemChanged, this, [this] { ListViewFilesSelectItem(); });
    connect(ListViewFiles, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (!m_loading && item->checkState(0) == Qt::Checked) ButtonCreate->setEnabled(true);
    });
    connect(ListViewFields, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 0) ListViewFieldsChange(item);
    });
    connect(ComboBoxLabels, &QComboBox::activated, this, [this] { ComboBoxLabelsChange(); });
    resize(560, 420);
}

QStringList TFormCharts::Entries(const QTreeWidgetItem* fileItem) {
    return fileItem ? fileItem->data(0, EntriesRole).toStringList() : QStringList();
}

// Keeps the stored list and the text in column 1 in step. Change entries only through here: the
// list is what gets charted, the text is for show.
void TFormCharts::SetEntries(QTreeWidgetItem* fileItem, const QStringList& entries) {
    fileItem->setData(0, EntriesRole, entries);
    fileItem->setText(1, entries.join(QStringLiteral(", ")));
}

// Gives nullptr for no item. The item does not own the layer, so the layers handed to SetLayers
// must live as long as the list refers to them.
TKVRShapeList* TFormCharts::LayerOf(const QTreeWidgetItem* fileItem) const {
    return fileItem ? static_cast<TKVRShapeList*>(fileItem->data(0, LayerRole).value<void*>()) : nullptr;
}

void TFormCharts::SetCanvas(TKVRGISImage* canvas) {
    std::vector<TKVRShapeList*> layers;
    if (canvas)
        for (int i = 0; i < int(canvas->ShapeLists.size()); ++i) layers.push_back(canvas->GetShapeList(i));
    SetLayers(layers);
}

void TFormCharts::SetLayers(const std::vector<TKVRShapeList*>& layers) {
    m_loading = true;
    ListViewFiles->clear();
    for (TKVRShapeList* layer : layers) {
        if (!layer) continue;
        auto* item = new QTreeWidgetItem(ListViewFiles, QStringList{layer->Name});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, LayerRole, QVariant::fromValue<void*>(layer));
        SetEntries(item, {});
    }
    m_loading = false;
    FitLayerNames();
}

// Works out a minimum width for the file list from its widest name. The cast to QAbstractItemView
// is needed because sizeHintForColumn is public there but protected in QTreeView.
void TFormCharts::FitLayerNames() {
    // The name column plus room for the entries, within a third of the screen.
    const int names = static_cast<const QAbstractItemView*>(ListViewFiles)->sizeHintForColumn(0);
    if (names <= 0) return;
    const int frame = ListViewFiles->width() - ListViewFiles->viewport()->width();
    int wanted = names + fontMetrics().horizontalAdvance(QStringLiteral("Fields  Fields")) + frame;
    if (const QScreen* s = screen()) wanted = std::min(wanted, s->availableGeometry().width() / 3);
    ListViewFiles->setMinimumWidth(std::max(ListViewFiles->minimumWidth(), wanted));
    // Only a dialog not yet on screen is enlarged, so a size the user has set is left alone.
    // activate makes the layout take in the new minimum before minimumSizeHint is asked.
    if (!isVisible() && layout()) {
        layout()->activate();
        resize(size().expandedTo(minimumSizeHint()));
    }
}

// Switches the chart type and refills the fields list and both boxes for the current file.
// Selecting another file also comes through here with the kind unchanged, so this is the single
// place where the fields list is built.
void TFormCharts::ToolButtonLineClick(int kind) {
    const int previous = ChartKind;
    ChartKind = kind;
    if (kind >= 0 && kind < int(ChartTypeButtons.size())) ChartTypeButtons[std::size_t(kind)]->setChecked(true);
    QTreeWidgetItem* file = ListViewFiles->currentItem();
    // XY entries are pairs such as "A : B" and the other kinds offered use single names, so
    // entries kept across that change would match no row.
    if (file && previous != kind && (previous == 1 || kind == 1)) SetEntries(file, {});
    PanelLabels->setVisible(kind == 0 || kind == 2 || kind == 7);
    ComboBoxLabels->clear();
    ComboBoxBubbles->clear();
    m_loading = true;
    ListViewFields->clear();
    TKVRShapeList* layer = LayerOf(file);
    if (layer) {
        const QStringList entries = Entries(file);
        TKVRDataFields* t = layer->Table();
        const auto addItem = [&](const QString& caption, const QString& type) {
            auto* item = new QTreeWidgetItem(ListViewFields, QStringList{caption, type});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, entries.contains(caption) ? Qt::Checked : Qt::Unchecked);
        };
        const int n = t->FieldCount();
        // Kinds 1 and 6 list ordered pairs of different fields, since A against B is another chart
        // than B against A: three fields give 3 * 2 = 6 rows.
        if (kind != 1 && kind != 6) {
            for (int i = 0; i < n; ++i) addItem(t->Fields(i)->Name(), t->Fields(i)->GetTypeName());
        } else {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    if (i != j)
                        addItem(t->Fields(i)->Name() + QStringLiteral(" : ") + t->Fields(j)->Name(),
                                t->Fields(i)->GetTypeName() + QStringLiteral(" : ") + t->Fields(j)->GetTypeName());
        }
        for (int i = 0; i < n; ++i) {
            ComboBoxLabels->addItem(t->Fields(i)->Name());
            ComboBoxBubbles->addItem(t->Fields(i)->Name());
        }
        // Adding the first item makes it current, which would look like a chosen label field; -1
        // leaves the box blank.
        ComboBoxLabels->setCurrentIndex(-1);
    }
    m_loading = false;
}

void TFormCharts::ListViewFilesSelectItem() { ToolButtonLineClick(ChartKind); }

void TFormCharts::ListViewFieldsChange(QTreeWidgetItem* item) {
    if (m_loading || !item) return;
    QTreeWidgetItem* file = ListViewFiles->currentItem();
    if (!file) return;
    QStringList entries = Entries(file);
    const QString caption = item->text(0);
    if (item->checkState(0) == Qt::Checked) {
        if (!entries.contains(caption)) entries << caption;
        // Ticking a field ticks its file too, and that change enables "Create" through the file
        // list's handler. Clearing a field leaves the file ticked.
        file->setCheckState(0, Qt::Checked);
    } else {
        entries.removeAll(caption);
    }
    SetEntries(file, entries);
}

// Drops any earlier labels entry before adding the new one, so a file has at most one however
// often the choice changes.
void TFormCharts::ComboBoxLabelsChange() {
    QTreeWidgetItem* file = ListViewFiles->currentItem();
    if (!file) return;
    QStringList entries = Entries(file);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const QString& e) { return e.startsWith(LabelsPrefix); }),
                  entries.end());
    entries << LabelsPrefix + ComboBoxLabels->currentText();
    SetEntries(file, entries);
}

// Opens the windows for every ticked file. With fields A and B ticked in one layer and C in
// another, separate charts give three windows and the same chart option gives two, one per layer.
void TFormCharts::ButtonCreateClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Created.clear();
    for (int i = 0; i < ListViewFiles->topLevelItemCount(); ++i) {
        QTreeWidgetItem* file = ListViewFiles->topLevelItem(i);
        if (file->checkState(0) != Qt::Checked) continue;
        TKVRShapeList* layer = LayerOf(file);
        QString labelField;
        QStringList fields;
        for (const QString& e : Entries(file)) {
            if (e.startsWith(LabelsPrefix)) labelField = e.mid(LabelsPrefix.size()).trimmed();
            else fields << e;
        }
        if (CheckBoxSameChart->isChecked()) {
            if (fields.isEmpty()) continue;
            auto* window = new TFormFloatingCharts(nullptr);
            window->Frame()->RYNOnHelp = RYNOnHelp;
            window->Frame()->AddSeriesFromLayer(layer, QString(), ChartKind, fields);
            window->show();
            Created.push_back(window);
        } else {
            for (const QString& f : fields) {
                auto* window = new TFormFloatingCharts(nullptr);
                window->Frame()->RYNOnHelp = RYNOnHelp;
                window->Frame()->AddSeriesFromLayer(layer, labelField, ChartKind, {f});
                window->show();
                Created.push_back(window);
            }
        }
    }
    QApplication::restoreOverrideCursor();
}
