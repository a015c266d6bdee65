/*
 * Turns projection names into projection objects and holds the parameters those objects share. A
 * name is lowered, its underscores become blanks, and an exact match in kBuilderTable picks the
 * class to construct; Build falls back to a geographic object when nothing matches, so its caller
 * gets an object either way. The parent class keeps two derived values beside their sources, the
 * lat/lon flag beside the name and the divisor beside the units, and the converter reads both when
 * it plans a run.
 */
#include "coords/ProjectionsUnit.h"

#include "coords/AlbersUnit.h"
#include "coords/CassiniProjectionUnit.h"
#include "coords/LambertConformalUnit.h"
#include "coords/LambertEqualAreaUnit.h"
#include "coords/LatLongUnit.h"
#include "coords/MercatorUnit.h"
#include "coords/StereographicUnit.h"
#include "coords/TransverseMercatorUnit.h"
#include "coords/UTMUnit.h"
#include "model/ErrorReporter.h"

#include <functional>

// Each name returned here is also a key of kBuilderTable, so SetFromProjectionType and
// SetToProjectionType can hand it to Make and get an object without the unsupported-name message.
QString ProjectionTypeName(TProjectionType type) {
    switch (type) {
    case TProjectionType::projLatLon: return QStringLiteral("latlon");
    case TProjectionType::projUTM: return QStringLiteral("utm");
    case TProjectionType::projAlbersEqualArea: return QStringLiteral("albers equal area");
    case TProjectionType::projLambertConformal: return QStringLiteral("lambert conformal conic");
    case TProjectionType::projLambertEqualArea: return QStringLiteral("lambert equal area");
    case TProjectionType::projCassini: return QStringLiteral("cassini");
    case TProjectionType::projEquatorialMercator: return QStringLiteral("equatorial mercator");
    case TProjectionType::projStereographic: return QStringLiteral("stereographic");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("latlon");
}

// ---------------------------------------------------------------------------
// TKVRProjection

TKVRProjection::TKVRProjection() {
    m_UTMZoneWidth = 6;
    m_DatumName = QStringLiteral("WGS 1984");
    SetUnits(QStringLiteral("Meter"));
}

void TKVRProjection::Setup() {
    // Parameters only: nothing to install.
}

// The flag is cached here and must change together with the name. It follows the spelling, not the
// class: "LatLong" builds the same class as "LatLon" but leaves the flag false, and the converter
// then calls the object's own conversion methods.
void TKVRProjection::SetProjectionName(const QString& v) {
    m_ProjectionName = v;
    m_LatLonName = v.compare(QLatin1String("latlon"), Qt::CaseInsensitive) == 0;
}

// Overwrites any divisor set before, so a custom SetUnitDivisor has to come after this call. The
// converter multiplies source coordinates by the divisor and divides target ones: 1000 in feet
// enters as 1000 × 0.30480060960122, about 304.8 metres. For geographic classes it uses 1 instead.
// A name that matches no test gets 1.
void TKVRProjection::SetUnits(const QString& v) {
    m_Units = v.toLower();
    if (m_Units.compare(QLatin1String("meter"), Qt::CaseInsensitive) == 0)
        m_UnitDivisor = 1;
    else if (m_Units.contains(QLatin1String("feet")))
        m_UnitDivisor = 0.30480060960122;
    else if (m_Units.compare(QLatin1String("degree"), Qt::CaseInsensitive) == 0)
        m_UnitDivisor = 0.0174532925199433;
    else
        m_UnitDivisor = 1;
}

// The object keeps its own class while the name and type become those of the other one. The fields
// are listed by hand, so a new field of this class must be added here or Clone loses it.
void TKVRProjection::AssignParameters(const TKVRProjection& other) {
    if (&other == this) return;
    static_cast<TCustomEllipsoid&>(*this) = static_cast<const TCustomEllipsoid&>(other);
    m_DatumName = other.m_DatumName;
    m_ProjectionType = other.m_ProjectionType;
    m_LatLongStorage = other.m_LatLongStorage;
    m_DatumRegion = other.m_DatumRegion;
    m_ProjectionName = other.m_ProjectionName;
    m_LatLonName = other.m_LatLonName;
    m_Units = other.m_Units;
    // Copied directly, because going through SetUnits would replace a divisor that was set by
    // hand.
    m_UnitDivisor = other.m_UnitDivisor;
    m_UTMZoneWidth = other.m_UTMZoneWidth;
    // Comes last: constants that Setup derived, such as the scale in the stereographic class,
    // still belong to the old parameters.
    InvalidateSetup();
}

// The class comes from the virtual NewInstance, so a subclass that does not override it is cloned
// as its parent. Members added by a subclass are not copied; a cloned TKVRTransformProjection has
// a new converter with default projections.
std::unique_ptr<TKVRProjection> TKVRProjection::Clone() const {
    auto copy = NewInstance();
    copy->AssignParameters(*this);
    return copy;
}

// ---------------------------------------------------------------------------
// TKVRProjectionBuilder

namespace {

// The name must be written in lower case with blanks, since the lookup compares it exactly with
// the normalised key.
struct TBuilderEntry {
    const char* name;
    TProjectionType type;
    std::unique_ptr<TKVRProjection> (*make)();
};

// Gives each class a plain function whose address fits the table's make pointer.
template <class T>
std::unique_ptr<TKVRProjection> MakeProjection() {
    return std::make_unique<T>();
}

// Names after lowering and "_" → blank. The later entries of each class are
// the spellings of projection files.
const TBuilderEntry kBuilderTable[] = {
    {"utm", TProjectionType::projUTM, &MakeProjection<TUTMProjection>},
    {"universal transverse mercator", TProjectionType::projUTM, &MakeProjection<TUTMProjection>},
    {"transverse mercator", TProjectionType::projLatLon, &MakeProjection<TTransverseMercatorProjection>},
    {"gauss kruger", TProjectionType::projLatLon, &MakeProjection<TTransverseMercatorProjection>},
    {"albers equal area", TProjectionType::projAlbersEqualArea, &MakeProjection<TAlbersProjection>},
    {"albers", TProjectionType::projAlbersEqualArea, &MakeProjection<TAlbersProjection>},
    {"albers conic equal area", TProjectionType::projAlbersEqualArea, &MakeProjection<TAlbersProjection>},
    {"lambert conformal conic", TProjectionType::projLambertConformal, &MakeProjection<TLambertConformalProjection>},
    {"lambert conformal conic 1sp", TProjectionType::projLambertConformal, &MakeProjection<TLambertConformalProjection>},
    {"lambert conformal conic 2sp", TProjectionType::projLambertConformal, &MakeProjection<TLambertConformalProjection>},
    {"lambert equal area", TProjectionType::projLambertEqualArea, &MakeProjection<TLambertEqualArea>},
    {"lambert azimuthal equal area", TProjectionType::projLambertEqualArea, &MakeProjection<TLambertEqualArea>},
    {"cassini", TProjectionType::projCassini, &MakeProjection<TCassiniProjection>},
    {"cassini soldner", TProjectionType::projCassini, &MakeProjection<TCassiniProjection>},
    {"equatorial mercator", TProjectionType::projEquatorialMercator, &MakeProjection<TMercatorProjection>},
    {"mercator", TProjectionType::projEquatorialMercator, &MakeProjection<TMercatorProjection>},
    {"mercator 1sp", TProjectionType::projEquatorialMercator, &MakeProjection<TMercatorProjection>},
    {"mercator 2sp", TProjectionType::projEquatorialMercator, &MakeProjection<TMercatorProjection>},
    {"stereographic", TProjectionType::projStereographic, &MakeProjection<TStereographicProjection>},
    {"double stereographic", TProjectionType::projStereographic, &MakeProjection<TStereographicProjection>},
    {"oblique stereographic", TProjectionType::projStereographic, &MakeProjection<TStereographicProjection>},
    {"polar stereographic", TProjectionType::projStereographic, &MakeProjection<TStereographicProjection>},
    {"", TProjectionType::projLatLon, &MakeProjection<TLatLongProjection>},
    {"latlong", TProjectionType::projLatLon, &MakeProjection<TLatLongProjection>},
    {"lat/lon", TProjectionType::projLatLon, &MakeProjection<TLatLongProjection>},
    {"lat/long", TProjectionType::projLatLon, &MakeProjection<TLatLongProjection>},
    {"latlon", TProjectionType::projLatLon, &MakeProjection<TLatLongProjection>},
};

}  // namespace

// "Transverse_Mercator" becomes "transverse mercator" and matches. Nothing is trimmed and partial
// names do not match.
std::unique_ptr<TKVRProjection> TKVRProjectionBuilder::Create(const QString& name) {
    QString key = name.toLower();
    key.replace(QLatin1Char('_'), QLatin1Char(' '));
    for (const auto& entry : kBuilderTable) {
        if (key == QLatin1String(entry.name)) {
            auto projection = entry.make();
            // The caller's spelling is kept, not the normalised key. The converter's name setters
            // compare against it to decide whether the current object can stay.
            projection->SetProjectionName(name);
            // Transverse Mercator and Gauss Kruger carry projLatLon, as the enumeration has no
            // value for them, so the type alone does not tell a geographic projection from a
            // projected one.
            projection->SetProjectionType(entry.type);
            return projection;
        }
    }
    return nullptr;
}

// The result is not null, which the converter relies on when it dereferences its projections.
std::unique_ptr<TKVRProjection> TKVRProjectionBuilder::Build(const QString& name) {
    if (auto projection = Create(name)) return projection;
    ReportError(QStringLiteral("Projection %1 found in your \".prj\" file is not supported.\r\n\r\n"
                               "Supported projections include: UTM, Albers Equal Area, Lambert Conformal Conic, "
                               "Lambert Equal Area, Cassini, Equatorial Mercator, Stereographic, LatLon\r\n\r\n"
                               "Your projection will been downgraded to LatLon.  To not see this error, edit or "
                               "delete your \".prj\" file.")
                    .arg(name),
                TMessageKind::mkInformation);
    auto projection = std::make_unique<TLatLongProjection>();
    // Keeping the name also prevents a repeated message: setting the same name on the converter
    // again finds it unchanged and does not rebuild.
    projection->SetProjectionName(name);
    return projection;
}
