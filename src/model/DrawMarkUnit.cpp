/*
 * Turns stored style settings into Qt pens, brushes, marker shapes and label text, and saves or
 * loads the colours and style codes of a style as a small binary record. Pen and brush styles are
 * integer codes, which the setters translate into the state that ToQPen and ToQBrush later build
 * from. Changes to a brush meet in SetBrushPattern, and a brush with an owner also updates the
 * owner's Filled flag when its code changes. DrawMarker paints with the pen and brush already on
 * the canvas, so a caller has to set them first.
 */
#include "model/DrawMarkUnit.h"

#include <QBrush>
#include <QColor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIODevice>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPolygon>
#include <QScreen>
#include <QtEndian>

#include <array>
#include <cmath>

#include "model/RandomGenerator.h"

// ---------------------------------------------------------------------------
// Colours

QColor ModelColorToQColor(TModelColor color) {
    // The flag has to be tested first, because in a system colour the low byte is an index into
    // the list below and not a red value. The palette is read on each call, so the result follows
    // the application's current palette.
    if (color & clSystemColor) {
        const QPalette palette = QGuiApplication::palette();
        switch (color & 0xFFu) {
        case 5: return palette.color(QPalette::Base);           // window
        case 8: return palette.color(QPalette::Text);           // window text
        case 15: return palette.color(QPalette::Button);        // button face
        case 13: return palette.color(QPalette::Highlight);     // highlight
        case 14: return palette.color(QPalette::HighlightedText);
        case 17: return palette.color(QPalette::Disabled, QPalette::Text);  // grey text
        default: return palette.color(QPalette::WindowText);
        }
    }
    // Red sits in the lowest byte and blue in the third: 0x0080FF gives red 255, green 128, blue
    // 0.
    return QColor(int(color & 0xFFu), int((color >> 8) & 0xFFu), int((color >> 16) & 0xFFu));
}

// Packs the channels in the order ModelColorToQColor unpacks them. Alpha is dropped, and a system
// colour that went through QColor comes back as plain channel values.
TModelColor QColorToModelColor(const QColor& color) {
    return TModelColor(color.red()) | (TModelColor(color.green()) << 8) | (TModelColor(color.blue()) << 16);
}

// ---------------------------------------------------------------------------
// Pen

int TGraphicStylesPen::PenStyleOfCode(std::uint8_t code) {
    // Three code ranges fold onto one list of styles: 3 stays 3, 10 becomes 10 - 7 = 3, and 19
    // becomes 19 - 13 = 6.
    if (code <= 6) return code;
    if (code <= 18) return code - 7;
    return code - 13;
}

void TGraphicStylesPen::Assign(const TGraphicStylesPen& source) {
    Color = source.Color;
    Width = source.Width;
    Mode = source.Mode;
    // Copied directly because SetStyleCode returns early when both pens already share a code and
    // would then leave m_Style as it was.
    m_Style = source.m_Style;
    SetStyleCode(source.m_StyleCode);
}

void TGraphicStylesPen::SetStyleCode(std::uint8_t code) {
    if (code == m_StyleCode) return;
    m_StyleCode = code;
    m_Style = PenStyleOfCode(code);
}

