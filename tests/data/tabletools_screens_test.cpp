// Pictures of the record filter's rows and of the colour gradient window, shown
// on the screen (run under Xvfb by ctest; offscreen they are still drawn).
// The pictures are kept in the build tree's tests folder for looking at.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

#include "data/ui/EZFilterUnit.h"
#include "data/ui/StratifyUnit.h"
#include "model/FileParameters.h"
#include "support/TableToolFixtures.h"

using namespace tabletools;

namespace {
QString PicturePath(const QString& name) { return QDir(QStringLiteral(OSTREL_BIN_DIR "/../tests")).filePath(name); }

// The share of pixels in the picture that have the colour.
double Share(const QImage& image, const QColor& colour) {
    qint64 n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) ++n;
    return double(n) / double(image.width() * image.height());
}
} // namespace

TEST(TableToolScreens, FilterRows) {
    auto layer = PointLayer("elk", {{"Species", ftString}, {"Age", ftInteger}},
                            {{"Elk", "3"}, {"Mule Deer", "1"}, {"Moose", "5"}});
    layer->FileParameters().FilterLines() = QStringList{"Species = Elk", "OR", "Age > 2"};
    TFormEZFilter dialog;
    dialog.SetLayer(layer.get());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage picture = dialog.grab().toImage();
    picture.save(PicturePath("tabletools_filter_rows.png"));
    ASSERT_EQ(dialog.Rows().size(), 3u);
    // The condition rows are light green; each row lies inside the scroll box's view.
    EXPECT_GT(Share(dialog.Rows()[0]->grab().toImage(), ModelColorToQColor(12639679)), 0.05);
    for (auto* row : dialog.Rows()) {
        const QRect inView(row->mapTo(dialog.ScrollBox->viewport(), QPoint(0, 0)), row->size());
        EXPECT_TRUE(dialog.ScrollBox->viewport()->rect().contains(inView)) << row->GetAsText().toStdString();
    }
}

TEST(TableToolScreens, GradientWindow) {
    TColorGradiantForm form;
    form.ShowPage(TColorGradiantForm::pgBins);
    form.SpinUniqueColors->setValue(12);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.grab().toImage().save(PicturePath("tabletools_gradient_bins.png"));
    form.ShowPage(TColorGradiantForm::pgGradient);
    const QImage gradient = form.grab().toImage();
    gradient.save(PicturePath("tabletools_gradient_strip.png"));
    EXPECT_GT(Share(gradient, QColor(255, 255, 0)), 0.0); // the strip starts yellow
}
