// The canvas's dialogs offscreen: picture save dialogs with recording hooks,
// the georeferencing and image parameter dialogs (world file checked with
// gdalinfo), and the pie-chart dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QImageReader>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QHeaderView>

#include "display/ui/CanvasLabels.h"
#include "display/ui/GeoReferenceImageUnit.h"
#include "display/ui/KVRDataGrid.h"
#include <QGroupBox>
#include "display/ui/MapImageParams.h"
#include "display/ui/PieChartsUnit.h"
#include "display/ui/SaveFileUnit.h"
#include "display/ui/ShapeIDUnit.h"
#include <QTreeWidget>
#include <QToolButton>
#include "model/PieCharts.h"
#include "support/CanvasFixtures.h"
#include "model/support/geometry_fixtures.h"

using namespace geofix;

namespace {

// A canvas showing one polygon of 100 by 75 map units, the same 4:3 shape as the 400 by 300 view.
// The canvas gets the layer by address and does not own it. As the later member, the layer is
// destroyed first, while the canvas still exists.
struct SaveScene {
    std::unique_ptr<TKVRGISImage> canvas = MakeCanvas(400, 300);
    TKVRShapeList layer;
    SaveScene() {
        AddPolygon(layer, {Box(0, 0, 100, 75)});
        canvas->AddShapeList(&layer);
    }
};

// Runs gdalinfo and cuts the first pair of brackets out of the first output line that starts with
// the corner's name. A line such as "Upper Left  (     895.000,    2105.000)" gives "895.000,
// 2105.000", because simplified() squeezes the padding to single blanks. When gdalinfo does not
// start, or no line matches, the result is an empty string and the caller's comparison fails.
QString GdalCorner(const QString& file, const char* corner) {
    QProcess p;
    p.start(QStringLiteral("gdalinfo"), {file});
    p.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QLatin1String(corner))) return line.section('(', 1).section(')', 0, 0).simplified();
    return QString();
}

} // namespace

TEST(SaveDialogs, BitmapSizeKeepsTheWindowsShape) {
    TBitmapFormatForm form;
    form.SetPictureSize(400, 300);
    form.show();
    form.SpinEditBitmapWidth->setValue(800);
    // The height follows the 400 by 300 picture: 800 * 300 / 400 = 600. The size estimate is four
    // bytes a pixel, 800 * 600 * 4 = 1920000.
    EXPECT_EQ(form.LabelHeight->text(), "600");
    EXPECT_EQ(form.LabelFileSize->text(), "File Size Estimate: 1920000");
    EXPECT_EQ(form.BitmapHeight(), 600);
    QStringList topics;
    // The hook records the topic in place of opening help. Comparing the whole list afterwards
    // also proves that the topic was asked for exactly once.
    form.RYNOnHelp = [&](QObject*, const QString& topic) { topics << topic; };
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text().contains("Help")) b->click();
    EXPECT_EQ(topics, QStringList{"savebitmap.htm"});

    TJPEGFormatForm jpeg;
    jpeg.SetPictureSize(400, 300);
    jpeg.show();
    // The JPEG form keeps the same proportion: 1000 * 300 / 400 = 750.
    jpeg.SpinEditImageWidth->setValue(1000);
    EXPECT_EQ(jpeg.LabelHeight->text(), "750");
    EXPECT_EQ(jpeg.SpinEditCompression->value(), 10);
}

