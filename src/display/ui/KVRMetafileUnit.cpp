/*
 * Records QPainter output as an enhanced metafile and returns its bytes. TKVRMetafile is the paint
 * device; its engine turns paths, polygons and images into libEMF calls on a temporary file,
 * creating pens and brushes only when a drawing call needs them. Images leave numbered marker
 * records that are exchanged for bitmap records once the file has been read back. Asking for the
 * data ends the recording, so painting has to be finished before Data or SaveToFile is called.
 * DrawCanvasToMetafile paints a canvas's visible layers and pie charts onto such a device.
 */
#include "display/ui/KVRMetafileUnit.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include "data/AtomicFileSet.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/ui/GISImage.h"
#include "model/PieCharts.h"

// libEMF's header defines Windows-style macros and handle types: it comes
// after every other header, and its min/max macros are dropped at once.
#include <libEMF/emf.h>
#undef min
#undef max

namespace {

// COLORREF holds red in the lowest byte: (16, 32, 48) becomes 0x302010. Alpha is dropped.
COLORREF ColorRef(const QColor& c) { return COLORREF(c.red() | (c.green() << 8) | (c.blue() << 16)); }

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int Round(double v) { return int(std::lround(v)); }

} // namespace

// The engine records into one libEMF device context opened on a temporary
// file; Finish closes the context and reads the file back.
class TKVRMetafileEngine : public QPaintEngine {
public:
    // Claims only the features listed, and with PrimitiveTransform the engine must map coordinates
    // itself, which the draw methods do with m_transform.
    TKVRMetafileEngine(QSize size, QSize frame)
        : QPaintEngine(PaintEngineFeatures(PrimitiveTransform | PixmapTransform | PainterPaths | PaintOutsidePaintEvent)),
          m_size(size) {
        m_file = std::tmpfile();
        // If the file or the context cannot be made, m_dc stays 0 and Recording() is false, which
        // callers see as a null paint engine.
        if (!m_file) return;
        // The frame is in hundredths of a millimetre, as computed by TKVRMetafile::FrameSize.
        RECT bounds{0, 0, frame.width(), frame.height()};
        m_dc = CreateEnhMetaFileWithFILEA(0, m_file, &bounds, nullptr);
        if (!m_dc) return;
        // Logical units are the device's pixels: the window of size pixels
        // spans the frame.
        SetMapMode(m_dc, MM_ANISOTROPIC);
        // The extents take effect only in a scalable map mode, so MM_ANISOTROPIC is set before
        // them.
        SetWindowExtEx(m_dc, size.width(), size.height(), nullptr);
        // The reference device's pixels per millimetre give the frame's size in device units.
        const double pxPerMmX = double(GetDeviceCaps(m_dc, HORZRES)) / std::max(1, GetDeviceCaps(m_dc, HORZSIZE));
        const double pxPerMmY = double(GetDeviceCaps(m_dc, VERTRES)) / std::max(1, GetDeviceCaps(m_dc, VERTSIZE));
        // A frame of 2540 is 25.4 mm; on a device of 1920 pixels over 508 mm that gives a viewport
        // of 96. Kept at 1 or more because an extent of 0 is invalid.
        m_viewport = QSize(std::max(1, Round(frame.width() / 100.0 * pxPerMmX)),
                           std::max(1, Round(frame.height() / 100.0 * pxPerMmY)));
        SetViewportExtEx(m_dc, m_viewport.width(), m_viewport.height(), nullptr);
        SetPolyFillMode(m_dc, ALTERNATE);
        SetBkMode(m_dc, TRANSPARENT);
        // Stock objects belong to the system, so ReleaseObjects leaves them out.
        m_nullPen = GetStockObject(NULL_PEN);
        m_nullBrush = GetStockObject(NULL_BRUSH);
    }
    ~TKVRMetafileEngine() override {
        // Closes a recording nobody asked for; it uses m_file, so it comes before fclose.
        Finish();
        if (m_file) std::fclose(m_file);
    }

    bool Recording() const { return m_dc != 0; }

