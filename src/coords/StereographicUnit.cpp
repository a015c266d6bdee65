/*
 * Maps geographic angles to a stereographic plane and back on an ellipsoid. Setup has to run
 * first: it picks the aspect from the central latitude and derives the constants that both
 * directions read. Away from the poles the work is done on the conformal latitude, which the
 * forward direction computes in closed form and the inverse has to undo by iteration. Points
 * without a solution are rejected with an error.
 */
#include "coords/StereographicUnit.h"

#include <cmath>

// Twice the arctangent of the result minus π/2 is the conformal latitude. With eccentricity 0 the
// power is 1 and the latitude is unchanged: phi 0 gives tan(π/4) = 1, then 2 · π/4 − π/2 = 0.
double TStereographicProjection::SFunction(double phi, double sinPhi) const {
    sinPhi *= m_Eccentricity;
    return std::tan(0.5 * (kHalfPi + phi)) * std::pow((1 - sinPhi) / (1 + sinPhi), 0.5 * m_Eccentricity);
}

void TStereographicProjection::Setup() {
    m_PhiTs = kHalfPi;
    const double phi0 = m_CentralLatitude;
    // The poles need their own formulas, because the oblique m_Akm1 contains cos(phi0) and would
    // shrink to 0 there.
    if (std::fabs(std::fabs(phi0) - kHalfPi) < 1e-10)
        m_Mode = phi0 < 0 ? TMode::SouthPole : TMode::NorthPole;
    else if (std::fabs(phi0) <= 1e-10)
        m_Mode = TMode::Equatorial;
    else
        m_Mode = TMode::Oblique;
    // Returns before Install, so this call installs no conversion for an eccentricity the roots
    // and powers below cannot handle.
    if (m_Es < 0 || m_Es >= 1) {
        AddError(ProjectionError::NegativeEccentricity);
        return;
    }
    const double e = m_Eccentricity;
    const double k0 = m_ScaleFactor;
    switch (m_Mode) {
    case TMode::NorthPole:
    case TMode::SouthPole:
        m_Akm1 = 2 * k0 / std::sqrt(std::pow(1 + e, 1 + e) * std::pow(1 - e, 1 - e));
        break;
    case TMode::Equatorial:
        m_Akm1 = 2 * k0;
        // The forward equatorial branch does not use these two, but the inverse shares its code
        // with the oblique aspect and does.
        m_SinX1 = 0;
        m_CosX1 = 1;
        break;
    case TMode::Oblique: {
        const double sinPhi0 = std::sin(phi0);
        const double x1 = 2 * std::atan(SFunction(phi0, sinPhi0)) - kHalfPi;
        const double t = e * sinPhi0;
        m_Akm1 = 2 * k0 * std::cos(phi0) / std::sqrt(1 - t * t);
        m_SinX1 = std::sin(x1);
        m_CosX1 = std::cos(x1);
        break;
    }
    }
    Install(&TStereographicProjection::ForwardStereo, &TStereographicProjection::InverseStereo);
}

void TStereographicProjection::ForwardStereo() {
    if (!ForwardPrepare()) return;
    double phi = Phi;
    double sinPhi = std::sin(phi);
    double cosLam = std::cos(m_LambdaDiff);
    const double sinLam = std::sin(m_LambdaDiff);
    switch (m_Mode) {
    case TMode::Oblique:
    case TMode::Equatorial: {
        const double xx = 2 * std::atan(SFunction(phi, sinPhi)) - kHalfPi;
        const double sinX = std::sin(xx);
        const double cosX = std::cos(xx);
        double denom;
        if (m_Mode == TMode::Oblique) {
            denom = m_CosX1 * (1 + m_SinX1 * sinX + m_CosX1 * cosX * cosLam);
        } else {
            // On the equator opposite the centre, cosX is 1 and cosLam is −1, so this becomes 0.
            denom = 1 + cosX * cosLam;
        }
        // The antipode of the centre has no image.
        if (std::fabs(denom) < 1e-10) {
            RejectForward(ProjectionError::ForwardNoSolution);
            return;
        }
        if (m_Mode == TMode::Oblique) {
            const double a = m_Akm1 / denom;
            Y = a * (m_CosX1 * sinX - m_SinX1 * cosX * cosLam);
            X = a * cosX;
        } else {
            // Same scale as the oblique aspect at a centre on the equator.
            const double a = m_Akm1 / denom;
            Y = a * sinX;
            X = a * cosX;
        }
        break;
    }
    case TMode::SouthPole:
    case TMode::NorthPole:
        // The south aspect is computed as a mirrored north one; the inverse negates the latitude
        // again at its end.
        if (m_Mode == TMode::SouthPole) {
            phi = -phi;
            sinPhi = -sinPhi;
            cosLam = -cosLam;
        }
        // The opposite pole has no image.
        if (std::fabs(phi + kHalfPi) < 1e-10) {
            RejectForward(ProjectionError::ForwardNoSolution);
            return;
        }
        X = m_Akm1 * ConformalT(phi, sinPhi, m_Eccentricity);
        // X still holds the radius here; it becomes the coordinate only when multiplied by sinLam
        // after the switch.
        Y = -X * cosLam;
        break;
    }
    X *= sinLam;
    ForwardFinish();
}

void TStereographicProjection::InverseStereo() {
    InversePrepare();
    double x = m_InvX;
    double y = m_InvY;
    const double rho = std::hypot(x, y);
    double tp, phil, h, he;
    const double e = m_Eccentricity;
    switch (m_Mode) {
    case TMode::Oblique:
    case TMode::Equatorial: {
        const double tau = 2 * std::atan2(rho * m_CosX1, m_Akm1);
        const double cosT = std::cos(tau);
        const double sinT = std::sin(tau);
        // At the centre rho is 0 and the second term would divide by it; the centre's own
        // conformal latitude is the answer. This must precede the change of y below.
        phil = rho == 0 ? std::asin(cosT * m_SinX1) : std::asin(cosT * m_SinX1 + y * sinT * m_CosX1 / rho);
        tp = std::tan(0.5 * (kHalfPi + phil));
        x *= sinT;
        y = rho * m_CosX1 * cosT - y * m_SinX1 * sinT;
        h = kHalfPi;
        he = 0.5 * e;
        break;
    }
    case TMode::NorthPole:
    case TMode::SouthPole:
    default:
        if (m_Mode == TMode::NorthPole) y = -y;
        // The negative sign pairs with the negative h and he. On a sphere, rho equal to m_Akm1
        // gives tp −1 and phi = 2 · atan(−1) + π/2 = 0, the equator.
        tp = -rho / m_Akm1;
        phil = kHalfPi - 2 * std::atan(tp);
        h = -kHalfPi;
        he = -0.5 * e;
        break;
    }
    // Each pass recomputes the latitude from the previous one, at most 16 times. A NaN fails the
    // comparison every time and so ends in the rejection.
    for (int i = 16; i; --i) {
        const double s = e * std::sin(phil);
        const double phi = 2 * std::atan(tp * std::pow((1 + s) / (1 - s), he)) - h;
        if (std::fabs(phil - phi) < 1e-10) {
            Phi = m_Mode == TMode::SouthPole ? -phi : phi;
            // At the projection centre both are 0 and the direction is undefined, so the
            // difference from the central meridian is taken as 0.
            Lambda = (x == 0 && y == 0) ? 0 : std::atan2(x, y);
            InverseFinish();
            return;
        }
        phil = phi;
    }
    RejectInverse(ProjectionError::InverseNoSolution | ProjectionError::NoConvergence);
}
