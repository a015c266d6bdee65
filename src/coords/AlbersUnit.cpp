/*
 * Setup derives the cone's constants from the standard parallels and the central latitude, then
 * installs one forward and one inverse method that serve both sphere and ellipsoid, switching on
 * m_Ellipsoidal. Both rest on one relation: the distance from the cone's apex is m_Dd times the
 * root of m_C less a term in the latitude. The forward method solves it for the distance, the
 * inverse for the latitude. m_Rho0 is that distance at the central latitude, from which Y is
 * counted.
 */
#include "coords/AlbersUnit.h"

#include "model/Exception.h"

#include <cmath>

OSTREL_DECLARE_ERROR(EAlbersSetupError, Exception)

void TAlbersProjection::Setup() {
    try {
        SetupConstants();
    } catch (const std::exception& e) {
        AddError(ProjectionError::SetupException);
        m_LastErrorMessage = QString::fromUtf8(e.what());
        // Drops whatever an earlier Setup installed, so that no conversion runs on half-computed
        // constants.
        Forward = Inverse = nullptr;
        if (m_ReraiseException) throw;
    }
}

void TAlbersProjection::SetupConstants() {
    const double phi1 = m_StandardParallel_1;
    const double phi2 = m_StandardParallel_2;
    // Opposite parallels, such as 30 and -30 degrees, make m_N vanish: the cone opens into a
    // cylinder and 1 / m_N has no value.
    if (std::fabs(phi1 + phi2) < 1e-10) AddError(ProjectionError::AlbersParallels);
    const double sinPhi1 = std::sin(phi1);
    const double cosPhi1 = std::cos(phi1);
    m_N = sinPhi1;
    const bool secant = std::fabs(phi1 - phi2) >= 1e-10;
    m_Ellipsoidal = m_Es > 0;
    if (m_Ellipsoidal) {
        if (!MeridianCoefficients(m_Es, m_En)) AddError(ProjectionError::AlbersCoefficients);
        const double m1 = ParallelFactor(m_Es, cosPhi1, sinPhi1);
        const double q1 = AuthalicQ(m_OneMinusEs, m_Eccentricity, sinPhi1);
        if (secant) {
            const double sinPhi2 = std::sin(phi2);
            const double m2 = ParallelFactor(m_Es, std::cos(phi2), sinPhi2);
            const double q2 = AuthalicQ(m_OneMinusEs, m_Eccentricity, sinPhi2);
            if (q2 == q1) throw EAlbersSetupError(QStringLiteral("Division by zero"));
            // Both parallels must yield the same m_C, so m1² + n·q1 = m2² + n·q2, solved here for
            // n. Nearly equal parallels skip this, as the quotient would approach 0 / 0.
            m_N = (m1 * m1 - m2 * m2) / (q2 - q1);
        }
        if (m_N == 0) throw EAlbersSetupError(QStringLiteral("Division by zero"));
        // The size q reaches at the poles. InverseAlbers compares against it to keep Phi1 away
        // from them.
        m_Ec = 1 - 0.5 * m_OneMinusEs * std::log((1 - m_Eccentricity) / (1 + m_Eccentricity)) / m_Eccentricity;
        m_C = m1 * m1 + m_N * q1;
        m_Dd = 1 / m_N;
        const double r = m_C - m_N * AuthalicQ(m_OneMinusEs, m_Eccentricity, std::sin(m_CentralLatitude));
        if (r < 0) throw EAlbersSetupError(QStringLiteral("Invalid floating point operation"));
        m_Rho0 = m_Dd * std::sqrt(r);
    } else {
        // For parallels of 30 and 90 degrees m_N is (0.5 + 1) / 2 = 0.75, and m_C becomes 0.75 +
        // 1.5 * 0.5 = 1.5.
        if (secant) m_N = 0.5 * (m_N + std::sin(phi2));
        if (m_N == 0) throw EAlbersSetupError(QStringLiteral("Division by zero"));
        m_N2 = m_N + m_N;
        m_C = cosPhi1 * cosPhi1 + m_N2 * sinPhi1;
        m_Dd = 1 / m_N;
        const double r = m_C - m_N2 * std::sin(m_CentralLatitude);
        if (r < 0) throw EAlbersSetupError(QStringLiteral("Invalid floating point operation"));
        m_Rho0 = m_Dd * std::sqrt(r);
    }
    Install(&TAlbersProjection::ForwardAlbers, &TAlbersProjection::InverseAlbers);
}

// Starts from the spherical solution and corrects it step by step. The steps divide by cos(phi),
// so q must not belong to a pole. A q beyond ±2 makes asin return NaN, which ends the loop at once
// and is caught by the caller's isfinite test.
double TAlbersProjection::Phi1(double q) const {
    double phi = std::asin(0.5 * q);
    if (m_Eccentricity < 1e-7) return phi;
    const double e = m_Eccentricity;
    int budget = 15;
    double dphi;
    do {
        const double s = std::sin(phi);
        const double c = std::cos(phi);
        const double con = e * s;
        const double com = 1 - con * con;
        dphi = 0.5 * com * com / c * (q / m_OneMinusEs - s / com + 0.5 / e * std::log((1 - con) / (1 + con)));
        phi += dphi;
    } while (std::fabs(dphi) > 1e-10 && --budget);
    // The tolerance is tested before the count drops, so convergence on the 15th step still leaves
    // budget at 1; only running out gives 0.
    return budget ? phi : kInfinity;
}

void TAlbersProjection::ForwardAlbers() {
    if (!ForwardPrepare()) return;
    const double r =
        m_C - (m_Ellipsoidal ? m_N * AuthalicQ(m_OneMinusEs, m_Eccentricity, std::sin(Phi)) : m_N2 * std::sin(Phi));
    if (r < 0) {
        RejectForward(ProjectionError::ForwardNoSolution);
        return;
    }
    // With a negative m_N both rho and theta change sign, so X still has the sign of the longitude
    // difference.
    const double rho = m_Dd * std::sqrt(r);
    const double theta = m_LambdaDiff * m_N;
    X = rho * std::sin(theta);
    Y = m_Rho0 - rho * std::cos(theta);
    ForwardFinish();
}

void TAlbersProjection::InverseAlbers() {
    InversePrepare();
    double x = m_InvX;
    double y = m_Rho0 - m_InvY;
    double rho = std::hypot(x, y);
    if (rho != 0) {
        // hypot gives a positive distance, while the forward method uses a negative one for a
        // negative m_N. Turning all three signs restores its convention; otherwise atan2 would be
        // off by half a turn.
        if (m_N < 0) {
            rho = -rho;
            x = -x;
            y = -y;
        }
        double p = rho / m_Dd;
        if (m_Ellipsoidal) {
            p = (m_C - p * p) / m_N;
            if (std::fabs(m_Ec - std::fabs(p)) > 1e-7) {
                Phi = Phi1(p);
                if (!std::isfinite(Phi)) {
                    RejectInverse(ProjectionError::NoConvergence);
                    return;
                }
            } else {
                Phi = p >= 0 ? kHalfPi : -kHalfPi;
            }
        } else {
            p = (m_C - p * p) / m_N2;
            // Values past ±1 have no arcsine and are taken as the pole.
            Phi = std::fabs(p) <= 1 ? std::asin(p) : (p >= 0 ? kHalfPi : -kHalfPi);
        }
        Lambda = std::atan2(x, y) / m_N;
    } else {
        // At the apex the direction is undefined, so Lambda is set to 0 and the latitude to the
        // pole on the side of m_N.
        Lambda = 0;
        Phi = m_N > 0 ? kHalfPi : -kHalfPi;
    }
    InverseFinish();
}
