// The Voronoi and Delaunay dialogs, the overlay summary window and the
// simulated-landscape wizard, driven offscreen on a real canvas; and a seeded
// landscape checked with GEOS.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeWidget>

#include <map>
#include <memory>

#include "controls/SpinEditDouble.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/GeosRings.h"
#include "model/RandomGenerator.h"
#include "model/ShapeConstructor.h"
#include "spatialstats/LandscapeGroups.h"
#include "spatialstats/SimulatedLandscape.h"
#include "spatialstats/ui/LandscapeStatsForm.h"
#include "spatialstats/ui/TessellationForms.h"
#include "spatialstats/ui/WizardForms.h"

namespace {

// Swaps a recording reporter in for as long as the object lives and puts the previous one back in
// the destructor. Tests declare it first, so it is destroyed last and forms closing at the end of
// a test still report to it. Through rec a test presets Answers and reads Messages and Questions.
struct Recorder {
    Recorder() {
        auto owned = std::make_unique<TRecordingReporter>();
        // The raw pointer has to be taken before the move, which leaves owned null. It is borrowed
        // and must not be deleted here.
        rec = owned.get();
        previous = SetErrorReporter(std::move(owned));
    }
    ~Recorder() { SetErrorReporter(std::move(previous)); }
    TRecordingReporter* rec;
    std::unique_ptr<TErrorReporter> previous;
};

// A canvas that frees every layer left on it.
struct Scene {
    std::unique_ptr<TKVRGISImage> canvas = std::make_unique<TKVRGISImage>();
    Scene() { canvas->resize(300, 200); }
    ~Scene() {
        // The loop runs over a copy of the list, so taking layers off the canvas cannot disturb
        // the iteration. Each layer is removed before it is deleted, so the canvas is not left
        // holding a freed pointer. The canvas itself goes afterwards, as a member.
        for (TKVRShapeList* l : std::vector<TKVRShapeList*>(canvas->ShapeLists)) {
            canvas->RemoveShapeList(l);
            delete l;
        }
    }
    // Hands the layer to the scene, whose destructor deletes it if it is still on the canvas. It
    // must therefore come from new and must not be deleted by the test. The pointer is returned so
    // that a test can create, add and keep a layer in one statement.
    TKVRShapeList* Add(TKVRShapeList* layer) {
        canvas->AddShapeList(layer);
        return layer;
    }
    // Keeps the order of ShapeLists, so a position found in the result is also an index into the
    // canvas's own list.
    QStringList Names() const {
        QStringList names;
        for (TKVRShapeList* l : canvas->ShapeLists) names << l->Name;
        return names;
    }
};

// Ten distinct points, hence the ten tiles expected of the Voronoi dialog. The ".shp" in the name
// matters: the tile layer's name drops it while the triangle layers' names keep it.
TKVRShapeList* Birds() {
    auto* layer = new TKVRShapeList();
    layer->ShapeType = stPoint;
    layer->Name = QStringLiteral("birds.shp");
    const double xy[][2] = {{1, 1}, {9, 2}, {4, 8}, {7, 7}, {2, 5}, {5, 3}, {8, 9}, {3, 2}, {6, 5}, {9, 6}};
    for (const auto& p : xy) static_cast<TKVRPointShape*>(new TKVRPointShape(layer))->SetXY(p[0], p[1]);
    return layer;
}

// Three separate rectangles with areas 100, 100 and 200. P1 and P2 share class A, so A and B each
// total 200, and the report test relies on that balance. Changing a ring or a class changes the
// expected totals and the diversity index.
TKVRShapeList* Habitat() {
    auto* layer = new TKVRShapeList();
    layer->ShapeType = stPolygon;
    layer->Name = QStringLiteral("habitat");
    // The fields are made before the shapes, so that columns 0 (NAME) and 1 (CLASS) exist when the
    // polygons below write their values by index.
    for (const char* name : {"NAME", "CLASS"}) {
        TKVRDataField* f = layer->Table()->NewField();
        f->SetName(QString::fromLatin1(name));
        f->SetFieldType(ftString);
        f->SetWidth(10);
    }
    // Each ring is closed by repeating its first point.
    const TRing rings[] = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
                           {{20, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 0}},
                           {{0, 20}, {20, 20}, {20, 30}, {0, 30}, {0, 20}}};
    const char* names[] = {"P1", "P2", "P3"};
    const char* classes[] = {"A", "A", "B"};
    for (int i = 0; i < 3; ++i) {
        auto* polygon = new TKVRPolygonShape(layer);
        polygon->AddPart(RingPart(rings[i]));
        polygon->SetFieldValue(0, QString::fromLatin1(names[i]));
        polygon->SetFieldValue(1, QString::fromLatin1(classes[i]));
    }
    return layer;
}

