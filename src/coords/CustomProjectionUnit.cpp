/*
 * Keeps the ellipsoid's derived values in step with its parameters and provides the numerical
 * kernels for latitudes and meridian arcs. The setters raise a parameter version, and EnsureSetup
 * reruns a projection's Setup only when that version has moved on or no valid setup exists. The
 * major axis has to be set before the flattening or the eccentricity, since the minor axis is
 * computed from it at that moment. The inverse kernels begin with a series or a spherical guess
 * and refine it by iteration, because the ellipsoidal formulas cannot be solved directly.
 */
#include "coords/CustomProjectionUnit.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

struct TEllipsoidEntry {
    const char* name;
    double a;
    double inverseFlattening;  // 0: the minor axis below defines the flattening
    double b;
};

// Compared in this order; the first match wins.
constexpr TEllipsoidEntry kEllipsoids[] = {
    {"IUGG 1975", 6378140, 0, 6356755},
    {"Airy 1830", 6377563.396, 299.3249646, 0},
    {"Modified Airy", 6377340.189, 299.3249646, 0},
    {"Australian National", 6378160, 298.25, 0},
    {"Bessel Namibia 1841", 6377483.865, 299.1528128, 0},
    {"Bessel 1841", 6377397.155, 299.1528128, 0},
    {"Clarke 1866", 6378206.4, 294.9786982, 0},
    {"Clarke 1880", 6378249.145, 293.465, 0},
    {"Everest India 1830", 6377276.345, 300.8017, 0},
    {"Everest Sabah Sarawak", 6377298.556, 300.8017, 0},
    {"Everest India 1956", 6377301.243, 300.8017, 0},
    {"Everest Malaysia 1969", 6377295.664, 300.8017, 0},
    {"Everest Malay", 6377304.063, 300.8017, 0},
    {"Everest Pakistan", 6377309.613, 300.8017, 0},
    {"Modified Fischer 1960", 6378155, 298.3, 0},
    {"Helmert 1906", 6378200, 298.3, 0},
    {"Hough 1960", 6378270, 297, 0},
    {"Indonesian 1974", 6378160, 298.247, 0},
    {"International 1924", 6378388, 297, 0},
    {"Krassovsky 1940", 6378245, 298.3, 0},
    {"GRS 80", 6378137, 298.257222101, 0},
    {"South American 1969", 6378160, 298.25, 0},
    {"WGS 72", 6378135, 298.26, 0},
    {"WGS 84", 6378137, 298.257223563, 0},
    {"WGS 1984", 6378137, 298.257223563, 0},
};

