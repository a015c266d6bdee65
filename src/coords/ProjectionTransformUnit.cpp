// Conversion of points between two projections.
#include "coords/ProjectionsUnit.h"
#include "model/GISShapeParts.h"

#include <cmath>

namespace {

constexpr double kDegToRad = M_PI / 180;
constexpr double kRadToDeg = 180 / M_PI;

// The zone holding a longitude for a zone width; a boundary belongs to the
// zone west of it, and −180° to zone 1.
int32_t ZoneOf(double lon, int32_t width) {
    const int32_t w = width > 0 ? width : 6;
    const int32_t zones = std::max<int32_t>(1, 360 / w);
    const double z = std::ceil((lon + 180) / w);
    if (!(z >= 1)) return 1;
    if (z > zones) return zones;
    return int32_t(z);
}

}  // namespace

TKVRTransformProjections::TKVRTransformProjections() {
    m_Reference = Make(QStringLiteral("LatLon"));
    m_Target = Make(QStringLiteral("LatLon"));
    m_Source = Make(QStringLiteral("LatLon"));
}

std::unique_ptr<TKVRProjection> TKVRTransformProjections::Make(const QString& name) {
    return TKVRProjectionBuilder().Build(name);
}

void TKVRTransformProjections::SetFromProjectionName(const QString& name) {
    if (!m_Source || name != m_Source->ProjectionName()) m_Source = Make(name);
}

void TKVRTransformProjections::SetToProjectionName(const QString& name) {
    if (!m_Target || name != m_Target->ProjectionName()) m_Target = Make(name);
}

void TKVRTransformProjections::SetReferenceProjectionName(const QString& name) { m_Reference = Make(name); }

void TKVRTransformProjections::SetFromProjectionType(TProjectionType type) {
    SetFromProjectionName(ProjectionTypeName(type));
}

void TKVRTransformProjections::SetToProjectionType(TProjectionType type) { SetToProjectionName(ProjectionTypeName(type)); }

void TKVRTransformProjections::SetFromProjection(std::unique_ptr<TKVRProjection> projection) {
    if (projection) m_Source = std::move(projection);
}

void TKVRTransformProjections::SetToProjection(std::unique_ptr<TKVRProjection> projection) {
    if (projection) m_Target = std::move(projection);
}

bool TKVRTransformProjections::IsLatLonName(const TKVRProjection& projection) {
    return projection.HasLatLonName();
}

double TKVRTransformProjections::DecodeLatLong(double v, TLatLongStorageType storage) {
    const double whole = std::trunc(v);
    switch (storage) {
    case TLatLongStorageType::stDecimalDeg:
        return v;
    case TLatLongStorageType::stDecimalMin:
        return whole + (v - whole) * 100 / 60;
    case TLatLongStorageType::stDecimalSec: {
        // 41.15 (41° 15′) is stored as 41.149999…, whose minutes digits would
        // truncate to 14 and whose seconds digits would read as 99.99…; a
        // minutes value within 1e-9 below a whole minute is that whole minute
        // (the seconds then come out as a tiny negative rest, which is exact).
        const double m = (v - whole) * 100;
        const double minutes = std::trunc(m + std::copysign(1e-9, m));
        return whole + (minutes + (m - minutes) * 100 / 60) / 60;
    }
    case TLatLongStorageType::stNMEA: {
        const double w = v / 100;
        const double degrees = std::trunc(w);
        return degrees + (w - degrees) * 100 / 60;
    }
    }
    return v;
}

double TKVRTransformProjections::EncodeLatLong(double v, TLatLongStorageType storage) {
    const double whole = std::trunc(v);
    switch (storage) {
    case TLatLongStorageType::stDecimalDeg:
        return v;
    case TLatLongStorageType::stDecimalMin:
        return whole + (v - whole) * 60 / 100;
    case TLatLongStorageType::stDecimalSec: {
        const double m = (v - whole) * 60;
        const double minutes = std::trunc(m);
        return whole + minutes / 100 + (m - minutes) * 60 / 100 / 100;
    }
    case TLatLongStorageType::stNMEA:
        return (whole + (v - whole) * 60 / 100) * 100;
    }
    return v;
}

