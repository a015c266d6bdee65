#include "coords/UTMUnit.h"

#include <cmath>

double TUTMProjection::ZoneCentralMeridian(int32_t zone, int32_t width) {
    const double w = width > 0 ? width : 6;
    return ((zone - 1) * w + w / 2 - 180) * (M_PI / 180);
}

void TUTMProjection::Setup() {
    m_CentralLatitude = 0;
    if (!PrepareSeries()) return;
    // A zone outside 1 .. 360 div width is refused rather than folded onto a
    // real zone.
    const int32_t width = UTMZoneWidth() > 0 ? UTMZoneWidth() : 6;
    if (m_UTMZone < 1 || m_UTMZone > 360 / width) {
        AddError(ProjectionError::OutOfRange);
        return;
    }
    // The same central meridian serves forward and inverse for any zone width.
    m_CentralMeridian = ZoneCentralMeridian(m_UTMZone, UTMZoneWidth());
    m_FalseEasting = 500000;
    Install(&TUTMProjection::ForwardUTM, &TUTMProjection::InverseUTM);
}

void TUTMProjection::ForwardUTM() {
    if (!ForwardPrepare()) return;
    ForwardSeries(m_LambdaDiff);
    ForwardFinish();
}

void TUTMProjection::InverseUTM() {
    InversePrepare();
    InverseSeries();
    InverseFinish();
}
