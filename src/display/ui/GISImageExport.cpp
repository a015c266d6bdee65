// The map canvas's flashing, scroll buttons and picture export: bitmap,
// JPEG and enhanced-metafile files and the clipboard copy. Exports draw every
// layer once with a view of their own and never touch the back bitmap.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeData>
#include <QStyle>
#include <QStyleOption>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "data/AtomicFileSet.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/KVRMetafileUnit.h"
#include "model/ErrorReporter.h"
#include "model/PieCharts.h"

namespace {

constexpr int kButton = 15;              // scroll button side in pixels
constexpr qint64 kMaxPicturePixels = 400'000'000; // 1.6 GB of 32-bit pixels
constexpr int kMaxPictureSide = 32767;

// Both the sides and the area are limited: 20000 x 20000 is exactly 400,000,000 pixels and passes,
// 20001 x 20000 is refused although each side is allowed. The user gets the message here, so
// callers just return.
bool PictureSizeOk(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide ||
        qint64(width) * height > kMaxPicturePixels) {
        ReportError(QStringLiteral("A picture of %1 x %2 pixels can not be made.").arg(width).arg(height));
        return false;
    }
    return true;
}

// Writes through a temporary file beside fileName, renamed over it only when
// the write succeeded; the error names the file and the reason.
template <typename Write> bool WriteAtomically(const QString& fileName, Write write) {
    // Filled either by the write callback or by WriteFileThrough itself. The callback returns
    // false to give up, and the text it left is what gets reported.
    QString error;
    if (WriteFileThrough(fileName, write, error)) return true;
    ReportError(error);
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Flashing

bool TKVRGISImage::BlinkShape(TKVRShapeList* layer, int index) {
    if (!layer) return false;
    CurrentShape = layer->ShapeAt(index);
    // The layer draws the blinking with its own View, which has to match what the canvas shows now
    // or the shape would flash in the wrong place.
    layer->View = m_view;
    layer->BlinkShapeAt(index, BlinkCount, BlinkThenPersist, BlinkRate);
    return true;
}

// ---------------------------------------------------------------------------
// Scroll buttons

bool TKVRGISImage::ScrollButtonsShown() const { return (m_scrollable && ZoomLevel != 0) || m_scrollAllwaysVisible; }

// Codes 1 and 2 are left and right on the bottom edge, 3 and 4 up and down on the right edge, 5
// the corner. In a client area of 200 x 100, code 2 starts at (170, 85), code 4 at (185, 70) and
// code 5 at (185, 85). Any other code gives a null rectangle.
QRect TKVRGISImage::ScrollButtonRect(int code) const {
    const int w = ClientWidth(), h = ClientHeight();
    switch (code) {
    case 1: return QRect(0, h - kButton, kButton, kButton);
    case 2: return QRect(w - 2 * kButton, h - kButton, kButton, kButton);
    case 3: return QRect(w - kButton, 0, kButton, kButton);
    case 4: return QRect(w - kButton, h - 2 * kButton, kButton, kButton);
    case 5: return QRect(w - kButton, h - kButton, kButton, kButton);
    default: return QRect();
    }
}

// Returns the code used by ScrollButtonRect and Scroll, or 0 for no button; hidden buttons can not
// be hit.
int TKVRGISImage::ScrollButtonAt(int x, int y) const {
    if (!ScrollButtonsShown()) return 0;
    for (int code = 1; code <= 5; ++code) {
        // For a button starting at x = 0, the positions 1 to 14 count while 0 and 15 do not.
        const QRect r = ScrollButtonRect(code);
        // Strictly inside: the button's edges do not count.
        if (x > r.left() && x < r.left() + kButton && y > r.top() && y < r.top() + kButton) return code;
    }
    return 0;
}

void TKVRGISImage::DrawScrollButtons(QPainter& painter) {
    if (!ScrollButtonsShown()) return;
    QStyle* st = style();
    // In the order of the codes 1 to 4, because the arrow is picked with code - 1.
    static const QStyle::PrimitiveElement arrows[] = {QStyle::PE_IndicatorArrowLeft, QStyle::PE_IndicatorArrowRight,
                                                      QStyle::PE_IndicatorArrowUp, QStyle::PE_IndicatorArrowDown};
    for (int code = 1; code <= 5; ++code) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = ScrollButtonRect(code);
        option.state |= QStyle::State_Enabled | QStyle::State_Raised;
        // Both conditions are needed: after DrawScrollButtonUp the button looks raised although
        // m_pressedButton still names it.
        if (m_pressedButton == code && m_buttonDown) option.state = (option.state & ~QStyle::State_Raised) | QStyle::State_Sunken;
        painter.save();
        painter.fillRect(option.rect, option.palette.button());
        st->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
        if (code <= 4) {
            QStyleOption arrow = option;
            arrow.rect = option.rect.adjusted(3, 3, -3, -3);
            // The arrow moves one pixel along with the sunken face.
            if (option.state & QStyle::State_Sunken) arrow.rect.translate(1, 1);
            st->drawPrimitive(arrows[code - 1], &arrow, &painter, this);
        } else {
            // The corner button resets the zoom instead of scrolling, so it has no arrow and
            // borrows the style's maximise icon.
            const QIcon icon = st->standardIcon(QStyle::SP_TitleBarMaxButton, nullptr, this);
            icon.paint(&painter, option.rect.adjusted(2, 2, -2, -2));
        }
        painter.restore();
    }
}