TEST(SaveDialogs, PictureByExtensionAndTheOtherButtons) {
    SaveScene scene;
    ReporterScope reporter;
    QTemporaryDir dir;
    TSaveFile dialog;
    dialog.SetCanvas(scene.canvas.get());
    QString chosen;
    // Takes the place of the file chooser. The name is captured by reference, so each step below
    // sets it before clicking the button.
    dialog.ChoosePictureFile = [&](QWidget*, const QString& filter) {
        EXPECT_TRUE(filter.contains("*.emf"));
        return chosen;
    };
    // Takes the place of running the format dialogs modally, which would block the test. The
    // bitmap form gets a width of 800, so its file must be 800 by 600. The JPEG form keeps its
    // size, so those files stay at the canvas's 400 by 300.
    dialog.ExecDialog = [](QDialog& d) {
        if (auto* bitmap = qobject_cast<TBitmapFormatForm*>(&d)) {
            d.show();
            bitmap->SpinEditBitmapWidth->setValue(800);
        }
        if (auto* jpeg = qobject_cast<TJPEGFormatForm*>(&d)) {
            d.show();
            jpeg->SpinEditCompression->setValue(80);
            jpeg->CheckBoxGrayScale->setChecked(true);
        }
        return int(QDialog::Accepted);
    };
    // The last entry shows that the extension is matched without regard to case.
    const struct {
        const char* name;
        QSize size;
        const char* format;
    } pictures[] = {{"map.bmp", {800, 600}, "bmp"}, {"map.jpg", {400, 300}, "jpeg"},
                    {"map.JPG", {400, 300}, "jpeg"}};
    for (const auto& c : pictures) {
        chosen = dir.filePath(c.name);
        // Each click closes the dialog, so it is shown again on every pass.
        dialog.show();
        dialog.BitBtnSaveAsGrahicClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
        QImageReader reader(chosen);
        EXPECT_EQ(reader.format(), c.format) << c.name;
        EXPECT_EQ(reader.size(), c.size) << c.name;
    }
    chosen = dir.filePath("map.emf");
    dialog.BitBtnSaveAsGrahicClick();
    EXPECT_TRUE(QFile::exists(chosen));

    // Another extension (".jpeg" too) saves nothing and says why; the dialog
    // closes as on every other path.
    for (const char* name : {"map.png", "map.jpeg"}) {
        chosen = dir.filePath(name);
        dialog.show();
        // The dialog still holds Accepted from an earlier save. Clearing it makes the check below
        // depend on this click alone.
        dialog.setResult(0);
        dialog.BitBtnSaveAsGrahicClick();
        EXPECT_FALSE(QFile::exists(chosen)) << name;
        EXPECT_EQ(reporter.Messages().last(), "Pictures are saved as .bmp, .jpg or .emf files.");
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << name;
        EXPECT_FALSE(dialog.isVisible()) << name;
    }

    // Without a legend the selected file cannot be saved.
    dialog.BitBtnCurrentFileClick();
    EXPECT_EQ(reporter.Messages().last(), "There is no active legend or file selected.");

    // The overlay button hands the canvas to the data module's hook.
    TKVRGISImage* handed = nullptr;
    // The hook is shared by the whole class, not held by this dialog. The lambda refers to a local
    // variable, so the hook must be emptied before the test ends, or a later call would write to a
    // variable that is gone.
    TSaveFile::SaveOverlayHook() = [&](QWidget*, TKVRGISImage* c) { handed = c; };
    dialog.BitBtnSaveAsGISClick();
    EXPECT_EQ(handed, scene.canvas.get());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    TSaveFile::SaveOverlayHook() = nullptr;
}

// The refused picture, run as the main window runs the dialog: when its modal
// loop ends nothing is left that takes the main window's mouse (no modal
// window still showing, no grab, no override cursor).
TEST(SaveDialogs, RefusedPictureLeavesTheMouseFree) {
    SaveScene scene;
    ReporterScope reporter;
    QTemporaryDir dir;
    QWidget main;
    main.resize(300, 200);
    main.show();
    TSaveFile dialog(&main);
    dialog.SetCanvas(scene.canvas.get());
    dialog.ChoosePictureFile = [&](QWidget*, const QString&) { return dir.filePath("map.png"); };
    // Queued before exec(), which does not return until the dialog closes. The click is delivered
    // once the modal loop is running.
    QTimer::singleShot(0, &dialog, [&] { dialog.BitBtnSaveAsGrahic->click(); });
    dialog.exec();
    QApplication::processEvents();
    // value(0) gives an empty string when nothing was reported, so a missing message fails the
    // comparison and does not read past the list.
    EXPECT_EQ(reporter.Messages().value(0), "Pictures are saved as .bmp, .jpg or .emf files.");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(main.isEnabled());
}