// Looks at direct children only and compares the whole caption in column 0. It gives null when
// nothing matches, and callers pass the result on unchecked, so the captions must be exactly those
// the form shows.
QTreeWidgetItem* Child(QTreeWidgetItem* node, const QString& text) {
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->text(0) == text) return node->child(i);
    return nullptr;
}

} // namespace

TEST(TessellationFormsTest, VoronoiDialogNamesAndPlacesItsLayers) {
    // The two names are built differently: the tiles lose the extension and get a space before the
    // percentage, while the triangles keep the full layer name with the percentage joined straight
    // onto it.
    EXPECT_EQ(TVoronoiDiagramsForm::VoronoiLayerName(QStringLiteral("birds.shp"), 100), QStringLiteral("birds Voronoi 100%"));
    EXPECT_EQ(TVoronoiDiagramsForm::DelaunayLayerName(QStringLiteral("birds.shp"), 100),
              QStringLiteral("birds.shp100% Delaunay"));
    Scene scene;
    // The polygon layer is here to be left out: with two layers on the canvas, the legend must
    // list one.
    scene.Add(Habitat());
    TKVRShapeList* birds = scene.Add(Birds());
    TVoronoiDiagramsForm form;
    QTextEdit log;
    form.FrameSelectedShapes->AttachCanvas(scene.canvas.get());
    form.FrameSelectedShapes->Outputlog = &log;
    int updates = 0;
    form.FrameSelectedShapes->OnUpdateCanvas = [&updates](QObject*) { ++updates; };
    // Only point layers are offered.
    EXPECT_EQ(form.FrameSelectedShapes->KVRLegendList->ShapeListCount(), 1);
    EXPECT_TRUE(form.SpinFrame->isEnabled());
    form.CheckBoxVoronoi->setChecked(false);
    EXPECT_FALSE(form.SpinFrame->isEnabled());
    form.CheckBoxVoronoi->setChecked(true);
    form.CheckBoxDelaunay->setChecked(true);
    // Marks the layer as an input of the calculation, which is separate from its merely being
    // listed in the frame.
    birds->AnalysisChecked = true;
    ASSERT_TRUE(form.Calculate());
    // The tiles right after their source layer, the triangles on top.
    const QStringList names = scene.Names();
    // Two source layers plus one layer of tiles and one of triangles. The assertion stops the test
    // before positions in the list are relied on.
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names.indexOf(QStringLiteral("birds Voronoi 100%")), names.indexOf(QStringLiteral("birds.shp")) + 1);
    EXPECT_TRUE(names.contains(QStringLiteral("birds.shp100% Delaunay")));
    TKVRShapeList* tiles = scene.canvas->ShapeLists[std::size_t(names.indexOf(QStringLiteral("birds Voronoi 100%")))];
    EXPECT_EQ(tiles->ShapeCount(), 10);
    EXPECT_NE(tiles->Table()->FieldByName(QStringLiteral("AREA")), nullptr);
    // The canvas is refreshed once for the whole run, although the run added two layers.
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(log.toPlainText().contains(QStringLiteral("birds Voronoi 100%: 10 tiles")));
}

