// The Overlaping Shapes and Merge Overlays dialogs on the layer-selection
// frame, driven offscreen.
#include "data/ui/OverlayTools.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

#include "controls/SpinEditDouble.h"
#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <geos_c.h>
#include <gtest/gtest.h>

namespace {

// The order of the members counts: rec is created first, and the initialiser of previous then
// hands it to SetErrorReporter, which owns it from there on. rec only looks at it. The destructor
// puts the former reporter back.
struct Reporter {
    TRecordingReporter* rec = new TRecordingReporter;
    std::unique_ptr<TErrorReporter> previous = SetErrorReporter(std::unique_ptr<TErrorReporter>(rec));
    ~Reporter() { SetErrorReporter(std::move(previous)); }
};

// A polygon layer of one axis-aligned box.
TKVRShapeList* Box(TKVRGISImage& canvas, const QString& name, double x0, double y0, double x1, double y1) {
    auto* layer = new TKVRShapeList;
    layer->Name = name;
    layer->ShapeType = stPolygon;
    // The owner passed to the constructor ties the shape to its layer, which is why no separate
    // call adds it.
    auto* s = new TKVRPolygonShape(TShapeOwner(layer));
    auto part = std::make_unique<TKVRShapePointArray>();
    // The first corner is repeated as the fifth vertex to close the ring; UnionArea builds linear
    // rings from these vertices, and GEOS accepts only closed ones.
    for (auto [x, y] : {std::pair{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}) part->AddXY(x, y);
    s->AddPart(std::move(part));
    // Done after the part is in place, so the extent covers the box when the canvas receives the
    // layer.
    layer->RecalcExtent();
    canvas.AddShapeList(layer);
    return layer;
}

// Adds up the polygons one by one. The absolute value makes the direction of the ring irrelevant,
// and other kinds of shape are skipped. Ground covered by two polygons counts twice, so this suits
// results whose shapes do not overlap; UnionArea is for the others.
double Area(TKVRShapeList& layer) {
    double sum = 0;
    for (int i = 0; i < layer.ShapeCount(); ++i)
        if (auto* p = dynamic_cast<TKVRPolygonShape*>(layer.ShapeAt(i))) sum += std::abs(double(p->RawArea()));
    return sum;
}

// The area of the union of the layer's polygons (GEOS, the library shapely wraps).
double UnionArea(TKVRShapeList& layer) {
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> polygons;
    for (int i = 0; i < layer.ShapeCount(); ++i) {
        auto* p = dynamic_cast<TKVRPolygonShape*>(layer.ShapeAt(i));
        if (!p) continue;
        // Every part becomes a polygon of its own without holes, so a part lying inside another
        // adds nothing to the union.
        for (int k = 0; k < p->PartCount(); ++k) {
            TKVRShapePointArray* part = p->Part(k);
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(part->Count()), 2);
            for (int v = 0; v < part->Count(); ++v) {
                const TDoublePoint pt = part->GetVertexXY(v);
                GEOSCoordSeq_setXY_r(h, seq, unsigned(v), pt.X, pt.Y);
            }
            // Ownership moves along the chain: the ring takes the sequence and the polygon takes
            // the ring. Neither may be destroyed separately.
            polygons.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0));
        }
    }
    // The collection takes over the polygons, though not the vector that lists them. That leaves
    // two geometries to destroy, the union and the collection, both before the context handle is
    // finished.
    GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, polygons.data(), unsigned(polygons.size()));
    GEOSGeometry* u = GEOSUnaryUnion_r(h, all);
    double area = 0;
    GEOSArea_r(h, u, &area);
    GEOSGeom_destroy_r(h, u);
    GEOSGeom_destroy_r(h, all);
    GEOS_finish_r(h);
    return area;
}

// Makes the given layers the only ticked ones. The flags are set directly, so the frame's signal
// is emitted by hand to let the form refresh its lists and buttons; an empty list unticks
// everything.
void Tick(TFrameSelectedShapes* frame, std::initializer_list<TKVRShapeList*> layers) {
    for (int i = 0; i < frame->KVRLegendList->ShapeListCount(); ++i) frame->KVRLegendList->GetShapeList(i)->AnalysisChecked = false;
    for (TKVRShapeList* l : layers) l->AnalysisChecked = true;
    emit frame->SelectAllClicked();
}

// Deletes whole families from the top parent down, since a result may hang under its base layer
// and deleting the base takes its children along. The loop starts again from the front each time
// because a deletion changes the list, and it ends only because deleted layers leave that list.
void CloseAll(TKVRGISImage& canvas) {
    while (!canvas.ShapeLists.empty()) {
        TKVRShapeList* l = canvas.ShapeLists.front();
        while (l->Parent()) l = l->Parent();
        delete l;
    }
}

} // namespace

