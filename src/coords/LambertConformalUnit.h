/*
 * Declares the conic projection, whose constants stay zero until Setup fills them; NewInstance
 * creates a default-constructed object without copying parameters.
 */
#pragma once
// Lambert conformal conic, one or two standard parallels.
#include "coords/ProjectionsUnit.h"

class TLambertConformalProjection : public TKVRProjection {
public:
    void Setup() override;
    std::unique_ptr<TKVRProjection> NewInstance() const override { return std::make_unique<TLambertConformalProjection>(); }

private:
    void ForwardLCC();
    void InverseLCC();

    double m_N = 0;
    double m_C = 0;
    double m_Rho0 = 0;
    bool m_Ellipsoidal = false;
};