TEST(TessellationFormsTest, DelaunayDialogLogsTrianglesAndDrawsOnRequest) {
    Scene scene;
    TKVRShapeList* birds = scene.Add(Birds());
    TFormDelaunayTriangulation form;
    QTextEdit log;
    form.FrameSelectedShapes->AttachCanvas(scene.canvas.get());
    form.FrameSelectedShapes->Outputlog = &log;
    QString topic;
    // The help button passes its topic to this callback, so the test can read the topic without
    // opening a help window.
    form.FrameSelectedShapes->RYNOnHelp = [&topic](QObject*, const QString& t) { topic = t; };
    form.FrameSelectedShapes->BitBtnHelp->click();
    EXPECT_EQ(topic, QStringLiteral("csr_delaunay_triangulation.htm"));
    birds->AnalysisChecked = true;
    form.CheckBoxAreas->setChecked(true);
    form.CheckBoxVertices->setChecked(true);
    form.ComboBoxDelimiter->setCurrentIndex(1);
    ASSERT_TRUE(form.Calculate());
    EXPECT_EQ(scene.canvas->ShapeLists.size(), 1u); // "Draw Triangles" unticked: nothing added
    const QStringList lines = log.toPlainText().split(QLatin1Char('\n'));
    // A title, a heading line and at least one triangle; stopping here otherwise keeps the
    // indexing below within the list.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("birds.shp Delaunay Triangulation"));
    EXPECT_EQ(lines[1], QStringLiteral("Area,X1,Y1,X2,Y2,X3,Y3"));
    // Six commas separate seven values: the area and three X, Y pairs. Delimiter index 1 is thus
    // the comma, as in the heading line.
    EXPECT_EQ(lines[2].count(QLatin1Char(',')), 6);
    form.CheckBoxDraw->setChecked(true);
    // Set again so that the second run does not depend on what the first run did to the mark.
    birds->AnalysisChecked = true;
    ASSERT_TRUE(form.Calculate());
    ASSERT_EQ(scene.canvas->ShapeLists.size(), 2u);
    // The new layer goes in at index 0, ahead of its source.
    EXPECT_EQ(scene.Names().at(0), QStringLiteral("birds.shp Delaunay Triangulation"));
}