// The comparison is case-sensitive. The result points into the static table, so it stays valid and
// must not be freed; nullptr means no match.
const TEllipsoidEntry* FindEllipsoid(const QString& name) {
    QString key = name;
    key.remove(QLatin1Char('_'));
    for (const auto& entry : kEllipsoids)
        if (key == QLatin1String(entry.name)) return &entry;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// TCustomEllipsoid

TCustomEllipsoid::TCustomEllipsoid() { SetEllipsoid(QStringLiteral("WGS 1984")); }

// Leaves the minor axis and the shape values as they were, so a call that sets the flattening or
// eccentricity has to follow for the minor axis to match. A zero axis gets a zero inverse instead
// of infinity.
void TCustomEllipsoid::SetMajorAxis(double v) {
    Changed();
    m_MajorAxis = v;
    m_InverseMajorAxis = v != 0 ? 1.0 / v : 0.0;
}

void TCustomEllipsoid::SetFlattening(double v) {
    Changed();
    m_Flattening = v;
    m_MinorAxis = std::sqrt(m_MajorAxis * m_MajorAxis * (v - 1) * (v - 1));
    SetEccentricitySquared(v * (2 - v));
}

void TCustomEllipsoid::SetEccentricity(double v) { SetEccentricitySquared(v * v); }

// The other shape setters end here, so e, f, the minor axis and the two 1 − e² values always come
// from the same e².
void TCustomEllipsoid::SetEccentricitySquared(double v) {
    Changed();
    m_Es = v;
    // A negative e² (only from corrupt parameters) leaves e and f undefined;
    // the projections report it with their own error bit.
    m_Eccentricity = v >= 0 ? std::sqrt(v) : 0.0;
    // For e² above 1 the root would be NaN; the flattening is held at 1, which makes the minor
    // axis 0.
    m_Flattening = v <= 1 ? 1 - std::sqrt(1 - v) : 1.0;
    m_MinorAxis = std::sqrt(m_MajorAxis * m_MajorAxis * (m_Flattening - 1) * (m_Flattening - 1));
    m_OneMinusEs = 1 - v;
    m_InverseOneMinusEs = m_OneMinusEs != 0 ? 1.0 / m_OneMinusEs : 0.0;
}

// Also decides the equator flag: a nonzero value sets it and zero clears it. A caller that wants
// another flag value must call SetEquatorFixed afterwards.
void TCustomEllipsoid::SetFalseNorthing(double v) {
    Changed();
    m_FalseNorthing = v;
    m_EquatorFixed = v != 0;
}

// The enum and its bool mirror each other, whichever of SetPole and SetNorthing is used. An
// unchanged value returns before Changed, so it does not force a new Setup.
void TCustomEllipsoid::SetPole(TPole v) {
    if (v == m_Pole) return;
    Changed();
    m_Pole = v;
    m_Northing = v == TPole::poNorthing;
}

void TCustomEllipsoid::SetHemisphere(THemisphere v) {
    if (v == m_Hemisphere) return;
    Changed();
    m_Hemisphere = v;
    m_Easting = v == THemisphere::hsEasting;
}

void TCustomEllipsoid::SetNorthing(bool flag) {
    if (flag == m_Northing) return;
    Changed();
    m_Northing = flag;
    m_Pole = flag ? TPole::poNorthing : TPole::poSouthing;
}

void TCustomEllipsoid::SetEasting(bool flag) {
    if (flag == m_Easting) return;
    Changed();
    m_Easting = flag;
    m_Hemisphere = flag ? THemisphere::hsEasting : THemisphere::hsWesting;
}

QString TCustomEllipsoid::NorthSouthText() const {
    return m_Northing ? QStringLiteral("NORTH") : QStringLiteral("SOUTH");
}

QString TCustomEllipsoid::EastWestText() const {
    return m_Easting ? QStringLiteral("EAST") : QStringLiteral("WEST");
}

// Any text other than NORTH in some letter case, the empty string included, selects south.
void TCustomEllipsoid::SetNorthSouthText(const QString& s) {
    SetNorthing(s.compare(QLatin1String("NORTH"), Qt::CaseInsensitive) == 0);
}

void TCustomEllipsoid::SetEastWestText(const QString& s) {
    SetEasting(s.compare(QLatin1String("EAST"), Qt::CaseInsensitive) == 0);
}

void TCustomEllipsoid::SetEllipsoid(const QString& name) {
    QString stored = name;
    stored.remove(QLatin1Char('_'));
    m_Ellipsoid = stored;
    if (const TEllipsoidEntry* entry = FindEllipsoid(name)) {
        // The axis goes first because SetFlattening computes the minor axis from it. An entry
        // without inverse flattening uses 1 − b/a: for IUGG 1975 that is 21385/6378140, or about
        // 1/298.253.
        SetMajorAxis(entry->a);
        if (entry->inverseFlattening != 0)
            SetFlattening(1.0 / entry->inverseFlattening);
        else
            SetFlattening(1.0 - entry->b / entry->a);
    }
}

bool TCustomEllipsoid::IsKnownEllipsoid(const QString& name) { return FindEllipsoid(name) != nullptr; }

// ---------------------------------------------------------------------------
// TCustomProjection

bool TCustomProjection::EnsureSetup() {
    // Cleared before the early return too, so bits from an earlier point do not outlast a setup
    // that is still valid.
    m_Errors = 0;
    if (m_SetupValid && m_SetupVersion == m_ParameterVersion && Forward != nullptr) return true;
    m_SetupValid = false;
    // Clearing the pointers makes a Setup that returns without installing anything detectable
    // below. As the setup stays marked invalid after a failure, the next conversion tries again.
    Forward = Inverse = nullptr;
    Setup();
    if (m_Errors != 0 || Forward == nullptr) return false;
    // The version is read after Setup because Setup may itself call setters that raise it; a value
    // taken beforehand would never match, and each conversion would run Setup again.
    m_SetupVersion = m_ParameterVersion;
    m_SetupValid = true;
    return true;
}

bool TCustomProjection::SetupForPoints() { return EnsureSetup(); }

// Gives q(φ), which is proportional to the area between the equator and the latitude. Below e =
// 1e-7 the spherical limit 2·sin φ is used, since 0.5/e has no finite value at zero.
double TCustomProjection::AuthalicQ(double oneMinusEs, double e, double sinPhi) const {
    if (e < 1e-7) return 2 * sinPhi;
    const double c = e * sinPhi;
    return oneMinusEs * (sinPhi / (1 - c * c) - (0.5 / e) * std::log((1 - c) / (1 + c)));
}

// Fills the coefficients of the meridian arc series, cut off after the fourth power of e². For es
// = 0 they are 1, 0, 0, 0, 0, so the arc equals the latitude. This version always returns true;
// the result matters only to overrides.
bool TCustomProjection::MeridianCoefficients(double es, double en[5]) const {
    en[0] = 1 - es * (0.25 + es * (0.046875 + es * (0.01953125 + es * 0.01068115234375)));
    en[1] = es * (0.75 - es * (0.046875 + es * (0.01953125 + es * 0.01068115234375)));
    double t = es * es;
    en[2] = t * (0.46875 - es * (0.01302083333333333333 + es * 0.00712076822916666666));
    t *= es;
    en[3] = t * (0.36458333333333333333 - es * 0.00569661458333333333);
    en[4] = t * es * 0.3076171875;
    return true;
}

// Radius of the parallel divided by the major axis: 1 at the equator, 0 at a pole.
double TCustomProjection::ParallelFactor(double es, double cosPhi, double sinPhi) const {
    return cosPhi / std::sqrt(1 - es * sinPhi * sinPhi);
}

// Arc from the equator in units of the major axis, negative in the south. The parameters are
// reused: cosPhi becomes sin·cos and must be formed before sinPhi is squared.
double TCustomProjection::MeridianDistance(double phi, double sinPhi, double cosPhi, const double en[5]) {
    cosPhi *= sinPhi;
    sinPhi *= sinPhi;
    return en[0] * phi - cosPhi * (en[1] + sinPhi * (en[2] + sinPhi * (en[3] + sinPhi * en[4])));
}

double TCustomProjection::InverseMeridianDistance(double m, double es, const double en[5]) {
    double sinPhi, cosPhi;
    return InverseMeridianDistance(m, es, en, sinPhi, cosPhi);
}

double TCustomProjection::InverseMeridianDistance(double m, double es, const double en[5], double& sinPhi,
                                                  double& cosPhi) {
    return InverseMeridianDistance(m, MeridianInverseConstants(es, en), en, sinPhi, cosPhi);
}

TCustomProjection::TMeridianInverse TCustomProjection::MeridianInverseConstants(double es, const double en[5]) {
    TMeridianInverse q;
    q.es = es;
    q.k = 1 / (1 - es);
    // On a sphere the series is skipped; en[0] is then 1, and m itself is already the latitude.
    q.series = es > 0 && es < 1 && en[0] != 0;
    if (q.series) {
        const double f = 1 - std::sqrt(1 - es);
        // Third flattening, the expansion variable of the footpoint series; about 0.001679 for WGS
        // 84.
        q.n = f / (2 - f);
    }
    return q;
}

double TCustomProjection::InverseMeridianDistance(double m, const TMeridianInverse& q, const double en[5],
                                                  double& sinPhi, double& cosPhi) {
    const double es = q.es, k = q.k;
    // Start from the footpoint series on the rectifying latitude m/en[0]
    // (accurate to about 1e-14), so that the iteration below mostly confirms it.
    double phi = m;
    double s = 0, c = 0;
    bool haveSinCos = false;
    if (q.series) {
        const double mu = m / en[0];
        if (std::fabs(mu) < kHalfPi) {
            const double n = q.n;
            const double n2 = n * n, n3 = n2 * n, n4 = n3 * n;
            const double sm = std::sin(mu), cm = std::cos(mu);
            // The sines and cosines of the multiple angles follow from one sine and cosine pair
            // through the addition formulas, which saves further library calls.
            const double s2 = 2 * sm * cm, c2 = cm * cm - sm * sm;
            const double s4 = 2 * s2 * c2, c4 = c2 * c2 - s2 * s2;
            const double s6 = s4 * c2 + c4 * s2, s8 = 2 * s4 * c4;
            const double d = (1.5 * n - 27.0 / 32 * n3) * s2 + (21.0 / 16 * n2 - 55.0 / 32 * n4) * s4 +
                             151.0 / 96 * n3 * s6 + 1097.0 / 512 * n4 * s8;
            phi = mu + d;
            // The footpoint lies a few thousandths of a radian from mu on any
            // real ellipsoid: its sine and cosine follow from those of mu and
            // short series in d, without another call.
            if (std::fabs(d) < 0.01) {
                const double d2 = d * d;
                const double sd = d * (1 - d2 / 6 * (1 - d2 / 20 * (1 - d2 / 42)));
                const double cd = 1 - d2 / 2 * (1 - d2 / 12 * (1 - d2 / 30 * (1 - d2 / 56)));
                s = sm * cd + cm * sd;
                c = cm * cd - sm * sd;
                haveSinCos = true;
            }
        }
    }
    // Newton's method on the meridian distance. The function is static and has no error bit to
    // set, so after 17 passes the last latitude is returned as it stands.
    for (int i = 17; i; --i) {
        if (!haveSinCos) {
            s = std::sin(phi);
            c = std::cos(phi);
        }
        // The series values hold for the first pass only; after phi has moved, its sine and cosine
        // are computed afresh.
        haveSinCos = false;
        double t = 1 - es * s * s;
        // The arc's derivative is (1 − e²)/(1 − e² sin²φ)^1.5, so dividing by it means multiplying
        // by t·√t and by k.
        t = (MeridianDistance(phi, s, c, en) - m) * (t * std::sqrt(t)) * k;
        phi -= t;
        // Sine and cosine of the corrected latitude, to first order in the
        // (tiny, once converged) correction.
        sinPhi = s - c * t;
        cosPhi = c + s * t;
        // Tested after the update, so the last correction is already in phi, sinPhi and cosPhi. On
        // the Earth 1e-11 radians is about 0.06 mm.
        if (std::fabs(t) < 1e-11) break;
    }
    return phi;
}

// Falls from 1 at the equator to 0 at the north pole and grows without bound towards the south
// pole. With e = 0 only the tangent remains.
double TCustomProjection::ConformalT(double phi, double sinPhi, double e) {
    sinPhi *= e;
    return std::tan(0.5 * (kHalfPi - phi)) / std::pow((1 - sinPhi) / (1 + sinPhi), 0.5 * e);
}

// Inverts ConformalT by fixed-point iteration, starting from the spherical latitude and putting
// each new value into the eccentricity term.
double TCustomProjection::LatitudeFromT(double t, double e) {
    const double h = 0.5 * e;
    double phi = kHalfPi - 2 * std::atan(t);
    double dphi = 1;
    int budget = 15;
    // A NaN fails this comparison and leaves the loop, so it is returned without an error bit;
    // callers have to test the result for being finite.
    while (std::fabs(dphi) > 1e-10 && budget > 0) {
        --budget;
        const double c = e * std::sin(phi);
        dphi = kHalfPi - 2 * std::atan(t * std::pow((1 - c) / (1 + c), h)) - phi;
        phi += dphi;
    }
    // A latitude is accepted only when it settles within 14 passes.
    if (budget <= 0) {
        AddError(ProjectionError::NoConvergence);
        return kInfinity;
    }
    return phi;
}

// Turns an authalic latitude, the one whose sine is q(φ)/q(90°), back into the geodetic latitude.
double TCustomProjection::AuthalicToGeodetic(double beta) const {
    const double es = m_Es;
    const double es2 = es * es;
    const double es3 = es2 * es;
    const double a0 = es / 3 + es2 * 0.17222222222222222222 + es3 * 0.10257936507936507936;
    const double a1 = es2 * 0.06388888888888888888 + es3 * 0.06640211640211640211;
    const double a2 = es3 * 0.01641501294219154443;
    double phi = beta + a0 * std::sin(beta + beta) + a1 * std::sin(beta * 4) + a2 * std::sin(beta * 6);
    // The series leaves up to 1e-10 radians; Newton steps on q(φ) = qp·sin β
    // make the latitude exact.
    const double e = m_Eccentricity;
    // At a pole the sine terms vanish and phi is already right, while the Newton step would divide
    // by a cosine near zero. For a tiny e the step would divide by e.
    if (e < 1e-7 || std::fabs(std::fabs(beta) - kHalfPi) < 1e-12) return phi;
    const double qp = AuthalicQ(m_OneMinusEs, e, 1);
    const double q = qp * std::sin(beta);
    for (int i = 0; i < 5; ++i) {
        const double s = std::sin(phi);
        const double c = std::cos(phi);
        if (std::fabs(c) < 1e-12) break;
        const double con = e * s;
        const double com = 1 - con * con;
        const double dphi = 0.5 * com * com / c * (q / m_OneMinusEs - s / com + 0.5 / e * std::log((1 - con) / (1 + con)));
        phi += dphi;
        if (std::fabs(dphi) < 1e-14) break;
    }
    return phi;
}

// The remainder is taken to the nearest multiple of 2π, so the result can be negative: 200°
// becomes −160°.
double ReduceLongitudeFar(double lambda) { return std::remainder(lambda, 2 * M_PI); }
