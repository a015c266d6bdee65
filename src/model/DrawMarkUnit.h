#pragma once
// Graphic styles of layers and shapes: the pen with its extended line codes, the
// brush with its fill codes and 8 x 8 hatch patterns, the 21 point markers, the
// point label, and the 17-byte style record of the shape stream.
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "model/Exception.h"

class QBrush;
class QColor;
class QIODevice;
class QPainter;
class QPen;

// Colours of the model are Windows-style integers 0x00BBGGRR. A value with the top
// bit set is a system colour: its low byte is the system colour index.
using TModelColor = std::uint32_t;
constexpr TModelColor clBlack = 0x000000;
constexpr TModelColor clWhite = 0xFFFFFF;
constexpr TModelColor clSystemColor = 0x80000000u;
constexpr TModelColor clWindow = clSystemColor | 5u;
constexpr TModelColor clWindowText = clSystemColor | 8u;

// The QColor of a model colour; system colours resolve through the application palette.
QColor ModelColorToQColor(TModelColor color);
// The model colour of a QColor (alpha dropped).
TModelColor QColorToModelColor(const QColor& color);

// Platform pen styles the line codes map to.
enum TPenStyleCode : int {
    psSolid = 0, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate
};
// Pen modes used by the drawing code.
enum TPenMode : int { pmCopy = 0, pmNotXor, pmXor };
// Platform brush styles of the fill codes 0 to 7.
enum TBrushStyleCode : int {
    bsSolid = 0, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross
};

// Raised when a style is assigned from nothing.
OSTREL_DECLARE_ERROR(StyleAssignError, Exception)
// Raised when a shape or style record cannot be read from its stream.
OSTREL_DECLARE_ERROR(ShapeStreamError, Exception)

class TGraphicStyles;

class TGraphicStylesPen {
public:
    TModelColor Color = clBlack;
    int Width = 1;
    int Mode = pmCopy;

    void Assign(const TGraphicStylesPen& source);
    std::uint8_t StyleCode() const { return m_StyleCode; }
    // The platform pen style derived from the line code.
    int GetStyle() const { return m_Style; }
    void SetStyle(int code) { SetStyleCode(static_cast<std::uint8_t>(code)); }
    void SetStyleCode(std::uint8_t code);
    // The platform pen style of a line code: 0..6 as they are, 7..18 minus 7, above 18 minus 13.
    static int PenStyleOfCode(std::uint8_t code);
    QPen ToQPen() const;

private:
    std::uint8_t m_StyleCode = 0;
    int m_Style = psSolid;
};

class TGraphicStylesBrush {
public:
    explicit TGraphicStylesBrush(TGraphicStyles* owner = nullptr);

    TGraphicStyles* Owner = nullptr;
    std::function<void(TGraphicStylesBrush& brush)> OnCustomPattern;

    void Assign(const TGraphicStylesBrush& source);
    TModelColor GetColor() const { return m_Color; }
    void SetColor(TModelColor color);
    TModelColor BackColor() const { return m_BackColor; }
    void SetBackColor(TModelColor color);
    std::uint8_t StyleCode() const { return m_StyleCode; }
    void SetStyleCode(std::uint8_t code);
    // The platform brush style (0..7) while no pattern bitmap is attached.
    int GetStyle() const { return m_PlatformStyle; }
    void SetStyle(int code) { SetStyleCode(static_cast<std::uint8_t>(code)); }
    // The 8 x 8 pattern bitmap, created on first use; white is its transparent colour.
    QImage& GetPatternBitmap();
    // True while the pattern bitmap is the platform brush's bitmap.
    bool HasPatternAttached() const { return m_BitmapAttached; }
    // Rebuilds the platform brush from a fill code (plain style or hatch bitmap).
    void SetBrushPattern(int code);
    // The brush for painting: a plain style, or the pattern with white transparent.
    QBrush ToQBrush() const;
    // The rows of the hatch pattern of a fill code 8..23 ('#' colour, '.' background);
    // nullptr for other codes.
    static const char* const* HatchRows(int code);

private:
    TModelColor m_Color = clWhite;
    TModelColor m_BackColor = clWhite;
    TModelColor m_PlatformColor = clWhite;
    int m_PlatformStyle = bsSolid;
    std::uint8_t m_StyleCode = 0;
    bool m_BitmapAttached = false;
    std::unique_ptr<QImage> m_PatternBitmap;
};

class TKVRLabels {
public:
    TKVRLabels();

    int Rotation = 0;  // degrees counter-clockwise
    bool HasText = false;
    QFont Font;
    TModelColor FontColor = clBlack;
    std::uint8_t Placement = 0;
    QString Text;

    QString SetText(const QString& text);
    // The top-left corner of the text for a marker of the given half-size at point.
    QPoint LabelCorner(int markerSize, QPoint point, const QPainter& canvas) const;
    void DrawLabel(int markerSize, QPoint point, QPainter& canvas) const;
    void DrawRotated(QPoint point, QPainter& canvas) const;
};

class TGraphicStyles {
public:
    TGraphicStyles();
    ~TGraphicStyles();
    TGraphicStyles(const TGraphicStyles&) = delete;
    TGraphicStyles& operator=(const TGraphicStyles&) = delete;

    QChar MarkerChar = QLatin1Char('A');
    bool IsLayerStyle = false;
    QFont SymbolFont;
    TKVRLabels Labels;
    std::uint8_t MarkerType = 0;
    bool Filled = true;
    int MarkerSize = 2;
    TGraphicStylesPen Pen;
    TGraphicStylesBrush Brush{this};
    std::function<void(const void* sender, QPainter& canvas, QPoint point, int size)> OnCustomMarker;

    // Copies everything but the labels and the custom-marker event. A null source
    // raises the cannot-assign error.
    void Assign(const TGraphicStyles* source);
    // Draws the marker at point with the painter's current pen and brush.
    virtual void DrawMarker(const void* sender, QPainter& canvas, QPoint point);
    // The name of MarkerType; an unknown code keeps the name given last.
    QString MarkerTypeName();
    // The name of a marker code, empty for an unknown code.
    static QString MarkerTypeNameOf(int markerType);
    // The scaled marker half-size s on a canvas: round(MarkerSize x canvas dpi / screen dpi) + 2.
    int ScaledMarkerSize(const QPainter& canvas) const;

    void WriteStyleRecord(QIODevice& stream) const;
    // Version above 99: reads the 17-byte record (raises on a short stream); else reads nothing.
    bool ReadStyleRecord(int version, QIODevice& stream);

    // The family used for marker 20 when no Wingdings font is installed.
    static QString DefaultSymbolFamily();

private:
    QString m_MarkerName;
};

constexpr int StyleRecordSize = 17;
constexpr int MarkerTypeCount = 21;
