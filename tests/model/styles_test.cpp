// Graphic styles: line and fill codes, hatch bitmaps, the point markers drawn on
// a QImage, labels and the 17-byte style record.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "model/DrawMarkUnit.h"

namespace {

// Opaque white, alpha included, because QImage::pixel reports full alpha for RGB32 images.
constexpr QRgb kWhite = 0xFFFFFFFF;

QImage Blank(int w = 48, int h = 48) {
    QImage image(w, h, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it must be filled before painted pixels can be
    // told from background.
    image.fill(Qt::white);
    return image;
}

// The box of every non-white pixel, as (left, top, right, bottom) inclusive.
QRect Painted(const QImage& image) {
    // The bounds start inside out, so the first painted pixel sets all four. If nothing is
    // painted, r stays -1 and a null rectangle is returned.
    int l = image.width(), t = image.height(), r = -1, b = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kWhite) {
                l = std::min(l, x); t = std::min(t, y); r = std::max(r, x); b = std::max(b, y);
            }
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// Draws one marker with a black pen and a red brush. The colours come from the painter and the
// shape and size from the style, so tests can tell outline (black) from fill (red).
QImage DrawMarkerImage(TGraphicStyles& style, QPoint at = QPoint(20, 20)) {
    QImage image = Blank();
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black));
    painter.setBrush(QBrush(Qt::red));
    style.DrawMarker(nullptr, painter, at);
    // Painting must be finished before the image is returned and its pixels are read.
    painter.end();
    return image;
}

} // namespace

TEST(GraphicStyles, NewStyleDefaults) {
    TGraphicStyles style;
    EXPECT_FALSE(style.IsLayerStyle);
    EXPECT_EQ(style.MarkerType, 0);
    EXPECT_EQ(style.MarkerSize, 2);
    EXPECT_TRUE(style.Filled);
    EXPECT_EQ(style.MarkerChar, QLatin1Char('A'));
    EXPECT_EQ(style.Brush.BackColor(), clWhite);
    // The default fill colour is tested only for not being black, so other tests should not count
    // on a particular value.
    EXPECT_NE(style.Brush.GetColor(), clBlack);
    EXPECT_EQ(style.Pen.Color, clBlack);
    EXPECT_EQ(style.Pen.StyleCode(), 0);
    EXPECT_EQ(style.Labels.Font.family(), QStringLiteral("Arial"));
    EXPECT_FALSE(style.Labels.HasText);
}

TEST(GraphicStyles, PenCodesGiveThePlatformStyle) {
    // Different codes can share a platform style: 0 and 7 both give psSolid. The pen therefore has
    // to keep the code itself, since it cannot be recovered from GetStyle.
    const struct { int code, style; } cases[] = {{0, psSolid}, {5, psClear}, {6, psInsideFrame},
                                                 {7, psSolid}, {10, psDashDot}, {18, 11}, {20, psUserStyle}};
    for (const auto& c : cases) {
        TGraphicStylesPen pen;
        pen.SetStyleCode(std::uint8_t(c.code));
        EXPECT_EQ(pen.GetStyle(), c.style) << "code " << c.code;
        EXPECT_EQ(pen.StyleCode(), c.code);
    }
}

TEST(GraphicStyles, ClearFillClearsFilled) {
    TGraphicStyles style;
    // Filled belongs to the style but follows the brush code: code 1 clears it and code 12 sets it
    // again.
    style.Brush.SetStyleCode(1);
    EXPECT_FALSE(style.Filled);
    EXPECT_EQ(style.Brush.GetStyle(), bsClear);
    style.Brush.SetStyleCode(12);
    EXPECT_TRUE(style.Filled);
    EXPECT_TRUE(style.Brush.HasPatternAttached());
    // Code 3 is a built-in platform fill, so the bitmap attached for code 12 must be let go or it
    // would still be used.
    style.Brush.SetStyleCode(3);
    EXPECT_FALSE(style.Brush.HasPatternAttached());
    EXPECT_EQ(style.Brush.GetStyle(), bsVertical);
}