QPen TGraphicStylesPen::ToQPen() const {
    QPen pen(ModelColorToQColor(Color));
    // Qt treats width 0 as a hairline, so zero and negative widths are raised to one pixel.
    pen.setWidth(Width < 1 ? 1 : Width);
    // Widths are device pixels on every device, the painters drawing layers
    // being unscaled; a cosmetic pen also lets a PDF stroke the line itself
    // rather than fill an outline of it.
    pen.setCosmetic(true);
    // Works on the translated style, not on the raw code. A style without a case of its own is
    // drawn solid.
    switch (m_Style) {
    case psSolid: case psInsideFrame: pen.setStyle(Qt::SolidLine); break;
    case psDash: pen.setStyle(Qt::DashLine); break;
    case psDot: case psAlternate: pen.setStyle(Qt::DotLine); break;
    case psDashDot: pen.setStyle(Qt::DashDotLine); break;
    case psDashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    case psClear: pen.setStyle(Qt::NoPen); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    return pen;
}

// ---------------------------------------------------------------------------
// Brush

namespace {
// Hatch patterns of the fill codes 8 to 23, top row first.
const std::array<std::array<const char*, 8>, 16> kHatchPatterns = {{
    {"........", "........", "........", "...#....", "........", "........", "........", "........"},
    {"........", "........", "..#.....", "........", "........", ".....#..", "........", "........"},
    {"........", "........", "..#...#.", "........", "........", "........", "..#...#.", "........"},
    {"........", ".#...#..", "........", "...#...#", "........", ".#...#..", "........", "...#...#"},
    {"........", ".#.#.#.#", "........", ".#.#.#.#", "........", ".#.#.#.#", "........", ".#.#.#.#"},
    {"..#..#..", "..#..#..", "##....##", "........", "........", "##....##", "..#..#..", "..#..#.."},
    {"#.#..#.#", "..#..#..", "##....##", "........", "........", "##....##", "..#..#..", "#.#..#.#"},
    {"###..###", "###..###", "##....##", "........", "........", "##....##", "###..###", "###..###"},
    {"...##...", "..#..#..", ".#....#.", ".#....#.", ".#....#.", ".#....#.", "..#..#..", "...##..."},
    {"........", "..####..", ".#....#.", "#......#", "#......#", ".#....#.", "..####..", "........"},
    {"...#....", "..#..#..", ".#....#.", "#..##..#", "#..##..#", ".#....#.", "..#..#..", "...##..."},
    {"#..#...#", "..#..#..", ".#....#.", "#..##..#", "#..##..#", ".#....#.", "..#..#..", "#..##..#"},
    {"#...#...", ".#.#.#.#", "..#...#.", "........", "#...#...", ".#.#.#.#", "..#...#.", "........"},
    {"#......#", ".#....#.", "..#..#..", "...##...", "#......#", ".#....#.", "..#..#..", "...##..."},
    {"........", "#......#", ".#....#.", ".#....#.", "..#..#..", "..#..#..", "...##...", "........"},
    {"#...####", "....#...", "....#...", "....#...", "#####...", "#.......", "#.......", "#......."},
}};
} // namespace

// Returns eight rows of eight characters from the static table, where '#' marks a foreground
// pixel. Code 8 is entry 0 and code 23 is entry 15; other codes give null, which callers must
// check.
const char* const* TGraphicStylesBrush::HatchRows(int code) {
    if (code < 8 || code > 23) return nullptr;
    return kHatchPatterns[std::size_t(code - 8)].data();
}

TGraphicStylesBrush::TGraphicStylesBrush(TGraphicStyles* owner) : Owner(owner) {}

// Copies the colours before the style code, since SetStyleCode repaints the pattern from them. The
// owner and the OnCustomPattern handler stay those of the target, so a custom pattern is painted
// by the target's own handler.
void TGraphicStylesBrush::Assign(const TGraphicStylesBrush& source) {
    m_PlatformColor = source.m_PlatformColor;
    m_PlatformStyle = source.m_PlatformStyle;
    m_BackColor = source.m_BackColor;
    m_Color = source.m_Color;
    if (source.m_StyleCode != m_StyleCode) {
        SetStyleCode(source.m_StyleCode);
    } else {
        // Same code: the copied colours still have to reach the pattern.
        SetBrushPattern(m_StyleCode);
    }
}

void TGraphicStylesBrush::SetColor(TModelColor color) {
    // An unchanged colour skips the pattern update, so code that needs the platform state
    // refreshed regardless has to call SetBrushPattern itself, as the TGraphicStyles constructor
    // does.
    if (color == m_Color) return;
    m_PlatformColor = color;
    m_Color = color;
    SetBrushPattern(m_StyleCode);
}

void TGraphicStylesBrush::SetBackColor(TModelColor color) {
    if (color == m_BackColor) return;
    m_BackColor = color;
    SetBrushPattern(m_StyleCode);
}

void TGraphicStylesBrush::SetStyleCode(std::uint8_t code) {
    if (code == m_StyleCode) return;
    m_StyleCode = code;
    // Keeps the owner's flag in step with the code. This happens only on a real change, because an
    // equal code has already returned above.
    if (Owner) Owner->Filled = code != bsClear;
    SetBrushPattern(code);
}

// Creates the 8 by 8 bitmap on first use and hands out a reference to it. The brush keeps
// ownership, and later calls return the same image with whatever was last painted on it.
QImage& TGraphicStylesBrush::GetPatternBitmap() {
    if (!m_PatternBitmap) {
        m_PatternBitmap = std::make_unique<QImage>(8, 8, QImage::Format_RGB32);
        m_PatternBitmap->fill(Qt::white);
    }
    return *m_PatternBitmap;
}

// Brings the drawing state in line with the code and both colours. Codes 0 to 7 select a plain
// platform style, 8 to 23 paint a hatch into the bitmap, and 24 leaves the painting to the
// handler.
void TGraphicStylesBrush::SetBrushPattern(int code) {
    if (code >= 0 && code <= 7) {
        // The bitmap is only detached, not freed, so a later hatch code can reuse it.
        m_BitmapAttached = false;
        m_PlatformColor = m_Color;
        m_PlatformStyle = code;
        return;
    }
    m_PlatformColor = m_Color;
    QImage& bitmap = GetPatternBitmap();
    if (code == 24) {
        // The handler paints the pattern bitmap itself.
        if (OnCustomPattern) OnCustomPattern(*this);
    } else {
        // Codes above 24 have no rows, so the loop below fills the whole bitmap with the back
        // colour.
        const char* const* rows = HatchRows(code);
        const QRgb fore = ModelColorToQColor(m_Color).rgb();
        const QRgb back = ModelColorToQColor(m_BackColor).rgb();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                bitmap.setPixel(x, y, rows && rows[y][x] == '#' ? fore : back);
    }
    m_BitmapAttached = true;
}

QBrush TGraphicStylesBrush::ToQBrush() const {
    if (m_BitmapAttached && m_PatternBitmap) {
        // White is the bitmap's transparent colour.
        QImage texture = m_PatternBitmap->convertToFormat(QImage::Format_ARGB32);
        // The test masks out alpha and compares only the colour, so white foreground pixels turn
        // transparent as well as white background ones. It runs on a converted copy, which leaves
        // the stored bitmap opaque.
        for (int y = 0; y < texture.height(); ++y)
            for (int x = 0; x < texture.width(); ++x)
                if ((texture.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu) texture.setPixel(x, y, 0);
        return QBrush(texture);
    }
    // Reached for codes 0 to 7, for which SetBrushPattern has set both platform values and cleared
    // the bitmap flag.
    const QColor color = ModelColorToQColor(m_PlatformColor);
    switch (m_PlatformStyle) {
    case bsSolid: return QBrush(color, Qt::SolidPattern);
    case bsClear: return QBrush(Qt::NoBrush);
    case bsHorizontal: return QBrush(color, Qt::HorPattern);
    case bsVertical: return QBrush(color, Qt::VerPattern);
    case bsFDiagonal: return QBrush(color, Qt::FDiagPattern);
    case bsBDiagonal: return QBrush(color, Qt::BDiagPattern);
    case bsCross: return QBrush(color, Qt::CrossPattern);
    case bsDiagCross: return QBrush(color, Qt::DiagCrossPattern);
    default: return QBrush(color, Qt::SolidPattern);
    }
}

// ---------------------------------------------------------------------------
// Labels

TKVRLabels::TKVRLabels() : Font(QStringLiteral("Arial")) {}

// Keeps HasText in step with the text, so Text should be changed through here. An empty string
// clears the flag.
QString TKVRLabels::SetText(const QString& text) {
    Text = text;
    HasText = !text.isEmpty();
    return Text;
}

// Returns the top-left corner of the unrotated text box. It measures with the canvas's own device,
// because the same font has other pixel sizes on a printer than on a screen.
QPoint TKVRLabels::LabelCorner(int markerSize, QPoint point, const QPainter& canvas) const {
    const QFontMetrics metrics(Font, canvas.device());
    const int w = metrics.horizontalAdvance(Text);
    const int h = metrics.height();
    const int a = markerSize;
    const int x = point.x();
    const int y = point.y();
    // Integer division truncates toward zero, as the halves are specified.
    switch (Placement) {
    // With marker size 5, text 40 wide and 12 high, and the point at (100, 100), this gives (100 -
    // 40 - 5 - 1, 100 - 6) = (54, 94). Placements to the right leave a gap of 7 instead of 1.
    case 1: return {x - w - a - 1, y - h / 2};
    case 2: return {x - w - a - 1, y};
    case 3: return {x, y - h - a - 1};
    case 4: return {x + a + 7, y};
    case 5: return {x + a + 7, y - h / 2};
    case 6: return {x + a + 7, y};
    case 7: return {x, y + a + h + 7};
    case 8: return {x - w - a - 1, y};
    // Any other placement centres the text on the point and ignores the marker size.
    default: return {x - w / 2, y - h / 2};
    }
}

void TKVRLabels::DrawLabel(int markerSize, QPoint point, QPainter& canvas) const {
    const QPoint corner = LabelCorner(markerSize, point, canvas);
    const QFont oldFont = canvas.font();
    const Qt::BGMode oldMode = canvas.backgroundMode();
    canvas.setFont(Font);
    canvas.setBackgroundMode(Qt::TransparentMode);
    DrawRotated(corner, canvas);
    canvas.setBackgroundMode(oldMode);
    canvas.setFont(oldFont);
}

void TKVRLabels::DrawRotated(QPoint point, QPainter& canvas) const {
    const QFontMetrics metrics(Font, canvas.device());
    // The save and restore pair undoes the font, pen and transformation together, so one label
    // cannot tilt or shift what is drawn next.
    canvas.save();
    canvas.setFont(Font);
    canvas.setPen(ModelColorToQColor(FontColor));
    if (Rotation == 0) {
        // drawText places the baseline at the given y, so the ascent is added to make the point
        // the top of the text.
        canvas.drawText(point.x(), point.y() + metrics.ascent(), Text);
    } else {
        const int w = metrics.horizontalAdvance(Text);
        const double radians = Rotation * M_PI / 180.0;
        // Moves the turning point right by up to half the text width: text 40 wide shifts by 20 at
        // 90 degrees and by 14 at 45 degrees.
        const int shift = int(std::nearbyint((w / 2) * std::fabs(std::sin(radians))));
        // The text turns about its top-left corner, counter-clockwise for positive angles.
        canvas.translate(point.x() + shift, point.y());
        // QPainter turns clockwise for positive angles, hence the minus sign. The angle is rounded
        // to a tenth of a degree.
        canvas.rotate(-std::nearbyint(Rotation * 10.0) / 10.0);
        canvas.drawText(0, metrics.ascent(), Text);
    }
    canvas.restore();
}

// ---------------------------------------------------------------------------
// Styles

QString TGraphicStyles::DefaultSymbolFamily() {
    // Looked up once, on the first call, and then kept for the life of the program. The names are
    // tried in order of preference, and the application font is used when none is installed. The
    // font database needs a running QGuiApplication.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* name : {"Wingdings", "OpenSymbol", "Noto Sans Symbols", "Symbola", "DejaVu Sans"})
            if (installed.contains(QLatin1String(name), Qt::CaseInsensitive)) return QString::fromLatin1(name);
        return QGuiApplication::font().family();
    }();
    return family;
}

TGraphicStyles::TGraphicStyles() : SymbolFont(DefaultSymbolFamily()) {
    Pen.SetStyleCode(0);
    Pen.Color = clBlack;
    Pen.Mode = pmCopy;
    auto draw = [] {
        // Each channel is drawn in its own statement, which fixes the order red, green, blue;
        // inside one expression the order of the calls would be unspecified.
        const auto channel = [] { return TModelColor(RandomGenerator::UniformInt(256)); };
        const TModelColor r = channel();
        const TModelColor g = channel();
        const TModelColor b = channel();
        return r | (g << 8) | (b << 16);
    };
    TModelColor color = draw();
    // Black is the pen colour set above, so a first draw of black is replaced by one more draw.
    // The constructor thus takes three or six random numbers.
    if (color == clBlack) color = draw();
    Brush.SetColor(color);
    // The white default of the brush must also reach the platform state when the
    // random colour happened to be white.
    Brush.SetBrushPattern(Brush.StyleCode());
}

TGraphicStyles::~TGraphicStyles() = default;

// Copies the style settings but not the OnCustomMarker handler, which stays with the target. A
// null source throws before anything has changed.
void TGraphicStyles::Assign(const TGraphicStyles* source) {
    if (!source) throw StyleAssignError(QStringLiteral("Cannot assign a nil to a TGraphicStyles"));
    if (source == this) return;
    Filled = source->Filled;
    MarkerType = source->MarkerType;
    MarkerSize = source->MarkerSize;
    Pen.Assign(source->Pen);
    Brush.Assign(source->Brush);
    // The brush's own code change set Filled; the source's flag holds.
    Filled = source->Filled;
    SymbolFont = source->SymbolFont;
    MarkerChar = source->MarkerChar;
    IsLayerStyle = source->IsLayerStyle;
}

QString TGraphicStyles::MarkerTypeNameOf(int markerType) {
    static const char* const names[MarkerTypeCount] = {
        "Circle", "Square", "Diamond", "Triangle Up", "Triangle Down", "Dot", "Plus", "Cross",
        "Asterisk", "Circle Plus", "Circle Cross", "Square Plus", "Square Cross", "Diamond Plus",
        "Diamond Cross", "Circle Dot", "Square Dot", "Diamond Dot", "Null", "Custom", "True Type Font"};
    // The index is checked before the table is read; an unknown type yields an empty string, which
    // MarkerTypeName relies on.
    if (markerType < 0 || markerType >= MarkerTypeCount) return {};
    return QString::fromLatin1(names[markerType]);
}

// Remembers the last valid name, so a MarkerType outside the table returns the name found by an
// earlier call.
QString TGraphicStyles::MarkerTypeName() {
    const QString name = MarkerTypeNameOf(MarkerType);
    if (!name.isEmpty()) m_MarkerName = name;
    return m_MarkerName;
}

// Returns the distance from the marker's centre to its edge in canvas pixels. Size 4 on a 600 dpi
// device with a 96 dpi screen gives 4 * 600 / 96 = 25, plus 2, so 27; with equal resolutions it
// gives 6.
int TGraphicStyles::ScaledMarkerSize(const QPainter& canvas) const {
    double canvasDpi = 96.0;
    if (canvas.device()) canvasDpi = canvas.device()->logicalDpiY();
    double screenDpi = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) screenDpi = screen->logicalDotsPerInchY();
    // Guards the division below against a screen that reports no resolution.
    if (screenDpi <= 0.0) screenDpi = 96.0;
    return int(std::nearbyint(MarkerSize * canvasDpi / screenDpi)) + 2;
}

