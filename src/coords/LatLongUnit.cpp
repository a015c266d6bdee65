/*
 * Carries longitude and latitude through as X and Y, with no formula beyond a factor of
 * m_InverseMajorAxis going forward and m_MajorAxis coming back.
 */
#include "coords/LatLongUnit.h"

void TLatLongProjection::Setup() {
    // Clears offsets set earlier, which have no place among angles.
    SetFalseEasting(0);
    SetFalseNorthing(0);
    Install(&TLatLongProjection::ForwardLatLong, &TLatLongProjection::InverseLatLong);
}

void TLatLongProjection::ForwardLatLong() {
    if (!ForwardPrepare()) return;
    // The longitude itself, not its difference to the central meridian.
    X = Lambda * m_InverseMajorAxis;
    Y = Phi * m_InverseMajorAxis;
    ForwardFinish();
}

void TLatLongProjection::InverseLatLong() {
    InversePrepare();
    Phi = m_InvY * m_MajorAxis;
    Lambda = m_InvX * m_MajorAxis;
    InverseFinish();
}