TEST(GraphicStyles, HatchBitmapFollowsThePatternTable) {
    TGraphicStyles style;
    // Model colours keep red in the low byte, the reverse of QRgb, so 0x0000FF here matches
    // qRgb(255, 0, 0) below.
    style.Brush.SetColor(0x0000FF);      // red
    style.Brush.SetBackColor(0x00FF00);  // green
    style.Brush.SetStyleCode(12);
    const QImage& bitmap = style.Brush.GetPatternBitmap();
    ASSERT_EQ(bitmap.size(), QSize(8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Rows 1, 3, 5, 7 (y even) empty; the others alternate back and colour, back first.
            const bool set = (y % 2 == 1) && (x % 2 == 1);
            EXPECT_EQ(bitmap.pixel(x, y), set ? qRgb(255, 0, 0) : qRgb(0, 255, 0)) << x << "," << y;
        }
    // Every hatch row string of every code is 8 pixels long; code 23 row 1 as given.
    for (int code = 8; code <= 23; ++code)
        for (int row = 0; row < 8; ++row) EXPECT_EQ(std::strlen(TGraphicStylesBrush::HatchRows(code)[row]), 8u);
    // Rows are indexed from zero, so row 1 is element 0.
    EXPECT_STREQ(TGraphicStylesBrush::HatchRows(23)[0], "#...####");
    // Codes below 8 have no row table and give null, so a caller must check the result before
    // indexing it.
    EXPECT_EQ(TGraphicStylesBrush::HatchRows(7), nullptr);
}

TEST(GraphicStyles, PatternRebuiltOnlyOnRealChanges) {
    TGraphicStyles style;
    style.Brush.SetColor(0x0000FF);
    style.Brush.SetStyleCode(8);
    // The reference is kept across the setters below, so the test also relies on a rebuild
    // repainting this same image rather than replacing it.
    QImage& bitmap = style.Brush.GetPatternBitmap();
    bitmap.setPixel(0, 0, qRgb(1, 2, 3));  // a mark that a rebuild would erase
    // Setting the colour it already has must not trigger a rebuild, so the mark survives.
    style.Brush.SetColor(0x0000FF);
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(1, 2, 3));
    // A real change repaints the whole tile: the mark at (0, 0) becomes background and (3, 3) gets
    // the fill colour again.
    style.Brush.SetBackColor(0xFF0000);  // blue background
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(bitmap.pixel(3, 3), qRgb(255, 0, 0));  // row 4 "...#...."
}

TEST(GraphicStyles, HighCodesPaintBackgroundOnlyAndCustomCodeCallsHandler) {
    TGraphicStyles style;
    style.Brush.SetBackColor(0x00FF00);
    // A code above the custom one has no rows to draw, so all 64 pixels take the background
    // colour.
    style.Brush.SetStyleCode(30);
    const QImage& bitmap = style.Brush.GetPatternBitmap();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(bitmap.pixel(x, y), qRgb(0, 255, 0));

    int calls = 0;
    // The handler has to be in place before code 24 is set, because setting the code is what calls
    // it. It paints into the brush's own bitmap.
    style.Brush.OnCustomPattern = [&](TGraphicStylesBrush& brush) {
        ++calls;
        brush.GetPatternBitmap().fill(qRgb(9, 9, 9));
    };
    style.Brush.SetStyleCode(24);
    // The handler itself asks for the bitmap, so a count of one also shows that GetPatternBitmap
    // does not call the handler again.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(style.Brush.GetPatternBitmap().pixel(4, 4), qRgb(9, 9, 9));
}

TEST(GraphicStyles, PatternBrushPaintsWithWhiteTransparent) {
    TGraphicStyles style;
    style.Brush.SetColor(0x000000FF);
    style.Brush.SetStyleCode(12);  // background stays white, so it shows through
    QImage image = Blank(16, 16);
    // Blue ground lets a transparent pixel, which stays blue, be told from one painted white.
    image.fill(qRgb(0, 0, 255));
    {
        QPainter painter(&image);
        painter.fillRect(image.rect(), style.Brush.ToQBrush());
    }
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
    // The tile is 8 pixels wide and high, so (9, 9) repeats (1, 1) and shows that the pattern
    // tiles.
    EXPECT_EQ(image.pixel(9, 9), qRgb(255, 0, 0));
}