TEST(LandscapeStatsFormTest, TreesTicksReportAndFilters) {
    Recorder recorder;
    Scene scene;
    scene.Add(Birds());
    TKVRShapeList* habitat = scene.Add(Habitat());
    TLandscapeStatsForm form;
    form.SetImage(scene.canvas.get());
    form.show();
    // Only the polygon layer, with its two headings and the fields under each.
    ASSERT_EQ(form.FileTree->topLevelItemCount(), 1);
    QTreeWidgetItem* layer = form.FileTree->topLevelItem(0);
    EXPECT_EQ(layer->text(0), QStringLiteral("habitat"));
    QTreeWidgetItem* patchHeading = layer->child(0);
    QTreeWidgetItem* classHeading = layer->child(1);
    EXPECT_EQ(patchHeading->text(0), QStringLiteral("Patch Label Field : "));
    // The image index carries the state of a node: 2 and 3 mark the patch and class headings, 4 is
    // an unticked box and 5 a ticked one. The later checks read ticks through these numbers.
    EXPECT_EQ(TLandscapeStatsForm::ImageOf(patchHeading), 2);
    EXPECT_EQ(TLandscapeStatsForm::ImageOf(classHeading), 3);
    EXPECT_EQ(classHeading->childCount(), 2);
    // The two buttons follow different things: Calculate needs a tick in the tree, whereas Filters
    // becomes available when the class heading is merely selected.
    EXPECT_FALSE(form.ButtonCalculate->isEnabled());
    EXPECT_FALSE(form.ButtonFilters->isEnabled());
    form.FileTree->setCurrentItem(classHeading);
    EXPECT_TRUE(form.ButtonFilters->isEnabled());

    // At most one field ticked under a heading; the heading itself does not tick.
    form.ToggleNode(classHeading);
    EXPECT_EQ(TLandscapeStatsForm::ImageOf(classHeading), 3);
    form.ToggleNode(Child(classHeading, QStringLiteral("NAME")));
    form.ToggleNode(Child(classHeading, QStringLiteral("CLASS")));
    // Ticking CLASS has cleared the tick that NAME got just before.
    EXPECT_EQ(TLandscapeStatsForm::ImageOf(Child(classHeading, QStringLiteral("NAME"))), 4);
    EXPECT_EQ(TLandscapeStatsForm::ImageOf(Child(classHeading, QStringLiteral("CLASS"))), 5);
    EXPECT_TRUE(form.ButtonCalculate->isEnabled());
    form.ToggleNode(layer);

    // The Space key ticks the selected metric.
    QTreeWidgetItem* diversity = form.AnalysisTree->topLevelItem(3);
    EXPECT_EQ(diversity->text(0), QStringLiteral("Diversity Metrics"));
    QTreeWidgetItem* shannon = Child(diversity, QStringLiteral("Shannon Diversity Index"));
    form.AnalysisTree->setCurrentItem(shannon);
    // The event is sent straight to the tree, so the test does not depend on keyboard focus or an
    // active window. The key acts on the current item, which is why the item is selected first.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(form.AnalysisTree, &space);
    EXPECT_EQ(TLandscapeStatsForm::ImageOf(shannon), 5);
    // The tick must reach the metric object as well as the icon. Group 3 matches top-level item 3
    // of the tree.
    EXPECT_TRUE(form.Groups()[3]->Metrics[2]->Selected);
    // A click released on the icon of the selected metric ticks it.
    QTreeWidgetItem* classes = form.AnalysisTree->topLevelItem(1);
    QTreeWidgetItem* total = Child(classes, QStringLiteral("Total Patch Area"));
    form.PageControl->setCurrentWidget(form.TabSheetAnalysis);
    form.AnalysisTree->setCurrentItem(total);
    // Scrolling to the item also expands its parents. Together with bringing its tab to the front,
    // this gives the row a real rectangle; the rectangle of a row that is not laid out would be
    // useless for aiming the mouse.
    form.AnalysisTree->scrollToItem(total);
    const QRect row = form.AnalysisTree->visualItemRect(total);
    // The row's rectangle begins after the indentation, so 6 pixels in falls on the icon, and the
    // 90 pixels used further down fall on the caption.
    const QPointF at(row.left() + 6, row.center().y());
    // Only a release is sent, with no press before it. The button is given as the cause of the
    // event, while the set of buttons still held is empty, as Qt has it for a release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, form.AnalysisTree->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form.AnalysisTree->viewport(), &release);
    EXPECT_EQ(TLandscapeStatsForm::ImageOf(total), 5);
    const QPointF onText(row.left() + 90, row.center().y()); // on the caption: nothing changes
    QMouseEvent textRelease(QEvent::MouseButtonRelease, onText, form.AnalysisTree->viewport()->mapToGlobal(onText),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form.AnalysisTree->viewport(), &textRelease);
    EXPECT_EQ(TLandscapeStatsForm::ImageOf(total), 5);

    form.Calculate();
    QString report = form.Results()->GetRichEdit()->toPlainText();
    EXPECT_TRUE(report.contains(QStringLiteral("habitat")));
    EXPECT_EQ(report.count(QStringLiteral("Total Patch Area\t200")), 2); // classes A and B
    // Both classes hold half of the area, so the index is -(0.5 ln 0.5 + 0.5 ln 0.5) = 0.6931.
    EXPECT_TRUE(report.contains(QStringLiteral("Shannon Diversity Index\t0.6931"))); // ln 2
    // No patch metric was ticked, so that group gets no heading in the report.
    EXPECT_FALSE(report.contains(QStringLiteral("Patch Metrics")));
    EXPECT_TRUE(form.Results()->isVisible());
    EXPECT_EQ(habitat->ChildCount(), 0);

    // No to "Append to end of current report?" starts the report afresh.
    recorder.rec->Answers = {false};
    form.Calculate();
    // The list holds exactly one question after two runs, so the first run, which had no earlier
    // report, asked nothing.
    EXPECT_EQ(recorder.rec->Questions, QStringList{QStringLiteral("Append to end of current report?")});
    report = form.Results()->GetRichEdit()->toPlainText();
    EXPECT_EQ(report.count(QStringLiteral("Diversity Metrics")), 1);
    recorder.rec->Answers = {true};
    form.Calculate();
    // One block from the restarted report and one appended to it.
    EXPECT_EQ(form.Results()->GetRichEdit()->toPlainText().count(QStringLiteral("Diversity Metrics")), 2);
    form.Results()->close();
}