namespace {
// A 100 x 50 white picture with a black block, without a world file.
struct Scan {
    // Must stay the first member, as the picture's path is built from it during initialization.
    // The directory and the files written beside the picture go away with the fixture.
    QTemporaryDir dir;
    QString picture = dir.filePath("scan.png");
    TKVRImageLayer layer;
    Scan() {
        QImage image(100, 50, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 20; y < 30; ++y)
            for (int x = 40; x < 60; ++x) image.setPixelColor(x, y, Qt::black);
        image.save(picture);
        // The name is set by hand because AssignBitmap receives pixels alone, and the world file's
        // name is derived from the picture's name.
        layer.FileName = picture;
        layer.AssignBitmap(image);
    }
};
// Types a reference point's map coordinates into the grid's cells.
void SetMap(TKVRDataGrid* grid, int row, const char* x, const char* y) {
    // Column 0 takes X and column 1 takes Y, each through the grid's own editor, and a value
    // counts once PostEdit accepts it. A failed ASSERT here leaves this helper but not the calling
    // test, which goes on with the old cell values.
    for (int column : {0, 1}) {
        grid->setCurrentIndex(grid->GridModel()->index(row, column));
        grid->EditCell();
        ASSERT_NE(grid->Editor(), nullptr);
        grid->Editor()->setText(QString::fromLatin1(column == 0 ? x : y));
        ASSERT_TRUE(grid->PostEdit());
    }
}
} // namespace

TEST(GeoReferenceDialog, TwoTypedPointsWriteAWorldFileGdalReads) {
    Scan scan;
    ReporterScope reporter;
    TFormGeoReferenceImages dialog;
    dialog.SetLayer(&scan.layer);
    dialog.show();
    // Two points are the fewest that fix a scale and an origin on both axes, so the button stays
    // off with none and with one.
    EXPECT_FALSE(dialog.BitBtnApply->isEnabled());
    dialog.PictureClick(QPoint(10, 10));
    EXPECT_FALSE(dialog.BitBtnApply->isEnabled());
    dialog.PictureClick(QPoint(90, 40));
    EXPECT_TRUE(dialog.BitBtnApply->isEnabled());
    // The clicked pixel stands in for the map point, shown with six decimals.
    EXPECT_EQ(dialog.KVRDataGrid->GridModel()->index(1, 0).data().toString(), "90.000000");
    SetMap(dialog.KVRDataGrid, 0, "1000", "2000");
    SetMap(dialog.KVRDataGrid, 1, "1800", "1700");
    ASSERT_TRUE(dialog.BitBtnApplyClick());
    // Between the two clicks X runs 800 map units over 80 pixels, which gives 10. Y falls 300
    // units over 30 pixels, which gives -10, negative because rows count downward while map Y
    // grows upward.
    EXPECT_DOUBLE_EQ(scan.layer.A, 10);
    EXPECT_DOUBLE_EQ(scan.layer.E, -10);
    const QString world = scan.dir.filePath("scan.pgw");
    EXPECT_EQ(TFormGeoReferenceImages::WorldFileName(scan.picture), world);
    QFile f(world);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The six lines are A, the two rotations, E and the centre of the top left pixel. That centre
    // follows from the first point: 1000 - 10 * 10 = 900 and 2000 + 10 * 10 = 2100.
    EXPECT_EQ(f.readAll(), "10\n0\n0\n-10\n900\n2100\n");
    // gdalinfo scan.png: the clicked pixels' centres on the typed points.
    EXPECT_EQ(GdalCorner(scan.picture, "Upper Left"), "895.000, 2105.000");
    EXPECT_EQ(GdalCorner(scan.picture, "Lower Right"), "1895.000, 1605.000");
    EXPECT_EQ(scan.layer.GetExtent(), (TDoubleRect{895, 1605, 1895, 2105}));
    // The layer took the picture without the marks, white made transparent.
    EXPECT_EQ(scan.layer.Bitmap().pixelColor(10, 10).alpha(), 0);
    EXPECT_EQ(scan.layer.Bitmap().pixelColor(45, 25), QColor(Qt::black));

    // Points in one pixel column keep the dialog open with the fit's message.
    TFormGeoReferenceImages again;
    again.SetLayer(&scan.layer);
    again.show();
    again.PictureClick(QPoint(10, 10));
    // Both clicks have x = 10, so the pixel distance to divide by is zero and no horizontal scale
    // can be found.
    again.PictureClick(QPoint(10, 40));
    EXPECT_FALSE(again.BitBtnApplyClick());
    EXPECT_TRUE(reporter.Messages().last().contains("same pixel column"));
}

