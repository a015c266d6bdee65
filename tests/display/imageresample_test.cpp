// The filtered image resampler of image layers.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <thread>
#include <vector>

#include "display/ImageLayerMath.h"

namespace {

// Runs StretchImage with its seven filters over synthetic pictures whose result can be worked out
// beforehand, and checks FilterValue and FilterSupport on their own. Most tests go through
// Stretch, which makes the destination, and repeat over this list so that a rule is held for the
// whole set of filters. The arrays of names and supports are indexed by the TStrechMethod value,
// so their order must follow the enum.
const TStrechMethod kAllFilters[] = {stBox, stTriangle, stHermite, stBell, stSpline, stLanczos3, stMitchell};

const char* Name(TStrechMethod m) {
    static const char* names[] = {"Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell"};
    return names[m];
}

// The destination is filled with magenta first, so a pixel the resampler fails to write stands out
// in the comparisons.
QImage Stretch(const QImage& src, int w, int h, TStrechMethod m, QImage::Format f = QImage::Format_RGB32) {
    QImage dst(w, h, f);
    dst.fill(Qt::magenta);
    StretchImage(src, dst, m);
    return dst;
}

TEST(ImageResampleTest, FilterSupportsAndKernels) {
    // The support is the distance from the centre, in samples, beyond which a filter is zero; the
    // loop probes just outside it on both sides.
    const double supports[] = {0.5, 1.0, 1.0, 1.5, 2.0, 3.0, 2.0};
    for (TStrechMethod m : kAllFilters) {
        SCOPED_TRACE(Name(m));
        EXPECT_DOUBLE_EQ(FilterSupport(m), supports[m]);
        EXPECT_EQ(FilterValue(m, FilterSupport(m) + 0.01), 0.0);
        EXPECT_EQ(FilterValue(m, -FilterSupport(m) - 0.01), 0.0);
        EXPECT_GT(FilterValue(m, 0), 0.0);
    }
    // Interpolating filters pass through the samples; the smoothing ones do not.
    EXPECT_DOUBLE_EQ(FilterValue(stLanczos3, 1.0) + 1.0, 1.0);
    // By the Hermite cubic 2t³ - 3t² + 1, t = 0.5 gives 0.25 - 0.75 + 1 = 0.5.
    EXPECT_DOUBLE_EQ(FilterValue(stHermite, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(FilterValue(stSpline, 0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(FilterValue(stMitchell, 0), 8.0 / 9.0);
    // The outer part of the bell is (1.5 - t)² / 2, so t = 1 gives 0.25 / 2 = 0.125.
    EXPECT_DOUBLE_EQ(FilterValue(stBell, 1.0), 0.125);
    EXPECT_LT(FilterValue(stLanczos3, 1.5), 0.0);   // negative lobe
}

// A uniform picture stays uniform only if the weights for each output pixel add up to one, also at
// the borders where part of the filter hangs over the edge. The comparison is exact, so a rounding
// loss of a single level fails.
TEST(ImageResampleTest, ConstantImageStaysConstant) {
    // The sizes cover enlarging, shrinking, a single pixel, a single row and an unchanged size.
    const struct {
        int sw, sh, dw, dh;
    } sizes[] = {{7, 5, 23, 11}, {40, 30, 9, 13}, {1, 1, 5, 3}, {13, 1, 4, 4}, {6, 6, 6, 6}};
    const QColor colour(37, 141, 222);
    for (TStrechMethod m : kAllFilters) {
        for (const auto& s : sizes) {
            for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
                QImage src(s.sw, s.sh, f);
                src.fill(colour);
                const QImage dst = Stretch(src, s.dw, s.dh, m, f);
                ASSERT_EQ(dst.size(), QSize(s.dw, s.dh));
                ASSERT_EQ(dst.format(), f);
                for (int y = 0; y < s.dh; ++y)
                    for (int x = 0; x < s.dw; ++x)
                        ASSERT_EQ(dst.pixel(x, y), colour.rgb())
                            << Name(m) << " " << s.sw << "x" << s.sh << "->" << s.dw << "x" << s.dh << " at " << x
                            << "," << y;
            }
        }
    }
}

TEST(ImageResampleTest, TriangleUpscaleOfEdgeIsMonotone) {
    QImage src(2, 1, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(0, 0, 0));
    src.setPixel(1, 0, qRgb(255, 255, 255));
    const QImage dst = Stretch(src, 17, 3, stTriangle);
    for (int y = 0; y < 3; ++y) {
        // Output pixel 0 has its centre at 0.5 * 2 / 17 - 0.5 = -0.44 in the source, outside the
        // first sample, so it takes pure black; pixel 16 mirrors it in white.
        EXPECT_EQ(qRed(dst.pixel(0, y)), 0);
        EXPECT_EQ(qRed(dst.pixel(16, y)), 255);
        for (int x = 1; x < 17; ++x) {
            EXPECT_LE(qRed(dst.pixel(x - 1, y)), qRed(dst.pixel(x, y))) << x;
            EXPECT_EQ(qRed(dst.pixel(x, y)), qBlue(dst.pixel(x, y)));
        }
    }
    // Pixel 8 has its centre at 8.5 * 2 / 17 - 0.5 = 0.5, midway between the two samples, so it
    // should be near 127.
    EXPECT_GT(qRed(dst.pixel(8, 1)), 100);   // a ramp, not a step
    EXPECT_LT(qRed(dst.pixel(8, 1)), 155);
}

TEST(ImageResampleTest, BoxAtIntegerUpscaleReplicatesPixels) {
    QImage src(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) src.setPixel(x, y, qRgb(x * 50, y * 100, (x * 37 + y * 91) % 256));
    // At a whole factor each output centre lies within half a sample of just one source pixel.
    // With factor 3, output 4 sits at 4.5 / 3 - 0.5 = 1, which is source pixel 4 / 3 = 1.
    for (int f : {2, 3, 4}) {
        const QImage dst = Stretch(src, 5 * f, 3 * f, stBox);
        for (int y = 0; y < 3 * f; ++y)
            for (int x = 0; x < 5 * f; ++x) ASSERT_EQ(dst.pixel(x, y), src.pixel(x / f, y / f)) << f << ": " << x << "," << y;
    }
}

TEST(ImageResampleTest, ShrunkCheckerboardIsGrey) {
    QImage src(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) src.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    for (TStrechMethod m : kAllFilters) {
        // The first size shrinks by whole factors, 8 across and 6 down; the second does not divide
        // evenly, so the filter positions shift against the pattern.
        for (QSize size : {QSize(15, 15), QSize(17, 11)}) {
            const QImage dst = Stretch(src, size.width(), size.height(), m);
            // Edge pixels repeat beyond the border, which tips the outermost
            // samples of the wide filters towards the corner pixel's colour.
            for (int y = 0; y < dst.height(); ++y)
                for (int x = 0; x < dst.width(); ++x) {
                    const bool edge = x == 0 || y == 0 || x == dst.width() - 1 || y == dst.height() - 1;
                    ASSERT_NEAR(qGreen(dst.pixel(x, y)), 127.5, edge ? 12 : 3)
                        << Name(m) << " " << size.width() << " at " << x << "," << y;
                }
        }
    }
}

TEST(ImageResampleTest, LargeRampIsSmoothAcrossTheWholeOutput) {
    // Large enough to be filtered in several bands of rows at once; a fault at
    // a band's edge shows as a row out of line with the ramp.
    const int sw = 1100, sh = 1000, dw = 900, dh = 763;
    QImage src(sw, sh, QImage::Format_RGB32);
    for (int y = 0; y < sh; ++y) {
        // The ramp runs from 0 in the first row to 255 in the last. Integer division drops the
        // fraction, which is part of why the check below allows 1.5 levels.
        const int v = y * 255 / (sh - 1);
        for (int x = 0; x < sw; ++x) src.setPixel(x, y, qRgb(v, 255 - v, 50));
    }
    for (TStrechMethod m : {stHermite, stLanczos3}) {
        const QImage dst = Stretch(src, dw, dh, m);
        int previous = -1;
        for (int y = 0; y < dh; ++y) {
            const QRgb first = dst.pixel(0, y);
            for (int x = 1; x < dw; ++x) ASSERT_EQ(qRed(dst.pixel(x, y)), qRed(first)) << Name(m) << " at " << x << "," << y;
            // The source position of the row's centre. Row 100 gives 100.5 * 1000 / 763 - 0.5 =
            // 131.2, so a red value of about 33.5 is expected.
            const double centre = (y + 0.5) * sh / dh - 0.5;
            // The first and last four rows are left out because the repeated border pixels bend
            // the ramp there.
            if (y > 3 && y < dh - 4) {
                ASSERT_NEAR(qRed(first), centre * 255 / (sh - 1), 1.5) << Name(m) << " row " << y;
            }
            // This also covers the rows left out above: even there the values may not fall back.
            ASSERT_GE(qRed(first), previous) << Name(m) << " row " << y;
            // Green is the complement of red in the source, but the two are rounded separately, so
            // their sum may be off by one.
            ASSERT_NEAR(qRed(first) + qGreen(first), 255, 1) << Name(m) << " row " << y;
            ASSERT_EQ(qBlue(first), 50) << Name(m) << " row " << y;
            previous = qRed(first);
        }
    }
}

// A resampling in several bands reports its rows done as a rising percentage
// ending at 100, always on the calling thread, and gives the same picture.
TEST(ImageResampleTest, ProgressRisesToAHundredOnTheCallingThread) {
    QImage src(1100, 1000, QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) src.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    // The same stretch without a callback gives the picture to compare with.
    const QImage plain = Stretch(src, 900, 763, stHermite);
    QImage reported(900, 763, QImage::Format_RGB32);
    reported.fill(Qt::magenta);
    std::vector<int> percents;
    bool otherThread = false;
    const std::thread::id caller = std::this_thread::get_id();
    // The callback writes to the vector and the flag without a lock, so it depends on being called
    // from one thread at a time.
    StretchImage(src, reported, stHermite, [&](int percent) {
        percents.push_back(percent);
        otherThread = otherThread || std::this_thread::get_id() != caller;
    });
    EXPECT_FALSE(otherThread);
    ASSERT_GE(percents.size(), 10u);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // Sorted and without equal neighbours means strictly rising: no percentage is reported twice.
    EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end());
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(reported, plain);
}

// Colours must be weighted by their alpha. If they were averaged on their own, the invisible red
// would tint the pixels along the border between the halves.
TEST(ImageResampleTest, TransparentColourDoesNotBleed) {
    // Left half transparent red, right half opaque blue.
    QImage src(8, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) src.setPixel(x, y, x < 4 ? qRgba(255, 0, 0, 0) : qRgba(0, 0, 255, 255));
    for (TStrechMethod m : kAllFilters) {
        const QImage dst = Stretch(src, 13, 3, m, QImage::Format_ARGB32);
        bool sawPartial = false;
        for (int x = 0; x < 13; ++x) {
            const QRgb p = dst.pixel(x, 1);
            // A fully transparent pixel has no visible colour, so its channels are not compared.
            if (qAlpha(p) == 0) continue;
            EXPECT_LE(qRed(p), 1) << Name(m) << " at " << x;
            // At low alpha a small rounding step becomes a large change of colour: at alpha 20,
            // one step is about 255 / 20 = 13 levels. The blue check therefore starts above that.
            if (qAlpha(p) > 20) {
                EXPECT_GE(qBlue(p), 250) << Name(m) << " at " << x;
            }
            sawPartial = sawPartial || qAlpha(p) < 255;
        }
        EXPECT_EQ(qAlpha(dst.pixel(0, 1)), 0) << Name(m);
        EXPECT_EQ(qAlpha(dst.pixel(12, 1)), 255) << Name(m);
        // Output pixel 6 has its centre at 6.5 * 8 / 13 - 0.5 = 3.5, exactly on the border, so the
        // wider filters must mix both halves there. The box may take one side alone, so it is
        // exempt.
        if (m != stBox) {
            EXPECT_TRUE(sawPartial) << Name(m);
        }
    }
}

TEST(ImageResampleTest, OvershootIsClamped) {
    // A sharp edge through a filter with negative lobes rings past black and white.
    QImage src(6, 1, QImage::Format_RGB32);
    for (int x = 0; x < 6; ++x) src.setPixel(x, 0, x < 3 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    for (TStrechMethod m : {stLanczos3, stMitchell}) {
        const QImage dst = Stretch(src, 60, 1, m, QImage::Format_ARGB32_Premultiplied);
        // Pixel 0 sits at 0.5 / 10 - 0.5 = -0.45 in the source. Even a reach of 3 ends at 2.55,
        // short of the first white pixel at 3, so it must be pure black; pixel 59 is the mirror
        // case.
        EXPECT_EQ(qRed(dst.pixel(0, 0)), 0);
        EXPECT_EQ(qRed(dst.pixel(59, 0)), 255);
        // The source is opaque, so negative weights must not disturb the alpha anywhere along the
        // edge.
        for (int x = 0; x < 60; ++x) EXPECT_EQ(qAlpha(dst.pixel(x, 0)), 255) << Name(m);
    }
}

TEST(ImageResampleTest, OtherFormatsKeepDestinationFormatAndSize) {
    QImage src(10, 10, QImage::Format_RGB888);
    src.fill(QColor(10, 200, 30));
    // Only format and size are compared here, since grey and 16-bit pixels cannot hold this colour
    // exactly; the RGB888 check below compares the colour.
    for (QImage::Format f : {QImage::Format_RGB888, QImage::Format_Grayscale8, QImage::Format_RGB16}) {
        const QImage dst = Stretch(src, 4, 7, stHermite, f);
        EXPECT_EQ(dst.format(), f);
        EXPECT_EQ(dst.size(), QSize(4, 7));
    }
    const QImage dst = Stretch(src, 4, 7, stHermite, QImage::Format_RGB888);
    EXPECT_EQ(dst.pixel(2, 3), qRgb(10, 200, 30));
}

TEST(ImageResampleTest, DegenerateSizes) {
    QImage one(1, 1, QImage::Format_ARGB32);
    one.fill(qRgba(10, 20, 30, 255));
    for (TStrechMethod m : kAllFilters) {
        EXPECT_EQ(Stretch(one, 3, 2, m).pixel(2, 1), qRgb(10, 20, 30)) << Name(m);
        EXPECT_EQ(Stretch(one, 1, 1, m).pixel(0, 0), qRgb(10, 20, 30)) << Name(m);
        // A long strip squeezed into one pixel averages it.
        QImage strip(1000, 2, QImage::Format_RGB32);
        // The upper row averages (100 + 200) / 2 = 150 and the lower row is 150 throughout, so the
        // single output pixel should be 150 whichever way the rows are weighted.
        for (int x = 0; x < 1000; ++x) strip.setPixel(x, 0, x % 2 ? qRgb(200, 200, 200) : qRgb(100, 100, 100));
        for (int x = 0; x < 1000; ++x) strip.setPixel(x, 1, qRgb(150, 150, 150));
        EXPECT_NEAR(qRed(Stretch(strip, 1, 1, m).pixel(0, 0)), 150, 1) << Name(m);
    }
    // Empty source or destination: nothing happens and nothing breaks.
    QImage dst(4, 4, QImage::Format_RGB32);
    dst.fill(Qt::green);
    // An empty source leaves the destination's old contents in place, so the green must survive.
    StretchImage(QImage(), dst, stLanczos3);
    EXPECT_EQ(dst.pixel(1, 1), QColor(Qt::green).rgb());
    QImage empty;
    // A null destination stays null; no image is created for it.
    StretchImage(one, empty, stLanczos3);
    EXPECT_TRUE(empty.isNull());
    // Scaling an image onto itself.
    QImage self(5, 5, QImage::Format_RGB32);
    self.fill(qRgb(1, 2, 3));
    StretchImage(self, self, stMitchell);
    EXPECT_EQ(self.pixel(4, 4), qRgb(1, 2, 3));
}

} // namespace