    // The first call closes the context and fills m_data; later calls find m_dc at 0 and return
    // the same bytes.
    QByteArray Finish() {
        if (m_dc) {
            // The stock objects displace the engine's own pen and brush, since a GDI object must
            // not be deleted while selected.
            SelectObject(m_dc, m_nullPen);
            SelectObject(m_dc, m_nullBrush);
            ReleaseObjects();
            HENHMETAFILE meta = CloseEnhMetaFileWithFILE(m_dc);
            m_dc = 0;
            // Only the handle is given up here; the bytes are read from m_file.
            if (meta) DeleteEnhMetaFile(meta);
            std::fflush(m_file);
            // Reading starts at the beginning, while the position is still where writing ended.
            std::rewind(m_file);
            char buffer[65536];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) m_data.append(buffer, qsizetype(n));
            SpliceImages();
        }
        return m_data;
    }

    // Refuses a painter once Finish has closed the context.
    bool begin(QPaintDevice*) override { return m_dc != 0; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Only remembers what changed. No GDI object is made here, so state changes that nothing is
    // drawn with leave no records.
    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen) m_pen = state.pen();
        if (flags & DirtyBrush) m_brush = state.brush();
        if (flags & DirtyTransform) m_transform = state.transform();
        if (flags & DirtyFont) m_font = state.font();
    }

    void drawPath(const QPainterPath& path) override {
        if (!m_dc) return;
        // Flattens curves and applies the transform in one step, so the points are already in
        // logical units.
        const QList<QPolygonF> polygons = path.toSubpathPolygons(m_transform);
        if (polygons.isEmpty()) return;
        // The fill goes first so the outline lies on top of it.
        if (m_brush.style() != Qt::NoBrush) {
            std::vector<POINT> points;
            std::vector<INT> counts;
            for (const QPolygonF& polygon : polygons) {
                // Fewer than three points enclose no area; such a subpath can still be stroked
                // below.
                if (polygon.size() < 3) continue;
                for (const QPointF& p : polygon) points.push_back(POINT{Round(p.x()), Round(p.y())});
                counts.push_back(INT(polygon.size()));
            }
            if (!counts.empty()) {
                SetPolyFillMode(m_dc, path.fillRule() == Qt::WindingFill ? WINDING : ALTERNATE);
                SelectBrush();
                // PolyPolygon would outline closed shapes, but open subpaths must stay open, so
                // the outline is left to Stroke.
                SelectObject(m_dc, m_nullPen);
                // One call for the whole path lets the fill rule see its subpaths together: under
                // ALTERNATE, a square inside a square stays a hole.
                PolyPolygon(m_dc, points.data(), counts.data(), UINT(counts.size()));
                SetPolyFillMode(m_dc, ALTERNATE);
            }
        }
        if (m_pen.style() != Qt::NoPen) {
            SelectPen();
            for (const QPolygonF& polygon : polygons) Stroke(polygon);
        }
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (!m_dc || count <= 0) return;
        std::vector<POINT> pts;
        pts.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            const QPointF p = m_transform.map(points[i]);
            pts.push_back(POINT{Round(p.x()), Round(p.y())});
        }
        // A polyline is open and takes no fill, so it needs only the pen.
        if (mode == PolylineMode) {
            if (m_pen.style() == Qt::NoPen) return;
            SelectPen();
            Polyline(m_dc, pts.data(), count);
            return;
        }
        // Odd-even and convex polygons both use ALTERNATE; for a convex outline the two rules fill
        // the same area.
        SetPolyFillMode(m_dc, mode == WindingMode ? WINDING : ALTERNATE);
        // Without the null object, the brush or pen of an earlier call would still be selected and
        // used.
        if (m_brush.style() != Qt::NoBrush) SelectBrush();
        else SelectObject(m_dc, m_nullBrush);
        if (m_pen.style() != Qt::NoPen) SelectPen();
        else SelectObject(m_dc, m_nullPen);
        Polygon(m_dc, pts.data(), count);
        SetPolyFillMode(m_dc, ALTERNATE);
    }

    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        std::vector<QPointF> pts(points, points + count);
        drawPolygon(pts.data(), count, mode);
    }

    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
        if (!m_dc || image.isNull()) return;
        // Four bytes per pixel without row padding is the layout BitmapRecord copies row by row.
        QImage source = image.copy(sr.toAlignedRect()).convertToFormat(QImage::Format_RGB32);
        // Under a rotation this is the upright rectangle around the image.
        const QRect target = m_transform.mapRect(r).toAlignedRect();
        if (target.isEmpty() || source.isNull()) return;
        // libEMF records no bitmap calls: a background-colour record marks
        // the place, and Finish puts the bitmap record there instead.
        SetBkColor(m_dc, COLORREF(m_images.size()));
        // Appended after the marker was written with the old size, so the marker's value equals
        // this entry's index: the first image has 0.
        m_images.push_back(TPendingImage{target, std::move(source)});
    }

