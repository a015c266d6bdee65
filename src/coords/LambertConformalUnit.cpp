/*
 * Maps latitudes to radii around the apex of a cone and longitudes to angles there, and back.
 * Setup derives the cone constant, the radius factor and the radius of the central latitude, which
 * both conversions then read. With unusable parameters it sets an error bit and installs no
 * methods, so no point is converted. Radii are in units of the major axis until the common
 * finishing step scales them.
 */
#include "coords/LambertConformalUnit.h"

#include <cmath>

void TLambertConformalProjection::Setup() {
    const double phi1 = m_StandardParallel_1;
    const double phi2 = m_StandardParallel_2;
    const double sinPhi1 = std::sin(phi1);
    const double cosPhi1 = std::cos(phi1);
    // This is the cone constant for a single parallel: 30° gives 0.5, so the full circle of
    // longitudes fills 180° on the map. Two distinct parallels replace it below.
    m_N = sinPhi1;
    const bool secant = std::fabs(phi1 - phi2) >= 1e-10;
    m_Ellipsoidal = m_Es != 0;
    // Parallels symmetric about the equator (or a parallel at the equator)
    // give no cone; so does a standard parallel at a pole.
    if (std::fabs(phi1 + phi2) < 1e-10 || std::fabs(cosPhi1) < 1e-10 || std::fabs(std::cos(phi2)) < 1e-10) {
        AddError(ProjectionError::OutOfRange);
        return;
    }
    if (m_Ellipsoidal) {
        const double m1 = ParallelFactor(m_Es, cosPhi1, sinPhi1);
        const double t1 = ConformalT(phi1, sinPhi1, m_Eccentricity);
        if (secant) {
            const double sinPhi2 = std::sin(phi2);
            // Equal parallels would make this 0/0, which is why the quotient is formed only in the
            // secant case.
            m_N = std::log(m1 / ParallelFactor(m_Es, std::cos(phi2), sinPhi2)) /
                  std::log(t1 / ConformalT(phi2, sinPhi2, m_Eccentricity));
        }
        m_C = m_Rho0 = m1 * std::pow(t1, -m_N) / m_N;
        if (std::fabs(std::fabs(m_CentralLatitude) - kHalfPi) < 1e-10)
            m_Rho0 = 0;
        else
            m_Rho0 *= std::pow(ConformalT(m_CentralLatitude, std::sin(m_CentralLatitude), m_Eccentricity), m_N);
    } else {
        if (secant)
            m_N = std::log(cosPhi1 / std::cos(phi2)) /
                  std::log(std::tan(kQuarterPi + 0.5 * phi2) / std::tan(kQuarterPi + 0.5 * phi1));
        m_C = cosPhi1 * std::pow(std::tan(kQuarterPi + 0.5 * phi1), m_N) / m_N;
        m_Rho0 = std::fabs(std::fabs(m_CentralLatitude) - kHalfPi) < 1e-10
                     ? 0
                     : m_C * std::pow(std::tan(kQuarterPi + 0.5 * m_CentralLatitude), -m_N);
    }
    // The logarithms and powers can still yield NaN or infinity for parameters that pass the first
    // test, and both conversions divide by m_N or a power of these values.
    if (!std::isfinite(m_N) || m_N == 0 || !std::isfinite(m_C) || !std::isfinite(m_Rho0)) {
        AddError(ProjectionError::OutOfRange);
        return;
    }
    Install(&TLambertConformalProjection::ForwardLCC, &TLambertConformalProjection::InverseLCC);
}

void TLambertConformalProjection::ForwardLCC() {
    if (!ForwardPrepare()) return;
    double rho;
    if (std::fabs(std::fabs(Phi) - kHalfPi) < 1e-10) {
        // The pole on the far side of the cone cannot be shown.
        if (Phi * m_N <= 0) {
            RejectForward(ProjectionError::PoleSingularity);
            return;
        }
        rho = 0;
    } else {
        rho = m_C * (m_Ellipsoidal ? std::pow(ConformalT(Phi, std::sin(Phi), m_Eccentricity), m_N)
                                   : std::pow(std::tan(kQuarterPi + 0.5 * Phi), -m_N));
    }
    const double theta = m_LambdaDiff * m_N;
    X = m_ScaleFactor * rho * std::sin(theta);
    Y = m_ScaleFactor * (m_Rho0 - rho * std::cos(theta));
    ForwardFinish();
}

void TLambertConformalProjection::InverseLCC() {
    InversePrepare();
    double x = m_InvX / m_ScaleFactor;
    // Measures from the apex instead of from the central latitude, undoing the subtraction in
    // ForwardLCC.
    double y = m_Rho0 - m_InvY / m_ScaleFactor;
    double rho = std::hypot(x, y);
    if (rho != 0) {
        // A southern cone has negative m_N and m_C, hence negative radii, but hypot drops the
        // sign. Flipping all three values keeps rho / m_C positive for the power and gives atan2
        // the right angle.
        if (m_N < 0) {
            rho = -rho;
            x = -x;
            y = -y;
        }
        if (m_Ellipsoidal) {
            Phi = LatitudeFromT(std::pow(rho / m_C, 1 / m_N), m_Eccentricity);
            // Catches both the infinity of a failed iteration and a NaN.
            if (!std::isfinite(Phi)) {
                RejectInverse(ProjectionError::OutOfRange);
                return;
            }
        } else {
            Phi = 2 * std::atan(std::pow(m_C / rho, 1 / m_N)) - kHalfPi;
        }
        Lambda = std::atan2(x, y) / m_N;
    } else {
        // At the apex the direction is undefined; 0 becomes the central meridian in InverseFinish.
        Lambda = 0;
        Phi = m_N > 0 ? kHalfPi : -kHalfPi;
    }
    InverseFinish();
}