TEST(LandscapeStatsFormTest, ClickedFieldBoxesKeepOneTickPerHeading) {
    Recorder recorder;
    Scene scene;
    scene.Add(Habitat());
    TLandscapeStatsForm form;
    form.SetImage(scene.canvas.get());
    form.show();
    QTreeWidgetItem* classHeading = form.FileTree->topLevelItem(0)->child(1);
    QTreeWidgetItem* name = Child(classHeading, QStringLiteral("NAME"));
    QTreeWidgetItem* cls = Child(classHeading, QStringLiteral("CLASS"));
    classHeading->setExpanded(true); // the user opens the heading
    // A click on the box the tree draws for a node.
    auto clickBox = [&form](QTreeWidgetItem* node) {
        form.FileTree->scrollToItem(node);
        // Rebuilds the option with which the tree lays out a row, so that the style itself can say
        // where the box is. The click then hits it under whatever style the test runs with, where
        // a fixed pixel offset might miss.
        QStyleOptionViewItem option;
        option.initFrom(form.FileTree->viewport());
        option.rect = form.FileTree->visualItemRect(node);
        option.widget = form.FileTree;
        const int icon = form.FileTree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, form.FileTree);
        // A view's icon size is invalid until one is set; the style's small icon size then
        // applies.
        option.decorationSize = form.FileTree->iconSize().isValid() ? form.FileTree->iconSize() : QSize(icon, icon);
        // initStyleOption is protected in QStyledItemDelegate, and this local subclass makes it
        // callable. It fills in the item's text and icon; without an icon in the option the style
        // would reserve no room for the box.
        struct Probe : QStyledItemDelegate {
            using QStyledItemDelegate::initStyleOption;
        } probe;
        probe.initStyleOption(&option, form.FileTree->indexFromItem(node));
        const QRect box = form.FileTree->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, form.FileTree);
        // A failed assertion leaves only the lambda, not the test: no click is sent, and the
        // caller carries on with its own checks.
        ASSERT_TRUE(box.isValid());
        // The rectangle is in viewport coordinates, so the click must go to the viewport and not
        // to the tree widget.
        QTest::mouseClick(form.FileTree->viewport(), Qt::LeftButton, {}, box.center());
    };
    struct Step {
        QTreeWidgetItem* clicked;
        int name, cls, ticks;
    };
    // The siblings are unticked first, then the clicked field toggles: a ticked
    // field stays ticked, and every click counts one more tick.
    const Step steps[] = {{cls, 4, 5, 1}, {cls, 4, 5, 2}, {name, 5, 4, 3}, {name, 5, 4, 4}};
    for (const Step& step : steps) {
        clickBox(step.clicked);
        EXPECT_EQ(TLandscapeStatsForm::ImageOf(name), step.name) << step.ticks;
        EXPECT_EQ(TLandscapeStatsForm::ImageOf(cls), step.cls) << step.ticks;
        // TickCount is a running count and not the number of ticked nodes: after the fourth click
        // it is 4 although a single field is ticked.
        EXPECT_EQ(form.TickCount(), step.ticks);
    }
    EXPECT_TRUE(form.ButtonCalculate->isEnabled());
    // A ticked layer unticks on a second click, as every node outside a heading does.
    QTreeWidgetItem* layer = form.FileTree->topLevelItem(0);
    clickBox(layer);
    EXPECT_EQ(TLandscapeStatsForm::ImageOf(layer), 5);
    clickBox(layer);
    EXPECT_EQ(TLandscapeStatsForm::ImageOf(layer), 4);
    // The two clicks on the layer cancel out in the count, unlike repeated clicks on a field.
    EXPECT_EQ(form.TickCount(), 4);
}

