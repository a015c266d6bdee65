/*
 * Converts between longitude/latitude and Mercator plane coordinates. Setup works out the scale
 * m_K and installs the ellipsoid or the sphere pair of methods, depending on m_Es; the installed
 * methods read m_K, so Setup has to succeed first. Each of them works between a prepare and a
 * finish call inherited from the base class, and a rejected point leaves before the finish.
 */
#include "coords/MercatorUnit.h"

#include <cmath>

void TMercatorProjection::Setup() {
    const double phiTs = m_StandardParallel_1;
    // The negated test also turns away NaN. At 90 degrees the cosine is practically 0, and so
    // would be m_K, by which both inverses divide.
    if (!(std::fabs(phiTs) < kHalfPi)) {
        AddError(ProjectionError::PoleSingularity);
        return;
    }
    if (m_Es > 0) {
        m_K = m_ScaleFactor * ParallelFactor(m_Es, std::cos(phiTs), std::sin(phiTs));
        Install(&TMercatorProjection::ForwardEllipsoid, &TMercatorProjection::InverseEllipsoid);
    } else {
        m_K = m_ScaleFactor * std::cos(phiTs);
        Install(&TMercatorProjection::ForwardSphere, &TMercatorProjection::InverseSphere);
    }
}

void TMercatorProjection::ForwardEllipsoid() {
    if (!ForwardPrepare()) return;
    if (std::fabs(std::fabs(Phi) - kHalfPi) <= 1e-10) {
        RejectForward(ProjectionError::PoleSingularity);
        return;
    }
    X = m_K * m_LambdaDiff;
    Y = -m_K * std::log(ConformalT(Phi, std::sin(Phi), m_Eccentricity));
    ForwardFinish();
}

void TMercatorProjection::ForwardSphere() {
    if (!ForwardPrepare()) return;
    if (std::fabs(std::fabs(Phi) - kHalfPi) <= 1e-10) {
        RejectForward(ProjectionError::PoleSingularity);
        return;
    }
    X = m_K * m_LambdaDiff;
    Y = m_K * std::log(std::tan(kQuarterPi + 0.5 * Phi));
    ForwardFinish();
}

void TMercatorProjection::InverseEllipsoid() {
    InversePrepare();
    Phi = LatitudeFromT(std::exp(-m_InvY / m_K), m_Eccentricity);
    if (!std::isfinite(Phi)) {
        RejectInverse(ProjectionError::InverseNoSolution);
        return;
    }
    Lambda = m_InvX / m_K;
    InverseFinish();
}

void TMercatorProjection::InverseSphere() {
    InversePrepare();
    // Undoes ForwardSphere: Y = 0 gives exp(0) = 1, atan(1) = 45 degrees and latitude 0.
    Phi = kHalfPi - 2 * std::atan(std::exp(-m_InvY / m_K));
    Lambda = m_InvX / m_K;
    InverseFinish();
}
