#include "model/Progress.h"

#include <cmath>

int ProgressPercent(long long step, long long steps) {
    if (steps <= 0) return 0;
    return static_cast<int>(std::nearbyint(static_cast<double>(step) / static_cast<double>(steps) * 100.0));
}