TEST(WizardTest, ButtonStatesAndCancelQuestion) {
    Recorder recorder;
    {
        // A wizard with only its "Start" page.
        TFormWizard wizard;
        // The only page is both first and last: there is nothing to go back or on to, Finished
        // takes the place of Next, and Cancel is disabled as on any last page.
        wizard.show();
        EXPECT_TRUE(wizard.ButtonFinished->isVisible());
        EXPECT_FALSE(wizard.ButtonNext->isVisible());
        EXPECT_FALSE(wizard.ButtonPrior->isEnabled());
        EXPECT_FALSE(wizard.ButtonCancel->isEnabled());
        EXPECT_EQ(wizard.TitlePanel->text(), QStringLiteral("  Start"));
    }
    TFormSimulatedLandscape wizard;
    wizard.show();
    const QString captions[] = {QStringLiteral("Start"), QStringLiteral("Landscape Range"), QStringLiteral("Patch Classes"),
                                QStringLiteral("Number of Landscapes")};
    for (int page = 0; page < 4; ++page) {
        EXPECT_EQ(wizard.TitlePanel->text(), QStringLiteral("  ") + captions[page]);
        EXPECT_EQ(wizard.ButtonPrior->isEnabled(), page != 0);
        EXPECT_EQ(wizard.ButtonCancel->isEnabled(), page != 3);
        EXPECT_EQ(wizard.ButtonFinished->isVisible(), page == 3);
        EXPECT_EQ(wizard.ButtonNext->isVisible(), page != 3);
        if (page < 3) wizard.ButtonNext->click();
    }
    // Cancel is disabled on the last page, so the test steps back to page 2 before it tries the
    // question.
    wizard.ButtonPrior->click();
    EXPECT_EQ(wizard.Pages->currentIndex(), 2);
    // Answering No keeps the wizard open on the same page.
    recorder.rec->Answers = {false};
    wizard.ButtonCancel->click();
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.Pages->currentIndex(), 2);
    EXPECT_EQ(recorder.rec->Questions.last(),
              QStringLiteral("You have not completed the wizard.  Are you sure you wish to cancel?"));

    // Rows: add two, delete the selected one.
    EXPECT_FALSE(wizard.ButtonDeleteClass->isEnabled());
    wizard.ButtonAddClass->click();
    wizard.ButtonAddClass->click();
    EXPECT_EQ(wizard.GridClasses->rowCount(), 2);
    wizard.GridClasses->selectRow(1);
    EXPECT_TRUE(wizard.ButtonDeleteClass->isEnabled());
    wizard.ButtonDeleteClass->click();
    EXPECT_EQ(wizard.GridClasses->rowCount(), 1);

    // "&Finished" with a bad extent: a message, and the wizard stays open.
    wizard.SetPage(3);
    wizard.ButtonFinished->click();
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_TRUE(recorder.rec->Messages.last().contains(QStringLiteral("Western Extent")));
    recorder.rec->Answers = {true};
    // Back to a page where Cancel is enabled; click() on a disabled button does nothing, and the
    // question would not be asked.
    wizard.SetPage(1);
    wizard.ButtonCancel->click();
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
}