void TKVRTransformProjections::BeginRun() {
    if (m_RunDepth++ == 0) m_RunStarted = false;
}

void TKVRTransformProjections::EndRun() {
    if (m_RunDepth > 0 && --m_RunDepth == 0) m_RunStarted = false;
}

bool TKVRTransformProjections::SameDatum(const TKVRProjection& a, const TKVRProjection& b) {
    // The minor axis follows from the flattening, which is what the formulas
    // use (the stored minor axis is not kept in step with every write).
    // Axes that differ by a tenth of a millimetre are the same ellipsoid: a
    // projection file spells the inverse flattening to more digits than the
    // ellipsoid table, which moves the minor axis by some micrometres.
    constexpr double kAxisTolerance = 1e-4;
    return a.DatumShiftX == b.DatumShiftX && a.DatumShiftY == b.DatumShiftY && a.DatumShiftZ == b.DatumShiftZ &&
           std::fabs(a.MajorAxis() - b.MajorAxis()) <= kAxisTolerance &&
           std::fabs(a.MajorAxis() * (1 - a.Flattening()) - b.MajorAxis() * (1 - b.Flattening())) <= kAxisTolerance;
}

bool TKVRTransformProjections::DatumIdentity(const TKVRProjection& p) const {
    return p.DatumShiftX == 0 && p.DatumShiftY == 0 && p.DatumShiftZ == 0 && p.MajorAxis() == m_Reference->MajorAxis() &&
           p.Flattening() == m_Reference->Flattening();
}

void TKVRTransformProjections::DatumStep(const TKVRProjection& p, bool toWgs84, double& lon, double& lat) const {
    const TKVRProjection& r = *m_Reference;
    // The formula works on the ellipsoid the point is on: P's going to WGS 1984,
    // the reference's coming from it.
    const TKVRProjection& from = toWgs84 ? p : r;
    const double s = toWgs84 ? 1.0 : -1.0;
    const double dx = s * p.DatumShiftX;
    const double dy = s * p.DatumShiftY;
    const double dz = s * p.DatumShiftZ;
    const double da = s * (r.MajorAxis() - p.MajorAxis());
    const double df = s * (r.Flattening() - p.Flattening());
    const double a = from.MajorAxis();
    const double f = from.Flattening();
    const double es = from.EccentricitySquared();
    const double phi = lat * kDegToRad;
    const double lam = lon * kDegToRad;
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double sinLam = std::sin(lam);
    const double cosLam = std::cos(lam);
    const double w = 1 - es * sinPhi * sinPhi;
    const double n = a / std::sqrt(w);
    const double m = a * (1 - es) / (w * std::sqrt(w));
    const double dPhi =
        (-dx * sinPhi * cosLam - dy * sinPhi * sinLam + dz * cosPhi + (a * df + f * da) * 2 * sinPhi * cosPhi) / m;
    // At a pole the longitude is undefined and keeps its value.
    const double dLam = std::fabs(cosPhi) > 1e-12 ? (-dx * sinLam + dy * cosLam) / (n * cosPhi) : 0.0;
    lat += dPhi * kRadToDeg;
    lon += dLam * kRadToDeg;
}

void TKVRTransformProjections::StartPoint(TKVRProjection& projection, double lon, double lat, bool setPole) {
    if (!projection.UTMZoneFixed()) projection.SetUTMZone(ZoneOf(lon, projection.UTMZoneWidth()));
    if (setPole) projection.SetNorthing(lat > 0);
}

void TKVRTransformProjections::PlanRun() {
    const TKVRProjection& source = *m_Source;
    const TKVRProjection& target = *m_Target;
    RunPlan& plan = m_Plan;
    plan.sourceLatLon = IsLatLonName(source);
    plan.targetLatLon = IsLatLonName(target);
    plan.sourceStorage = source.LatLongStorage();
    plan.targetStorage = target.LatLongStorage();
    plan.sourceWest = !source.Easting();
    plan.sourceUnit = source.IsGeographic() ? 1.0 : source.UnitDivisor();
    plan.targetUnit = target.IsGeographic() ? 1.0 : target.UnitDivisor();
    plan.sameDatum = SameDatum(source, target);
    plan.sourceIdentity = DatumIdentity(source);
    plan.targetIdentity = DatumIdentity(target);
}