TEST(GraphicStyles, MarkerBoxesOnTheScreen) {
    // (x, y) = (20, 20), MarkerSize 2, so s = 4 on a 96-dpi image.
    const struct { int marker; QRect box; } cases[] = {
        {0, QRect(QPoint(16, 16), QPoint(24, 24))},   // circle box (x-4, y-4, x+5, y+5), right/bottom exclusive
        {1, QRect(QPoint(16, 16), QPoint(24, 24))},
        {2, QRect(QPoint(16, 16), QPoint(24, 24))},
        {5, QRect(QPoint(18, 18), QPoint(22, 22))},   // dot box (x-2, y-2, x+3, y+3)
        {6, QRect(QPoint(16, 16), QPoint(24, 24))},
        {7, QRect(QPoint(16, 16), QPoint(24, 24))},
        {12, QRect(QPoint(16, 16), QPoint(24, 24))},
        {15, QRect(QPoint(16, 16), QPoint(24, 24))},
    };
    for (const auto& c : cases) {
        TGraphicStyles style;
        style.MarkerType = std::uint8_t(c.marker);
        // With s = 4 the full-size markers run from 20 - 4 = 16 to 20 + 4 = 24 inclusive. The dot
        // uses half of that, 18 to 22.
        EXPECT_EQ(Painted(DrawMarkerImage(style)), c.box) << "marker " << c.marker;
    }
    TGraphicStyles none;
    // Code 18 draws nothing, so the painted box is null.
    none.MarkerType = 18;
    EXPECT_TRUE(Painted(DrawMarkerImage(none)).isNull());
}

TEST(GraphicStyles, PlusCrossAndSquareCrossPixels) {
    TGraphicStyles plus;
    plus.MarkerType = 6;
    const QImage p = DrawMarkerImage(plus);
    EXPECT_NE(p.pixel(16, 20), kWhite);
    EXPECT_NE(p.pixel(24, 20), kWhite);
    EXPECT_EQ(p.pixel(25, 20), kWhite);  // the line ends before x + s + 1
    EXPECT_NE(p.pixel(20, 24), kWhite);
    // A point on the diagonal stays white, which tells the plus from a cross.
    EXPECT_EQ(p.pixel(17, 17), kWhite);

    TGraphicStyles squareCross;
    squareCross.MarkerType = 12;
    EXPECT_EQ(squareCross.MarkerTypeName(), QStringLiteral("Square Cross"));
    const QImage s = DrawMarkerImage(squareCross);
    // Steps from corner to corner, 16 to 24, along both diagonals at once. Black throughout means
    // the lines are drawn after the red fill; the other order would cover them.
    for (int d = -4; d <= 4; ++d) {
        EXPECT_NE(s.pixel(20 + d, 20 + d), qRgb(255, 0, 0)) << d;  // diagonal drawn over the fill
        EXPECT_EQ(s.pixel(20 + d, 20 + d), qRgb(0, 0, 0)) << d;
        EXPECT_EQ(s.pixel(20 + d, 20 - d), qRgb(0, 0, 0)) << d;
    }
    EXPECT_EQ(s.pixel(16, 20), qRgb(0, 0, 0));          // square edge
    // (22, 20) lies inside the square but off both diagonals and all edges, so only the fill can
    // colour it.
    EXPECT_EQ(s.pixel(22, 20), qRgb(255, 0, 0));        // filled inside
}

TEST(GraphicStyles, FilledCircleDotLeavesRingClear) {
    TGraphicStyles style;
    style.MarkerType = 15;
    QImage image = Blank();
    {
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black));
        painter.setBrush(QBrush(Qt::blue));
        style.DrawMarker(nullptr, painter, QPoint(20, 20));
    }
    // The circle's edge is at x = 16 and the dot starts at 18, so 17 falls in the gap. It stays
    // white only if the circle is drawn without the brush.
    EXPECT_EQ(image.pixel(17, 20), kWhite);          // between circle and dot: not filled
    // The brush put aside for the circle must be back for the dot, or the centre would not be
    // blue.
    EXPECT_EQ(image.pixel(20, 20), qRgb(0, 0, 255)); // dot centre solid in the remembered colour
}

TEST(GraphicStyles, CustomAndFontMarkers) {
    TGraphicStyles custom;
    custom.MarkerType = 19;
    int size = -1;
    QPoint where;
    custom.OnCustomMarker = [&](const void*, QPainter&, QPoint p, int s) { size = s; where = p; };
    DrawMarkerImage(custom, QPoint(7, 9));
    // The handler receives MarkerSize as stored, 2, not the 4 pixels that built-in markers derive
    // from it, so any scaling is left to the handler.
    EXPECT_EQ(size, 2);
    EXPECT_EQ(where, QPoint(7, 9));

    TGraphicStyles glyph;
    glyph.MarkerType = 20;
    glyph.SymbolFont.setPixelSize(20);
    // The point is the middle of the 48 pixel image, which leaves room for a 20 pixel glyph on
    // every side.
    const QRect box = Painted(DrawMarkerImage(glyph, QPoint(24, 24)));
    ASSERT_FALSE(box.isNull());
    // The tolerances allow for differences between installed fonts in glyph shape and in the space
    // around it.
    EXPECT_NEAR(box.center().x(), 24, 4);
    EXPECT_NEAR(box.center().y(), 24, 6);
    EXPECT_EQ(glyph.MarkerTypeName(), QStringLiteral("True Type Font"));
}

