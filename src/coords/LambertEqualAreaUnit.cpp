/*
 * Projects onto a plane centred on the central latitude so that areas are kept, and back again.
 * Setup picks a polar, equatorial or oblique mode and a spherical or ellipsoidal pair of methods,
 * and computes just the constants that this combination needs; the others may hold values from an
 * earlier setup. On the ellipsoid, latitudes pass through the authalic latitude, so that the
 * formulas of a sphere of equal area apply.
 */
#include "coords/LambertEqualAreaUnit.h"

#include <cmath>

void TLambertEqualArea::Setup() {
    const double phi0 = m_CentralLatitude;
    if (std::fabs(std::fabs(phi0) - kHalfPi) < 1e-10)
        m_Mode = phi0 < 0 ? TMode::SouthPole : TMode::NorthPole;
    else if (std::fabs(phi0) < 1e-10)
        m_Mode = TMode::Equatorial;
    else
        m_Mode = TMode::Oblique;
    if (m_Es != 0) {
        // The same bit also reports e² of 1 or more, for which 1 − e² is no longer positive.
        if (m_Es < 0 || m_Es >= 1) {
            AddError(ProjectionError::NegativeEccentricity);
            return;
        }
        // This setter raises the parameter version while Setup is running and refreshes the
        // derived values that the next lines read.
        SetEccentricity(std::sqrt(m_Es));
        // The value of q at the pole; dividing any q by it gives the sine of the authalic
        // latitude.
        m_Qp = AuthalicQ(m_OneMinusEs, m_Eccentricity, 1);
        switch (m_Mode) {
        case TMode::NorthPole:
        case TMode::SouthPole:
            m_Dd = 1;
            break;
        case TMode::Equatorial:
            // Radius of the sphere with the ellipsoid's surface area, in units of the major axis.
            // On a sphere m_Qp would be 2 and this radius 1.
            m_Rq = std::sqrt(0.5 * m_Qp);
            m_Dd = 1 / m_Rq;
            m_Xmf = 1;
            // The general factors are m_Rq · m_Dd for x and m_Rq / m_Dd for y; with m_Dd = 1 /
            // m_Rq they become 1 and m_Rq².
            m_Ymf = 0.5 * m_Qp;
            break;
        case TMode::Oblique: {
            m_Rq = std::sqrt(0.5 * m_Qp);
            const double sinPhi0 = std::sin(phi0);
            m_SinB1 = AuthalicQ(m_OneMinusEs, m_Eccentricity, sinPhi0) / m_Qp;
            m_CosB1 = std::sqrt(1 - m_SinB1 * m_SinB1);
            // Stretches x and shrinks y by the same factor, which makes the scale at the centre
            // equal in all directions without changing areas.
            m_Dd = std::cos(phi0) / (std::sqrt(1 - m_Es * sinPhi0 * sinPhi0) * m_Rq * m_CosB1);
            m_Ymf = m_Rq / m_Dd;
            m_Xmf = m_Rq * m_Dd;
            break;
        }
        }
        Install(&TLambertEqualArea::ForwardEllipsoid, &TLambertEqualArea::InverseEllipsoid);
    } else {
        if (m_Mode == TMode::Oblique) {
            m_SinPhi0 = std::sin(phi0);
            m_CosPhi0 = std::cos(phi0);
        }
        Install(&TLambertEqualArea::ForwardSphere, &TLambertEqualArea::InverseSphere);
    }
}

