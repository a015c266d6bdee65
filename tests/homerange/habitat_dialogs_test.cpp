// The habitat-use dialogs driven offscreen on a real canvas: Point In Polygon,
// Neu's dialog and its results window, the compositional set-up tree and its
// results window, and Random Select with its sample layers, strata and results.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "settings/ProgramIniFile.h"
#include "display/ui/GISImage.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "display/ui/TextEditUnit.h"
#include "homerange/ui/CompositionalAnalysisForm.h"
#include "homerange/ui/HabitatWidgets.h"
#include "homerange/ui/NeuForm.h"
#include "homerange/ui/PointInPolygonForm.h"
#include "homerange/ui/RandomSelectForm.h"
#include "model/ErrorReporter.h"
#include "support/habitat_layers.h"

using namespace habitat_test;

namespace {

using Recorder = TRecordingScope;

// A canvas with two animals (points), a habitat layer and a second region.
struct Scene {
    Recorder recorder;
    std::unique_ptr<TKVRGISImage> canvas = std::make_unique<TKVRGISImage>();
    std::unique_ptr<TKVRShapeList> habitat, deer, elk, lines;
    std::vector<TKVRShapeList*> own;
    Scene() {
        canvas->resize(300, 200);
        habitat = PolygonLayer({{{Box(0, 0, 10, 10)}, "Forest"},
                                {{Box(10, 0, 20, 10)}, "Field"},
                                {{Box(20, 0, 25, 10)}, "forest"},
                                {{Box(0, 10, 10, 15)}, "Marsh"},
                                {{Box(10, 10, 25, 15)}, "Water"}},
                               "Type", "habitat");
        std::vector<TDoublePoint> a, b;
        Spread(a, 0, 0, 10, 10, 15);
        Spread(a, 10, 0, 20, 10, 8);
        Spread(a, 0, 10, 10, 15, 2);
        Spread(a, 10, 10, 25, 15, 3);
        Spread(b, 20, 0, 25, 10, 5);
        Spread(b, 10, 0, 20, 10, 4);
        Spread(b, 0, 10, 10, 15, 3);
        Spread(b, 10, 10, 25, 15, 6);
        deer = PointLayer(a, "deer");
        elk = PointLayer(b, "elk");
        lines = std::make_unique<TKVRShapeList>();
        lines->ShapeType = stLine;
        lines->Name = "roads";
        own = {habitat.get(), deer.get(), elk.get(), lines.get()};
        for (TKVRShapeList* l : own) canvas->AddShapeList(l);
    }
    ~Scene() {
        for (TKVRShapeList* l : std::vector<TKVRShapeList*>(canvas->ShapeLists)) {
            canvas->RemoveShapeList(l);
            if (std::find(own.begin(), own.end(), l) == own.end() && !l->Parent()) delete l;
        }
    }
    QStringList Names() const {
        QStringList n;
        for (TKVRShapeList* l : canvas->ShapeLists) n << l->Name;
        return n;
    }
};

// Neu's region: the scene's habitat layer (the first region listed) with its "Type" column.
void ChooseTypesOfTheHabitatLayer(TFormNeu& form) {
    form.ComboBoxAvailableRegion->setCurrentIndex(0);
    form.ComboBoxHabitatFieldID->setCurrentIndex(form.ComboBoxHabitatFieldID->findText("Type"));
}

} // namespace

TEST(HabitatDialogs, PointInPolygonTagsCheckedLayers) {
    Scene s;
    TPointInPolygonForm form;
    form.SetCanvas(s.canvas.get());
    EXPECT_EQ(form.PolygonFilesComboBox->count(), 1);
    EXPECT_EQ(form.PolygonFilesComboBox->currentIndex(), -1);
    EXPECT_FALSE(form.Calculate());
    EXPECT_EQ(s.recorder.Messages().last(), QStringLiteral("No polygon file was selected."));
    form.PolygonFilesComboBox->setCurrentIndex(0);
    EXPECT_EQ(form.PolygonFieldComboBox->currentText(), QStringLiteral("Shape Record"));
    // Choosing a column copies its name into the untouched title.
    form.PolygonFieldComboBox->setCurrentIndex(form.PolygonFieldComboBox->findText("Type"));
    EXPECT_EQ(form.FieldNameEdit->text(), QStringLiteral("Type"));
    form.FieldNameEdit->setText("Habitat");
    form.PolygonFieldComboBox->setCurrentIndex(form.PolygonFieldComboBox->findText("In / Out (as 1 / 0)"));
    form.PolygonFieldComboBox->setCurrentIndex(form.PolygonFieldComboBox->findText("Type"));
    EXPECT_EQ(form.FieldNameEdit->text(), QStringLiteral("Habitat"));  // edited titles stay
    s.deer->AnalysisChecked = true;
    ASSERT_TRUE(form.Calculate());
    EXPECT_EQ(Cell(*s.deer, "Habitat", 0), QStringLiteral("Forest"));
    EXPECT_EQ(Cell(*s.deer, "Habitat", 20), QStringLiteral("Field"));
    EXPECT_EQ(s.elk->Table()->FieldByName("Habitat"), nullptr);
}