private:
    void Stroke(const QPolygonF& polygon) {
        // A single point makes no line.
        if (polygon.size() < 2) return;
        std::vector<POINT> pts;
        pts.reserve(std::size_t(polygon.size()));
        for (const QPointF& p : polygon) pts.push_back(POINT{Round(p.x()), Round(p.y())});
        Polyline(m_dc, pts.data(), INT(pts.size()));
    }

    void SelectPen() {
        // The square root of the determinant is the mean scale: 3 in both directions gives 9 and
        // so 3, turning a pen width of 2 into 6. Cosmetic pens skip it and keep their width.
        const double scale = std::sqrt(std::abs(m_transform.determinant()));
        const int width = m_pen.isCosmetic() ? std::max(1, Round(m_pen.widthF()))
                                             : std::max(1, Round(m_pen.widthF() * (scale > 0 ? scale : 1)));
        int style = PS_SOLID;
        switch (m_pen.style()) {
        case Qt::DashLine: style = PS_DASH; break;
        case Qt::DotLine: style = PS_DOT; break;
        case Qt::DashDotLine: style = PS_DASHDOT; break;
        case Qt::DashDotDotLine: style = PS_DASHDOTDOT; break;
        default: break;
        }
        const COLORREF color = ColorRef(m_pen.color());
        // An unchanged pen is selected again, which spares the metafile a new object for each
        // shape.
        if (m_penHandle && color == m_penColor && width == m_penWidth && style == m_penStyle) {
            SelectObject(m_dc, m_penHandle);
            return;
        }
        HGDIOBJ pen = CreatePen(style, width, color);
        // The new pen is selected before the old one is deleted, because the old one may still be
        // the selected object.
        SelectObject(m_dc, pen);
        if (m_penHandle) DeleteObject(m_penHandle);
        m_penHandle = pen;
        m_penColor = color;
        m_penWidth = width;
        m_penStyle = style;
    }

    void SelectBrush() {
        // -1 stands for no hatch: brush styles missing from the switch are recorded as solid in
        // the brush's colour.
        int hatch = -1;
        switch (m_brush.style()) {
        case Qt::HorPattern: hatch = HS_HORIZONTAL; break;
        case Qt::VerPattern: hatch = HS_VERTICAL; break;
        case Qt::CrossPattern: hatch = HS_CROSS; break;
        case Qt::BDiagPattern: hatch = HS_BDIAGONAL; break;
        case Qt::FDiagPattern: hatch = HS_FDIAGONAL; break;
        case Qt::DiagCrossPattern: hatch = HS_DIAGCROSS; break;
        default: break;
        }
        const COLORREF color = ColorRef(m_brush.color());
        if (m_brushHandle && color == m_brushColor && hatch == m_brushHatch) {
            SelectObject(m_dc, m_brushHandle);
            return;
        }
        LOGBRUSH logBrush{};
        logBrush.lbStyle = hatch >= 0 ? BS_HATCHED : BS_SOLID;
        logBrush.lbColor = color;
        logBrush.lbHatch = hatch >= 0 ? hatch : 0;
        HGDIOBJ brush = CreateBrushIndirect(&logBrush);
        SelectObject(m_dc, brush);
        // As with pens, deleted only after its successor has been selected.
        if (m_brushHandle) DeleteObject(m_brushHandle);
        m_brushHandle = brush;
        m_brushColor = color;
        m_brushHatch = hatch;
    }

    // Finish calls this after selecting the stock objects and before closing the context; the
    // zeroed handles prevent a second deletion.
    void ReleaseObjects() {
        if (m_penHandle) DeleteObject(m_penHandle);
        if (m_brushHandle) DeleteObject(m_brushHandle);
        m_penHandle = 0;
        m_brushHandle = 0;
    }

    // Logical size in pixels; m_viewport is the same area in reference device units, and their
    // ratio scales the bitmap bounds.
    QSize m_size;
    QSize m_viewport;
    std::FILE* m_file = nullptr;
    HDC m_dc = 0;
    HGDIOBJ m_nullPen = 0, m_nullBrush = 0;
    HGDIOBJ m_penHandle = 0, m_brushHandle = 0;
    COLORREF m_penColor = 0, m_brushColor = 0;
    int m_penWidth = 0, m_penStyle = 0, m_brushHatch = -1;
    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
    QFont m_font;
    QByteArray m_data;
    struct TPendingImage {
        QRect Target;
        QImage Bits;
    };
    // Position in this vector is the link to the marker records, so entries must not be reordered
    // or removed before SpliceImages.
    std::vector<TPendingImage> m_images;

    QByteArray BitmapRecord(const TPendingImage& image) const;
    void SpliceImages();
};

