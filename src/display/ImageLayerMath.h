#pragma once
// The computations behind image layers: finding, reading and writing world
// files, the extent of a georeferenced picture, fitting the pixel size and
// origin from control points, and the filtered resampler that scales a picture
// region onto the view.
#include "model/DynamicArrayUnit.h"   // TDoubleRect, TDoublePoint, TPoint
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include "model/Exception.h"

// Resampling filter of image layers.
enum TStrechMethod { stBox, stTriangle, stHermite, stBell, stSpline, stLanczos3, stMitchell };

// The six world-file parameters, named by the letters of the world-file standard:
// A x size of a pixel, D and B the rotation terms, E y size of a pixel (negative
// for north-up pictures), C and F the map x and y of the centre of the upper-left pixel.
struct TWorldParameters { double A = 0, D = 0, B = 0, E = 0, C = 0, F = 0; };

OSTREL_DECLARE_ERROR(EWorldFileError, Exception);      // bad number / fewer than six lines
OSTREL_DECLARE_ERROR(EControlPointError, Exception);   // mismatched arrays, degenerate pairs

// Candidate world-file extensions for a picture file, in search order (".tfw", ...).
// Candidates that need characters the picture's extension does not have are left out.
QStringList WorldFileExtensions(const QString& pictureFileName);
// The first existing world file beside the picture, or empty. A candidate whose
// name differs from an existing file only in letter case counts as found.
QString FindWorldFile(const QString& pictureFileName);
// Reads the six lines (A, D, B, E, C, F); lines after the sixth ignored.
// Throws EWorldFileError on a non-number or fewer than six lines.
TWorldParameters ReadWorldFileParameters(const QString& worldFileName);
// Writes the six lines through a temporary renamed over the file, in C-locale
// form with full precision.
// On failure returns false and, when errorText is given, describes the failure there.
bool WriteWorldFile(const QString& worldFileName, const TWorldParameters& p, QString* errorText = nullptr);
// The world file written for a picture: its extension X becomes X[1..2] + X[4] + "w"
// (".tfw" for ".tif", ".jgw" for ".jpg"); shorter extensions get X + "w", none ".wld".
QString WorldFileNameForPicture(const QString& pictureFileName);
// The extent of a w x h picture; false (and r untouched) when A or E is 0 or the
// picture is empty. The box is ordered (XMin <= XMax, YMin <= YMax) whatever the signs.
bool ExtentFromParameters(const TWorldParameters& p, int w, int h, TDoubleRect& r);
// Fits A, E, C, F from pixel/map pairs (B and D untouched).
// Throws EControlPointError for arrays of different lengths, fewer than two
// points, or two consecutive points in the same pixel column or row.
void FitControlPoints(const QVector<QPoint>& pixelPoints, const QVector<TDoublePoint>& mapPoints, TWorldParameters& p);
// Support radius of a filter (0.5, 1, 1, 1.5, 2, 3, 2).
double FilterSupport(TStrechMethod m);
// The filter's kernel at distance x (in source pixels at unit scale).
double FilterValue(TStrechMethod m, double x);
// Scales src onto the whole of dst (dst's size and format kept) with the filter.
// An empty src or dst leaves dst as it is. progress, when given, is called on
// the calling thread with the percentage of dst's rows done, each time it grows
// (the last call says 100).
void StretchImage(const QImage& src, QImage& dst, TStrechMethod m, const std::function<void(int)>& progress = {});
