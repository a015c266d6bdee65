/*
 * Turns cursor names and screen numbers into QCursor objects, rendering each vector image once and
 * keeping it in a cache. A number is first translated to a name through the tool mode list, then
 * follows the same path as a name. The cache has no lock, so calls belong in the GUI thread.
 */
#include "display/ui/CanvasCursors.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "display/MapTools.h"

// The resources of a static library are registered by hand.
static void InitCanvasCursorResources() { Q_INIT_RESOURCE(canvas_cursors); }

namespace {

struct THotSpot {
    const char* Name;
    int X, Y;
};

// Pixel positions within the 32 x 32 image that Load renders. A name must be listed here to be
// loaded, and the match is case-sensitive.
const THotSpot kHotSpots[] = {
    {"CUTLINE", 16, 12},  {"ZOOMIN", 12, 12},    {"ZOOMOUT", 12, 12},    {"OpenHand", 15, 15},
    {"CloseHand", 16, 18}, {"IDShape", 1, 1},    {"IDPoint", 8, 8},      {"Distance", 8, 8},
    {"Pick", 1, 1},        {"NodeAdd", 1, 1},    {"NodePick", 16, 16},   {"NodeDelete", 1, 1},
    {"NEWRECT", 8, 8},     {"NewEllipse", 8, 8}, {"NewLine", 8, 8},      {"NewPolygon", 8, 8},
    {"NewPoint", 8, 8},    {"NodeAddHot", 1, 1}, {"NodeDeleteHot", 1, 1},
};

QCursor Load(const QString& name) {
    for (const THotSpot& h : kHotSpots) {
        if (name != QLatin1String(h.Name)) continue;
        QSvgRenderer renderer(QStringLiteral(":/canvas/cursors/%1.svg").arg(name));
        if (!renderer.isValid()) break;
        QPixmap pixmap(32, 32);
        // A new pixmap has undefined content, so it is cleared before the image is drawn over it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // Painting must end before the cursor takes the pixmap.
        painter.end();
        return QCursor(pixmap, h.X, h.Y);
    }
    return QCursor(Qt::CrossCursor);
}

} // namespace

QCursor CanvasCursor(const QString& name) {
    if (name.isEmpty()) return QCursor(Qt::CrossCursor);
    if (name == QLatin1String("arrow")) return QCursor(Qt::ArrowCursor);
    static QHash<QString, QCursor> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        static const bool registered = (InitCanvasCursorResources(), true);
        (void)registered;
        // A failed load is cached too, as the cross, and is not tried again.
        it = cache.insert(name, Load(name));
    }
    return *it;
}

QCursor CanvasCursorByNumber(int number) {
    for (const TModeCursor& c : CanvasCursorList())
        if (c.Number == number) return CanvasCursor(QString::fromLatin1(c.Name));
    return QCursor(Qt::CrossCursor);
}