namespace {
void Put32(QByteArray& out, qint64 offset, quint32 v) {
    // Writes the lowest byte first whatever the host's byte order: 0x00CC0020 is stored as 20 00
    // CC 00. The caller provides room for four bytes.
    for (int i = 0; i < 4; ++i) out[offset + i] = char((v >> (8 * i)) & 0xFF);
}
quint32 Get32(const QByteArray& in, qint64 offset) {
    quint32 v = 0;
    // The cast to quint8 stops a byte of 0x80 or more from being sign-extended over the higher
    // bytes.
    for (int i = 0; i < 4; ++i) v |= quint32(quint8(in[offset + i])) << (8 * i);
    return v;
}
constexpr quint32 kEmrHeader = 1, kEmrEof = 14, kEmrSetBkColor = 25, kEmrStretchDIBits = 81;
} // namespace

// An EMR_STRETCHDIBITS record of a 32-bit bottom-up bitmap drawn into Target
// (logical units), copying the source (SRCCOPY).
QByteArray TKVRMetafileEngine::BitmapRecord(const TPendingImage& image) const {
    const int w = image.Bits.width(), h = image.Bits.height();
    // A picture of 10 by 5 needs 200 bytes, which makes a record of 80 + 40 + 200 = 320. With
    // 32-bit pixels the size is a multiple of 4, as metafile records require.
    const quint32 bitsSize = quint32(w) * quint32(h) * 4;
    const quint32 headerSize = 80, bmiSize = 40;
    // Zero-filled, so header fields not written below are 0.
    QByteArray r(int(headerSize + bmiSize + bitsSize), '\0');
    Put32(r, 0, kEmrStretchDIBits);
    Put32(r, 4, quint32(r.size()));
    // Bounds in device units (the viewport scale of the logical units).
    const double sx = double(m_viewport.width()) / std::max(1, m_size.width());
    const double sy = double(m_viewport.height()) / std::max(1, m_size.height());
    Put32(r, 8, quint32(Round(image.Target.left() * sx)));
    Put32(r, 12, quint32(Round(image.Target.top() * sy)));
    // Bounds include their last pixel, so the outer edge is scaled and 1 taken off: left 10, width
    // 20 and scale 2 give 20 to 59.
    Put32(r, 16, quint32(Round((image.Target.right() + 1) * sx) - 1));
    Put32(r, 20, quint32(Round((image.Target.bottom() + 1) * sy) - 1));
    Put32(r, 24, quint32(image.Target.x()));
    Put32(r, 28, quint32(image.Target.y()));
    Put32(r, 32, 0);                 // xSrc
    Put32(r, 36, 0);                 // ySrc
    Put32(r, 40, quint32(w));        // cxSrc
    Put32(r, 44, quint32(h));        // cySrc
    Put32(r, 48, headerSize);        // offBmiSrc
    Put32(r, 52, bmiSize);           // cbBmiSrc
    Put32(r, 56, headerSize + bmiSize); // offBitsSrc
    Put32(r, 60, bitsSize);          // cbBitsSrc
    Put32(r, 64, 0);                 // DIB_RGB_COLORS
    Put32(r, 68, 0x00CC0020);        // SRCCOPY
    Put32(r, 72, quint32(image.Target.width()));
    Put32(r, 76, quint32(image.Target.height()));
    // BITMAPINFOHEADER
    Put32(r, 80, bmiSize);
    Put32(r, 84, quint32(w));
    Put32(r, 88, quint32(h)); // bottom-up rows
    Put32(r, 92, 1 | (32u << 16)); // planes, bit count
    Put32(r, 96, 0);               // BI_RGB
    Put32(r, 100, bitsSize);
    char* bits = r.data() + headerSize + bmiSize;
    // Rows are stored bottom-up: with a height of 3, source row 0 goes to slot 2.
    for (int y = 0; y < h; ++y)
        std::memcpy(bits + std::size_t(h - 1 - y) * std::size_t(w) * 4, image.Bits.constScanLine(y), std::size_t(w) * 4);
    return r;
}