TEST(GraphicStyles, MarkerTypeNameKeepsLastNameForUnknownCode) {
    TGraphicStyles style;
    style.MarkerType = 3;
    EXPECT_EQ(style.MarkerTypeName(), QStringLiteral("Triangle Up"));
    // An unknown code leaves the name from the previous lookup in place, so the result depends on
    // the call made for code 3 above.
    style.MarkerType = 77;
    EXPECT_EQ(style.MarkerTypeName(), QStringLiteral("Triangle Up"));
}

TEST(GraphicStyles, AssignCopiesAllButLabels) {
    TGraphicStyles source;
    source.MarkerType = 7;
    source.MarkerSize = 9;
    source.IsLayerStyle = true;
    source.MarkerChar = QLatin1Char('Z');
    source.Pen.Color = 0x123456;
    source.Pen.SetStyleCode(10);
    source.Brush.SetColor(0x00AA00);
    source.Brush.SetStyleCode(1);
    source.Labels.SetText(QStringLiteral("source"));

    TGraphicStyles target;
    target.Labels.SetText(QStringLiteral("mine"));
    target.Assign(&source);
    EXPECT_EQ(target.MarkerType, 7);
    EXPECT_EQ(target.MarkerSize, 9);
    EXPECT_TRUE(target.IsLayerStyle);
    // Filled was cleared in the source by brush code 1, and the copy has to carry that along with
    // the code.
    EXPECT_FALSE(target.Filled);
    EXPECT_EQ(target.MarkerChar, QLatin1Char('Z'));
    EXPECT_EQ(target.Pen.Color, 0x123456u);
    EXPECT_EQ(target.Pen.GetStyle(), psDashDot);
    EXPECT_EQ(target.Brush.GetColor(), 0x00AA00u);
    EXPECT_EQ(target.Brush.StyleCode(), 1);
    // Labels are left out of the copy, so the target keeps the text it had before Assign.
    EXPECT_EQ(target.Labels.Text, QStringLiteral("mine"));
    // A null source raises an error instead of leaving the target silently unchanged.
    EXPECT_THROW(target.Assign(nullptr), StyleAssignError);
}

TEST(GraphicStyles, StyleRecordRoundTripAndVersions) {
    TGraphicStyles source;
    source.IsLayerStyle = true;
    source.Brush.SetColor(0x00345678);
    source.Brush.SetStyleCode(13);
    source.Pen.Color = 0x00ABCDEF;
    source.Pen.SetStyleCode(20);

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    source.WriteStyleRecord(buffer);
    const QByteArray bytes = buffer.data();
    ASSERT_EQ(bytes.size(), StyleRecordSize);
    // Byte 0 is the layer flag and bytes 1 to 4 the brush colour, low byte first: 0x00345678 is
    // stored as 78 56 34 00.
    EXPECT_EQ(QByteArray(bytes.constData(), 5).toHex(), QByteArray("0178563400"));
    // The brush code takes four bytes although it is a small number: 13 is 0d 00 00 00. The pen
    // code at byte 13 is stored alike, 20 as 14 00 00 00.
    EXPECT_EQ(bytes.mid(5, 4).toHex(), QByteArray("0d000000"));
    EXPECT_EQ(bytes.mid(13, 4).toHex(), QByteArray("14000000"));

    TGraphicStyles target;
    // Writing left the position at the end of the record, so it must go back to the start before
    // reading.
    buffer.seek(0);
    EXPECT_TRUE(target.ReadStyleRecord(100, buffer));
    EXPECT_TRUE(target.IsLayerStyle);
    EXPECT_EQ(target.Brush.GetColor(), 0x00345678u);
    EXPECT_EQ(target.Brush.StyleCode(), 13);
    EXPECT_TRUE(target.Brush.HasPatternAttached());
    // Reading must rebuild the hatch from the stored code and colour, not just restore the fields.
    // The first pixel of this row is set and takes the record's colour.
    EXPECT_EQ(target.Brush.GetPatternBitmap().pixel(0, 2), qRgb(0x78, 0x56, 0x34));  // row 3 "##....##"
    EXPECT_EQ(target.Pen.Color, 0x00ABCDEFu);
    EXPECT_EQ(target.Pen.StyleCode(), 20);
    EXPECT_EQ(target.Pen.GetStyle(), psUserStyle);

    // Version 99 reads nothing and leaves the position.
    buffer.seek(3);
    TGraphicStyles old;
    // An older version still returns true, so success does not mean that a record was read.
    // Starting from position 3 shows that the stream is neither advanced nor rewound.
    EXPECT_TRUE(old.ReadStyleRecord(99, buffer));
    EXPECT_EQ(buffer.pos(), 3);

    // A short record raises and leaves the style as it was.
    QBuffer shortBuffer;
    // Ten of the 17 bytes hold the flag, brush colour and brush code in full. Values applied while
    // reading would therefore show up in the checks below.
    shortBuffer.setData(bytes.left(10));
    shortBuffer.open(QIODevice::ReadOnly);
    TGraphicStyles untouched;
    const TModelColor before = untouched.Brush.GetColor();
    EXPECT_THROW(untouched.ReadStyleRecord(100, shortBuffer), ShapeStreamError);
    EXPECT_EQ(untouched.Brush.GetColor(), before);
    EXPECT_FALSE(untouched.IsLayerStyle);
}

