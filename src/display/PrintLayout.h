#pragma once
// The arithmetic of a printed map page: the map rectangle inside the margins,
// the view that fits an extent into it, the legend box size, and the header
// and footer texts.
#include <QDate>
#include <QLocale>
#include <QRect>
#include <QString>

#include <array>
#include <vector>

#include "model/DynamicArrayUnit.h"
#include "model/MapView.h"

// Left, top, right, bottom margins in percent of the page width (left, right)
// or height (top, bottom).
using TPrintMargins = std::array<int, 4>;

// The map rectangle of a page of width x height device pixels.
QRect PrintMapRect(int pageWidth, int pageHeight, const TPrintMargins& margins);

// The view of extent in rect: the extent grown along its short side to the
// rectangle's shape (so the whole extent shows), then 5 % added on every side.
TMapView ViewForRect(const QRect& rect, const TDoubleRect& extent);

// The row step of a legend line of text height h.
inline int LegendRowStep(int h) { return h + h / 5; }

// The legend box needed for rows of the given caption widths (visible layers
// only) at line height a, plus comment lines of the given height (their row
// steps) and width below the rows: rect, grown (never shrunk) to left + 4a +
// the widest text, and to a line height above the first line and below the
// last.
QRect LegendBoundsFor(const QRect& rect, int a, const std::vector<int>& captionWidths, int commentsHeight = 0,
                      int commentsWidth = 0);

// The text with its first "<Date>" replaced by the long date.
QString ReplaceDateTag(const QString& text, const QDate& date, const QLocale& locale = QLocale());
// The footer with each "%s" replaced, as plain text, by caption; any other "%" stays.
QString FooterWithCaption(const QString& footer, const QString& caption);

// Margin captions: the percent a margin panel of size px on a page of pagePx
// covers (whole percent), and its caption in the unit.
enum TMarginUnit { muPercent, muCentimetre, muInch };
int MarginPercent(int px, int pagePx);
// pageSizeMm: the printer page side the margin runs along (width for left and
// right, height for top and bottom) in millimetres.
QString MarginCaption(int percent, TMarginUnit unit, double pageSideMm);
