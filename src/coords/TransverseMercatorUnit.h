#pragma once
// Transverse Mercator (ellipsoidal series; a sphere uses the same series with e = 0).
#include "coords/ProjectionsUnit.h"

class TTransverseMercatorProjection : public TKVRProjection {
public:
    void Setup() override;
    std::unique_ptr<TKVRProjection> NewInstance() const override { return std::make_unique<TTransverseMercatorProjection>(); }

protected:
    // Meridian coefficients, ml0 and esp; false (with the error bit) when the
    // ellipsoid cannot be used. Sets the false northing from the hemisphere.
    bool PrepareSeries();
    // The forward series on (λ', φ) giving unit x, y.
    void ForwardSeries(double lambdaDiff);
    // The inverse series on the prepared unit x', y' giving λ', φ.
    void InverseSeries();

    double m_En[5] = {};
    double m_Ml0 = 0;
    double m_Esp = 0;
    TMeridianInverse m_MeridianInverse;
    double m_InverseScale = 1;       // 1 / k0
    double m_InverseOneMinusEs = 1;  // 1 / (1 − e²)

private:
    void ForwardTM();
    void InverseTM();
};
