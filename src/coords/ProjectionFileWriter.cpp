// Writing projection files: OGC well-known text (version 1) with the ESRI
// spellings of projections and parameters, which both our reader and
// GDAL/PROJ take in.
#include "coords/ProjectionsUnit.h"

#include "coords/UTMUnit.h"
#include "model/ErrorReporter.h"

#include <QFileInfo>
#include <QSaveFile>
#include <charconv>
#include <cmath>

namespace {

constexpr double kDegree = M_PI / 180;

// Numbers in the C locale, in fixed notation, with the fewest digits that give
// back the same double.
QString Num(double v) {
    // 400 characters hold any finite double in fixed notation: the largest has 309 digits before
    // the point, the smallest begin with over 300 zeros after it. The conversion therefore cannot
    // run out of room.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    QString s = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!s.contains(QLatin1Char('.'))) s += QStringLiteral(".0");
    return s;
}

QString Degrees(double radians) {
    // Angles entered in degrees come back as the same decimal.
    double d = radians / kDegree;
    // Dividing radians by kDegree may leave 30 as 29.999999999999996. Ten decimals restore 30 when
    // the difference is below 1e-11; a real value such as 0.12345678905 differs by 5e-11 and keeps
    // its digits.
    const double r = std::round(d * 1e10) / 1e10;
    if (std::fabs(r - d) < 1e-11) d = r;
    return Num(d);
}

QString Quoted(QString text) {
    // Doubles the quotes inside, which TWktParser turns back into single ones.
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString Underscored(QString text) {
    text = text.trimmed();
    text.replace(QLatin1Char(' '), QLatin1Char('_'));
    return text;
}

// The text starts with a comma, so pieces can be joined and set directly behind the PROJECTION
// entry.
QString Parameter(const char* name, const QString& value) {
    return QStringLiteral(",PARAMETER[\"%1\",%2]").arg(QLatin1String(name), value);
}

// Builds the GEOGCS entry, which is the whole text for geographic coordinates and a part of PROJCS
// otherwise. Blank names fall back to WGS 1984 and WGS 84, while the axes come from the object
// either way.
QString GeographicText(const TKVRProjection& p) {
    const QString datum = p.DatumName().trimmed().isEmpty() ? QStringLiteral("WGS 1984") : p.DatumName();
    const QString ellipsoid = p.Ellipsoid().trimmed().isEmpty() ? QStringLiteral("WGS 84") : p.Ellipsoid();
    const double f = p.Flattening();
    // A sphere is written as 0, since 1 / 0 has no finite value; ReadText turns 0 back into
    // flattening 0.
    const double inverseFlattening = f == 0 ? 0.0 : 1.0 / f;
    QString text = QStringLiteral("GEOGCS[%1,DATUM[%2,SPHEROID[%3,%4,%5]")
                       .arg(Quoted(QStringLiteral("GCS_") + Underscored(datum)),
                            Quoted(QStringLiteral("D_") + Underscored(datum)), Quoted(Underscored(ellipsoid)),
                            Num(p.MajorAxis()), Num(inverseFlattening));
    // The DATUM bracket is still open here, because TOWGS84 belongs inside it; the "]" that starts
    // the next piece closes it.
    if (p.DatumShiftX != 0 || p.DatumShiftY != 0 || p.DatumShiftZ != 0)
        text += QStringLiteral(",TOWGS84[%1,%2,%3,0,0,0,0]")
                    .arg(Num(p.DatumShiftX), Num(p.DatumShiftY), Num(p.DatumShiftZ));
    text += QStringLiteral("],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]");
    return text;
}

// The class of a projection as the converter sees it: the type the name
// factory gave, refined by the object's class for the transverse Mercator,
// which shares the geographic type.
enum class TWktClass { Geographic, UTM, TransverseMercator, Albers, LambertConformal, LambertEqualArea, Cassini, Mercator, Stereographic };

// The tests run before the stored type is looked at: an object that passes the UTM test is written
// by its zone even if it also passes the transverse Mercator test, and the type counts only when
// no test matches.
TWktClass ClassOf(const TKVRProjection& p) {
    if (p.IsGeographic()) return TWktClass::Geographic;
    if (dynamic_cast<const TUTMProjection*>(&p)) return TWktClass::UTM;
    if (dynamic_cast<const TTransverseMercatorProjection*>(&p)) return TWktClass::TransverseMercator;
    switch (p.ProjectionType()) {
    case TProjectionType::projAlbersEqualArea: return TWktClass::Albers;
    case TProjectionType::projLambertConformal: return TWktClass::LambertConformal;
    case TProjectionType::projLambertEqualArea: return TWktClass::LambertEqualArea;
    case TProjectionType::projCassini: return TWktClass::Cassini;
    case TProjectionType::projEquatorialMercator: return TWktClass::Mercator;
    case TProjectionType::projStereographic: return TWktClass::Stereographic;
    case TProjectionType::projUTM: return TWktClass::UTM;
    case TProjectionType::projLatLon: break;
    }
    return TWktClass::Geographic;
}

}  // namespace

// Gives no value for geographic coordinates stored other than in decimal degrees; the caller has
// to test for it. Projected systems are assembled from a name, a projection spelling and a
// parameter list chosen by class, then joined at the end.
std::optional<QString> ProjectionToWkt(const TKVRProjection& p) {
    const TWktClass kind = ClassOf(p);
    if (kind == TWktClass::Geographic) {
        // Projection files give geographic coordinates in decimal degrees only.
        if (p.LatLongStorage() != TLatLongStorageType::stDecimalDeg) return std::nullopt;
        return GeographicText(p);
    }
    // A divisor that is not positive counts as metres. Offsets are held in metres and divided on
    // the way out, the reverse of ReadText: 500000 at 0.3048 gives about 1640419.9475.
    const double unit = p.UnitDivisor() > 0 ? p.UnitDivisor() : 1.0;
    const QString falseEasting = Num(p.FalseEasting() / unit);
    const QString falseNorthing = Num(p.FalseNorthing() / unit);
    QString name;
    QString projection;
    QString params;
    switch (kind) {
    case TWktClass::UTM: {
        const int32_t width = p.UTMZoneWidth() > 0 ? p.UTMZoneWidth() : 6;
        const bool south = p.Pole() == TPole::poSouthing;
        name = QStringLiteral("UTM_Zone_%1%2").arg(p.UTMZone()).arg(south ? QLatin1Char('S') : QLatin1Char('N'));
        if (width != 6) name += QStringLiteral("_Width_%1").arg(width);
        projection = QStringLiteral("Transverse_Mercator");
        // UTM is written as a transverse Mercator with its fixed constants, not with the object's
        // false origin or scale: 500000 m east, and 10000000 m north for the southern hemisphere.
        params = Parameter("False_Easting", Num(500000 / unit)) +
                 Parameter("False_Northing", Num((south ? 10000000.0 : 0.0) / unit)) +
                 Parameter("Central_Meridian", Degrees(TUTMProjection::ZoneCentralMeridian(p.UTMZone(), width))) +
                 Parameter("Scale_Factor", Num(0.9996)) + Parameter("Latitude_Of_Origin", QStringLiteral("0.0"));
        break;
    }
    case TWktClass::TransverseMercator:
    case TWktClass::Cassini:
    case TWktClass::Stereographic:
        name = kind == TWktClass::TransverseMercator ? QStringLiteral("Transverse_Mercator")
               : kind == TWktClass::Cassini         ? QStringLiteral("Cassini")
                                                    : QStringLiteral("Stereographic");
        projection = name;
        params = Parameter("False_Easting", falseEasting) + Parameter("False_Northing", falseNorthing) +
                 Parameter("Central_Meridian", Degrees(p.CentralMeridian())) +
                 Parameter("Scale_Factor", Num(p.ScaleFactor())) +
                 Parameter("Latitude_Of_Origin", Degrees(p.CentralLatitude()));
        break;
    case TWktClass::Albers:
    case TWktClass::LambertConformal:
        name = projection = kind == TWktClass::Albers ? QStringLiteral("Albers") : QStringLiteral("Lambert_Conformal_Conic");
        params = Parameter("False_Easting", falseEasting) + Parameter("False_Northing", falseNorthing) +
                 Parameter("Central_Meridian", Degrees(p.CentralMeridian())) +
                 Parameter("Standard_Parallel_1", Degrees(p.StandardParallel_1())) +
                 Parameter("Standard_Parallel_2", Degrees(p.StandardParallel_2()));
        if (kind == TWktClass::LambertConformal) params += Parameter("Scale_Factor", Num(p.ScaleFactor()));
        params += Parameter("Latitude_Of_Origin", Degrees(p.CentralLatitude()));
        break;
    case TWktClass::LambertEqualArea:
        name = projection = QStringLiteral("Lambert_Azimuthal_Equal_Area");
        params = Parameter("False_Easting", falseEasting) + Parameter("False_Northing", falseNorthing) +
                 Parameter("Central_Meridian", Degrees(p.CentralMeridian())) +
                 Parameter("Latitude_Of_Origin", Degrees(p.CentralLatitude()));
        break;
    case TWktClass::Mercator:
        name = projection = QStringLiteral("Mercator");
        params = Parameter("False_Easting", falseEasting) + Parameter("False_Northing", falseNorthing) +
                 Parameter("Central_Meridian", Degrees(p.CentralMeridian())) +
                 Parameter("Standard_Parallel_1", QStringLiteral("0.0"));
        break;
    case TWktClass::Geographic: break;
    }
    const QString unitName = std::fabs(unit - 1.0) < 1e-15 ? QStringLiteral("Meter")
                             : p.Units().isEmpty()         ? QStringLiteral("Unit")
                                                           : Underscored(p.Units());
    QString datumPrefix = Underscored(p.DatumName().isEmpty() ? QStringLiteral("WGS 1984") : p.DatumName());
    // One arg call with the parts together replaces the markers in a single pass, so a "%1" inside
    // a datum name stays as it is. No comma precedes %4 because params brings its own.
    return QStringLiteral("PROJCS[%1,%2,PROJECTION[%3]%4,UNIT[%5,%6]]")
        .arg(Quoted(datumPrefix + QLatin1Char('_') + name), GeographicText(p), Quoted(projection), params,
             Quoted(unitName), Num(unit));
}

// Returns false without a message when there is no text for this projection, and with one when
// opening or saving fails.
bool WriteProjectionFile(const TKVRProjection& projection, const QString& fileName) {
    const auto text = ProjectionToWkt(projection);
    if (!text) return false;
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failure leaves
    // an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        ReportError(QStringLiteral("The projection file \"%1\" could not be written: %2.").arg(fileName, file.errorString()));
        return false;
    }
    // A failed write needs no test of its own, since commit then returns false.
    file.write(text->toLatin1());
    if (!file.commit()) {
        ReportError(QStringLiteral("The projection file \"%1\" could not be written: %2.").arg(fileName, file.errorString()));
        return false;
    }
    return true;
}