// The picture's transparent parts show the ground it lies on, each time it is
// shown again; the reference grid names its two map columns.
TEST(GeoReferenceDialog, TransparentPartsShowTheGroundAndTheGridNamesItsColumns) {
    Scan scan;
    TFormGeoReferenceImages dialog;
    dialog.SetLayer(&scan.layer);
    dialog.resize(700, 400);
    dialog.show();
    // The real mouse clicks and the grabbed picture below need a window that is actually on show.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QAbstractItemModel* model = dialog.KVRDataGrid->horizontalHeader()->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Map Scale X");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Map Scale Y");
    EXPECT_TRUE(dialog.KVRDataGrid->horizontalHeader()->isVisible());

    const QColor ground = dialog.Picture->palette().color(dialog.Picture->backgroundRole());
    // With a white ground, the transparent and the opaque picture would look alike and the checks
    // below would prove nothing.
    ASSERT_NE(ground, QColor(Qt::white));
    // Every white pixel of the picture (white is the automatic transparent
    // colour) shows the ground; the black block stays black.
    const auto check = [&](const char* when, const QColor& clear) {
        SCOPED_TRACE(when);
        const QImage shown = dialog.DisplayedBitmap();
        ASSERT_EQ(shown.size(), QSize(100, 50));
        int wrong = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool block = x >= 40 && x < 60 && y >= 20 && y < 30;
                wrong += shown.pixelColor(x, y) != (block ? QColor(Qt::black) : clear);
            }
        EXPECT_EQ(wrong, 0);
        QApplication::processEvents();
        const QImage drawn = dialog.Picture->grab().toImage();
        EXPECT_EQ(drawn.pixelColor(5, 5), clear);
        EXPECT_EQ(drawn.pixelColor(50, 25), QColor(Qt::black));
    };
    check("first showing", ground);
    const QPoint box(8, dialog.CheckBoxTransparent->height() / 2);  // on the tick box
    QTest::mouseClick(dialog.CheckBoxTransparent, Qt::LeftButton, {}, box);
    ASSERT_FALSE(dialog.CheckBoxTransparent->isChecked());
    check("not transparent", QColor(Qt::white));
    QTest::mouseClick(dialog.CheckBoxTransparent, Qt::LeftButton, {}, box);
    ASSERT_TRUE(dialog.CheckBoxTransparent->isChecked());
    check("transparent again", ground);
}

TEST(GeoReferenceDialog, DeletingTheMiddleMarkRenumbersTheOthers) {
    Scan scan;
    TFormGeoReferenceImages dialog;
    dialog.SetLayer(&scan.layer);
    // Without transparency a pixel whose mark is removed must read white again. Otherwise it would
    // show the ground colour.
    dialog.CheckBoxTransparent->setChecked(false);
    dialog.show();
    for (QPoint p : {QPoint(10, 10), QPoint(50, 5), QPoint(90, 40)}) dialog.PictureClick(p);
    EXPECT_EQ(dialog.DisplayedBitmap().pixelColor(50, 5), QColor(Qt::red));
    // The rectangle lies on row 1, the middle point at (50, 5).
    dialog.KVRDataGrid->SelectRect({0, 1, 1, 1});
    dialog.BitBtnDeletePointClick();
    ASSERT_EQ(dialog.PointCount(), 2);
    QPoint second;
    // After the deletion, row 1 must hold what was row 2. This shows that pixel and map values
    // move up together.
    ASSERT_TRUE(dialog.PixelOfRow(1, second));
    EXPECT_EQ(second, QPoint(90, 40));
    // The pixel columns are kept out of sight.
    EXPECT_EQ(dialog.KVRDataGrid->GridModel()->columnCount(), 2);
    EXPECT_EQ(dialog.DisplayedBitmap().pixelColor(50, 5), QColor(Qt::white));
    EXPECT_EQ(dialog.DisplayedBitmap().pixelColor(90, 40), QColor(Qt::red));
    // The working picture never holds marks.
    EXPECT_EQ(dialog.WorkingBitmap().pixelColor(10, 10), QColor(Qt::white));
}

