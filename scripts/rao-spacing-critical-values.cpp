// Critical values of Rao's spacing statistic U (degrees) for the upper-tail
// probabilities 0.01, 0.05, 0.10, 0.50, 0.90, 0.95, 0.99, for the sample sizes given
// on the command line: exact for n <= 50 (the distribution of the sum of the
// positive excesses of uniform spacings over 1/n, summed over the sets of long
// spacings, in 128-bit floating point), Monte Carlo with 2,000,000 samples above.
// Build: g++ -O2 rao-spacing-critical-values.cpp -lquadmath
#include <quadmath.h>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <random>
#include <algorithm>
typedef __float128 Q;
static std::vector<std::vector<Q>> C;
Q Binom(int n, int k) { return C[n][k]; }
// P(Binomial(N, x) >= k)
Q UpperBin(int N, int k, Q x) {
  Q s = 0, y = 1 - x;
  for (int i = k; i <= N; ++i) s += C[N][i] * powq(x, i) * powq(y, N - i);
  return s;
}
Q Survival(int n, Q t) { // P(T > t), T = U/360
  Q total = 0;
  for (int k = 1; k <= n - 1; ++k) {
    int m = n - k;
    Q inner = 0;
    for (int j = 0; j < m; ++j) {
      Q c = Q(m - j) / n;
      if (c <= t) break;
      Q term = C[m][j] * powq(c, n - 1) * (1 - UpperBin(n - 1, k, t / c));
      inner += (j % 2 ? -term : term);
    }
    total += C[n][k] * inner;
  }
  return total;
}
int main(int argc, char** argv) {
  int nmax = 1000;
  C.assign(nmax + 1, std::vector<Q>(nmax + 1, 0));
  for (int i = 0; i <= nmax; ++i) { C[i][0] = 1; for (int j = 1; j <= i; ++j) C[i][j] = C[i-1][j-1] + (j <= i-1 ? C[i-1][j] : 0); }
  const double ps[7] = {0.01, 0.05, 0.10, 0.50, 0.90, 0.95, 0.99};
  for (int a = 1; a < argc; ++a) {
    int n = atoi(argv[a]);
    printf("%d", n);
    if (n <= 50) {
      for (double p : ps) {
        Q lo = 0, hi = Q(n - 1) / n;
        for (int it = 0; it < 45; ++it) { Q mid = (lo + hi) / 2; if (Survival(n, mid) > p) lo = mid; else hi = mid; }
        printf(" %.4f", (double)(360 * (lo + hi) / 2));
      }
      printf("  exact t0=%.3g\n", (double)Survival(n, 0));
    } else {
      std::mt19937_64 g(n);
      std::exponential_distribution<double> e(1.0);
      const int reps = 2000000;
      std::vector<double> u(reps), d(n);
      for (int r = 0; r < reps; ++r) {
        double s = 0; for (int i = 0; i < n; ++i) { d[i] = e(g); s += d[i]; }
        double w = 0; for (int i = 0; i < n; ++i) { double x = d[i] / s - 1.0 / n; if (x > 0) w += x; }
        u[r] = 360 * w;
      }
      std::sort(u.begin(), u.end());
      for (double p : ps) printf(" %.4f", u[(size_t)((1 - p) * reps)]);
      printf("  mc\n");
    }
    fflush(stdout);
  }
}