bool TKVRTransformProjections::Convert(double X, double Y, TDoublePoint& out) {
    TKVRProjection& source = *m_Source;
    TKVRProjection& target = *m_Target;
    const bool firstOfRun = !m_RunStarted || m_RunDepth == 0;
    m_RunStarted = true;
    if (firstOfRun) PlanRun();
    const RunPlan& plan = m_Plan;

    // Input side: source → geographic degrees.
    double lon, lat;
    if (plan.sourceLatLon) {
        const bool degrees = plan.sourceStorage == TLatLongStorageType::stDecimalDeg;
        lon = degrees ? X : DecodeLatLong(X, plan.sourceStorage);
        lat = degrees ? Y : DecodeLatLong(Y, plan.sourceStorage);
        // Positive-west longitudes are turned into the usual east-positive ones.
        if (plan.sourceWest) lon = -lon;
        if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lat) > 90 + 1e-9) return false;
        if (firstOfRun) StartPoint(source, lon, lat, false);
    } else {
        source.X = X * plan.sourceUnit;
        source.Y = Y * plan.sourceUnit;
        if (!source.ConvertInverse()) return false;
        lon = source.Lambda * kRadToDeg;
        lat = source.Phi * kRadToDeg;
    }

    // Datum step through WGS 1984, only when the datum changes: the abridged
    // formulas there and back do not cancel, and would move points by
    // centimetres between two projections on one datum.
    if (!plan.sameDatum) {
        if (!plan.sourceIdentity) DatumStep(source, true, lon, lat);
        if (!plan.targetIdentity) DatumStep(target, false, lon, lat);
        if (!std::isfinite(lon) || !std::isfinite(lat)) return false;
    }

    // Output side: geographic degrees → target.
    if (firstOfRun) StartPoint(target, lon, lat, true);
    if (plan.targetLatLon) {
        const bool degrees = plan.targetStorage == TLatLongStorageType::stDecimalDeg;
        out.X = degrees ? lon : EncodeLatLong(lon, plan.targetStorage);
        out.Y = degrees ? lat : EncodeLatLong(lat, plan.targetStorage);
        return true;
    }
    target.Lambda = lon * kDegToRad;
    target.Phi = lat * kDegToRad;
    if (!target.ConvertForward()) return false;
    out.X = target.X / plan.targetUnit;
    out.Y = target.Y / plan.targetUnit;
    return std::isfinite(out.X) && std::isfinite(out.Y);
}

TDoublePoint TKVRTransformProjections::TransformPoint(double X, double Y) {
    TDoublePoint out;
    m_LastFailed = !Convert(X, Y, out);
    if (m_LastFailed) out = TDoublePoint{kInfinity, kInfinity};
    return out;
}

int TKVRTransformProjections::TransformPoints(TDoublePoint* points, std::size_t count) {
    int failed = 0;
    BeginRun();
    for (std::size_t i = 0; i < count; ++i) {
        points[i] = TransformPoint(points[i].X, points[i].Y);
        if (m_LastFailed) ++failed;
    }
    EndRun();
    return failed;
}

int TKVRTransformProjections::TransformPoints(TDoublePointArray& Points) {
    int failed = 0;
    BeginRun();
    for (int i = 0; i < Points.Count(); ++i) {
        const TDoublePoint p = Points.GetItem(i);
        Points.SetItem(i, TransformPoint(p.X, p.Y));
        if (m_LastFailed) ++failed;
    }
    EndRun();
    return failed;
}

int TKVRTransformProjections::TransformPoints(TKVRShapePointArray& Points) {
    int failed = 0;
    BeginRun();
    for (int i = 0; i < Points.Count(); ++i) {
        const TDoublePoint p = Points.GetVertexXY(i);
        const TDoublePoint q = TransformPoint(p.X, p.Y);
        Points.SetVertexXY(i, q.X, q.Y);
        if (m_LastFailed) ++failed;
    }
    EndRun();
    return failed;
}

TKVRTransformProjection::TKVRTransformProjection()
    : TransformProjections(std::make_unique<TKVRTransformProjections>()) {}