TEST(GeoReferenceDialog, ImageParametersAreChecked) {
    Scan scan;
    ReporterScope reporter;
    TFormMapImageParams params;
    params.SetLayer(&scan.layer);
    params.show();
    // The cases are ordered by the check they reach: an empty box, then a zero height, then a zero
    // width beside a valid height, then text that is no number.
    const struct {
        const char* height;
        const char* width;
        const char* message;
    } cases[] = {{"", "2", "All fields must have a value."},
                 {"0", "2", "Pixel Height can not be zero."},
                 {"-2", "0", "Pixel Width can not be zero."},
                 {"-2", "x1", "'x1' is not a valid floating point value"}};
    // These four boxes hold valid numbers throughout, so each message can come from the height or
    // the width alone.
    params.EditUpperLeftX->setText("100");
    params.EditUpperLeftY->setText("200");
    params.EditRotationX->setText("0");
    params.EditRotationY->setText("0");
    for (const auto& c : cases) {
        params.EditPixelHeight->setText(c.height);
        params.EditPixelWidth->setText(c.width);
        params.BitBtnApplyClick();
        EXPECT_EQ(reporter.Messages().last(), c.message);
        EXPECT_TRUE(params.isVisible());
        // A refused entry must leave the layer untouched as well as keep the dialog open.
        EXPECT_FALSE(scan.layer.Georeferenced);
    }
    params.EditPixelHeight->setText("-2");
    params.EditPixelWidth->setText("2");
    params.BitBtnApplyClick();
    EXPECT_TRUE(scan.layer.Georeferenced);
    EXPECT_DOUBLE_EQ(scan.layer.C, 100);
    EXPECT_EQ(params.result(), QDialog::Accepted);
}

// Enter pressed outside the grid applies once two reference points exist and
// does nothing before; it never deletes a reference point. Enter in the grid's
// last cell starts a new row, which the next click on the picture fills.
TEST(GeoReferenceDialog, EnterAppliesAndTheGridsNewRowTakesTheNextPoint) {
    Scan scan;
    TFormGeoReferenceImages dialog;
    dialog.SetLayer(&scan.layer);
    dialog.show();
    // Keyboard focus is given to widgets of the active window. Without this, focusWidget() below
    // could return null.
    QApplication::setActiveWindow(&dialog);
    dialog.PictureClick(QPoint(10, 10));
    dialog.CheckBoxTransparent->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog.CheckBoxTransparent, Qt::Key_Return);
    // The count is checked as well as the visibility, because Enter must not reach the button that
    // deletes a point.
    EXPECT_EQ(dialog.PointCount(), 1);
    EXPECT_TRUE(dialog.isVisible());

    dialog.PictureClick(QPoint(90, 40));
    SetMap(dialog.KVRDataGrid, 0, "1000", "2000");
    // The second point's map values typed with real keys; Enter after the last one.
    TKVRDataGrid* grid = dialog.KVRDataGrid;
    grid->setFocus(Qt::TabFocusReason);
    grid->setCurrentIndex(grid->GridModel()->index(1, 0));
    // Typing opens a cell editor that takes the focus, so the keys after this go to whichever
    // widget has it and no longer to the grid.
    QTest::keyClicks(grid, "1800");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "1700");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The new row has no picture pixel yet. It counts as a row of the grid but not as a reference
    // point, hence three rows and two points.
    EXPECT_EQ(grid->GridModel()->rowCount(), 3);
    EXPECT_EQ(dialog.PointCount(), 2);
    EXPECT_TRUE(dialog.isVisible());
    dialog.PictureClick(QPoint(50, 25));
    // Still three rows: the click filled the waiting row and did not add a fourth.
    EXPECT_EQ(grid->GridModel()->rowCount(), 3);
    EXPECT_EQ(dialog.PointCount(), 3);
    // Chosen to lie exactly on the transform of the first two points: 1000 + 40 * 10 = 1400 and
    // 2000 - 15 * 10 = 1850. The fit over three points therefore still gives 10 and -10.
    SetMap(grid, 2, "1400", "1850");

    dialog.CheckBoxTransparent->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog.CheckBoxTransparent, Qt::Key_Return);
    EXPECT_EQ(dialog.PointCount(), 3);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_DOUBLE_EQ(scan.layer.A, 10);
    EXPECT_DOUBLE_EQ(scan.layer.E, -10);
    EXPECT_TRUE(QFile::exists(scan.dir.filePath("scan.pgw")));
}

