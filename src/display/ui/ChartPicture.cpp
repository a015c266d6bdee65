// Chart pictures as enhanced metafiles, recorded through the metafile paint device.
#include "display/ui/ChartView.h"

#include <QPainter>

#include "display/ui/KVRMetafileUnit.h"

namespace {
// Draws the view on a white ground into a new metafile of the given size; null when the painter
// could not start on it.
std::unique_ptr<TKVRMetafile> Record(TChartView* view, const QSize& size) {
    auto mf = std::make_unique<TKVRMetafile>(size);
    QPainter p(mf.get());
    if (!p.isActive()) return nullptr;
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    view->RenderTo(p, QRectF(QPointF(0, 0), QSizeF(size)));
    // Ends the recording before the metafile is handed out, as the callers read or save it at
    // once.
    p.end();
    return mf;
}
}  // namespace

// Empty bytes mean that the recording failed.
QByteArray ChartMetafileBytes(TChartView* view, const QSize& size) {
    auto mf = Record(view, size);
    return mf ? mf->Data() : QByteArray();
}

bool SaveChartMetafile(TChartView* view, const QString& fileName, const QSize& size, QString* error) {
    auto mf = Record(view, size);
    if (!mf) {
        if (error) *error = QStringLiteral("the metafile could not be recorded");
        return false;
    }
    return mf->SaveToFile(fileName, error);
}