namespace {
// A box (l, t, r, b) with r and b exclusive, as the marker table gives it.
QRect Box(int l, int t, int r, int b) { return QRect(l, t, r - l - 1, b - t - 1); }

int Sign(int v) { return (v > 0) - (v < 0); }

// A line from a that ends just before b.
void LineBefore(QPainter& canvas, QPoint a, QPoint b) {
    // Steps back one pixel on each axis that moves, which stays on the line for the horizontal,
    // vertical and 45 degree strokes used here. A plus from x - s towards x + s + 1 therefore ends
    // at x + s.
    const QPoint end(b.x() - Sign(b.x() - a.x()), b.y() - Sign(b.y() - a.y()));
    canvas.drawLine(a, end);
}

void DrawCircle(QPainter& c, int x, int y, int s) { c.drawEllipse(Box(x - s, y - s, x + s + 1, y + s + 1)); }
void DrawSquare(QPainter& c, int x, int y, int s) { c.drawRect(Box(x - s, y - s, x + s + 1, y + s + 1)); }
void DrawDiamond(QPainter& c, int x, int y, int s) {
    c.drawPolygon(QPolygon({QPoint(x, y - s), QPoint(x - s, y), QPoint(x, y + s), QPoint(x + s, y)}));
}
// Stays two pixels inside the full circle on each side: with s = 6 it covers x - 4 to x + 4.
void DrawDot(QPainter& c, int x, int y, int s) { c.drawEllipse(Box(x - s + 2, y - s + 2, x + s - 1, y + s - 1)); }
void DrawPlus(QPainter& c, int x, int y, int s) {
    LineBefore(c, QPoint(x - s, y), QPoint(x + s + 1, y));
    LineBefore(c, QPoint(x, y - s), QPoint(x, y + s + 1));
}
void DrawCross(QPainter& c, int x, int y, int s) {
    LineBefore(c, QPoint(x - s, y - s), QPoint(x + s + 1, y + s + 1));
    // This stroke runs leftwards, so its end lies at x - s - 1 and LineBefore steps back to the
    // right, to x - s.
    LineBefore(c, QPoint(x + s, y - s), QPoint(x - s - 1, y + s + 1));
}
} // namespace