// Enter in a parameter box applies the typed parameters.
TEST(GeoReferenceDialog, EnterInTheImageParametersApplies) {
    Scan scan;
    TFormMapImageParams params;
    params.SetLayer(&scan.layer);
    params.show();
    QApplication::setActiveWindow(&params);
    const std::pair<QLineEdit*, const char*> typed[] = {{params.EditUpperLeftX, "101"}, {params.EditUpperLeftY, "199"},
                                                        {params.EditPixelWidth, "2"},   {params.EditPixelHeight, "-2"},
                                                        {params.EditRotationX, "0"},    {params.EditRotationY, "0"}};
    for (const auto& [edit, text] : typed) {
        // Emptied first, so that the typed keys are not added to a value the dialog put there.
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    params.EditPixelHeight->setFocus(Qt::TabFocusReason);
    QTest::keyClick(params.EditPixelHeight, Qt::Key_Return);
    EXPECT_EQ(params.result(), QDialog::Accepted);
    EXPECT_TRUE(scan.layer.Georeferenced);
    EXPECT_DOUBLE_EQ(scan.layer.A, 2);
    EXPECT_DOUBLE_EQ(scan.layer.E, -2);
    EXPECT_DOUBLE_EQ(scan.layer.C, 101);
}

TEST(GeoReferenceDialog, CancellingFailsTheLoad) {
    Scan scan;
    auto canvas = MakeCanvas(200, 100);
    int asked = 0;
    // The picture has no world file, so the canvas asks this hook. Setting cancel makes
    // AddImageLayer give up and return null, and the count shows that it does not ask a second
    // time.
    canvas->OnGeoReferenceImage = [&](void*, TKVRImageLayer*, bool& cancel, bool&) {
        ++asked;
        cancel = true;
    };
    EXPECT_EQ(canvas->AddImageLayer(scan.picture), nullptr);
    EXPECT_EQ(asked, 1);
    InstallGeoReferenceHandler(*canvas);
    EXPECT_TRUE(bool(canvas->OnGeoReferenceImage));
}

TEST(PieChartsDialog, FieldListsAndRadii) {
    auto canvas = MakeCanvas(200, 100);
    TKVRShapeList sites;
    // Two numeric columns with a text column between them. The dialog must offer A and B and pass
    // over NAME, so list positions differ from column positions.
    sites.Name = "sites";
    AddColumn(sites, "A", ftFloat);
    AddColumn(sites, "NAME", ftString);
    AddColumn(sites, "B", ftInteger);
    SetCell(sites, AddPoint(sites, 1, 1), "A", "3");
    TKVRShapeList names;
    names.Name = "names";
    AddColumn(names, "NAME", ftString);
    AddPoint(names, 2, 2);
    canvas->AddShapeList(&sites);
    canvas->AddShapeList(&names);

    TFormPieCharts dialog;
    dialog.SetCanvas(canvas.get());
    EXPECT_EQ(dialog.SpinEditMin->value(), 10);
    EXPECT_EQ(dialog.SpinEditMax->value(), 30);
    ASSERT_EQ(dialog.ComboBoxShapes->count(), 2);
    // Found by name, so the test does not depend on the order in which the box lists the layers.
    dialog.ComboBoxShapes->setCurrentIndex(dialog.ComboBoxShapes->findText("names"));
    EXPECT_EQ(dialog.CheckListBoxFields->count(), 0);
    EXPECT_FALSE(dialog.ButtonApply->isEnabled());
    dialog.ComboBoxShapes->setCurrentIndex(dialog.ComboBoxShapes->findText("sites"));
    ASSERT_EQ(dialog.CheckListBoxFields->count(), 2);
    dialog.CheckListBoxFields->item(0)->setCheckState(Qt::Checked);
    dialog.CheckListBoxFields->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dialog.ButtonApply->isEnabled());
    // The minimum is raised to 40 while the maximum still stands at 30. The old maximum must not
    // hold it back, as both values are read on Apply.
    dialog.SpinEditMin->setValue(40);
    dialog.SpinEditMax->setValue(50);
    dialog.ButtonApplyClick();
    TKVRPieCharts& pies = canvas->PieCharts();
    EXPECT_EQ(pies.FieldList, "A,B");
    EXPECT_TRUE(pies.Active);
    EXPECT_EQ(pies.Layer, &sites);
    EXPECT_EQ(pies.MinRadius, 40);
    EXPECT_EQ(pies.MaxRadius, 50);
    // Apply builds the field list anew from the ticks, so A disappears and is not left over from
    // the first time.
    dialog.CheckListBoxFields->item(0)->setCheckState(Qt::Unchecked);
    dialog.ButtonApplyClick();
    EXPECT_EQ(pies.FieldList, "B");
    dialog.BitBtnClick();
    EXPECT_FALSE(pies.Active);
}

