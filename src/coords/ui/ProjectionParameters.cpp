/*
 * Turns the text and spin values of the projection dialogs into numbers for a TKVRProjection, and
 * moves the dialog record and the converter's two sides to and from the settings store. Box
 * contents stay raw text through Load and Save; they are parsed in ApplyParameters, which refuses
 * the record when a value it needs does not parse. Angles are degrees until they are handed to the
 * projection, which gets radians. The two settings paths are separate: the record goes to sections
 * of its own for each kind of projection, the converter to "Projections". Both need a store and do
 * nothing without one.
 */
#include "coords/ui/ProjectionParameters.h"

#include "settings/ProgramIniFile.h"
#include "coords/ProjectionsUnit.h"

#include <cmath>

namespace {

// Degrees to radians: 45 becomes about 0.785. Parallels, latitudes and meridians are multiplied by
// it on their way into a projection; false eastings and northings are lengths and are not.
constexpr double kDegree = M_PI / 180;

// A comma counts as the decimal separator: "12,5" becomes "12.5" and gives 12.5. Since every comma
// is replaced, "1,234.5" turns into "1.234.5" and is refused. Blanks around the number are
// dropped, and an empty text fails the conversion.
std::optional<double> Decimal(const QString& text) {
    bool ok = false;
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Position of the first degree sign of either kind, or -1 when there is none. The two early
// returns are needed because a missing sign is -1, which std::min would prefer to a real position.
int DegreeSignAt(const QString& text) {
    const int a = int(text.indexOf(kDegreeSign));
    const int b = int(text.indexOf(kDegreeSymbol));
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

}  // namespace

std::optional<double> NumberFromText(const QString& text) { return Decimal(text); }

// Without a degree sign the whole text has to be one decimal number. With one, the text is
// consumed from the left: degrees, minutes up to the apostrophe, seconds up to the double quote.
// 10º30'36" gives 10 + 30/60 + 36/3600 = 10.51. Only the degrees may carry a minus; negative
// minutes or seconds give no value.
std::optional<double> AngleFromText(const QString& text) {
    const QString t = text.trimmed();
    const int degreeAt = DegreeSignAt(t);
    if (degreeAt < 0) return Decimal(t);
    const QString degreeText = t.left(degreeAt).trimmed();
    const auto degrees = Decimal(degreeText);
    if (!degrees) return std::nullopt;
    QString rest = t.mid(degreeAt + 1).trimmed();
    double minutes = 0;
    double seconds = 0;
    const int minuteAt = int(rest.indexOf(QLatin1Char('\'')));
    // Minutes may be left out, so 10º36" goes straight on to the seconds and gives 10.01. An
    // apostrophe with nothing before it is refused, because the empty piece is not a number.
    if (minuteAt >= 0) {
        const auto m = Decimal(rest.left(minuteAt));
        if (!m || *m < 0) return std::nullopt;
        minutes = *m;
        rest = rest.mid(minuteAt + 1).trimmed();
    }
    if (!rest.isEmpty()) {
        const int secondAt = int(rest.indexOf(QLatin1Char('"')));
        // What is left after the minutes must end with the double quote. An unclosed number such
        // as the 30 in "10º30" is refused here, as is text after the quote.
        if (secondAt < 0 || !rest.mid(secondAt + 1).trimmed().isEmpty()) return std::nullopt;
        const auto s = Decimal(rest.left(secondAt));
        if (!s || *s < 0) return std::nullopt;
        seconds = *s;
    }
    // The parts are added to the absolute degrees and the sign is put on last. Adding them to
    // negative degrees would turn -12º30' into -11.5 instead of -12.5.
    const double magnitude = std::fabs(*degrees) + minutes / 60 + seconds / 3600;
    // "-0" carries its sign in the text, not in the number.
    const bool negative = degreeText.startsWith(QLatin1Char('-')) || *degrees < 0;
    return negative ? -magnitude : magnitude;
}

// Works out which part is being typed from the signs already present: "10" gets the degree sign,
// "10º30" the apostrophe, "10º30'15" the double quote, and a text that already has its double
// quote a blank.
QString AngleNextSign(const QString& text) {
    const int degreeAt = DegreeSignAt(text);
    if (degreeAt < 0) return QString(kDegreeSign);
    const int minuteAt = int(text.indexOf(QLatin1Char('\'')));
    // With no digits after the degree sign the answer is a blank; an apostrophe there would close
    // empty minutes, which AngleFromText refuses.
    if (minuteAt < 0) return text.mid(degreeAt + 1).trimmed().isEmpty() ? QStringLiteral(" ") : QStringLiteral("'");
    if (text.indexOf(QLatin1Char('"')) < 0 && !text.mid(minuteAt + 1).trimmed().isEmpty()) return QStringLiteral("\"");
    return QStringLiteral(" ");
}

// Minutes and seconds extend the angle away from zero whatever the sign: (-12, 30, 0) gives -12.5.
// The divisors are 60.0 and 3600.0 because integer division would drop the fractions.
double MeridianFromDMS(int degrees, int minutes, int seconds) {
    const double magnitude = std::abs(degrees) + minutes / 60.0 + seconds / 3600.0;
    return degrees < 0 ? -magnitude : magnitude;
}

// Going from 6° to 3° zones, zone 31 becomes 31 * 6 / 3 = 62 of at most 120; going back, 62 * 3 /
// 6 is 31 again.
TUTMZoneRescale RescaleUTMZone(int zone, int oldWidth, int newWidth) {
    // The new width is settled first because it is the divisor and also the stand-by for the old
    // one. An old width of zero or less then equals the new one, so the zone is only clamped, not
    // scaled.
    if (newWidth <= 0) newWidth = 6;
    if (oldWidth <= 0) oldWidth = newWidth;
    const int maximum = 360 / newWidth;
    int scaled = int(std::nearbyint(double(zone) * oldWidth / newWidth));
    // The lower bound matters when zones get wider: zone 1 of a 3° grid scales to 0.5 on a 6°
    // grid, which rounds to 0 in the default rounding mode and is raised to 1.
    scaled = std::clamp(scaled, 1, maximum);
    return {maximum, scaled};
}

// The fallback given for each key equals the member's initial value in the record, so an empty
// store loads as a fresh record. Change both together. Texts are taken over unchecked; a bad one
// shows up later, in ApplyParameters.
void TProjectionParameters::Load(TRYNRegIniFile* store) {
    if (!store) return;
    // Serves both conic records. The prefix repeats the section name inside the key, so the first
    // Albers parallel is "AlbersPhi1" in section "Albers".
    auto conic = [&](TConicParameters& c, const QString& section, const QString& prefix) {
        c.Phi1 = store->ReadString(section, prefix + QStringLiteral("Phi1"), QStringLiteral("0"));
        c.Phi2 = store->ReadString(section, prefix + QStringLiteral("Phi2"), QStringLiteral("0"));
        c.Origin = store->ReadString(section, prefix + QStringLiteral("Origin"), QStringLiteral("0"));
        c.CentralMeridian = store->ReadString(section, prefix + QStringLiteral("CentralMeridian"), QStringLiteral("0"));
        c.FalseX = store->ReadString(section, prefix + QStringLiteral("FalseX"), QStringLiteral("0"));
        c.FalseY = store->ReadString(section, prefix + QStringLiteral("FalseY"), QStringLiteral("0"));
    };
    LatLongButton = store->ReadInteger(QStringLiteral("LatLong"), QStringLiteral("LatLongButton"), 0);
    UTMZone = store->ReadInteger(QStringLiteral("UTM"), QStringLiteral("UTMZone"), 1);
    UTMZoneWidth = store->ReadInteger(QStringLiteral("UTM"), QStringLiteral("UTMZoneWidth"), 6);
    UTMFalseNorthing = store->ReadString(QStringLiteral("UTM"), QStringLiteral("FalseNorthing"), QStringLiteral("0"));
    UTMFalseEasting = store->ReadString(QStringLiteral("UTM"), QStringLiteral("FalseEasting"), QStringLiteral("0"));
    conic(Albers, QStringLiteral("Albers"), QStringLiteral("Albers"));
    conic(Lambert, QStringLiteral("Lambert"), QStringLiteral("Lambert"));
    const QString mercator = QStringLiteral("EquatorialMercator");
    MercatorDeg = store->ReadInteger(mercator, QStringLiteral("MercatorMeridianDeg"), 0);
    MercatorMin = store->ReadInteger(mercator, QStringLiteral("MercatorMeridianMin"), 0);
    MercatorSec = store->ReadInteger(mercator, QStringLiteral("MercatorMeridianSec"), 0);
    MercatorFalseNorthing = store->ReadString(mercator, QStringLiteral("FalseNorthing"), QStringLiteral("0"));
    MercatorFalseEasting = store->ReadString(mercator, QStringLiteral("FalseEasting"), QStringLiteral("0"));
    const QString stereo = QStringLiteral("Stereographic");
    StereographicDeg = store->ReadInteger(stereo, QStringLiteral("StereographicMeridianDeg"), 0);
    StereographicMin = store->ReadInteger(stereo, QStringLiteral("StereographicMeridianMin"), 0);
    StereographicSec = store->ReadInteger(stereo, QStringLiteral("StereographicMeridianSec"), 0);
    StereographicParallel = store->ReadInteger(stereo, QStringLiteral("StereographicStandardParallel"), 90);
    DatumShiftX = store->ReadString(QStringLiteral("DatumShift"), QStringLiteral("DatumShiftX"), QStringLiteral("0"));
    DatumShiftY = store->ReadString(QStringLiteral("DatumShift"), QStringLiteral("DatumShiftY"), QStringLiteral("0"));
}

// The counterpart of Load: section and key must match there exactly, otherwise the value is
// written but Load returns its default.
void TProjectionParameters::Save(TRYNRegIniFile* store) const {
    if (!store) return;
    // Declared before the first write and alive until the function returns, so it spans all writes
    // below.
    TSettingsBatch batch(*store);
    auto conic = [&](const TConicParameters& c, const QString& section, const QString& prefix) {
        store->WriteString(section, prefix + QStringLiteral("Phi1"), c.Phi1);
        store->WriteString(section, prefix + QStringLiteral("Phi2"), c.Phi2);
        store->WriteString(section, prefix + QStringLiteral("Origin"), c.Origin);
        store->WriteString(section, prefix + QStringLiteral("CentralMeridian"), c.CentralMeridian);
        store->WriteString(section, prefix + QStringLiteral("FalseX"), c.FalseX);
        store->WriteString(section, prefix + QStringLiteral("FalseY"), c.FalseY);
    };
    store->WriteInteger(QStringLiteral("LatLong"), QStringLiteral("LatLongButton"), LatLongButton);
    store->WriteInteger(QStringLiteral("UTM"), QStringLiteral("UTMZone"), UTMZone);
    store->WriteInteger(QStringLiteral("UTM"), QStringLiteral("UTMZoneWidth"), UTMZoneWidth);
    store->WriteString(QStringLiteral("UTM"), QStringLiteral("FalseNorthing"), UTMFalseNorthing);
    store->WriteString(QStringLiteral("UTM"), QStringLiteral("FalseEasting"), UTMFalseEasting);
    conic(Albers, QStringLiteral("Albers"), QStringLiteral("Albers"));
    conic(Lambert, QStringLiteral("Lambert"), QStringLiteral("Lambert"));
    const QString mercator = QStringLiteral("EquatorialMercator");
    store->WriteInteger(mercator, QStringLiteral("MercatorMeridianDeg"), MercatorDeg);
    store->WriteInteger(mercator, QStringLiteral("MercatorMeridianMin"), MercatorMin);
    store->WriteInteger(mercator, QStringLiteral("MercatorMeridianSec"), MercatorSec);
    store->WriteString(mercator, QStringLiteral("FalseNorthing"), MercatorFalseNorthing);
    store->WriteString(mercator, QStringLiteral("FalseEasting"), MercatorFalseEasting);
    const QString stereo = QStringLiteral("Stereographic");
    store->WriteInteger(stereo, QStringLiteral("StereographicMeridianDeg"), StereographicDeg);
    store->WriteInteger(stereo, QStringLiteral("StereographicMeridianMin"), StereographicMin);
    store->WriteInteger(stereo, QStringLiteral("StereographicMeridianSec"), StereographicSec);
    store->WriteInteger(stereo, QStringLiteral("StereographicStandardParallel"), StereographicParallel);
    store->WriteString(QStringLiteral("DatumShift"), QStringLiteral("DatumShiftX"), DatumShiftX);
    store->WriteString(QStringLiteral("DatumShift"), QStringLiteral("DatumShiftY"), DatumShiftY);
}

// In each branch that reads texts, all of them are parsed before the first setter runs; that is
// how a false result leaves the projection untouched, so keep new parsing above the setters.
// Albers and Lambert are found by a word within the name, the other kinds by the whole name.
bool ApplyParameters(TKVRProjection& p, const TProjectionParameters& v, TPole pole, TProjectionSide side) {
    const QString name = p.ProjectionName().trimmed().toLower();
    if (name == QLatin1String("latlon") || name == QLatin1String("lat/long")) {
        p.SetFalseEasting(0);
        p.SetFalseNorthing(0);
        p.SetScaleFactor(1);
        // The stored number is cast straight to the enum, so it is brought into 0 to 3 first: 7
        // becomes 3 and -1 becomes 0.
        p.SetLatLongStorage(TLatLongStorageType(std::clamp(v.LatLongButton, 0, 3)));
        p.SetCentralLatitude(0);
        return true;
    }
    if (name == QLatin1String("utm")) {
        const auto falseNorthing = Decimal(v.UTMFalseNorthing);
        if (!falseNorthing) return false;
        p.SetScaleFactor(0.9996);
        p.SetCentralLatitude(0);
        // The width goes with the zone: a zone of a 3° grid means nothing on a 6° one.
        p.SetUTMZoneWidth(v.UTMZoneWidth == 3 ? 3 : 6);
        p.SetUTMZone(v.UTMZone);
        // The standard UTM false easting in metres, which keeps x positive west of the zone's
        // central meridian.
        p.SetFalseEasting(500000);
        p.SetFalseNorthing(*falseNorthing);
        return true;
    }
    if (name.contains(QLatin1String("albers")) || name.contains(QLatin1String("lambert"))) {
        const TConicParameters& c = name.contains(QLatin1String("albers")) ? v.Albers : v.Lambert;
        const auto phi1 = AngleFromText(c.Phi1), phi2 = AngleFromText(c.Phi2);
        const auto origin = AngleFromText(c.Origin), meridian = AngleFromText(c.CentralMeridian);
        const auto falseX = Decimal(c.FalseX), falseY = Decimal(c.FalseY);
        // One unreadable box out of the six rejects the whole conic record.
        if (!phi1 || !phi2 || !origin || !meridian || !falseX || !falseY) return false;
        p.SetScaleFactor(1);
        p.SetStandardParallel_1(*phi1 * kDegree);
        p.SetStandardParallel_2(*phi2 * kDegree);
        p.SetCentralLatitude(*origin * kDegree);
        p.SetCentralMeridian(*meridian * kDegree);
        p.SetFalseEasting(*falseX);
        p.SetFalseNorthing(*falseY);
        return true;
    }
    if (name == QLatin1String("equatorial mercator")) {
        const auto falseN = Decimal(v.MercatorFalseNorthing), falseE = Decimal(v.MercatorFalseEasting);
        if (!falseN || !falseE) return false;
        p.SetScaleFactor(1);
        p.SetCentralLatitude(0);
        p.SetCentralMeridian(MeridianFromDMS(v.MercatorDeg, v.MercatorMin, v.MercatorSec) * kDegree);
        p.SetFalseEasting(*falseE);
        p.SetFalseNorthing(*falseN);
        return true;
    }
    if (name == QLatin1String("stereographic") || name == QLatin1String("cassini")) {
        double meridian = MeridianFromDMS(v.StereographicDeg, v.StereographicMin, v.StereographicSec);
        // Testing for a positive meridian keeps one that already points west as it is: 45 becomes
        // -45, while -45 stays. The value is worked out anew from the record on each call, so
        // applying it twice does not flip it back.
        if (side == TProjectionSide::Source && p.Hemisphere() == THemisphere::hsWesting && meridian > 0)
            meridian = -meridian;
        // The parallel is a magnitude from 0 to 90 because its sign comes from the pole below: 90
        // with poSouthing gives a central latitude of -90°, handed over as -π/2.
        const double parallel = std::clamp(v.StereographicParallel, 0, 90) * kDegree;
        p.SetFalseEasting(0);
        p.SetFalseNorthing(0);
        p.SetScaleFactor(1);
        p.SetCentralMeridian(meridian * kDegree);
        p.SetCentralLatitude(pole == TPole::poSouthing ? -parallel : parallel);
        return true;
    }
    // A name that matches no kind above is not an error: the projection keeps its values and the
    // caller goes on.
    return true;
}

namespace {

// The settings keys of one side, so that LoadSide and SaveSide serve source and target alike. All
// fields have the same type and are filled by position; the compiler does not notice two swapped
// keys.
struct TSideKeys {
    const char* name;
    const char* datum;
    const char* ellipsoid;
    const char* region;
    const char* dx;
    const char* dy;
    const char* dz;
    // Holds the east/west flag; the north/south flag has the northing key.
    const char* hemisphere;
    const char* northing;
};
// These strings are the names under which values are stored. After a change here, earlier settings
// are no longer found and the defaults apply.
constexpr TSideKeys kFromKeys{"FromProjectionName", "FromDatum", "FromEllipsoid", "FromRegionOfUse", "From_dX",
                              "From_dY", "From_dZ", "FromHemisphere", "FromNorthing"};
constexpr TSideKeys kToKeys{"ToProjectionName", "ToDatum", "ToEllipsoid", "ToRegionOfUse", "To_dX",
                            "To_dY", "To_dZ", "ToHemisphere", "ToNorthing"};

// Built during static initialization, so the load and save functions must not be called from
// static constructors in other source files.
const QString kSection = QStringLiteral("Projections");

// Fills everything but the projection name, which LoadProjectionSettings has already given to the
// converter. With an empty store a side ends up on WGS 84 with zero shifts and both direction
// flags true.
void LoadSide(TKVRProjection& p, TRYNRegIniFile& store, const TSideKeys& k) {
    auto s = [&](const char* key, const char* def) {
        return store.ReadString(kSection, QLatin1String(key), QLatin1String(def));
    };
    p.SetDatumName(s(k.datum, "WGS 84"));
    p.SetDatumRegion(s(k.region, ""));
    p.SetEllipsoid(s(k.ellipsoid, "WGS 84"));
    p.DatumShiftX = store.ReadInteger(kSection, QLatin1String(k.dx), 0);
    p.DatumShiftY = store.ReadInteger(kSection, QLatin1String(k.dy), 0);
    p.DatumShiftZ = store.ReadInteger(kSection, QLatin1String(k.dz), 0);
    p.SetEasting(store.ReadBool(kSection, QLatin1String(k.hemisphere), true));
    p.SetNorthing(store.ReadBool(kSection, QLatin1String(k.northing), true));
}

void SaveSide(const TKVRProjection& p, TRYNRegIniFile& store, const TSideKeys& k) {
    store.WriteString(kSection, QLatin1String(k.name), p.ProjectionName());
    store.WriteString(kSection, QLatin1String(k.datum), p.DatumName());
    store.WriteString(kSection, QLatin1String(k.ellipsoid), p.Ellipsoid());
    store.WriteString(kSection, QLatin1String(k.region), p.DatumRegion());
    // The shifts are stored as integers. lround goes to the nearest one, so -86.7 is written as
    // -87, where a plain cast would cut it to -86.
    store.WriteInteger(kSection, QLatin1String(k.dx), qint32(std::lround(p.DatumShiftX)));
    store.WriteInteger(kSection, QLatin1String(k.dy), qint32(std::lround(p.DatumShiftY)));
    store.WriteInteger(kSection, QLatin1String(k.dz), qint32(std::lround(p.DatumShiftZ)));
    store.WriteBool(kSection, QLatin1String(k.hemisphere), p.Easting());
    store.WriteBool(kSection, QLatin1String(k.northing), p.Northing());
}

}  // namespace

// All three names are set before Source() and Target() are filled, so datum, shifts and hemisphere
// land in the projections that belong to those names. A missing name counts as "latlon". The
// dialog parameters are not part of this; they come in through ApplyParameters.
void LoadProjectionSettings(TKVRTransformProjections& converter, TRYNRegIniFile* store) {
    if (!store) return;
    const QString latlon = QStringLiteral("latlon");
    converter.SetFromProjectionName(store->ReadString(kSection, QStringLiteral("FromProjectionName"), latlon));
    converter.SetToProjectionName(store->ReadString(kSection, QStringLiteral("ToProjectionName"), latlon));
    converter.SetReferenceProjectionName(store->ReadString(kSection, QStringLiteral("RefProjectionName"), latlon));
    LoadSide(converter.Source(), *store, kFromKeys);
    LoadSide(converter.Target(), *store, kToKeys);
}

void SaveProjectionSettings(TKVRTransformProjections& converter, TRYNRegIniFile* store) {
    if (!store) return;
    TSettingsBatch batch(*store);
    SaveSide(converter.Source(), *store, kFromKeys);
    SaveSide(converter.Target(), *store, kToKeys);
}
