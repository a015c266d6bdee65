/*
 * Declares a projection that keeps its own meridian series coefficients as working state;
 * NewInstance returns a default-constructed object of the same class and copies no parameters to
 * it.
 */
#pragma once
// Cassini (transverse cylindrical, equidistant along the central meridian).
#include "coords/ProjectionsUnit.h"

class TCassiniProjection : public TKVRProjection {
public:
    void Setup() override;
    std::unique_ptr<TKVRProjection> NewInstance() const override { return std::make_unique<TCassiniProjection>(); }

private:
    void ForwardSeries(double lambdaDiff, double phi, double& x, double& y) const;
    void ForwardEllipsoid();
    void InverseEllipsoid();
    void ForwardSphere();
    void InverseSphere();

    double m_En[5] = {};
    double m_M0 = 0;
};
