/*
 * Converts between latitude and longitude and plane coordinates with the ellipsoidal transverse
 * Mercator series. Setup has PrepareSeries derive the constants from the ellipsoid, central
 * latitude and scale, and installs the two transforms only when that succeeds. Both transforms run
 * prepare, series and finish in that order, passing values through the projection's members.
 * TUTMProjection reuses the preparation and both series.
 */
#include "coords/TransverseMercatorUnit.h"

#include <cmath>

namespace {
// Each factor from FC2 on is the reciprocal of two neighbouring integers, FC3 = 1/(2·3) and FC4 =
// 1/(3·4), so the nested brackets multiply up to factorials: FC3·FC5·FC7 = 1/5040 = 1/7!.
constexpr double FC1 = 1.0;
constexpr double FC2 = 0.5;
constexpr double FC3 = 0.16666666666666666666;
constexpr double FC4 = 0.08333333333333333333;
constexpr double FC5 = 0.05;
constexpr double FC6 = 0.03333333333333333333;
constexpr double FC7 = 0.02380952380952380952;
constexpr double FC8 = 0.01785714285714285714;
}  // namespace

bool TTransverseMercatorProjection::PrepareSeries() {
    if (!MeridianCoefficients(m_Es, m_En)) AddError(ProjectionError::NoConvergence);
    m_Ml0 = MeridianDistance(m_CentralLatitude, std::sin(m_CentralLatitude), std::cos(m_CentralLatitude), m_En);
    // Past this test 1 - m_Es lies above 0 and at most at 1, so the divisions by it below are
    // defined.
    if (m_Es < 0 || m_Es >= 1) {
        AddError(ProjectionError::NegativeEccentricity);
        return false;
    }
    m_Esp = m_Es / (1 - m_Es);
    m_MeridianInverse = MeridianInverseConstants(m_Es, m_En);
    m_InverseScale = 1 / m_ScaleFactor;
    m_InverseOneMinusEs = 1 / (1 - m_Es);
    if (!m_EquatorFixed) {
        // The southern hemisphere counts northings from 10000000 at the equator.
        if (m_Pole == TPole::poSouthing) {
            SetFalseNorthing(10000000);
            m_EquatorFixed = false;
        } else {
            SetFalseNorthing(0);
        }
    }
    return true;
}

void TTransverseMercatorProjection::Setup() {
    if (PrepareSeries())
        Install(&TTransverseMercatorProjection::ForwardTM, &TTransverseMercatorProjection::InverseTM);
}

void TTransverseMercatorProjection::ForwardSeries(double lambdaDiff) {
    const double s = std::sin(Phi);
    const double c = std::cos(Phi);
    // Near a pole the cosine is too small to divide by, so the tangent is taken as 0.
    double t = std::fabs(c) > 1e-10 ? s / c : 0.0;
    t *= t;
    double al = c * lambdaDiff;
    const double als = al * al;
    // als was squared before this division, so the powers in the series stay free of the square
    // root term.
    al /= std::sqrt(1 - m_Es * s * s);
    const double n = m_Esp * c * c;
    X = m_ScaleFactor * al *
        (FC1 + FC3 * als *
                   (1 - t + n +
                    FC5 * als * (5 + t * (t - 18) + n * (14 - 58 * t) + FC7 * als * (61 + t * (t * (179 - t) - 479)))));
    Y = m_ScaleFactor *
        (MeridianDistance(Phi, s, c, m_En) - m_Ml0 +
         s * al * lambdaDiff * FC2 *
             (1 + FC4 * als *
                      (5 - t + n * (9 + 4 * n) +
                       FC6 * als *
                           (61 + t * (t - 58) + n * (270 - 330 * t) + FC8 * als * (1385 + t * (t * (543 - t) - 3111))))));
}

void TTransverseMercatorProjection::InverseSeries() {
    double s, c;
    // Adds back the origin's meridian distance that ForwardSeries subtracts, and also fills s and
    // c for the latitude found.
    const double phi1 = InverseMeridianDistance(m_Ml0 + m_InvY * m_InverseScale, m_MeridianInverse, m_En, s, c);
    if (std::fabs(phi1) >= kHalfPi) {
        // The northing is judged after the false northing was removed.
        Phi = m_InvY < 0 ? -kHalfPi : kHalfPi;
        // Longitude is undefined at a pole, so 0 stands for it.
        Lambda = 0;
        return;
    }
    double t = std::fabs(c) > 1e-10 ? s / c : 0.0;
    const double n = m_Esp * c * c;
    double con = 1 - m_Es * s * s;
    const double d = m_InvX * std::sqrt(con) * m_InverseScale;
    // Needs the tangent itself, so it must come before t is squared.
    con *= t;
    t *= t;
    const double ds = d * d;
    Phi = phi1 - (con * ds * m_InverseOneMinusEs) * FC2 *
                     (1 - ds * FC4 *
                              (5 + t * (3 - 9 * n) + n * (1 - 4 * n) -
                               ds * FC6 *
                                   (61 + t * (90 - 252 * n + 45 * t) + 46 * n -
                                    ds * FC8 * (1385 + t * (3633 + t * (4095 + 1574 * t))))));
    Lambda = d *
             (FC1 - ds * FC3 *
                        (1 + 2 * t + n -
                         ds * FC5 * (5 + t * (28 + 24 * t + 8 * n) + 6 * n - ds * FC7 * (61 + t * (662 + t * (1320 + 720 * t)))))) /
             c;
}

void TTransverseMercatorProjection::ForwardTM() {
    if (!ForwardPrepare()) return;
    ForwardSeries(m_LambdaDiff);
    // Points west of the central meridian keep their negative offset.
    ForwardFinish();
}

void TTransverseMercatorProjection::InverseTM() {
    InversePrepare();
    InverseSeries();
    InverseFinish();
}