void TGraphicStyles::DrawMarker(const void* sender, QPainter& canvas, QPoint point) {
    const int s = ScaledMarkerSize(canvas);
    const int x = point.x();
    const int y = point.y();
    // Takes colour and width from the canvas pen and forces a solid line, so a dashed layer
    // outline does not break up small markers.
    QPen pen = canvas.pen();
    pen.setStyle(Qt::SolidLine);
    canvas.setPen(pen);
    // Read before withDot clears the brush, since the dot needs this colour afterwards.
    const QColor remembered = canvas.brush().color();

    // Circle, Square or Diamond with a Dot inside: a filled marker draws its
    // outline clear, then the dot solid in the remembered colour.
    const auto withDot = [&](void (*outline)(QPainter&, int, int, int)) {
        if (Filled) {
            const QBrush oldBrush = canvas.brush();
            canvas.setBrush(Qt::NoBrush);
            outline(canvas, x, y, s);
            canvas.setBrush(QBrush(remembered, Qt::SolidPattern));
            DrawDot(canvas, x, y, s);
            Q_UNUSED(oldBrush);
        } else {
            outline(canvas, x, y, s);
            DrawDot(canvas, x, y, s);
        }
    };

    // The numbers match the name table in MarkerTypeNameOf, so both have to change together. In
    // the combined markers the closed shape comes first; its fill would otherwise cover the plus
    // or cross.
    switch (MarkerType) {
    case 0: DrawCircle(canvas, x, y, s); break;
    case 1: DrawSquare(canvas, x, y, s); break;
    case 2: DrawDiamond(canvas, x, y, s); break;
    // The y axis points down, so y - s is the tip of the upward triangle.
    case 3: canvas.drawPolygon(QPolygon({QPoint(x, y - s), QPoint(x - s, y + s), QPoint(x + s, y + s)})); break;
    case 4: canvas.drawPolygon(QPolygon({QPoint(x, y + s), QPoint(x - s, y - s), QPoint(x + s, y - s)})); break;
    case 5: DrawDot(canvas, x, y, s); break;
    case 6: DrawPlus(canvas, x, y, s); break;
    case 7: DrawCross(canvas, x, y, s); break;
    case 8: DrawPlus(canvas, x, y, s); DrawCross(canvas, x, y, s); break;
    case 9: DrawCircle(canvas, x, y, s); DrawPlus(canvas, x, y, s); break;
    case 10: DrawCircle(canvas, x, y, s); DrawCross(canvas, x, y, s); break;
    case 11: DrawSquare(canvas, x, y, s); DrawPlus(canvas, x, y, s); break;
    case 12: DrawSquare(canvas, x, y, s); DrawCross(canvas, x, y, s); break;
    case 13: DrawDiamond(canvas, x, y, s); DrawPlus(canvas, x, y, s); break;
    case 14: DrawDiamond(canvas, x, y, s); DrawCross(canvas, x, y, s); break;
    case 15: withDot(DrawCircle); break;
    case 16: withDot(DrawSquare); break;
    case 17: withDot(DrawDiamond); break;
    case 18: break;
    case 19:
        // The handler receives the unscaled MarkerSize, not s, and has to allow for the canvas
        // resolution itself.
        if (OnCustomMarker) OnCustomMarker(sender, canvas, point, MarkerSize);
        break;
    case 20: {
        const QFont oldFont = canvas.font();
        canvas.setFont(SymbolFont);
        const QFontMetrics metrics(SymbolFont, canvas.device());
        const QString text(MarkerChar);
        const int w = metrics.horizontalAdvance(text);
        const int h = metrics.height();
        // Centres the character's box on the point and then moves down to the baseline. For a
        // glyph 14 wide and 20 high with ascent 16 at (50, 50), the text starts at (43, 56). The
        // size comes from SymbolFont, not from MarkerSize.
        canvas.drawText(x - w / 2, y - h / 2 + metrics.ascent(), text);
        canvas.setFont(oldFont);
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Style record

namespace {
// Fixes the byte order, so records can be exchanged between machines, and copes with the unaligned
// offsets of the record.
void PutInt32(char* out, std::uint32_t v) { qToLittleEndian<quint32>(v, out); }
std::uint32_t GetInt32(const char* in) { return qFromLittleEndian<quint32>(in); }
} // namespace

// Writes one flag byte, then four 32-bit values at offsets 1, 5, 9 and 13: brush colour, brush
// code, pen colour, pen code. ReadStyleRecord depends on the same offsets. Marker settings, pen
// width and the brush's back colour are not part of the record.
void TGraphicStyles::WriteStyleRecord(QIODevice& stream) const {
    char record[StyleRecordSize];
    record[0] = IsLayerStyle ? 1 : 0;
    PutInt32(record + 1, Brush.GetColor());
    PutInt32(record + 5, Brush.StyleCode());
    PutInt32(record + 9, Pen.Color);
    PutInt32(record + 13, Pen.StyleCode());
    if (stream.write(record, StyleRecordSize) != StyleRecordSize)
        throw ShapeStreamError(QStringLiteral("Stream write error"));
}

bool TGraphicStyles::ReadStyleRecord(int version, QIODevice& stream) {
    // Versions up to 99 carry no record here: nothing is read from the stream and the style keeps
    // its current values.
    if (version <= 99) return true;
    char record[StyleRecordSize];
    // A short read throws before any member is touched, so the style stays as it was, although the
    // stream has moved on.
    if (stream.read(record, StyleRecordSize) != StyleRecordSize)
        throw ShapeStreamError(QStringLiteral("Stream read error"));
    IsLayerStyle = record[0] != 0;
    Brush.SetColor(GetInt32(record + 1));
    // Going through the setter repaints the pattern and, for a brush with an owner, updates
    // Filled. Only the low byte of the stored value counts, so 0x108 is read as code 8.
    Brush.SetStyleCode(std::uint8_t(GetInt32(record + 5) & 0xFFu));
    Pen.Color = GetInt32(record + 9);
    Pen.SetStyleCode(std::uint8_t(GetInt32(record + 13) & 0xFFu));
    return true;
}