// m_pressedButton must be set before the call, since it selects the rectangle to repaint. That
// rectangle is relative to the contents and is moved to widget coordinates.
void TKVRGISImage::DrawScrollButtonDown() {
    m_buttonDown = true;
    update(ScrollButtonRect(m_pressedButton).translated(contentsRect().topLeft()));
}

void TKVRGISImage::DrawScrollButtonUp() {
    m_buttonDown = false;
    update(ScrollButtonRect(m_pressedButton).translated(contentsRect().topLeft()));
}

void TKVRGISImage::Scroll(int code) {
    // The step is a percentage of the visible extent: at 25, an extent from 0 to 200 moves by 50,
    // so code 1 leads to -50 to 150. Both ends move by the same amount, which keeps the scale.
    const double s = m_scrollPercent;
    const double dx = std::fabs(m_extent.XMax - m_extent.XMin) * s / 100.0;
    const double dy = std::fabs(m_extent.YMax - m_extent.YMin) * s / 100.0;
    // The start point of a drawing in progress keeps its map position.
    QPoint shift;
    switch (code) {
    case 1:
        m_extent.XMin -= dx;
        m_extent.XMax -= dx;
        // The map slides against the extent: moving the extent left by 50 units at 0.5 units per
        // pixel shifts the start point 100 pixels to the right.
        if (m_view.UnitsPerPixelX > 0) shift.setX(int(std::lround(dx / m_view.UnitsPerPixelX)));
        break;
    case 2:
        m_extent.XMin += dx;
        m_extent.XMax += dx;
        if (m_view.UnitsPerPixelX > 0) shift.setX(-int(std::lround(dx / m_view.UnitsPerPixelX)));
        break;
    case 3:
        m_extent.YMin += dy;
        m_extent.YMax += dy;
        // Moving the extent up pushes the map down the screen, where Y grows downwards, hence the
        // positive shift.
        if (m_view.UnitsPerPixelY > 0) shift.setY(int(std::lround(dy / m_view.UnitsPerPixelY)));
        break;
    case 4:
        m_extent.YMin -= dy;
        m_extent.YMax -= dy;
        if (m_view.UnitsPerPixelY > 0) shift.setY(-int(std::lround(dy / m_view.UnitsPerPixelY)));
        break;
    case 5: ResetZoom(); break;
    // An unknown code, such as the 0 of ScrollButtonAt, leaves before anything is moved or
    // redrawn.
    default: return;
    }
    // A zoom reset changes the scale as well, which a single pixel shift can not express.
    if (code != 5) ShiftToolStart(shift);
    // Must follow the shifts above, which need the old units per pixel, and precede the redraw,
    // which needs the new view.
    RecomputeView();
    RedrawLayers();
}

// ---------------------------------------------------------------------------
// Overlay painting

void TKVRGISImage::PaintOverlay(QPainter& painter) {
    // The tool's drawing goes first so that the scroll buttons stay on top of it.
    PaintToolOverlay(painter);
    DrawScrollButtons(painter);
}

// ---------------------------------------------------------------------------
// Picture export