TEST(ShapeIDWindow, ListsShapesOnceAndFollowsRemovals) {
    auto canvas = MakeCanvas(200, 100);
    TKVRShapeList fixes;
    AddColumn(fixes, "WEIGHT", ftFloat);
    AddColumn(fixes, "ID", ftString);
    TKVRPointShape* a = AddPoint(fixes, 1, 1);
    TKVRPointShape* b = AddPoint(fixes, 2, 2);
    TKVRPointShape* c = AddPoint(fixes, 3, 3);
    SetCell(fixes, a, "ID", "a");
    canvas->AddShapeList(&fixes);
    TFormShapeID window;
    window.AddShape("fixes (Record: 1)", a);
    window.AddShape("fixes (Record: 2)", b);
    // The same shape is offered again. It gets no second entry and stays the current one.
    window.AddShape("fixes (Record: 1)", a);
    EXPECT_EQ(window.Count(), 2);
    EXPECT_EQ(window.CurrentShape(), a);
    ASSERT_EQ(window.O32InspectorGrid->topLevelItemCount(), 2);
    // The inspector has one row per column of the record, with the value in the second text
    // column. ID was added after WEIGHT, so it is row 1.
    EXPECT_EQ(window.O32InspectorGrid->topLevelItem(1)->text(1), "a");
    EXPECT_TRUE(window.SpeedButtonBlinkShape->isEnabled());

    // Editing a float value writes it into the record (typed with a comma or a point).
    window.O32InspectorGrid->topLevelItem(0)->setText(1, "2.5");
    EXPECT_DOUBLE_EQ(Cell(fixes, "WEIGHT", 0).toDouble(), 2.5);

    // Removing the first of three makes the new first current.
    window.AddShape("fixes (Record: 3)", c);
    window.SelectShape(a);
    // This button takes the shape off the window's list and leaves the layer alone: all three
    // shapes are still counted further down.
    window.SpeedButtonDeleteShapeClick();
    EXPECT_EQ(window.Count(), 2);
    EXPECT_EQ(window.CurrentShape(), b);

    // Deleting asks first; No changes nothing.
    ReporterScope reporter;
    // The scope above must be in place first. If the active reporter is not the recording one,
    // this cast throws.
    auto& recorder = dynamic_cast<TRecordingReporter&>(ErrorReporter());
    recorder.Answers = {false};
    window.SpeedButtonTrashClick();
    EXPECT_EQ(fixes.ShapeCount(), 3);
    EXPECT_EQ(recorder.Questions.size(), 1);
    recorder.Answers = {true};
    window.SpeedButtonTrashClick();
    // The current shape b is deleted from the layer itself, and its entry goes with it, which
    // leaves c as the single entry.
    EXPECT_EQ(fixes.ShapeCount(), 2);
    EXPECT_EQ(window.Count(), 1);

    // A shape freed elsewhere leaves the list; so do the shapes of a freed layer.
    fixes.RemoveShape(c);
    EXPECT_EQ(window.Count(), 0);
    EXPECT_EQ(window.O32InspectorGrid->topLevelItemCount(), 0);
    {
        // This layer was never added to the canvas. The window must learn of its destruction from
        // the shape or its layer, or it would keep a dangling pointer.
        TKVRShapeList gone;
        window.AddShape("gone", AddPoint(gone, 5, 5));
        EXPECT_EQ(window.Count(), 1);
    }
    EXPECT_EQ(window.Count(), 0);
}