TEST(Labels, PlacementCornersAndDrawing) {
    TKVRLabels label;
    label.Font = QFont(QStringLiteral("DejaVu Sans"));
    label.Font.setPixelSize(12);
    EXPECT_EQ(label.SetText(QStringLiteral("Hi")), QStringLiteral("Hi"));
    EXPECT_TRUE(label.HasText);
    label.Placement = 4;
    QImage image = Blank(80, 40);
    QPainter painter(&image);
    // Placement 4 puts the corner right of the point by the size plus 7, so 10 + 5 + 7 = 22, and
    // keeps y.
    EXPECT_EQ(label.LabelCorner(5, QPoint(10, 20), painter), QPoint(22, 20));
    label.DrawLabel(5, QPoint(10, 20), painter);
    painter.end();
    const QRect box = Painted(image);
    ASSERT_FALSE(box.isNull());
    EXPECT_GE(box.left(), 22);
    EXPECT_GE(box.top(), 20);
    // Glyphs can start a little to the right of the corner, so a few pixels are allowed.
    EXPECT_LT(box.left(), 26);

    // The expected corners use the label's own font measured on an image, so they hold whatever
    // width and height the installed font gives.
    const QFontMetrics metrics(label.Font, &image);
    const int w = metrics.horizontalAdvance(QStringLiteral("Hi"));
    const int h = metrics.height();
    QImage scratch = Blank(8, 8);
    QPainter p2(&scratch);
    // With size 3, left and upper placements step back by the text extent plus 3 + 1, and right
    // and lower ones step on by 3 + 7. If the text were 12 wide and 14 high, placement 1 would
    // give (50 - 12 - 3 - 1, 50 - 7) = (34, 43).
    const struct { int placement; QPoint corner; } cases[] = {
        {0, {50 - w / 2, 50 - h / 2}}, {1, {50 - w - 3 - 1, 50 - h / 2}}, {3, {50, 50 - h - 3 - 1}},
        {5, {50 + 3 + 7, 50 - h / 2}}, {7, {50, 50 + 3 + h + 7}}, {8, {50 - w - 3 - 1, 50}}};
    for (const auto& c : cases) {
        label.Placement = std::uint8_t(c.placement);
        EXPECT_EQ(label.LabelCorner(3, QPoint(50, 50), p2), c.corner) << c.placement;
    }
    label.SetText(QString());
    EXPECT_FALSE(label.HasText);
}

TEST(Labels, RotatedTextTurnsCounterClockwise) {
    TKVRLabels label;
    label.Font = QFont(QStringLiteral("DejaVu Sans"));
    label.Font.setPixelSize(14);
    // A long row of wide letters is far wider than high, so a box taller than wide can only come
    // from the rotation.
    label.SetText(QStringLiteral("WWWWWW"));
    label.Rotation = 90;
    QImage image = Blank(100, 100);
    {
        QPainter painter(&image);
        // The anchor is near the bottom to leave 80 pixels for the text to rise into.
        label.DrawRotated(QPoint(40, 80), painter);
    }
    const QRect box = Painted(image);
    ASSERT_FALSE(box.isNull());
    // Turned up: taller than wide, and above the anchor.
    EXPECT_GT(box.height(), box.width());
    EXPECT_LE(box.bottom(), 81);
}
