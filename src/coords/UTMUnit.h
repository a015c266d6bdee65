#pragma once
// Universal transverse Mercator: transverse Mercator on the zone's central
// meridian, scale 0.9996 by default, false easting 500000.
#include "coords/TransverseMercatorUnit.h"

class TUTMProjection : public TTransverseMercatorProjection {
public:
    void Setup() override;
    std::unique_ptr<TKVRProjection> NewInstance() const override { return std::make_unique<TUTMProjection>(); }
    // Central meridian of a zone for a zone width in degrees, radians.
    static double ZoneCentralMeridian(int32_t zone, int32_t width);

private:
    void ForwardUTM();
    void InverseUTM();
};