// Replaces each marker record by its bitmap record and corrects the header's byte count.
void TKVRMetafileEngine::SpliceImages() {
    // Without images, or if the data does not start with a full header record, the bytes stay as
    // recorded.
    if (m_images.empty() || m_data.size() < 88 || Get32(m_data, 0) != kEmrHeader) return;
    QByteArray out;
    qint64 offset = 0;
    while (offset + 8 <= m_data.size()) {
        // A record starts with its type and its length in bytes, and that length leads to the next
        // one.
        const quint32 type = Get32(m_data, offset), size = Get32(m_data, offset + 4);
        if (size < 8 || offset + size > m_data.size()) return; // leave a record stream we do not understand
        const quint32 marker = type == kEmrSetBkColor && size >= 12 ? Get32(m_data, offset + 8) : 0;
        // One record replaces one record, so the header's record count stays right and only the
        // byte count needs correcting.
        if (type == kEmrSetBkColor && marker < m_images.size()) out += BitmapRecord(m_images[marker]);
        else out += m_data.mid(offset, size);
        offset += size;
        if (type == kEmrEof) break;
    }
    // Offset 48 of the header record holds the length of the whole metafile in bytes.
    Put32(out, 48, quint32(out.size()));
    m_data = out;
}

// Sizes below 1 are raised to 1 and a dpi of 0 or less becomes 96, which keeps FrameSize from
// dividing by zero. FrameSize reads both members, so they must be set before the engine is built.
TKVRMetafile::TKVRMetafile(QSize size, int dpi)
    : m_size(size.expandedTo(QSize(1, 1))), m_dpi(dpi > 0 ? dpi : 96),
      m_engine(std::make_unique<TKVRMetafileEngine>(m_size, FrameSize())) {}

// Defined here because unique_ptr needs the complete engine class to delete it.
TKVRMetafile::~TKVRMetafile() = default;

QSize TKVRMetafile::FrameSize() const {
    // Hundredths of a millimetre, with fractions cut off: 96 pixels at 96 dpi are one inch, so
    // 2540.
    return QSize(int(std::trunc(double(m_size.width()) / m_dpi * 2.54 * 1000)),
                 int(std::trunc(double(m_size.height()) / m_dpi * 2.54 * 1000)));
}

// A null engine makes QPainter::begin fail, which is how callers learn that recording is
// impossible or over.
QPaintEngine* TKVRMetafile::paintEngine() const { return m_engine->Recording() ? m_engine.get() : nullptr; }

int TKVRMetafile::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth: return m_size.width();
    case PdmHeight: return m_size.height();
    case PdmWidthMM: return Round(m_size.width() * 25.4 / m_dpi);
    case PdmHeightMM: return Round(m_size.height() * 25.4 / m_dpi);
    case PdmNumColors: return 0x7fffffff;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return m_dpi;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
    }
}

// Ends the recording: draw calls from a painter still open afterwards are ignored, and a new one
// cannot begin.
QByteArray TKVRMetafile::Data() { return m_engine->Finish(); }

bool TKVRMetafile::SaveToFile(const QString& fileName, QString* error) {
    const QByteArray data = Data();
    // Empty if the temporary file or the recording context could not be created.
    if (data.isEmpty()) {
        if (error) *error = QStringLiteral("The metafile could not be recorded.");
        return false;
    }
    QString why;
    if (WriteFileAtomically(fileName, data, why)) return true;
    if (error) *error = why;
    return false;
}

void DrawCanvasToMetafile(TKVRMetafile& metafile, TKVRGISImage& canvas) {
    QPainter painter(&metafile);
    if (!painter.isActive()) return;
    const TMapView view = canvas.View();
    // Runs backwards so that the first list in ShapeLists is painted last and ends up on top.
    for (auto it = canvas.ShapeLists.rbegin(); it != canvas.ShapeLists.rend(); ++it) {
        TKVRShapeList* layer = *it;
        if (!layer || layer->ShapeCount() == 0 || !layer->Visible) continue;
        // Only these four shape types are exported; layers of other types are passed over.
        if (layer->ShapeType != stPoint && layer->ShapeType != stMultipoint && layer->ShapeType != stLine &&
            layer->ShapeType != stPolygon)
            continue;
        for (int i = 0; i < layer->ShapeCount(); ++i)
            if (TKVRShapeObject* shape = layer->ShapeAt(i); shape && shape->GetVisible()) shape->DrawOn(painter, view);
    }
    TKVRPieCharts& pies = canvas.PieCharts();
    if (pies.Active) {
        // The chart's layer may have left the canvas. The charts are then switched off on the
        // canvas itself, not only for this drawing; otherwise they go on top of the layers.
        if (!canvas.ContainsShapeList(pies.Layer)) pies.Active = false;
        else pies.Draw(view, painter);
    }
}
