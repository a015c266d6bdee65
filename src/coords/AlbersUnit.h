#pragma once
// Albers equal-area conic, one or two standard parallels.
#include "coords/ProjectionsUnit.h"

class TAlbersProjection : public TKVRProjection {
public:
    void Setup() override;
    std::unique_ptr<TKVRProjection> NewInstance() const override { return std::make_unique<TAlbersProjection>(); }

private:
    void SetupConstants();
    void ForwardAlbers();
    void InverseAlbers();
    // Latitude from the authalic q by iteration; infinity when it diverges.
    double Phi1(double q) const;

    double m_N = 0;
    double m_N2 = 0;
    double m_C = 0;
    double m_Dd = 0;
    double m_Rho0 = 0;
    double m_Ec = 0;
    double m_En[5] = {};
    bool m_Ellipsoidal = false;
};