TMapView TKVRGISImage::ExportView(int width, int height) {
    // Works on a copy, so the view of the canvas stays as it is.
    TMapView view = m_view;
    const double fraction = m_edgeBuffer / 100.0;
    // Only a picture wider than the client area gets a scale of its own; up to that width the view
    // is computed for the client size. The edge buffer is a percentage, so 5 becomes 0.05.
    if (width > ClientWidth()) ComputeView(width, height, view, fraction, m_extent);
    else ComputeView(ClientWidth(), ClientHeight(), view, fraction, m_extent);
    view.OffsetX = 0;
    view.OffsetY = 0;
    return view;
}

bool TKVRGISImage::ExportBitmap(int width, int height, bool withLegend, QImage& picture) {
    if (!PictureSizeOk(width, height)) return false;
    picture = QImage(width, height, QImage::Format_RGB32);
    // QImage reports a failed allocation by being null, not by throwing.
    if (picture.isNull()) {
        ReportError(QStringLiteral("Not enough memory for a picture of %1 x %2 pixels.").arg(width).arg(height));
        return false;
    }
    const TMapView view = ExportView(width, height);
    try {
        // The painter lives inside the try block, so it has finished with the picture before
        // AppendLegend reads and replaces it.
        QPainter painter(&picture);
        FillBackground(painter, picture.size());
        DrawLayers(painter, view);
    } catch (const Exception& e) {
        ReportError(e.Message());
        return false;
    } catch (const std::exception& e) {
        ReportError(QString::fromLocal8Bit(e.what()));
        return false;
    }
    // The legend is added beside the map, so the result is then wider than the requested width.
    if (withLegend) AppendLegend(picture);
    return true;
}

bool TKVRGISImage::SaveToBitmapFile(const QString& fileName, int width, int height, bool withLegend) {
    QImage picture;
    // The back bitmap has to be there before its size is compared with the requested one.
    EnsureBackBitmap(false);
    if (width == m_backBitmap.width() && height == m_backBitmap.height()) picture = m_backBitmap;
    else if (!ExportBitmap(width, height, withLegend, picture)) return false;
    return WriteAtomically(fileName, [&](QIODevice& device, QString& error) {
        QImageWriter writer(&device, "bmp");
        if (writer.write(picture)) return true;
        error = writer.errorString();
        return false;
    });
}

QImage TKVRGISImage::RenderToJPEG(int width, bool withLegend) {
    EnsureBackBitmap(false);
    // Keeps the proportions of the back bitmap: 800 x 600 asked for at width 400 gives height 300.
    // The lower bound of 1 avoids a division by zero.
    const int height = int(std::nearbyint(double(width) * m_backBitmap.height() / std::max(1, m_backBitmap.width())));
    QImage picture;
    // A very flat bitmap can round to height 0, as 1000 x 1 at width 400 does (0.4), so at least
    // one row is asked for.
    if (!ExportBitmap(width, std::max(1, height), withLegend, picture)) return QImage();
    return picture;
}

bool TKVRGISImage::SaveToJPEGFile(const QString& fileName, int width, bool withLegend, bool grayscale,
                                  bool progressive, int /*pixelFormat: no JPEG meaning*/, int performance,
                                  int quality) {
    QImage picture = RenderToJPEG(width, withLegend);
    // ExportBitmap has already reported the reason, so nothing is added here.
    if (picture.isNull()) return false;
    // Done after the legend was attached, so the legend turns grey together with the map.
    if (grayscale) picture = picture.convertToFormat(QImage::Format_Grayscale8);
    return WriteAtomically(fileName, [&](QIODevice& device, QString& error) {
        QImageWriter writer(&device, "jpeg");
        // Values outside the range are pulled to its ends: 0 becomes 1 and 150 becomes 100.
        writer.setQuality(std::clamp(quality, 1, 100));
        writer.setProgressiveScanWrite(progressive);
        // Best quality spends the time on optimised coding tables.
        writer.setOptimizedWrite(performance == 0);
        if (writer.write(picture)) return true;
        error = writer.errorString();
        return false;
    });
}

// Records with the current view of the canvas; the overload below takes any other view.
void TKVRGISImage::DrawToMetafile(TKVRMetafile& metafile) { DrawToMetafile(metafile, m_view); }

void TKVRGISImage::DrawToMetafile(TKVRMetafile& metafile, const TMapView& view) {
    QPainter painter(&metafile);
    // Throws instead of reporting, so the caller has to catch and decide what the user sees.
    if (!painter.isActive()) throw Exception(QStringLiteral("The metafile could not be recorded."));
    DrawLayers(painter, view);
}

