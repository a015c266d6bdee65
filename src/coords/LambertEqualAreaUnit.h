/*
 * Gives the equal-area projection one class for its four aspects, with separate forward and
 * inverse methods for ellipsoid and sphere.
 */
#pragma once
// Lambert azimuthal equal-area: polar, equatorial and oblique aspects.
#include "coords/ProjectionsUnit.h"

class TLambertEqualArea : public TKVRProjection {
public:
    enum class TMode { SouthPole, NorthPole, Oblique, Equatorial };

    void Setup() override;
    // Starts from a default-constructed object, so parameters set on this one do not carry over;
    // the caller owns the result.
    std::unique_ptr<TKVRProjection> NewInstance() const override { return std::make_unique<TLambertEqualArea>(); }
    TMode Mode() const { return m_Mode; }

private:
    void ForwardEllipsoid();
    void InverseEllipsoid();
    void ForwardSphere();
    void InverseSphere();

    TMode m_Mode = TMode::Equatorial;
    double m_Qp = 0;
    double m_Rq = 0;
    double m_Dd = 0;
    double m_Xmf = 0;
    double m_Ymf = 0;
    double m_SinB1 = 0;
    double m_CosB1 = 0;
    double m_SinPhi0 = 0;
    double m_CosPhi0 = 0;
};
