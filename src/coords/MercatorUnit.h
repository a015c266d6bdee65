#pragma once
// Mercator (normal aspect). The scale is constant for the whole map: the
// object's scale factor times the parallel factor at the latitude of true
// scale (StandardParallel_1).
#include "coords/ProjectionsUnit.h"

class TMercatorProjection : public TKVRProjection {
public:
    void Setup() override;
    std::unique_ptr<TKVRProjection> NewInstance() const override { return std::make_unique<TMercatorProjection>(); }

private:
    void ForwardEllipsoid();
    void InverseEllipsoid();
    void ForwardSphere();
    void InverseSphere();

    double m_K = 1;
};
