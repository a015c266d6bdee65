// The SVG 1.1 document of a layer.
#include "data/GISReadWrite.h"

#include "data/NumberText.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

#include <QDateTime>
#include <cmath>

// Refills lines with the whole document and drops what the caller had in it. An entry is a
// fragment, not a complete element: the svg start tag opens in one entry and gets its closing
// bracket several entries later, so the entries must stay in this order. Shapes that match neither
// cast below write nothing.
void TKVRGISReadWrite::WriteSVG(QStringList& lines) {
    TKVRShapeList* layer = m_shapeList;
    lines.clear();
    lines << QStringLiteral("<?xml version=\"1.0\" standalone=\"no\"?> <!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                            "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\"> ");
    lines << QStringLiteral("<!-- have server send header: Content-Type: image/svg+xml -->")
          << QStringLiteral("<!-- example for php: <?php header('Content-type: image/svg+xml');?> -->")
          << QStringLiteral("<!-- if gzipped with .svgz extension then header requires: Content-Encoding: gzip-->")
          << QStringLiteral("<!-- example for php: <?php header('Content-Encoding: gzip');?> -->")
          << QStringLiteral("<!-- note: you have to write php header before any and all other text content -->")
          << QStringLiteral("<!-- see php manual for gzip compression -->");
    lines << QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"      "
                            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" ");
    // Days since 30 December 1899, with the time of day as the fraction. Times 100000, one step
    // lasts 0.864 seconds, so documents written within the same step share an id. Day 45000.5
    // gives 4500050000, too large for 32 bits.
    const double serial = double(QDateTime(QDate(1899, 12, 30), QTime(0, 0)).msecsTo(QDateTime::currentDateTime())) / 86400000.0;
    const QString docId = QStringLiteral("_rynSVGMap_") + QString::number(qint64(std::nearbyint(serial * 100000.0)));
    lines << QStringLiteral(" id=\"") + docId + QLatin1Char('"');
    TDoubleRect e = layer->GetExtent();
    // An empty layer gets a zero extent in place of whatever GetExtent returned.
    if (layer->ShapeCount() == 0) e = TDoubleRect{0, 0, 0, 0};
    const qint64 w = qint64(std::nearbyint(e.XMax - e.XMin)), h = qint64(std::nearbyint(e.YMax - e.YMin));
    // The group below mirrors y, so the top edge YMax lies at -YMax in the view. An extent of x 10
    // to 30 and y 20 to 50 gives 10,-50,20,30.
    lines << QStringLiteral(" viewBox=\"%1,%2,%3,%4\"")
                 .arg(qint64(std::nearbyint(e.XMin)))
                 .arg(-qint64(std::nearbyint(e.YMax)))
                 .arg(w)
                 .arg(h);
    lines << QStringLiteral(">");
    lines << QStringLiteral("<g transform=\"scale(1,-1)\">");
    // One rounded side of 500 or more is enough to write both axes as whole numbers; smaller maps
    // keep decimals, which rounding would distort.
    const bool integers = w > 499 || h > 499;
    auto number = [&](double v) {
        return integers ? QString::number(qint64(std::nearbyint(v)))
                        : TextFileFunctions::FormatFixed(v, FloatPrecision, FloatAccuracy);
    };
    for (int i = 0; i < layer->ShapeCount(); ++i) {
        TKVRShapeObject* s = layer->Shapes(i);
        if (auto* p = dynamic_cast<TKVRPointShape*>(s)) {
            // A small dot, so that points show.
            lines << QStringLiteral("\t<circle id=\"point_%1_%2\" cx=\"%3\" cy=\"%4\" r=\"%5\" fill=\"black\" />")
                         .arg(docId)
                         .arg(i)
                         .arg(number(p->Coords().X), number(p->Coords().Y),
                              integers ? QStringLiteral("1") : QStringLiteral("0.5"));
        } else if (auto* m = dynamic_cast<TKVRManyPointsShape*>(s)) {
            // Parts become separate polygons. Their id joins document, shape and part index,
            // ending in _0_1 for the second part of the first shape, which keeps it unique within
            // the document.
            for (int j = 0; j < m->Parts().Count(); ++j) {
                lines << QStringLiteral("\t <polygon id=\"poly_%1\"  fill=\"gray\" fill-opacity=\"0.10\" stroke=\"black\" "
                                        "stroke-width=\"1\" ")
                             .arg(docId + QLatin1Char('_') + QString::number(i) + QLatin1Char('_') + QString::number(j));
                lines << QStringLiteral("\t\tpoints=\"");
                const TKVRShapePointArray* part = m->Part(j);
                for (int k = 0; k < part->Count(); ++k) {
                    TShapeVertex v = part->GetVertex(k);
                    // The leading space keeps the pairs apart even when entries are joined without
                    // line breaks.
                    lines << QLatin1Char(' ') + number(v.X) + QLatin1Char(',') + number(v.Y);
                }
                lines << QStringLiteral("\" />");
            }
        }
    }
    lines << QStringLiteral("</g>") << QStringLiteral("</svg>");
}