TEST(WizardTest, FinishedMakesLandscapesOnTheCanvas) {
    Recorder recorder;
    // A fixed seed makes the random landscapes the same on every run.
    RandomGenerator::Seed(7);
    Scene scene;
    TFormSimulatedLandscape wizard;
    wizard.SetCanvas(scene.canvas.get());
    wizard.EditWest->SetValue(0);
    wizard.EditEast->SetValue(100);
    wizard.EditSouth->SetValue(0);
    wizard.EditNorth->SetValue(100);
    wizard.AddClass();
    // item() gives null for a cell without an item, so these lines rely on AddClass having filled
    // the new row with items.
    wizard.GridClasses->item(0, 2)->setText(QStringLiteral("40"));
    wizard.GridClasses->item(0, 3)->setText(QStringLiteral("200"));
    wizard.GridClasses->item(0, 4)->setText(QStringLiteral("50"));
    wizard.SpinLandscapes->setValue(2);
    // With the box cleared the landscapes go onto the scene's canvas, where Names finds them and
    // the scene frees them.
    wizard.CheckNewCanvas->setChecked(false);
    wizard.show();
    wizard.SetPage(3);
    wizard.ButtonFinished->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted) << recorder.rec->Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(wizard.LandscapesMade(), 2);
    // Each new landscape is placed ahead of the one before, so the second comes first.
    EXPECT_EQ(scene.Names(), (QStringList{QStringLiteral("Simulated Landscape 2"), QStringLiteral("Simulated Landscape 1")}));
}