void TLambertEqualArea::ForwardEllipsoid() {
    if (!ForwardPrepare()) return;
    const double lam = m_LambdaDiff;
    const double cosLam = std::cos(lam);
    const double sinLam = std::sin(lam);
    double q = AuthalicQ(m_OneMinusEs, m_Eccentricity, std::sin(Phi));
    double sinB = 0, cosB = 0, b = 0;
    switch (m_Mode) {
    case TMode::Oblique:
    case TMode::Equatorial:
        sinB = q / m_Qp;
        // Rounding can push sinB just past 1 at a pole, and the root would then be NaN.
        cosB = std::sqrt(std::max(0.0, 1 - sinB * sinB));
        // One plus the cosine of the angular distance from the centre, so it reaches 0 at the
        // opposite point.
        b = m_Mode == TMode::Oblique ? 1 + m_SinB1 * sinB + m_CosB1 * cosB * cosLam : 1 + cosB * cosLam;
        break;
    case TMode::NorthPole:
        // In the polar modes b is only the distance in latitude from the opposite pole, kept for
        // the test below, while q becomes the squared map radius, 0 at the central pole.
        b = kHalfPi + Phi;
        q = m_Qp - q;
        break;
    case TMode::SouthPole:
        b = Phi - kHalfPi;
        q = m_Qp + q;
        break;
    }
    // The point opposite the centre would spread over the whole rim of the map, so it has no
    // single position.
    if (std::fabs(b) < 1e-10) {
        RejectForward(ProjectionError::ForwardNoSolution);
        return;
    }
    switch (m_Mode) {
    case TMode::Oblique:
        b = std::sqrt(2 / b);
        Y = m_Ymf * b * (m_CosB1 * sinB - m_SinB1 * cosB * cosLam);
        X = m_Xmf * b * cosB * sinLam;
        break;
    case TMode::Equatorial:
        b = std::sqrt(2 / (1 + cosB * cosLam));
        Y = b * sinB * m_Ymf;
        X = m_Xmf * b * cosB * sinLam;
        break;
    case TMode::NorthPole:
    case TMode::SouthPole:
        // Near the central pole the difference of two nearly equal q values can round to slightly
        // below zero; such a point goes to the centre.
        if (q >= 0) {
            const double r = std::sqrt(q);
            X = r * sinLam;
            Y = m_Mode == TMode::SouthPole ? r * cosLam : -r * cosLam;
        } else {
            X = Y = 0;
        }
        break;
    }
    ForwardFinish();
}

void TLambertEqualArea::ForwardSphere() {
    if (!ForwardPrepare()) return;
    const double lam = m_LambdaDiff;
    const double cosLam = std::cos(lam);
    const double sinPhi = std::sin(Phi);
    const double cosPhi = std::cos(Phi);
    switch (m_Mode) {
    case TMode::Equatorial:
    case TMode::Oblique: {
        const double v = m_Mode == TMode::Equatorial ? 1 + cosPhi * cosLam
                                                     : 1 + m_SinPhi0 * sinPhi + m_CosPhi0 * cosPhi * cosLam;
        const double w = v > 1e-10 ? std::sqrt(2 / v) : 0.0;
        X = w * cosPhi * std::sin(lam);
        Y = m_Mode == TMode::Equatorial ? w * sinPhi : w * (m_CosPhi0 * sinPhi - m_SinPhi0 * cosPhi * cosLam);
        break;
    }
    case TMode::NorthPole:
    case TMode::SouthPole: {
        const double phi0 = m_Mode == TMode::NorthPole ? kHalfPi : -kHalfPi;
        // True only for the pole opposite the centre: in north mode phi0 is +π/2, and the sum
        // vanishes at Phi = −π/2.
        if (std::fabs(Phi + phi0) < 1e-10) {
            RejectForward(ProjectionError::PoleSingularity);
            return;
        }
        const double v = kQuarterPi - 0.5 * Phi;
        // The chord from the central pole. In north mode the equator has v = π/4 and r =
        // 2·sin(π/4), about 1.4142.
        const double r = m_Mode == TMode::NorthPole ? 2 * std::sin(v) : 2 * std::cos(v);
        X = r * std::sin(lam);
        Y = m_Mode == TMode::SouthPole ? r * cosLam : -r * cosLam;
        break;
    }
    }
    ForwardFinish();
}