// Both ticked layers are intersected with the base separately. L1 lies wholly inside B and gives 1
// x 1; L2 overlaps it only from 3 to 4 in both directions and gives 1 as well.
TEST(ShapeOverlap, EachTickedLayerGivesANamedChildResult) {
    Reporter reporter;
    TKVRGISImage canvas;
    TKVRShapeList* base = Box(canvas, QStringLiteral("B"), 0, 0, 4, 4);
    TKVRShapeList* l1 = Box(canvas, QStringLiteral("L1"), 1, 1, 2, 2);
    TKVRShapeList* l2 = Box(canvas, QStringLiteral("L2"), 3, 3, 6, 6);
    TFormShapeOverlap form;
    form.SetCanvas(&canvas);
    form.show();
    EXPECT_FALSE(form.SelectedShapes->CalculateButton->isEnabled());
    Tick(form.SelectedShapes, {l1, l2});
    // Three layers are on the canvas and two are ticked, so just B is left to be offered as the
    // base.
    ASSERT_EQ(form.ComboBoxBaseShape->count(), 1);
    form.ComboBoxBaseShape->setCurrentIndex(0);
    EXPECT_TRUE(form.SelectedShapes->CalculateButton->isEnabled());
    EXPECT_FALSE(form.RadioButtonOverwriteBaseFile->isEnabled());
    EXPECT_FALSE(form.EditProximity->isEnabled()); // only for Merge
    form.ComboBoxOverlap->setCurrentIndex(5);
    EXPECT_TRUE(form.EditProximity->isEnabled());
    form.ComboBoxOverlap->setCurrentIndex(0); // Intersect
    form.SelectedShapes->CalculateButton->click();
    QStringList names;
    for (int i = 0; i < base->ChildCount(); ++i) names << base->Children(i)->Name;
    // Sorted so that the test does not depend on the order in which the results are attached. The
    // two areas are equal for the same benefit.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Intersect L1", "Intersect L2"}));
    ASSERT_EQ(base->ChildCount(), 2);
    EXPECT_EQ(base->Children(0)->FileName, QStringLiteral("B")); // the result is named after its base
    EXPECT_DOUBLE_EQ(Area(*base->Children(0)), 1.0);
    EXPECT_DOUBLE_EQ(Area(*base->Children(1)), 1.0);
    EXPECT_TRUE(canvas.ContainsShapeList(base->Children(1)));
    CloseAll(canvas);
}

