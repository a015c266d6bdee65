#pragma once
// Stereographic (ellipsoidal formulas; e = 0 gives the sphere): polar,
// equatorial and oblique aspects, true scale at the centre.
#include "coords/ProjectionsUnit.h"

class TStereographicProjection : public TKVRProjection {
public:
    enum class TMode { SouthPole, NorthPole, Oblique, Equatorial };

    void Setup() override;
    std::unique_ptr<TKVRProjection> NewInstance() const override { return std::make_unique<TStereographicProjection>(); }
    TMode Mode() const { return m_Mode; }

private:
    void ForwardStereo();
    void InverseStereo();
    double SFunction(double phi, double sinPhi) const;

    TMode m_Mode = TMode::Equatorial;
    double m_PhiTs = kHalfPi;
    double m_Akm1 = 0;
    double m_SinX1 = 0;
    double m_CosX1 = 1;
};