bool TKVRGISImage::SaveToMetafileFile(const QString& fileName) {
    // A canvas without any size still gives a valid picture of one pixel.
    const QSize size(std::max(1, ClientWidth()), std::max(1, ClientHeight()));
    // Falls back to 96 when the widget gives no usable resolution.
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    TKVRMetafile metafile(size, dpi);
    try {
        DrawToMetafile(metafile);
    } catch (const Exception& e) {
        ReportError(e.Message());
        return false;
    } catch (const std::exception& e) {
        ReportError(QString::fromLocal8Bit(e.what()));
        return false;
    }
    // Read only after DrawToMetafile has returned, because the end of its painter is what
    // completes the recording.
    const QByteArray data = metafile.Data();
    return WriteAtomically(fileName, [&](QIODevice& device, QString& error) {
        // An empty recording counts as a failed write, so it does not replace an existing file.
        if (data.isEmpty()) {
            error = QStringLiteral("The metafile could not be recorded.");
            return false;
        }
        // A partial write returns fewer bytes than given and is treated as an error too.
        if (device.write(data) == data.size()) return true;
        error = device.errorString();
        return false;
    });
}

// Puts the legend to the right of the map. Without a legend, or when an image can not be made, the
// bitmap is left unchanged and nothing is reported.
void TKVRGISImage::AppendLegend(QImage& bitmap) {
    if (!m_legend) return;
    // The legend draws its picture at the bitmap's height and sets the width.
    QImage legend(1, std::max(1, bitmap.height()), QImage::Format_ARGB32_Premultiplied);
    m_legend->PaintToBitmap(legend);
    if (legend.isNull() || legend.width() <= 0) return;
    // A map 800 wide with a legend of 150 gives 950, and the legend is then drawn from x = 950 -
    // 150 = 800, right where the map ends.
    QImage wider(bitmap.width() + legend.width(), bitmap.height(), QImage::Format_RGB32);
    if (wider.isNull()) return;
    QPainter painter(&wider);
    FillBackground(painter, wider.size());
    painter.drawImage(0, 0, bitmap);
    painter.drawImage(wider.width() - legend.width(), 0, legend);
    // Painting has to be over before the image is handed on by the assignment.
    painter.end();
    bitmap = wider;
}

QMimeData* TKVRGISImage::ClipboardData() {
    // Holds the data until the end, so an exception on the way does not leak it; release() then
    // passes ownership to the caller. The same picture is offered as an image, as SVG and as a
    // metafile.
    auto data = std::make_unique<QMimeData>();
    EnsureBackBitmap(false);
    data->setImageData(m_backBitmap);
    // Each drawing on its own: one that fails leaves the others in the copy.
    const auto drawn = [](const std::function<void()>& draw) {
        try {
            draw();
            return true;
        } catch (const Exception& e) {
            ReportError(e.Message());
        } catch (const std::exception& e) {
            ReportError(QString::fromLocal8Bit(e.what()));
        }
        return false;
    };
    QByteArray svg;
    if (drawn([&] {
            // Buffer, generator and painter are local to this lambda and go in reverse order,
            // painter first, so the SVG text is complete before it is put into the data. If
            // drawing fails, the SVG is left out.
            QBuffer buffer(&svg);
            buffer.open(QIODevice::WriteOnly);
            QSvgGenerator generator;
            generator.setOutputDevice(&buffer);
            generator.setSize(m_backBitmap.size());
            // Size and view box are both the bitmap's, so one SVG unit equals one pixel and m_view
            // fits unchanged.
            generator.setViewBox(QRect(QPoint(0, 0), m_backBitmap.size()));
            QPainter painter(&generator);
            FillBackground(painter, m_backBitmap.size());
            DrawLayers(painter, m_view);
        }))
        data->setData(QStringLiteral("image/svg+xml"), svg);
    TKVRMetafile metafile(m_backBitmap.size(), logicalDpiX() > 0 ? logicalDpiX() : 96);
    drawn([&] { DrawCanvasToMetafile(metafile, *this); });
    // The metafile goes to the clipboard also when drawing into it failed.
    data->setData(QStringLiteral("image/x-emf"), metafile.Data());
    return data.release();
}

void TKVRGISImage::CopyToClipboard() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QMimeData* data = ClipboardData();
    QApplication::restoreOverrideCursor();
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
}