// A polygon column as source never writes over the points' own column of that
// name: the tags go to a new column of the title made unique; "---" writes
// empty cells into a column of the typed title.
TEST(HabitatDialogs, PointInPolygonKeepsThePointsOwnColumns) {
    Scene s;
    TKVRDataField* own = s.deer->Table()->NewField();
    own->SetName("Type");
    own->SetFieldType(ftString);
    const int n = s.deer->ShapeCount();
    for (int i = 0; i < n; ++i) s.deer->Table()->SetRecordValue("Type", "deer", s.deer->Records()->GetRecord(i));
    TPointInPolygonForm form;
    form.SetCanvas(s.canvas.get());
    form.PolygonFilesComboBox->setCurrentIndex(0);
    form.PolygonFieldComboBox->setCurrentIndex(form.PolygonFieldComboBox->findText("Type"));
    EXPECT_EQ(form.FieldNameEdit->text(), QStringLiteral("Type"));
    s.deer->AnalysisChecked = true;
    ASSERT_TRUE(form.Calculate());
    ASSERT_NE(s.deer->Table()->FieldByName("Type1"), nullptr);
    EXPECT_EQ(Cell(*s.deer, "Type1", 0), QStringLiteral("Forest"));
    EXPECT_EQ(Cell(*s.deer, "Type1", 20), QStringLiteral("Field"));
    for (int i = 0; i < n; ++i) EXPECT_EQ(Cell(*s.deer, "Type", i), QStringLiteral("deer")) << i;

    form.PolygonFieldComboBox->setCurrentIndex(form.PolygonFieldComboBox->findText("---"));
    form.FieldNameEdit->setText("Blank");
    ASSERT_TRUE(form.Calculate());
    TKVRDataField* blank = s.deer->Table()->FieldByName("Blank");
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->FieldType(), ftInteger);
    for (int i = 0; i < n; ++i) EXPECT_EQ(Cell(*s.deer, "Blank", i), QString()) << i;
}

