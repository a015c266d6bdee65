/*
 * Setup picks closed formulas for the sphere or a series for the ellipsoid, and prepares m_M0 and
 * m_En, which the ellipsoid methods share. ForwardSeries returns its result through arguments and
 * leaves X and Y alone, so InverseEllipsoid can call it repeatedly to refine its own answer. A
 * conversion that is refused returns before its Finish call.
 */
#include "coords/CassiniProjectionUnit.h"

#include <cmath>

namespace {
// The series denominators as factors: 1/6, 1/120, 1/24, 1/3 and 1/15.
constexpr double C1 = 0.16666666666666666666;
constexpr double C2 = 0.00833333333333333333;
constexpr double C3 = 0.04166666666666666666;
constexpr double C4 = 0.33333333333333333333;
constexpr double C5 = 0.06666666666666666666;
}  // namespace

void TCassiniProjection::Setup() {
    if (m_Es > 0) {
        if (!MeridianCoefficients(m_Es, m_En)) {
            AddError(ProjectionError::CassiniCoefficients);
            return;
        }
        // Arc along the meridian from the equator to the central latitude; subtracting it makes y
        // zero there.
        m_M0 = MeridianDistance(m_CentralLatitude, std::sin(m_CentralLatitude), std::cos(m_CentralLatitude), m_En);
        Install(&TCassiniProjection::ForwardEllipsoid, &TCassiniProjection::InverseEllipsoid);
    } else {
        Install(&TCassiniProjection::ForwardSphere, &TCassiniProjection::InverseSphere);
    }
}

void TCassiniProjection::ForwardSeries(double lambdaDiff, double phi, double& x, double& y) const {
    const double s = std::sin(phi);
    const double c = std::cos(phi);
    const double m = MeridianDistance(phi, s, c, m_En);
    const double n = 1 / std::sqrt(1 - m_Es * s * s);
    const double tn = std::tan(phi);
    const double t = tn * tn;
    const double a = lambdaDiff * c;
    const double cc = m_Es * c * c / (1 - m_Es);
    const double a2 = a * a;
    // x = N(A − T·A³/6 − (8 − T + 8C)·T·A⁵/120)
    x = n * a * (1 - a2 * t * (C1 + (8 - t + 8 * cc) * a2 * C2));
    // On the central meridian a is 0, which leaves x = 0 and y as the plain difference of arcs, m
    // - m_M0.
    y = m - m_M0 + n * tn * a2 * (0.5 + (5 - t + 6 * cc) * a2 * C3);
}

void TCassiniProjection::ForwardEllipsoid() {
    if (!ForwardPrepare()) return;
    ForwardSeries(m_LambdaDiff, Phi, X, Y);
    ForwardFinish();
}

void TCassiniProjection::ForwardSphere() {
    if (!ForwardPrepare()) return;
    X = std::asin(std::cos(Phi) * std::sin(m_LambdaDiff));
    // atan2 keeps the quadrant when the longitude difference passes 90 degrees: latitude 60 at a
    // difference of 180 gives 120 degrees, a point beyond the pole.
    Y = std::atan2(std::tan(Phi), std::cos(m_LambdaDiff)) - m_CentralLatitude;
    ForwardFinish();
}

void TCassiniProjection::InverseEllipsoid() {
    InversePrepare();
    // The latitude on the central meridian with the same y; the series below corrects it for the
    // distance from that meridian.
    const double phi1 = InverseMeridianDistance(m_M0 + m_InvY, m_Es, m_En);
    const double tn = std::tan(phi1);
    const double t = tn * tn;
    const double s = std::sin(phi1);
    double r = 1 / (1 - m_Es * s * s);
    const double n = std::sqrt(r);
    // r held n² until here and now becomes the radius of curvature along the meridian, (1 -
    // m_Es)·n³.
    r *= (1 - m_Es) * n;
    const double d = m_InvX / n;
    const double d2 = d * d;
    double phi = phi1 - (n * tn / r) * d2 * (0.5 - (1 + 3 * t) * d2 * C3);
    double lam = d * (1 + t * d2 * (-C4 + (1 + 3 * t) * d2 * C5)) / std::cos(phi1);
    // The inverse series is a few millimetres short of the forward one away
    // from the central meridian: Newton steps on the forward series close the gap.
    constexpr double h = 1e-7;
    for (int i = 0; i < 8; ++i) {
        double fx, fy, ax, ay, bx, by;
        ForwardSeries(lam, phi, fx, fy);
        const double ex = m_InvX - fx;
        const double ey = m_InvY - fy;
        if (std::fabs(ex) < 1e-14 && std::fabs(ey) < 1e-14) break;
        // Two shifted evaluations give the partial derivatives as difference quotients, so a round
        // costs three calls of ForwardSeries.
        ForwardSeries(lam + h, phi, ax, ay);
        ForwardSeries(lam, phi + h, bx, by);
        const double j11 = (ax - fx) / h, j21 = (ay - fy) / h;
        const double j12 = (bx - fx) / h, j22 = (by - fy) / h;
        const double det = j11 * j22 - j12 * j21;
        // Written as a negated comparison so that a NaN determinant leaves the loop too, not just
        // one close to zero.
        if (!(std::fabs(det) > 1e-300)) break;
        // Solves the two linear equations for both corrections by Cramer's rule.
        lam += (ex * j22 - ey * j12) / det;
        phi += (ey * j11 - ex * j21) / det;
    }
    // Catches infinity and NaN from the series or the steps before Phi and Lambda are written.
    if (!std::isfinite(lam) || !std::isfinite(phi)) {
        RejectInverse(ProjectionError::InverseNoSolution);
        return;
    }
    Phi = phi;
    Lambda = lam;
    InverseFinish();
}

void TCassiniProjection::InverseSphere() {
    InversePrepare();
    const double d = m_InvY + m_CentralLatitude;
    // Reverses ForwardSphere: with central latitude 0, x of 30 degrees and y of 0, d is 0, Phi is
    // 0 and Lambda is 30 degrees.
    Phi = std::asin(std::sin(d) * std::cos(m_InvX));
    Lambda = std::atan2(std::tan(m_InvX), std::cos(d));
    InverseFinish();
}
