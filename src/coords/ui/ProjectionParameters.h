#pragma once
// What the projection parameter dialogs collect, kept apart from the widgets:
// the parameter record with its settings sections, angle text, the UTM zone
// rescale, and the step that puts a record into a projection.
#include "coords/CustomProjectionUnit.h"

#include <QString>
#include <optional>

class TKVRProjection;
class TKVRTransformProjections;
class TRYNRegIniFile;

// The degree sign the angle boxes type, "º"; the typographic degree sign "°"
// is read as well.
inline const QChar kDegreeSign = QChar(0x00BA);
inline const QChar kDegreeSymbol = QChar(0x00B0);

// Degrees from an angle box: a decimal number, or degrees before the degree
// sign, then optional minutes before "'" and seconds before '"'. The sign of
// the degrees belongs to the whole angle (−12°30′ is −12.5). None when the text
// is not an angle.
std::optional<double> AngleFromText(const QString& text);
// The sign the space bar types at the end of an angle box's text: the degree
// sign when there is none, the apostrophe after degrees, the double quote after
// minutes, otherwise a blank.
QString AngleNextSign(const QString& text);
// A meridian from degree, minute and second spins: negative when the degrees are.
double MeridianFromDMS(int degrees, int minutes, int seconds);
// A number box's value; None when the text is not a number.
std::optional<double> NumberFromText(const QString& text);

// The zone spin after a change of zone width: maximum 360 div width, and the
// zone scaled by old/new width, rounded and kept at most at the maximum.
struct TUTMZoneRescale {
    int Maximum;
    int Zone;
};
TUTMZoneRescale RescaleUTMZone(int zone, int oldWidth, int newWidth);

// The values of one conic dialog (Albers or Lambert), as the boxes hold them.
struct TConicParameters {
    QString Phi1 = QStringLiteral("0");
    QString Phi2 = QStringLiteral("0");
    QString Origin = QStringLiteral("0");
    QString CentralMeridian = QStringLiteral("0");
    QString FalseX = QStringLiteral("0");
    QString FalseY = QStringLiteral("0");
};

// Everything the seven parameter dialogs keep.
struct TProjectionParameters {
    int LatLongButton = 0;
    int UTMZone = 1;
    int UTMZoneWidth = 6;
    QString UTMFalseNorthing = QStringLiteral("0");
    QString UTMFalseEasting = QStringLiteral("0");
    TConicParameters Albers;
    TConicParameters Lambert;
    int MercatorDeg = 0;
    int MercatorMin = 0;
    int MercatorSec = 0;
    QString MercatorFalseNorthing = QStringLiteral("0");
    QString MercatorFalseEasting = QStringLiteral("0");
    int StereographicDeg = 0;
    int StereographicMin = 0;
    int StereographicSec = 0;
    int StereographicParallel = 90;
    QString DatumShiftX = QStringLiteral("0");
    QString DatumShiftY = QStringLiteral("0");

    // Reads or writes the dialogs' sections; nothing without a store.
    void Load(TRYNRegIniFile* store);
    void Save(TRYNRegIniFile* store) const;
};

enum class TProjectionSide { Source, Target };

// Puts the parameters of the projection's kind (chosen by its name, lowered)
// into the projection. The false origin is reset first; the scale factor is 1
// except for UTM (0.9996). For the stereographic and Cassini kinds the pole
// gives the sign of the latitude of origin, and a source in the western
// hemisphere turns a positive meridian west. False with the projection
// unchanged when a value of the record is not a number or an angle; true
// (unchanged) for a name without parameters.
bool ApplyParameters(TKVRProjection& projection, const TProjectionParameters& parameters, TPole pole,
                     TProjectionSide side);

// The "Projections" section: source and target names, datums, shifts and
// hemisphere flags. Load builds the converter's projections from it; Save
// writes what the converter holds. Nothing without a store.
void LoadProjectionSettings(TKVRTransformProjections& converter, TRYNRegIniFile* store);
void SaveProjectionSettings(TKVRTransformProjections& converter, TRYNRegIniFile* store);
