#pragma once
// Prints one page: the map of a canvas inside the page margins, a centred
// header and footer line, and optionally a legend box with one row per visible
// layer (and the legend comments below the rows). The print page setup window
// uses the same legend routines for its on-screen preview.
#include <QFont>
#include <QRect>
#include <QString>

#include <vector>

#include "display/PrintLayout.h"

class QPainter;
class QPrinter;
class TKVRGISImage;
class TKVRGISObject;
class TKVRLegend;

// Runs produce, which prints on printer and says whether it succeeded. A PDF
// target is written to a temporary file beside it and renamed over it only when
// produce succeeded and wrote something, so a failed or aborted print never
// leaves a half-written file (and an existing one stays). Reports nothing: a PDF
// file that can not be written gives false with FileError naming it and the reason.
bool PrintThroughTemporaryPdf(QPrinter& printer, const std::function<bool()>& produce, QString* FileError = nullptr);

// "Printer Error.", followed by the file problem when there is one.
QString PrinterErrorText(const QString& FileError);

class TKVRPrinter {
public:
    // Begins a document on printer, draws the page and ends it; any failure
    // reports "Printer Error." and aborts (a PDF file is then left untouched).
    bool PrintMap(QPrinter& printer, const QString& header, const QString& footer, TKVRGISImage* canvas,
                  const TDoubleRect& extent, const TPrintMargins& margins);
    bool PrintMapWithLegend(QPrinter& printer, const QString& header, const QString& footer, bool border,
                            const QFont& legendFont, const QRect& legendRect, TKVRLegend* legend,
                            TKVRGISImage* canvas, const TDoubleRect& extent, const TPrintMargins& margins,
                            const QString& comments);

    // The page of pageSize device pixels on painter.
    void DrawPage(QPainter& painter, const QSize& pageSize, const QString& header, TKVRGISImage* canvas,
                  const TDoubleRect& extent, const TPrintMargins& margins, const QString& footer);
    void DrawLegend(QPainter& painter, const QString& comments, bool border, const std::vector<TKVRGISObject*>& layers,
                    const QFont& font, const QRect& rect);
    QRect LegendBounds(QPainter& painter, const std::vector<TKVRGISObject*>& layers, const QRect& rect,
                       const QString& comments = QString());
    // The text height of a line ("Z") in the painter's font on its device.
    static int LineHeight(const QPainter& painter);
    // The font to draw with on any device: a pixel-sized font becomes the point
    // size it has on the screen.
    static QFont DeviceFont(const QFont& font);
    // The layers of a legend, in its order.
    static std::vector<TKVRGISObject*> LegendLayers(TKVRLegend* legend);
    // The date the headers show (today unless set, for tests).
    QDate Today;

private:
    bool Print(QPrinter& printer, const std::function<void(QPainter&, const QSize&)>& draw);
};