// A seeded landscape: class shares within tolerance, patches that do not
// overlap (GEOS) and whose union is the extent.
TEST(SimulatedLandscapeTest, SeededLandscapeTilesTheExtent) {
    RandomGenerator::Seed(28);
    TSimulatedLandscapeSettings s;
    s.West = 0;
    s.East = 200;
    s.South = 0;
    s.North = 100;
    // Lake is switched off by its leading false, so its 10 percent does not count. Forest and
    // Meadow take 50 + 30 = 80, and the remaining 20 percent becomes "Unassigned".
    s.Classes = {{true, QStringLiteral("Forest"), 50, 400, 100}, {true, QStringLiteral("Meadow"), 30, 200, 50},
                 {false, QStringLiteral("Lake"), 10, 100, 0}};
    TKVRShapeList layer;
    layer.ShapeType = stPolygon;
    int calls = 0;
    // The callback returns true on each call, which lets the run continue, and counts the calls so
    // that progress reports can be checked.
    ASSERT_TRUE(GenerateLandscape(s, &layer, [&calls](int) { return ++calls > 0; }));
    EXPECT_GT(calls, 3);
    std::map<QString, double> byClass;
    const int classColumn = layer.Table()->FieldByName(QStringLiteral("Class"))->Index();
    double total = 0;
    TGeosRings geos;
    std::vector<TRingSet> patches;
    for (int r = 0; r < layer.ShapeCount(); ++r) {
        TKVRPolygonShape* p = layer.Polygons(r);
        const double a = p->PolygonArea();
        total += a;
        byClass[p->Record()->GetRawValue(classColumn)] += a;
        TRingSet rings;
        for (int k = 0; k < p->PartCount(); ++k) rings.push_back(PartRing(*p->Part(k)));
        patches.push_back(rings);
        EXPECT_EQ(p->FieldByName(QStringLiteral("Patch"))->AsInteger(), r + 1);
    }
    EXPECT_NEAR(total, 20000, 1e-6);
    // The shares are only approximate, and 0.02 of the area allows 400 either way. The total above
    // has to match 200 x 100 almost exactly, because the patches must fill the extent whatever
    // their sizes.
    EXPECT_NEAR(byClass[QStringLiteral("Forest")] / total, 0.5, 0.02);
    EXPECT_NEAR(byClass[QStringLiteral("Meadow")] / total, 0.3, 0.02);
    EXPECT_NEAR(byClass[QStringLiteral("Unassigned")] / total, 0.2, 0.03);
    EXPECT_EQ(byClass.count(QStringLiteral("Lake")), 0u);
    // The pointers are taken only once patches is complete; a later push_back could move its
    // elements and leave them dangling.
    std::vector<const TRingSet*> all;
    for (const TRingSet& p : patches) all.push_back(&p);
    // The union has the same area as the sum of the patches. A gap would lower both, while an
    // overlap would make the union smaller than the sum.
    EXPECT_NEAR(geos.Area(geos.Dissolve(all)), 20000, 1e-6);
    auto box = [](const TRingSet& rings) {
        TDoubleRect r = EmptyExtent();
        for (const TRing& ring : rings)
            for (const TDoublePoint& p : ring) ExtendRect(r, p.X, p.Y);
        return r;
    };
    // Each pair is tested once. Pairs whose bounding boxes lie apart skip the costly GEOS overlay;
    // boxes that only touch go through it, and neighbours sharing just an edge then give an area
    // of practically zero.
    for (std::size_t i = 0; i < patches.size(); ++i)
        for (std::size_t j = i + 1; j < patches.size(); ++j) {
            const TDoubleRect a = box(patches[i]), b = box(patches[j]);
            if (a.XMax < b.XMin || b.XMax < a.XMin || a.YMax < b.YMin || b.YMax < a.YMin) continue;
            const TRingSet overlap = geos.Overlay(patches[i], patches[j], TRingOp::Intersection);
            EXPECT_LT(std::abs(RingSetArea(overlap)), 1e-9) << i << " " << j;
        }

    // Confined to a triangle: the patches cover the triangle only.
    TKVRShapeList area;
    area.ShapeType = stPolygon;
    (new TKVRPolygonShape(&area))->AddPart(RingPart(TRing{{0, 0}, {200, 0}, {0, 100}, {0, 0}}));
    TSimulatedLandscapeSettings confined = s;
    // Only a pointer is stored, so area has to outlive the call that uses these settings.
    confined.ContainedWithin = &area;
    TKVRShapeList inside;
    inside.ShapeType = stPolygon;
    ASSERT_TRUE(GenerateLandscape(confined, &inside));
    std::vector<TRingSet> insidePatches;
    for (int r = 0; r < inside.ShapeCount(); ++r) {
        TRingSet rings;
        for (int k = 0; k < inside.Polygons(r)->PartCount(); ++k) rings.push_back(PartRing(*inside.Polygons(r)->Part(k)));
        insidePatches.push_back(rings);
    }
    std::vector<const TRingSet*> insideAll;
    for (const TRingSet& p : insidePatches) insideAll.push_back(&p);
    // Half of the 200 x 100 rectangle.
    EXPECT_NEAR(geos.Area(geos.Dissolve(insideAll)), 10000, 1e-6);

    // Cancelling leaves the layer empty.
    TKVRShapeList cancelled;
    cancelled.ShapeType = stPolygon;
    // Returning false from the callback stops the run, here as soon as the progress reaches 50.
    // The result is then false.
    EXPECT_FALSE(GenerateLandscape(s, &cancelled, [](int percent) { return percent < 50; }));
    EXPECT_EQ(cancelled.ShapeCount(), 0);
    // Settings refused: shares above 100, a class without size.
    TSimulatedLandscapeSettings bad = s;
    bad.Classes[1].Percent = 60;
    // Forest's 50 plus the new 60 make 110. Lake is switched off and stays out of the sum, which
    // would otherwise be 120.
    EXPECT_TRUE(CheckLandscapeSettings(bad).contains(QStringLiteral("110")));
    // Starting again from the good settings leaves one error at a time, so each refusal can be
    // traced to its own cause.
    bad = s;
    bad.Classes[0].MeanSize = 0;
    EXPECT_FALSE(CheckLandscapeSettings(bad).isEmpty());
    bad = s;
    // Equal limits give an extent of no height.
    bad.North = bad.South;
    EXPECT_FALSE(CheckLandscapeSettings(bad).isEmpty());
}