TEST(HabitatDialogs, NeuDialogAndResultsWindow) {
    Scene s;
    TFormNeu form;
    form.SetCanvas(s.canvas.get());
    EXPECT_FALSE(form.SelectedShapes->CalculateButton->isEnabled());
    ChooseTypesOfTheHabitatLayer(form);
    s.deer->AnalysisChecked = s.elk->AnalysisChecked = true;
    form.UpdateCalculateEnabled();
    EXPECT_TRUE(form.SelectedShapes->CalculateButton->isEnabled());
    ASSERT_TRUE(form.Calculate());
    TFormNeuHabitatProportions& r = *form.Results;
    EXPECT_TRUE(r.isVisible());
    ASSERT_EQ(r.ListViewResults->topLevelItemCount(), 4);
    // Field 12, Forest 20, Marsh 5, Water 9 of 46; areas 100, 150, 50, 75 of 375.
    QTreeWidgetItem* field = r.ListViewResults->topLevelItem(0);
    EXPECT_EQ(field->text(0), QStringLiteral("Field"));
    EXPECT_EQ(field->text(1), QStringLiteral("12"));
    EXPECT_EQ(field->text(2), QStringLiteral("0.26667"));
    EXPECT_EQ(field->text(3), QStringLiteral("12"));  // 12.27 rounded
    EXPECT_EQ(r.TotalLabels[1]->text(), QStringLiteral("46"));
    EXPECT_EQ(r.TotalLabels[3]->text(), QStringLiteral("46.00"));
    const QString report = r.RichEditResults->RichEdit()->toPlainText();
    EXPECT_TRUE(report.contains("Habitat Count = 4")) << report.toStdString();
    EXPECT_TRUE(report.contains("Habitats Used in Analysis = All"));
    EXPECT_EQ(r.Chart->IntervalCount(), 4);
    // Unchecking Water recomputes the others and leaves its own cells.
    const QString waterExpected = r.ListViewResults->topLevelItem(3)->text(3);
    r.ListViewResults->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(r.ListViewResults->topLevelItem(0)->text(2), QStringLiteral("0.33333"));
    EXPECT_EQ(r.ListViewResults->topLevelItem(3)->text(3), waterExpected);
    EXPECT_EQ(r.TotalLabels[1]->text(), QStringLiteral("37"));
    EXPECT_EQ(r.Chart->IntervalCount(), 3);
    // Dropping Marsh on Field merges them.
    r.ListViewResults->DropRow(2, 0);
    ASSERT_EQ(r.ListViewResults->topLevelItemCount(), 3);
    EXPECT_EQ(r.ListViewResults->topLevelItem(0)->text(0), QStringLiteral("Field + Marsh"));
    EXPECT_EQ(r.ListViewResults->topLevelItem(0)->text(1), QStringLiteral("17"));
    EXPECT_TRUE(r.ButtonRecalculate->isEnabled());
    r.Recalculate();
    EXPECT_TRUE(r.RichEditResults->RichEdit()->toPlainText().contains("Habitats Used in Analysis = Field + Marsh, Forest"));
    QTemporaryDir dir;
    ASSERT_TRUE(r.SaveTable(dir.filePath("neu.txt")));
    QFile f(dir.filePath("neu.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);  // captions and the two checked rows
    EXPECT_TRUE(lines[0].startsWith("Habitat\tObserved Count\t"));
    EXPECT_TRUE(r.CopyText().startsWith("Neu Habitat Proportions \r\nHabitat\t"));
    // The report gathers one test per run until the window closes (Esc too).
    EXPECT_EQ(r.RichEditResults->RichEdit()->toPlainText().count("Neu Habitat Analysis"), 2);
    r.reject();
    EXPECT_FALSE(r.isVisible());
    EXPECT_TRUE(r.RichEditResults->RichEdit()->toPlainText().isEmpty());
}

namespace {
// The rectangle the view's delegate draws a row's check box in (viewport coordinates).
QRect CheckBoxRect(QTreeWidget* view, int row) {
    struct Probe : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    } probe;
    const QModelIndex index = view->model()->index(row, 0);
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.widget = view;
    probe.initStyleOption(&option, index);
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
}
} // namespace

TEST(HabitatDialogs, NeuRowsTickAndUntickByMouseAfterCalculate) {
    Scene s;
    TFormNeu form;
    form.SetCanvas(s.canvas.get());
    ChooseTypesOfTheHabitatLayer(form);
    s.deer->AnalysisChecked = s.elk->AnalysisChecked = true;
    form.UpdateCalculateEnabled();
    QTest::mouseClick(form.SelectedShapes->CalculateButton, Qt::LeftButton);
    TFormNeuHabitatProportions& r = *form.Results;
    ASSERT_TRUE(r.isVisible());
    THabitatListView* view = r.ListViewResults;
    ASSERT_EQ(view->topLevelItemCount(), 4);
    // The row clicked is the row that shows the change: the table is not rebuilt
    // under the click (the view still holds the item while it handles it).
    QTreeWidgetItem* field = view->topLevelItem(0);
    const QRect box = CheckBoxRect(view, 0);
    ASSERT_TRUE(box.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(field->checkState(0), Qt::Unchecked);
    ASSERT_EQ(view->topLevelItem(0), field);
    // Without Field (12 points, area 100): Forest 150 of 275, 20 of 34 points;
    // 150 / 275 = 0.545454..., (20 / 34) / (150 / 275) = 1.07843...
    QTreeWidgetItem* forest = view->topLevelItem(1);
    EXPECT_EQ(forest->text(2), QStringLiteral("0.54545"));
    EXPECT_EQ(forest->text(4), QStringLiteral("1.07843"));
    EXPECT_EQ(r.TotalLabels[1]->text(), QStringLiteral("34"));
    EXPECT_EQ(r.Chart->IntervalCount(), 3);
    // Ticked again: back to all four (100 / 375 = 0.26667).
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CheckBoxRect(view, 0).center());
    EXPECT_EQ(field->checkState(0), Qt::Checked);
    EXPECT_EQ(field->text(2), QStringLiteral("0.26667"));
    EXPECT_EQ(forest->text(2), QStringLiteral("0.40000"));
    EXPECT_EQ(r.TotalLabels[1]->text(), QStringLiteral("46"));
    EXPECT_EQ(r.Chart->IntervalCount(), 4);
    // A click beside the box selects the row and leaves its tick alone.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(forest).center());
    EXPECT_EQ(forest->checkState(0), Qt::Checked);
}

TEST(HabitatDialogs, CompositionalTreeRequestAndResults) {
    Scene s;
    auto region2 = PolygonLayer({{{Box(0, 0, 25, 15)}, "All"}}, "Kind", "region2");
    s.canvas->AddShapeList(region2.get());
    s.own.push_back(region2.get());
    TCompositionalAnalysisForm form;
    form.SetImage(s.canvas.get());
    QTreeWidget* tree = form.TreeViewFiles;
    // Roots sorted by name; lines never listed.
    QStringList roots;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) roots << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(roots, (QStringList{"deer", "elk", "habitat", "region2"}));
    QTreeWidgetItem* deer = tree->topLevelItem(0);
    QTreeWidgetItem* source = deer->child(0);
    EXPECT_EQ(source->text(0), QStringLiteral("Select a habitat source file"));
    ASSERT_EQ(source->childCount(), 2);
    // The first polygon layer in canvas order starts chosen.
    QTreeWidgetItem* habitatOption = source->child(0)->text(0) == "habitat" ? source->child(0) : source->child(1);
    QTreeWidgetItem* regionOption = habitatOption == source->child(0) ? source->child(1) : source->child(0);
    QString firstPolygon;
    for (TKVRShapeList* l : s.canvas->ShapeLists)
        if (firstPolygon.isEmpty() && l->ShapeType == stPolygon) firstPolygon = l->Name;
    EXPECT_EQ(form.IsChosen(habitatOption), firstPolygon == "habitat");
    EXPECT_NE(form.IsChosen(habitatOption), form.IsChosen(regionOption));
    form.ClickNode(habitatOption);
    // A polygon layer's own group leaves itself out.
    EXPECT_EQ(tree->topLevelItem(2)->child(0)->childCount(), 1);

    TCompositionalRequest request;
    QString message;
    EXPECT_FALSE(form.BuildRequest(request, &message));
    EXPECT_EQ(message, QStringLiteral("No use item selected."));
    EXPECT_FALSE(form.Calculate());
    EXPECT_EQ(s.recorder.Messages().last(), QStringLiteral("No use item selected."));

    form.ClickNode(deer);
    form.ClickNode(tree->topLevelItem(1));
    EXPECT_TRUE(form.IsChecked(deer));
    form.SpaceNode(tree->topLevelItem(1));  // space unchecks a checked animal
    EXPECT_FALSE(form.IsChecked(tree->topLevelItem(1)));
    form.SpaceNode(tree->topLevelItem(1));  // and does nothing on an unchecked one
    EXPECT_FALSE(form.IsChecked(tree->topLevelItem(1)));
    form.ClickNode(tree->topLevelItem(1));
    // Choosing an option unchooses its siblings; clicking it again keeps it.
    form.ClickNode(regionOption);
    EXPECT_TRUE(form.IsChosen(regionOption));
    EXPECT_FALSE(form.IsChosen(habitatOption));
    form.ClickNode(regionOption);
    EXPECT_TRUE(form.IsChosen(regionOption));
    QTreeWidgetItem* elkSource = tree->topLevelItem(1)->child(0);
    for (int i = 0; i < elkSource->childCount(); ++i)
        if (elkSource->child(i)->text(0) == "habitat") form.ClickNode(elkSource->child(i));
    ASSERT_TRUE(form.BuildRequest(request, &message));
    const struct { const char* use; const char* layer; const char* field; } expected[] = {
        {"deer", "region2", "Kind"}, {"elk", "habitat", "Type"}};
    ASSERT_EQ(request.Animals.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(request.Animals[i].UseLayer->Name, QString(expected[i].use));
        EXPECT_EQ(request.Animals[i].HabitatLayer->Name, QString(expected[i].layer));
        EXPECT_EQ(request.Animals[i].HabitatField, QString(expected[i].field));
    }
    EXPECT_EQ(request.Permutations, 100);
    EXPECT_EQ(request.ZeroMode, zvReplaceWith);
    EXPECT_DOUBLE_EQ(request.ZeroReplace, 0.001);
    form.ClickNode(habitatOption);

    // Other habitat sets are refused by name; the same layer for both runs.
    form.Results->SeedSource = [] { return std::uint64_t(5); };
    form.DBNumberEditEhPermutations->setValue(50);
    EXPECT_FALSE(form.Calculate());  // computed and shown, the test refused (below)
    TFormCompAnalysisResults& r = *form.Results;
    EXPECT_TRUE(r.isVisible());
    EXPECT_EQ(r.ListBoxData->count(), 2);
    EXPECT_EQ(r.DenominatorHabitatComboBox->count(), 4);
    EXPECT_EQ(r.DenominatorHabitatComboBox->currentText(), QStringLiteral("Field"));
    ASSERT_EQ(r.ListViewResults->topLevelItemCount(), 4);
    EXPECT_EQ(r.ListViewResults->topLevelItem(0)->text(2), QStringLiteral("0.000"));
    const QString report = r.RichEditResults->RichEdit()->toPlainText();
    // Two animals and three log-ratios: the test is refused.
    EXPECT_TRUE(report.contains("more animals")) << report.toStdString();
    // Each Calculate starts from an empty animal list.
    form.ClickNode(tree->topLevelItem(1));
    ASSERT_TRUE(!form.Calculate());
    EXPECT_EQ(r.ListBoxData->count(), 1);
    r.DenominatorHabitatComboBox->setCurrentIndex(1);
    EXPECT_EQ(r.ListViewResults->topLevelItem(1)->text(2), QStringLiteral("0.000"));
    r.ListViewResults->DropRow(3, 2);  // Water onto Marsh
    EXPECT_EQ(r.DenominatorHabitatComboBox->count(), 3);
    EXPECT_EQ(r.ListViewResults->topLevelItem(2)->text(0), QStringLiteral("Marsh + Water"));
    EXPECT_EQ(r.DenominatorHabitatComboBox->currentText(), QStringLiteral("Forest"));
    EXPECT_EQ(r.ChartCI->IntervalCount(), 0);  // one animal: means only
    r.reject();  // Esc empties the window as closing does
    EXPECT_EQ(r.ListBoxData->count(), 0);
    EXPECT_TRUE(r.Analysis.Animals.empty());
    EXPECT_TRUE(r.RichEditResults->RichEdit()->toPlainText().isEmpty());
}

