#pragma once
// Geographic coordinates: forward and inverse pass the angles through (radians).
#include "coords/ProjectionsUnit.h"

class TLatLongProjection : public TKVRProjection {
public:
    void Setup() override;
    std::unique_ptr<TKVRProjection> NewInstance() const override { return std::make_unique<TLatLongProjection>(); }
    bool IsGeographic() const override { return true; }

private:
    void ForwardLatLong();
    void InverseLatLong();
};
