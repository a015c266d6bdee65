/*
 * Works out, from plain numbers and texts, where a map and its legend go on a printed page and
 * what the header, footer and margin captions say. No function keeps state or calls another one
 * here, so they can be used in any order. ViewForRect takes a device rectangle such as
 * PrintMapRect returns and carries its corner into the view as the offset.
 */
#include "display/PrintLayout.h"

#include <algorithm>
#include <cmath>

QRect PrintMapRect(int pageWidth, int pageHeight, const TPrintMargins& margins) {
    // nearbyint follows the current rounding mode, by default halves to even: 5 % of 50 pixels is
    // 2.5 and gives 2.
    const auto part = [](int size, int percent) { return int(std::nearbyint(double(size) * percent / 100.0)); };
    const int left = part(pageWidth, margins[0]);
    const int top = part(pageHeight, margins[1]);
    const int right = pageWidth - part(pageWidth, margins[2]);
    const int bottom = pageHeight - part(pageHeight, margins[3]);
    // Right and bottom are exclusive edges.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

TMapView ViewForRect(const QRect& rect, const TDoubleRect& extent) {
    TMapView v;
    const int w = rect.width(), h = rect.height();
    double xmin = extent.XMin, xmax = extent.XMax, ymin = extent.YMin, ymax = extent.YMax;
    const double dx = xmax - xmin, dy = ymax - ymin;
    // An empty rectangle skips the growth, which would divide by its width or height.
    if (w > 0 && h > 0) {
        // Grow the side that is short for the rectangle's shape.
        if (dx * h >= dy * w) {
            // An extent of 100 x 50 in 200 x 200 pixels compares 20000 with 10000, so the height
            // grows to 100, 25 on either side of the centre.
            const double ny = dx * h / w, cy = (ymin + ymax) / 2;
            ymin = cy - ny / 2;
            ymax = cy + ny / 2;
        } else {
            const double nx = dy * w / h, cx = (xmin + xmax) / 2;
            xmin = cx - nx / 2;
            xmax = cx + nx / 2;
        }
    }
    // Taken from the grown sides, so the shape still fits: 100 x 100 becomes 110 x 110, or 0.55
    // units per pixel over 200 pixels on both axes.
    const double mx = 0.05 * (xmax - xmin), my = 0.05 * (ymax - ymin);
    v.XMin = xmin - mx;
    v.XMax = xmax + mx;
    v.YMin = ymin - my;
    v.YMax = ymax + my;
    v.Width = w;
    v.Height = h;
    v.UnitsPerPixelX = w > 0 ? std::fabs(v.XMin - v.XMax) / w : 0;
    v.UnitsPerPixelY = h > 0 ? std::fabs(v.YMin - v.YMax) / h : 0;
    // A single-point extent gives a scale of zero, which the pixel size replaces. The negated test
    // also catches NaN.
    if (!(v.UnitsPerPixelX > 0)) v.UnitsPerPixelX = w;
    if (!(v.UnitsPerPixelY > 0)) v.UnitsPerPixelY = h;
    v.OffsetX = rect.left();
    v.OffsetY = rect.top();
    return v;
}

QRect LegendBoundsFor(const QRect& rect, int a, const std::vector<int>& captionWidths, int commentsHeight,
                      int commentsWidth) {
    // The lines (rows, then comment lines) are a row step apart; the last one
    // takes its text height only, so the space under it equals the space of
    // a line height above the first.
    int lines = commentsHeight, width = commentsWidth;
    for (int cw : captionWidths) {
        lines += LegendRowStep(a);
        width = std::max(width, cw);
    }
    // Drops the gap below the last line. With a = 10 the row step is 12, so three rows take 36 - 2
    // = 34 and the box needs 54.
    if (lines > 0) lines -= LegendRowStep(a) - a;
    const int height = a + lines + a;
    QRect r = rect;
    // setRight and setBottom take inclusive edges, hence the - 1; the top left corner stays put.
    if (r.width() < 4 * a + width) r.setRight(r.left() + 4 * a + width - 1);
    if (r.height() < height) r.setBottom(r.top() + height - 1);
    return r;
}

QString ReplaceDateTag(const QString& text, const QDate& date, const QLocale& locale) {
    QString out = text;
    const int at = out.indexOf(QLatin1String("<Date>"));
    if (at >= 0) out.replace(at, 6, locale.toString(date, QLocale::LongFormat));
    return out;
}

QString FooterWithCaption(const QString& footer, const QString& caption) {
    QString out;
    // Scans the footer and not the output, so a "%s" inside the caption is not replaced again.
    for (int i = 0; i < footer.size(); ++i) {
        if (footer[i] == QLatin1Char('%') && i + 1 < footer.size() && footer[i + 1] == QLatin1Char('s')) {
            out += caption;
            ++i;
        } else {
            out += footer[i];
        }
    }
    return out;
}

// Multiplies before the whole-number division, which truncates: 55 of 1000 pixels is 5.
int MarginPercent(int px, int pagePx) { return pagePx > 0 ? px * 100 / pagePx : 0; }

QString MarginCaption(int percent, TMarginUnit unit, double pageSideMm) {
    double value = percent;
    QString text = QStringLiteral("%");
    if (unit == muCentimetre) {
        // Millimetres to centimetres, then percent: 10 % of 210 mm is 2.1 cm.
        value = percent * pageSideMm / 10.0 / 100.0;
        text = QStringLiteral("cm");
    } else if (unit == muInch) {
        value = percent * pageSideMm / 25.4 / 100.0;
        text = QStringLiteral("in");
    }
    return QString::number(value, 'f', 1) + text;
}