namespace {
// The rectangle the tree's delegate draws a node's tick box in (viewport coordinates).
QRect NodeBoxRect(QTreeWidget* view, QTreeWidgetItem* item) {
    struct Probe : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    } probe;
    view->scrollToItem(item);
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualItemRect(item);
    option.widget = view;
    probe.initStyleOption(&option, view->indexFromItem(item));
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
}
} // namespace

// The tree answers clicks on the drawn tick boxes: an animal's box ticks and
// unticks it (opening and closing it), an option's box chooses it, one per
// group, and keeps it chosen; a click on a name only selects the node.
TEST(HabitatDialogs, CompositionalTreeBoxesAnswerMouseClicks) {
    Scene s;
    auto region2 = PolygonLayer({{{Box(0, 0, 25, 15)}, "All"}}, "Kind", "region2");
    s.canvas->AddShapeList(region2.get());
    s.own.push_back(region2.get());
    TCompositionalAnalysisForm form;
    form.SetImage(s.canvas.get());
    form.resize(460, 900);
    form.show();
    QCoreApplication::processEvents();
    QTreeWidget* tree = form.TreeViewFiles;
    const auto clickBox = [&](QTreeWidgetItem* item) {
        const QRect box = NodeBoxRect(tree, item);
        ASSERT_TRUE(box.isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
    };
    QTreeWidgetItem* deer = tree->topLevelItem(0);
    ASSERT_EQ(deer->text(0), QStringLiteral("deer"));
    clickBox(deer);
    EXPECT_TRUE(form.IsChecked(deer));
    EXPECT_EQ(deer->checkState(0), Qt::Checked);
    EXPECT_TRUE(deer->isExpanded());
    clickBox(deer);
    EXPECT_FALSE(form.IsChecked(deer));
    EXPECT_EQ(deer->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(deer->isExpanded());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(deer).center());
    EXPECT_EQ(tree->currentItem(), deer);
    EXPECT_FALSE(form.IsChecked(deer));

    clickBox(deer);
    QTreeWidgetItem* source = deer->child(0);
    ASSERT_EQ(source->childCount(), 2);
    QTreeWidgetItem* chosen = form.IsChosen(source->child(0)) ? source->child(0) : source->child(1);
    QTreeWidgetItem* other = chosen == source->child(0) ? source->child(1) : source->child(0);
    clickBox(chosen);  // a chosen option stays chosen
    EXPECT_TRUE(form.IsChosen(chosen));
    EXPECT_EQ(chosen->checkState(0), Qt::Checked);
    clickBox(other);
    EXPECT_TRUE(form.IsChosen(other));
    EXPECT_EQ(other->checkState(0), Qt::Checked);
    EXPECT_FALSE(form.IsChosen(chosen));
    EXPECT_EQ(chosen->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(form.IsChecked(deer));
    TCompositionalRequest request;
    QString message;
    ASSERT_TRUE(form.BuildRequest(request, &message)) << message.toStdString();
    ASSERT_EQ(request.Animals.size(), 1u);
    EXPECT_EQ(request.Animals[0].HabitatLayer->Name, other->text(0));
}

// The only polygon layer has an empty habitat group; checking it is refused by name.
TEST(HabitatDialogs, CompositionalAnimalWithoutHabitatIsRefused) {
    Scene s;
    TCompositionalAnalysisForm form;
    form.SetImage(s.canvas.get());
    QTreeWidgetItem* habitat = nullptr;
    for (int i = 0; i < form.TreeViewFiles->topLevelItemCount(); ++i)
        if (form.TreeViewFiles->topLevelItem(i)->text(0) == "habitat") habitat = form.TreeViewFiles->topLevelItem(i);
    ASSERT_NE(habitat, nullptr);
    ASSERT_EQ(habitat->childCount(), 1);
    EXPECT_EQ(habitat->child(0)->childCount(), 0);
    form.ClickNode(habitat);
    EXPECT_FALSE(form.Calculate());
    EXPECT_EQ(s.recorder.Messages().last(), QStringLiteral("\"habitat\" has no habitat layer or habitat column chosen."));
    EXPECT_FALSE(form.Results->isVisible());
}

TEST(HabitatDialogs, RandomSelectSamplesStrataAndResults) {
    Scene s;
    TRandomSelectForm form;
    form.SetCanvas(s.canvas.get());
    form.SeedSource = [] { return std::uint64_t(9); };
    s.deer->AnalysisChecked = true;
    form.DBNumberEditEhCount->setValue(10);
    form.SpinEditRepeatCount->setValue(3);
    ASSERT_TRUE(form.Calculate());
    EXPECT_EQ(s.deer->ChildCount(), 4);
    EXPECT_EQ(s.Names().count("deer Random Sample"), 4);
    EXPECT_EQ(s.deer->Children(0)->ShapeCount(), 10);

    // Areas without canvas layers: MCP of every sample and of the layer.
    form.CheckShowOnCanvas->setChecked(false);
    form.CheckProcess->setChecked(true);
    const QStringList before = s.Names();
    ASSERT_TRUE(form.Calculate());
    EXPECT_EQ(s.Names(), before);
    ASSERT_NE(form.Results(), nullptr);
    const QString report = form.Results()->GetRichEdit()->toPlainText();
    EXPECT_TRUE(report.contains("100% Minimum Convex Polygon Areas, Stationary Arithmetic Mean")) << report.toStdString();
    EXPECT_TRUE(report.contains("Sample Size\t10"));
    EXPECT_TRUE(report.contains("Count\t\t3"));

    // A combined run leaves its samples as layers of their own.
    form.CheckShowOnCanvas->setChecked(true);
    form.CheckProcess->setChecked(false);
    s.elk->AnalysisChecked = true;
    form.SelectedShapes->CheckBoxCombineData->setChecked(true);
    form.SpinEditRepeatCount->setValue(1);
    ASSERT_TRUE(form.Calculate());
    ASSERT_EQ(form.SamplesShown().size(), 2u);
    for (TKVRShapeList* l : form.SamplesShown()) {
        EXPECT_EQ(l->Parent(), nullptr);
        EXPECT_EQ(l->ShapeCount(), 10);
        EXPECT_EQ(l->MapCanvas, s.canvas.get());
    }

    // Strata: percents above 100 in total are refused.
    form.SetStrataLayer(s.deer.get());
    TKVRDataField* zone = s.deer->Table()->NewField();
    zone->SetName("Zone");
    for (int i = 0; i < s.deer->ShapeCount(); ++i)
        s.deer->Table()->SetRecordValue("Zone", i < 15 ? "in" : "out", s.deer->Records()->GetRecord(i));
    form.SetStrataLayer(s.deer.get());
    form.ComboBoxStrataFields->setCurrentIndex(form.ComboBoxStrataFields->findText("Zone"));
    ASSERT_EQ(form.StrataModel->rowCount(), 2);
    EXPECT_TRUE(form.StrataModel->setData(form.StrataModel->index(0, 1), 60));
    EXPECT_FALSE(form.StrataModel->setData(form.StrataModel->index(1, 1), 50));
    EXPECT_EQ(s.recorder.Messages().last(), QStringLiteral("Total percent can not exceed 100.  Current value is 110."));
    EXPECT_EQ(form.LabelAssigned->text(), QStringLiteral("Assigned %= 60"));
    EXPECT_EQ(zone->StrataTotal, 60);
    EXPECT_EQ(s.deer->Records()->GetRecord(0)->StratumPercent(), 60);
    EXPECT_EQ(s.deer->Records()->GetRecord(1)->StratumPercent(), 0);
    // A stratified run: 6 of 10 from "in".
    form.SelectedShapes->CheckBoxCombineData->setChecked(false);
    s.elk->AnalysisChecked = false;
    form.SpinEditRepeatCount->setValue(0);
    const int children = s.deer->ChildCount();
    ASSERT_TRUE(form.Calculate());
    ASSERT_EQ(s.deer->ChildCount(), children + 1);
    TKVRShapeList* sample = s.deer->Children(children);
    int in = 0;
    for (int i = 0; i < sample->ShapeCount(); ++i) in += Cell(*sample, "Zone", i) == "in";
    EXPECT_EQ(sample->ShapeCount(), 10);
    EXPECT_EQ(in, 6);
    form.ClearAllStrata();
    EXPECT_EQ(s.deer->Records()->GetRecord(0)->StratumPercent(), 0);
    EXPECT_EQ(form.LabelAssigned->text(), QStringLiteral("Assigned %= 0"));
}

namespace {
// The program's settings store on a throw-away file for the life of a test.
struct TemporaryStore {
    QTemporaryDir dir;
    std::unique_ptr<TRYNRegIniFile> previous =
        SetProgramIniFile(std::make_unique<TRYNRegIniFile>(dir.filePath("Ostrel.ini"), QStringLiteral("ostrel")));
    ~TemporaryStore() { SetProgramIniFile(std::move(previous)); }
};
} // namespace

// Values set in one dialog, the dialog closed and freed: the next one shows them.
TEST(HabitatDialogs, NeuDialogKeepsItsSettings) {
    Scene s;
    TemporaryStore store;
    {
        TFormNeu form;
        form.SetCanvas(s.canvas.get());
        form.show();
        EXPECT_EQ(form.ComboBoxAvailableRegion->currentIndex(), -1);  // nothing kept yet
        ChooseTypesOfTheHabitatLayer(form);
        form.DBComboBoxEhModifiers->setCurrentIndex(2);
        form.resize(520, 610);
        form.close();
    }
    { TFormNeu unused; }  // a dialog never shown keeps what is stored
    {
        TFormNeu form;
        form.SetCanvas(s.canvas.get());
        s.deer->AnalysisChecked = true;
        form.show();
        EXPECT_EQ(form.ComboBoxAvailableRegion->currentText(), QStringLiteral("habitat"));
        EXPECT_EQ(form.ComboBoxHabitatFieldID->currentText(), QStringLiteral("Type"));
        EXPECT_EQ(form.DBComboBoxEhModifiers->currentText(), QStringLiteral("Output Log"));
        EXPECT_EQ(form.size(), QSize(520, 610));
        EXPECT_TRUE(form.SelectedShapes->CalculateButton->isEnabled());
        form.close();
    }
    // The region is kept by name: a canvas whose first polygon layer is another
    // one shows no region rather than the wrong one.
    auto other = PolygonLayer({{{Box(0, 0, 5, 5)}, "x"}}, "Type", "other");
    TKVRGISImage canvas;
    canvas.AddShapeList(other.get());
    TFormNeu form;
    form.SetCanvas(&canvas);
    form.show();
    EXPECT_EQ(form.ComboBoxAvailableRegion->currentIndex(), -1);
    EXPECT_EQ(form.ComboBoxHabitatFieldID->count(), 0);
    form.close();
    canvas.RemoveShapeList(other.get());
}

TEST(HabitatDialogs, PointInPolygonKeepsItsTitle) {
    Scene s;
    TemporaryStore store;
    {
        TPointInPolygonForm form;
        form.SetCanvas(s.canvas.get());
        form.show();
        EXPECT_EQ(form.FieldNameEdit->text(), QStringLiteral("InPolygon"));
        EXPECT_FALSE(form.TitleEdited);
        form.FieldNameEdit->setText("Cover");
        form.PolygonFilesComboBox->setCurrentIndex(0);
        form.close();
    }
    { TPointInPolygonForm unused; }
    TPointInPolygonForm form;
    form.SetCanvas(s.canvas.get());
    form.show();
    EXPECT_EQ(form.FieldNameEdit->text(), QStringLiteral("Cover"));
    EXPECT_TRUE(form.TitleEdited);
    EXPECT_EQ(form.PolygonFilesComboBox->currentIndex(), -1);  // the polygon list starts unchosen
    // A restored title is the user's: choosing a column leaves it.
    form.PolygonFilesComboBox->setCurrentIndex(0);
    form.PolygonFieldComboBox->setCurrentIndex(form.PolygonFieldComboBox->findText("Type"));
    EXPECT_EQ(form.FieldNameEdit->text(), QStringLiteral("Cover"));
    form.close();
}

namespace {
// Grabs a chart; with OSTREL_SCREENSHOT_DIR set the picture is also saved there.
int RedPixels(QWidget* w, const char* name) {
    w->resize(640, 400);
    w->show();
    QCoreApplication::processEvents();
    const QImage image = w->grab().toImage();
    if (const QByteArray dir = qgetenv("OSTREL_SCREENSHOT_DIR"); !dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + '/' + name + ".png");
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    return red;
}
} // namespace

TEST(HabitatDialogs, IntervalChartsDrawMeansAndIntervals) {
    TFormCompAnalysisResults window;
    const double use[5][3] = {{10, 5, 3}, {8, 7, 1}, {5, 9, 5}, {6, 9, 2}, {9, 4, 6}};
    for (const auto& u : use) {
        TCAFileData* a = window.Analysis.Add();
        a->Habitats = {"Field", "Forest", "Marsh"};
        a->UseValues.assign(u, u + 3);
        a->AvailableValues = {40, 30, 20};
        for (double v : a->UseValues) a->UseTotal += v;
        a->AvailableTotal = 90;
        a->SetDenominator("Field");
    }
    window.PlotConfidenceIntervals();
    EXPECT_EQ(window.ChartCI->IntervalCount(), 3);
    EXPECT_GT(RedPixels(window.ChartCI, "compositional_ci"), 20);

    Scene s;
    TFormNeu form;
    form.SetCanvas(s.canvas.get());
    ChooseTypesOfTheHabitatLayer(form);
    s.deer->AnalysisChecked = s.elk->AnalysisChecked = true;
    ASSERT_TRUE(form.Calculate());
    EXPECT_GT(RedPixels(form.Results->Chart, "neu_intervals"), 20);
}

// "Print Window" without a printer writes the report to a PDF file; the chart
// prints scaled to the page; a PDF that cannot be written leaves nothing.
TEST(HabitatDialogs, ResultsWindowsPrintToPdf) {
    Recorder recorder;
    TFormCompAnalysisResults window;
    for (int i = 0; i < 3; ++i) {
        TCAFileData* a = window.Analysis.Add();
        a->Habitats = {"Field", "Forest"};
        a->UseValues = {double(4 + i), 6};
        a->AvailableValues = {40, 30};
        a->UseTotal = 10 + i;
        a->AvailableTotal = 70;
        a->SetDenominator("Field");
    }
    window.PlotConfidenceIntervals();
    window.RichEditResults->AddLine("Compositional Analysis:");
    window.resize(700, 500);
    window.show();
    window.PageControl->setCurrentIndex(2);  // the chart prints as it shows
    QCoreApplication::processEvents();
    QTemporaryDir dir;
    const auto pdf = [](const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-" && f.size() > 500;
    };
    const QString chartFile = dir.filePath("chart.pdf");
    {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(chartFile);
        EXPECT_TRUE(PrintHabitatPage(printer, HabitatPrintTitle(), nullptr, window.ChartCI));
        EXPECT_EQ(printer.outputFileName(), chartFile);
    }
    EXPECT_TRUE(pdf(chartFile));
    {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("missing/report.pdf"));
        EXPECT_FALSE(PrintHabitatPage(printer, HabitatPrintTitle(), window.RichEditResults->RichEdit(), nullptr));
        EXPECT_TRUE(recorder.Messages().last().startsWith(QStringLiteral("Printer Error.\r\n\r\nCan not create \"")));
        EXPECT_TRUE(recorder.Messages().last().endsWith(QStringLiteral("report.pdf\": No such file or directory")));
    }
    EXPECT_TRUE(HabitatPrintTitle().startsWith(QStringLiteral("Ostrel\u2122 Compositional Analysis Results -- ")));
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "a printer is installed: the print dialog would open";
    const QString reportFile = dir.filePath("report.pdf");
    window.AskPdfFileName = [&] { return reportFile; };
    window.PageControl->setCurrentIndex(0);
    window.ButtonPrint->click();
    EXPECT_TRUE(pdf(reportFile));
    window.AskPdfFileName = [] { return QString(); };  // cancelled: nothing printed
    window.ButtonPrint->click();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"chart.pdf", "report.pdf"}));
}