// Paints each entry of the drop-down list into an image through the list's own delegate and
// examines the pixels. No canvas or layer is needed.
TEST(ShapeOverlap, EachOverlapTypeIsDrawnWithItsPicture) {
    TFormShapeOverlap form;
    QComboBox* box = form.ComboBoxOverlap;
    ASSERT_EQ(box->count(), 8);
    ASSERT_EQ(form.ImageListOverlap.size(), 8u);
    QAbstractItemView* view = box->view(); // the drop-down list
    QAbstractItemDelegate* delegate = view->itemDelegate();
    // The size is taken in device-independent pixels, the unit of the row's rectangle, so the
    // comparison also holds for pictures with a higher pixel ratio.
    const QSize picture = form.ImageListOverlap[0].deviceIndependentSize().toSize();
    const QColor base = view->palette().color(QPalette::Base);
    std::vector<QImage> pictures;
    for (int i = 0; i < box->count(); ++i) {
        SCOPED_TRACE(box->itemText(i).toStdString());
        const QModelIndex index = box->model()->index(i, 0);
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.state = QStyle::State_Enabled;
        option.font = view->font();
        const QSize size = delegate->sizeHint(option, index);
        EXPECT_GE(size.height(), picture.height()); // rows are tall enough for the picture
        // Twenty pixels wider than asked for, to see that the background is filled beyond the end
        // of the text.
        option.rect = QRect(QPoint(0, 0), QSize(size.width() + 20, size.height()));
        QImage row(option.rect.size(), QImage::Format_ARGB32);
        // Magenta marks what the delegate has not touched; any such pixel left after painting
        // counts as unfilled.
        row.fill(Qt::magenta);
        QPainter painter(&row);
        delegate->paint(&painter, option, index);
        painter.end();
        // The whole rectangle is filled; the picture sits at the left top with its
        // result shaded; the text starts 15 pixels after the picture.
        int shaded = 0, unfilled = 0, textLeft = row.width();
        for (int y = 0; y < row.height(); ++y)
            for (int x = 0; x < row.width(); ++x) {
                const QColor c = row.pixelColor(x, y);
                if (c == QColor(Qt::magenta)) ++unfilled;
                // Blue must lead clearly: a pixel of red 130, green 160, blue 200 counts as
                // shaded, since 200 > 190 on both tests, while grey, black and white do not.
                const bool blue = c.blue() > c.red() + 60 && c.blue() > c.green() + 30;
                if (blue && x < picture.width() && y < picture.height()) ++shaded;
                // Finds the leftmost pixel right of the picture that differs from the background.
                // The search starts from the row's width, so a row without text fails the upper
                // bound below.
                if (x >= picture.width() && c != base) textLeft = std::min(textLeft, x);
            }
        EXPECT_EQ(unfilled, 0);
        EXPECT_GT(shaded, 6);
        EXPECT_GE(textLeft, picture.width() + 15);
        EXPECT_LE(textLeft, picture.width() + 18); // the first letter's own side bearing
        const QImage left = row.copy(QRect(QPoint(0, 0), picture));
        // Compared with all earlier pictures, so no two overlap types may share one.
        for (const QImage& other : pictures) EXPECT_NE(left, other);
        pictures.push_back(left);
        EXPECT_FALSE(box->itemIcon(i).isNull()); // the closed list shows it too
        // A selected row keeps its picture's shading visible.
        option.state |= QStyle::State_Selected;
        QImage selected(option.rect.size(), QImage::Format_ARGB32);
        QPainter onSelected(&selected);
        delegate->paint(&onSelected, option, index);
        onSelected.end();
        // The picture must be the same pixel for pixel in a selected row; a highlight drawn across
        // it would change it.
        EXPECT_EQ(selected.copy(QRect(QPoint(0, 0), picture)), left);
    }
}

// The refusals come first and the merge last, on the same form, so a refused attempt must not
// spoil a later one.
TEST(MergeOverlays, UnionOfThreeLayersAndRefusalsOfFewer) {
    Reporter reporter;
    TKVRGISImage canvas;
    TKVRShapeList* a = Box(canvas, QStringLiteral("A"), 0, 0, 2, 2);
    TKVRShapeList* b = Box(canvas, QStringLiteral("B"), 1, 1, 3, 3);
    TKVRShapeList* c = Box(canvas, QStringLiteral("C"), 2, 0, 4, 1);
    TMergeOverlaysForm form;
    form.SetCanvas(&canvas);
    form.show();
    EXPECT_EQ(form.ComboBoxShapeType->currentText(), QStringLiteral("Polygons"));
    EXPECT_FALSE(form.ComboBoxCommonShapeField->isEnabled());
    EXPECT_FALSE(form.SpinEditDouble1->isEnabled());
    Tick(form.FrameSelectedShapes, {});
    EXPECT_EQ(form.MergeButtonClick(), nullptr);
    Tick(form.FrameSelectedShapes, {a});
    EXPECT_FALSE(form.FrameSelectedShapes->CalculateButton->isEnabled());
    // The slot is called directly although the button is disabled, so it has to refuse by itself.
    // The messages below appear in the order of the two calls: none ticked, then one.
    EXPECT_EQ(form.MergeButtonClick(), nullptr);
    EXPECT_EQ(reporter.rec->Messages, (QStringList{"No files are selected.", "Check at least two layers to merge."}));
    Tick(form.FrameSelectedShapes, {a, b, c});
    EXPECT_TRUE(form.FrameSelectedShapes->CalculateButton->isEnabled());
    form.MergedFileNameEdit->setText(QStringLiteral("Territory"));
    TKVRShapeList* merged = form.MergeButtonClick();
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->Name, QStringLiteral("Territory"));
    EXPECT_TRUE(canvas.ContainsShapeList(merged));
    // The union's area by shapely:
    //   python3 -c "from shapely.geometry import box; from shapely.ops import unary_union;
    //     print(unary_union([box(0,0,2,2), box(1,1,3,3), box(2,0,4,1)]).area)"   -> 9.0
    EXPECT_NEAR(UnionArea(*merged), 9.0, 1e-9);
    // The boxes measure 4, 4 and 2, together 10. A and B share 1 x 1, while C only touches them
    // along edges, so the union is 9. Measuring the union makes the check independent of how the
    // overlap is divided among the three shapes.
    EXPECT_EQ(merged->ShapeCount(), 3);
    CloseAll(canvas);
}