void TLambertEqualArea::InverseEllipsoid() {
    InversePrepare();
    double x = m_InvX;
    double y = m_InvY;
    double ab = 0;
    switch (m_Mode) {
    case TMode::Oblique:
    case TMode::Equatorial: {
        // Takes out the stretch by m_Dd, which leaves coordinates on the map of a sphere with
        // radius m_Rq.
        x /= m_Dd;
        y *= m_Dd;
        const double rho = std::hypot(x, y);
        // At the centre the azimuth is undefined and the divisions by rho below would fail, so the
        // answer is set directly.
        if (rho < 1e-10) {
            Lambda = 0;
            Phi = m_CentralLatitude;
            InverseFinish();
            return;
        }
        const double arg = 0.5 * rho / m_Rq;
        // The map ends at a radius of 2 · m_Rq. The small tolerance admits points on the rim that
        // rounding has moved outwards, and the min below keeps asin within its domain.
        if (arg > 1 + 1e-12) {
            RejectInverse(ProjectionError::InverseNoSolution);
            return;
        }
        // Holds the angular distance from the centre first and its sine afterwards, so the cosine
        // has to be taken in between.
        double sCe = 2 * std::asin(std::min(1.0, arg));
        const double cCe = std::cos(sCe);
        sCe = std::sin(sCe);
        x *= sCe;
        if (m_Mode == TMode::Oblique) {
            ab = cCe * m_SinB1 + y * sCe * m_CosB1 / rho;
            y = rho * m_CosB1 * cCe - y * m_SinB1 * sCe;
        } else {
            ab = y * sCe / rho;
            y = rho * cCe;
        }
        break;
    }
    case TMode::NorthPole:
    case TMode::SouthPole: {
        // Undoes the minus sign that the forward conversion gives Y in north mode, so that atan2
        // below sees the same orientation in both polar modes.
        if (m_Mode == TMode::NorthPole) y = -y;
        const double q = x * x + y * y;
        if (std::fabs(q) < 1e-10) {
            Lambda = 0;
            Phi = m_CentralLatitude;
            InverseFinish();
            return;
        }
        // The squared radius is m_Qp minus q of the latitude, so this is the sine of the authalic
        // latitude: 1 at the centre, 0 on the equator. South mode mirrors it.
        ab = 1 - q / m_Qp;
        if (m_Mode == TMode::SouthPole) ab = -ab;
        break;
    }
    }
    // Polar modes have no earlier limit on the radius, so points beyond the rim are rejected here;
    // overshoot from rounding is clamped before asin.
    if (std::fabs(ab) > 1 + 1e-12) {
        RejectInverse(ProjectionError::InverseNoSolution);
        return;
    }
    Lambda = std::atan2(x, y);
    Phi = AuthalicToGeodetic(std::asin(std::clamp(ab, -1.0, 1.0)));
    InverseFinish();
}

void TLambertEqualArea::InverseSphere() {
    InversePrepare();
    double x = m_InvX;
    double y = m_InvY;
    const double rho = std::hypot(x, y);
    // The whole sphere fits in a disc of radius 2; asin has no result beyond it. Exactly 2 is
    // still accepted.
    if (0.5 * rho > 1) {
        RejectInverse(ProjectionError::InverseNoSolution);
        return;
    }
    const double z = 2 * std::asin(0.5 * rho);
    double sinZ = 0, cosZ = 0;
    if (m_Mode == TMode::Oblique || m_Mode == TMode::Equatorial) {
        sinZ = std::sin(z);
        cosZ = std::cos(z);
    }
    switch (m_Mode) {
    case TMode::Equatorial:
        // At the centre rho is about 0 and the quotient would be 0/0, so the central latitude is
        // used.
        Phi = std::fabs(rho) <= 1e-10 ? 0 : std::asin(y * sinZ / rho);
        x *= sinZ;
        y = cosZ * rho;
        break;
    case TMode::Oblique:
        Phi = std::fabs(rho) <= 1e-10 ? m_CentralLatitude : std::asin(cosZ * m_SinPhi0 + y * sinZ * m_CosPhi0 / rho);
        x *= sinZ * m_CosPhi0;
        // Needs the Phi found above. Both x and y now carry the same factor rho · cos φ · cos φ0,
        // which cancels in atan2.
        y = (cosZ - std::sin(Phi) * m_SinPhi0) * rho;
        break;
    case TMode::NorthPole:
        y = -y;
        // In the polar modes z is simply the angular distance from the central pole.
        Phi = kHalfPi - z;
        break;
    case TMode::SouthPole:
        Phi = z - kHalfPi;
        break;
    }
    Lambda = (y == 0 && (m_Mode == TMode::Equatorial || m_Mode == TMode::Oblique)) ? 0 : std::atan2(x, y);
    InverseFinish();
}