// The report's pop-up lists the window's items; "Copy to Output Log" works once
// the dialog hands its output log on.
TEST(HabitatDialogs, ReportMenuAndOutputLog) {
    Scene s;
    QTextEdit log;
    log.setPlainText("earlier entry");
    TFormNeu form;
    form.SetCanvas(s.canvas.get());
    const auto items = [&](QAction** copyToLog) {
        QMenu menu;
        FillHabitatReportMenu(form.Results->RichEditResults, menu);
        QStringList texts;
        for (QAction* a : menu.actions()) {
            texts << a->text();
            if (a->text() == "Copy to Output &Log") {
                EXPECT_EQ(a->isEnabled(), bool(form.Results->RichEditResults->OutputLog));
                if (copyToLog && a->isEnabled()) a->trigger();
            }
        }
        return texts;
    };
    EXPECT_EQ(items(nullptr), (QStringList{"Cu&t", "&Copy", "&Paste", "&Delete", "Save &As...", "Copy to Output &Log",
                                           "Se&lect All", "&Font"}));
    // The report is bare: the window's own bar copies and prints it.
    EXPECT_TRUE(form.Results->RichEditResults->ToolBar()->isHidden());
    form.SelectedShapes->Outputlog = &log;
    ChooseTypesOfTheHabitatLayer(form);
    s.deer->AnalysisChecked = true;
    ASSERT_TRUE(form.Calculate());
    QAction* unused = nullptr;
    items(&unused);
    EXPECT_TRUE(log.toPlainText().startsWith("earlier entry"));
    EXPECT_TRUE(log.toPlainText().contains("Neu Habitat Analysis"));
}