TEST(ShapeIDWindow, SpawnTakesTheTypeOfTheFirstShapeCopied) {
    auto canvas = MakeCanvas(200, 100);
    TKVRShapeList points, polygons;
    TKVRPointShape* p = AddPoint(points, 1, 1);
    TKVRPolygonShape* q = AddPolygon(polygons, {Box(0, 0, 5, 5)});
    canvas->AddShapeList(&points);
    canvas->AddShapeList(&polygons);
    TFormShapeID window;
    window.AddShape("point", p);
    window.AddShape("polygon", q);
    window.ListBox->selectAll();
    // The click returns a plain pointer to a new layer, which the test takes over. Declared after
    // the canvas, it is freed while the canvas is still there.
    std::unique_ptr<TKVRShapeList> spawned(window.SpeedButtonCopyShapesClick());
    ASSERT_TRUE(spawned);
    // Entries are copied from the last to the first: the polygon comes first.
    EXPECT_EQ(spawned->Name, "Shape Copy");
    EXPECT_EQ(spawned->ShapeType, stPolygon);
    // The polygon is copied first and sets the layer's type. The point does not fit that type and
    // is not copied.
    EXPECT_EQ(spawned->ShapeCount(), 1);
    EXPECT_EQ(window.Count(), 1);
    // The remaining entry is the original polygon, not its copy in the new layer.
    EXPECT_EQ(window.ShapeAt(0), q);
    EXPECT_TRUE(canvas->ContainsShapeList(spawned.get()));
}

TEST(LabelsDialog, JoinsCheckedColumnsAndTurnsTheSample) {
    auto canvas = MakeCanvas(200, 100);
    TKVRShapeList fixes;
    AddColumn(fixes, "ID", ftString);
    AddColumn(fixes, "SEX", ftString);
    TKVRPointShape* p = AddPoint(fixes, 1, 1);
    SetCell(fixes, p, "ID", "v1");
    SetCell(fixes, p, "SEX", "v2");
    canvas->AddShapeList(&fixes);
    TCanvasLabel dialog;
    dialog.AttachCanvas(canvas.get());
    dialog.show();
    // Called directly, as if the layer had been ticked in the legend. It switches the layer's
    // labels on and fills the column list used below.
    dialog.FrameSelectedShapesKVRLegendListCheck(&fixes, true);
    EXPECT_TRUE(fixes.ShowLabels);
    ASSERT_EQ(dialog.ListViewFields->topLevelItemCount(), 2);
    // One record: its value repeats as the sample.
    EXPECT_EQ(dialog.ListViewFields->topLevelItem(0)->text(1), "v1, v1, v1, v1...");
    dialog.ListViewFields->topLevelItem(0)->setCheckState(0, Qt::Checked);
    dialog.ListViewFields->topLevelItem(1)->setCheckState(0, Qt::Checked);
    // The button's index is the placement code stored in the labels, checked as 4 below.
    dialog.PlacementButtons[4]->click();
    // Turning the control updates the title and the sample at once. The shape's own label is
    // checked after the calculate click, which writes text, placement and angle together.
    dialog.JvRadioControl->setValue(90);
    EXPECT_EQ(dialog.GroupBoxAngle->title(), QString::fromUtf8("Label Angle (90°) :"));
    EXPECT_EQ(dialog.SampleLabel.Rotation, 90);
    dialog.FrameSelectedShapes1CalculateButtonClick();
    EXPECT_EQ(p->GetLabels().Text, "v1, v2");
    EXPECT_EQ(p->GetLabels().Placement, 4);
    EXPECT_EQ(p->GetLabels().Rotation, 90);
    // No column ticked empties the labels.
    dialog.ListViewFields->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    dialog.ListViewFields->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    // Calculating with nothing ticked must overwrite the earlier "v1, v2" with an empty text, not
    // skip the shape.
    dialog.FrameSelectedShapes1CalculateButtonClick();
    EXPECT_TRUE(p->GetLabels().Text.isEmpty());
}
