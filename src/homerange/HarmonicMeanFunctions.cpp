#include "homerange/HarmonicMeanFunctions.h"

#include <cmath>

void PointHarmonicDistances(const TDoublePointArray& Points, TDoubleArray& Distances,
                            const TProgressEvent& OnProgress, void* Sender) {
    const int n = Points.Count();
    const TDoublePoint* p = Points.Data();
    Distances.SetCount(0);
    Distances.SetCount(n);
    const QString message = QStringLiteral("Calculating:") + QStringLiteral(" HMean");
    if (OnProgress) OnProgress(Sender, TProgressStage::psStarting, 0, false, QRect(), message);
    if (n >= 2) {
        for (int a = 0; a < n; ++a) {
            long double sum = 0.0L;
            for (int i = 0; i < n; ++i) {
                if (i == a) continue;
                const double dx = p[a].X - p[i].X, dy = p[a].Y - p[i].Y;
                sum += 1.0L / (std::sqrt(dx * dx + dy * dy) + 1.0L);
            }
            Distances.SetItem(a, double((n - 1) / sum));
            if (OnProgress) OnProgress(Sender, TProgressStage::psRunning, a * 100 / (n - 1), false, QRect(), message);
        }
    }
    if (OnProgress) OnProgress(Sender, TProgressStage::psEnding, 100, false, QRect(), message);
}
