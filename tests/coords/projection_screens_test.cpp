// Pictures of the projections and datums dialog, its parameter dialogs, the
// datum list and the conversion window, kept as test artefacts in
// tests/artefacts of the build tree. Under the offscreen platform the widgets
// are grabbed; under Xvfb (ctest's coords_projection_screens_xvfb) the real
// screen is read back. The checks are on the layout: every control inside its
// window, none hidden under another, captions not cut off.
#include "coords/ui/DatumsUnit.h"
#include "coords/ui/ProjectionConvertForm.h"

#include "settings/ProgramIniFile.h"
#include "coords/ProjectionsUnit.h"
#include "display/ui/GISImage.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// True when Qt runs on an X server. It selects how pictures are taken, whether to wait for
// drawing, and the file name suffix.
bool OnRealScreen() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Keeps handling events until the time is up; a plain sleep would stop the widgets from painting
// while the screen is being waited for.
void Wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Handles pending events first so that the picture shows the current state. On a real screen it
// copies the screen area under the widget, so a window lying on top would appear in it; otherwise
// the widget draws itself into the image.
QImage Shot(QWidget* widget) {
    QApplication::processEvents();
    if (OnRealScreen()) {
        Wait(300);
        // The widget's own origin in global coordinates, which leaves the window frame out of the
        // picture.
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        return widget->screen()->grabWindow(0, at.x(), at.y(), widget->width(), widget->height()).toImage();
    }
    return widget->grab().toImage();
}

// Replaces the picture of an earlier run. The suffix keeps the real-screen and offscreen pictures
// apart, as both go into one directory.
void Keep(const QImage& image, const QString& name) {
    const QString dir = QStringLiteral(OSTREL_BIN_DIR "/../tests/artefacts");
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + (OnRealScreen() ? QStringLiteral("_xvfb.png") : QStringLiteral(".png")));
}

// Every visible control lies inside the window, its text fits, and no two
// controls of one parent overlap.
void CheckLayout(QWidget* window) {
    SCOPED_TRACE(window->windowTitle().toStdString());
    const QRect inside = window->rect();
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // The window must already be shown, or everything is skipped here. Dialogs owned by the
        // window are windows themselves and are checked on their own, and controls on a tab page
        // that is not current count as invisible.
        if (!w->isVisible() || w->isWindow()) continue;
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLabel*>(w) && !qobject_cast<QLineEdit*>(w) &&
            !qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QGroupBox*>(w))
            continue;
        controls << w;
        // A control's geometry is relative to its direct parent, so nested controls are mapped to
        // the window before the comparison.
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(r)) << w->metaObject()->className() << " " << w->objectName().toStdString();
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        // The ampersand marks the shortcut letter and is not drawn, so "&Apply" is measured as
        // "Apply".
        text.remove(QLatin1Char('&'));
        // Captions with line breaks are left out because the text is measured as a single line.
        if (!text.isEmpty() && !text.contains(QLatin1Char('\n')) && !qobject_cast<QGroupBox*>(w))
            EXPECT_GE(w->width(), w->fontMetrics().horizontalAdvance(text)) << text.toStdString();
    }
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls[i], *b = controls[j];
            // Only siblings are compared: their geometries share one coordinate system, and a
            // control inside a group box rightly overlaps the box. Controls that merely touch
            // pass, such as one at x 0 with width 10 beside one at x 10.
            if (a->parentWidget() != b->parentWidget()) continue;
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << a->metaObject()->className() << " and " << b->metaObject()->className();
        }
}

// Showing comes first because the layout check skips invisible controls. Hiding at the end keeps
// this window from covering the next one on a real screen.
void ShowAndKeep(QWidget* window, const QString& name) {
    window->show();
    QApplication::processEvents();
    if (OnRealScreen()) Wait(300);
    CheckLayout(window);
    const QImage image = Shot(window);
    EXPECT_FALSE(image.isNull());
    Keep(image, name);
    window->hide();
}

}  // namespace

TEST(ProjectionScreens, DialogsAndConversionWindow) {
    // The reporter is shared by the whole program, so the previous one is kept and put back at the
    // end. Until then errors are recorded.
    auto previous = SetErrorReporter(std::make_unique<TRecordingReporter>());
    QTemporaryDir dir;
    // A settings file in a temporary directory keeps the user's own settings out of the pictures.
    TRYNRegIniFile store(dir.filePath(QStringLiteral("s.ini")), QStringLiteral("Ostrel"));

    TFormProjections form(nullptr, &store);
    TKVRTransformProjections converter;
    converter.SetFromProjectionName(QStringLiteral("LatLon"));
    converter.Source().SetDatumName(QStringLiteral("WGS 1984"));
    converter.SetToProjectionName(QStringLiteral("UTM"));
    converter.Target().SetDatumName(QStringLiteral("NAD27"));
    converter.Target().SetEllipsoid(QStringLiteral("Clarke 1866"));
    converter.Target().SetDatumRegion(QStringLiteral("Mean for CONUS"));
    form.SetConverter(&converter);
    ShowAndKeep(&form, QStringLiteral("projections"));

    ShowAndKeep(form.LatLongParams, QStringLiteral("projections_latlong"));
    ShowAndKeep(form.UTMParams, QStringLiteral("projections_utm"));
    ShowAndKeep(form.AlbertParams, QStringLiteral("projections_albers"));
    ShowAndKeep(form.LambertParams, QStringLiteral("projections_lambert"));
    ShowAndKeep(form.MercatorParams, QStringLiteral("projections_mercator"));
    ShowAndKeep(form.StereographicParams, QStringLiteral("projections_stereographic"));
    ShowAndKeep(form.DatumShift, QStringLiteral("projections_datumshift"));
    // Done before showing, so that the picture is taken with the target's datum selected.
    form.DatumsList->SelectDatum(converter.Target());
    ShowAndKeep(form.DatumsList, QStringLiteral("projections_datumslist"));
    EXPECT_GT(form.DatumsList->ListViewDatums->topLevelItemCount(), 0);

    TKVRGISImage canvas;
    canvas.resize(300, 200);
    auto fixes = std::make_unique<TKVRShapeList>();
    fixes->Name = QStringLiteral("collar fixes");
    (new TKVRPointShape(fixes.get()))->SetXY(-117.5, 34.2);
    auto vegetation = std::make_unique<TKVRShapeList>();
    vegetation->Name = QStringLiteral("vegetation");
    (new TKVRPointShape(vegetation.get()))->SetXY(-116.0, 35.0);
    canvas.AddShapeList(fixes.get());
    canvas.AddShapeList(vegetation.get());
    TFormProjectionConvert convert(&canvas, nullptr, &store);
    ShowAndKeep(&convert, QStringLiteral("projection_convert"));
    // Controls on the second page were invisible and therefore unchecked in the first pass, so the
    // window is shown and checked again with that page in front.
    convert.PageControl->setCurrentIndex(1);
    ShowAndKeep(&convert, QStringLiteral("projection_convert_stretch"));
    // Reached even after a failed check, because the EXPECT checks used here do not leave the
    // test.
    SetErrorReporter(std::move(previous));
}
