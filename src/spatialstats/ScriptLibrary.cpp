/*
 * Supplies the native routines a script can call: mathematics, array statistics, random variates
 * and point patterns. One static table holds the declaration, help text and body of nearly all of
 * them; Entries turns it into a listing and Register binds it to a script engine. Bodies read
 * arguments by position from the call and store their result there, and errors are raised as
 * script runtime errors. The point procedures send candidates through TPointSink to the library's
 * Receiver, which may refuse them, and go on until enough are accepted or a run of refusals ends
 * the call.
 */
#include "spatialstats/ScriptLibrary.h"

#include <cmath>
#include <limits>

#include "model/RandomGenerator.h"
#include "spatialstats/StatisticalFunctions.h"
#include "spatialstats/script/ScriptEngine.h"

using script::TNativeCall;
using script::TScriptRuntimeError;

namespace {

// Does not return, so a check can call it as a plain statement and the code after it may rely on
// the condition holding.
[[noreturn]] void Domain(const char* text) { throw TScriptRuntimeError(QString::fromLatin1(text)); }

// The long double return type lets this stand as one branch of a conditional expression in the
// table; no value is ever returned.
long double Invalid() { Domain("Invalid floating point operation"); }

std::int64_t ToInteger(long double v) {
    // The upper bound is excluded because 2^63 does not fit in 64 signed bits, while -2^63 does.
    // The negated test also catches NaN, and the check must come first because converting an
    // out-of-range value is undefined.
    if (!(v >= -9223372036854775808.0L && v < 9223372036854775808.0L)) Domain("Integer overflow");
    return std::int64_t(v);
}

// Values of an array argument as reals.
std::vector<long double> Values(const TNativeCall& c, int i) {
    const script::TArrayData* a = c.Array(i);
    // Real arrays are copied as they are and others are converted from their integer storage, so
    // the statistics routines work on either kind.
    if (a->Element == script::TType::Real) return a->R;
    return std::vector<long double>(a->I.begin(), a->I.end());
}

// What the mean, variance and deviation routines share; ss is the sum of squared deviations from
// the mean, and the routines differ in how they divide it.
struct Moments {
    std::size_t n = 0;
    long double mean = 0, ss = 0;
};
// least must be 1 or more, since the mean divides by n. Two passes are made: the mean first, then
// the deviations. For {2, 4, 4, 4, 5, 5, 7, 9} the mean is 5 and ss is 32.
Moments MomentsOf(const std::vector<long double>& v, std::size_t least, const char* tooFew) {
    if (v.size() < least) Domain(tooFew);
    Moments m;
    m.n = v.size();
    for (long double x : v) m.mean += x;
    m.mean /= (long double)m.n;
    for (long double x : v) m.ss += (x - m.mean) * (x - m.mean);
    return m;
}

// The point procedures' side: hands points to the receiver, counts the
// accepted ones, checks Stop and bounds a run of refusals.
class TPointSink {
public:
    // Keeps references only, so a sink must not outlive the call it was made for. Each point
    // procedure makes its own, which starts the counters at 0.
    TPointSink(TScriptLibrary& library, TNativeCall& call) : m_library(library), m_call(call) {}
    // Returns true when the point was taken, and callers advance their sample count only then. On
    // false they draw again, and the exceptions below are what end a hopeless loop.
    bool Offer(long double x, long double y) {
        // Looks for a stop request on every 256th offer, accepted or not, so a long run can be
        // interrupted without paying for the check each time.
        if ((++m_offers & 255) == 0) m_call.CheckStop();
        // Checked before the receiver is called, so infinities and NaN from extreme arguments do
        // not reach it.
        if (!std::isfinite(x) || !std::isfinite(y)) Domain("Floating point overflow");
        // Without a receiver every finite point counts as accepted, so the procedures still
        // finish.
        const bool accepted = m_library.Receiver ? m_library.Receiver(double(x), double(y)) : true;
        if (accepted) {
            // Only an unbroken run of refusals counts, so a region that accepts points rarely can
            // still be filled.
            m_refusals = 0;
            return true;
        }
        // The refusal that reaches the limit is the one that throws: with MaxRefusals 3, the third
        // in a row.
        if (++m_refusals >= m_library.MaxRefusals)
            throw TScriptRuntimeError(QStringLiteral("No point was accepted in %1 tries in a row").arg(m_library.MaxRefusals));
        return false;
    }

private:
    TScriptLibrary& m_library;
    TNativeCall& m_call;
    std::int64_t m_offers = 0;
    int m_refusals = 0;
};

using Routine = std::function<void(TScriptLibrary&, TNativeCall&)>;

// One script routine. Declaration is the text given to the engine and the source of the reported
// name, so the argument positions used in Body must follow its parameter order.
struct Entry {
    const char* Group;
    const char* Declaration;
    const char* Comment;
    Routine Body;
};

// Makes a body for a routine of one real argument, with X bound to it. A comma in expr must sit
// inside parentheses or the preprocessor splits the argument, which is why the error branches are
// wrapped. The cast to void silences a warning if expr leaves X out.
#define REAL1(expr) [](TScriptLibrary&, TNativeCall& c) { const long double X = c.Real(0); (void)X; c.SetReal(expr); }

// The comma expression gives the failing branch a long double type to match std::log. NaN fails x
// > 0 and so raises the same error.
long double CheckedLn(long double x) { return x > 0 ? std::log(x) : (Domain("Invalid argument to Ln: the number must be positive"), 0.0L); }

const std::vector<Entry>& Table() {
    // Built once, on the first call, and shared by Entries and Register, which therefore list the
    // routines in the same order.
    static const std::vector<Entry> table = {
        // Mathematics.
        {"Math", "function Ln(X: Real): Extended;", "Natural logarithm of X (X > 0).", REAL1(CheckedLn(X))},
        {"Math", "function SLog10(X: Extended): Extended;", "Logarithm of X to base 10 (X > 0).",
         REAL1(CheckedLn(X) / std::log(10.0L))},
        {"Math", "function LnxP1(X: Extended): Extended;", "Natural logarithm of 1 + X (X > -1).",
         REAL1(X > -1 ? std::log1p(X) : (Domain("Invalid argument to LnxP1: the number must be above -1"), 0.0L))},
        {"Math", "function Log2(X: Extended): Extended;", "Logarithm of X to base 2 (X > 0).",
         REAL1(CheckedLn(X) / std::log(2.0L))},
        {"Math", "function LogN(N, X: Extended): Extended;", "Logarithm of X to base N (N > 0, N <> 1, X > 0).",
         [](TScriptLibrary&, TNativeCall& c) {
             const long double n = c.Real(0), x = c.Real(1);
             // Base 1 has logarithm 0 and would divide by 0 below. The base is the first argument:
             // LogN(2, 8) is ln 8 / ln 2 = 3.
             if (!(n > 0) || n == 1) Domain("Invalid base for LogN: the base must be positive and not 1");
             c.SetReal(CheckedLn(x) / std::log(n));
         }},
        {"Math", "function Exp(X: Real): Real;", "e to the power X.", REAL1(std::exp(X))},
        {"Math", "function Sqrt(X: Extended): Extended;", "Square root of X (X >= 0).",
         REAL1(X >= 0 ? std::sqrt(X) : Invalid())},
        {"Math", "function Ceil(X: Extended):Integer;", "Smallest integer not below X.",
         [](TScriptLibrary&, TNativeCall& c) { c.SetInt(ToInteger(std::ceil(c.Real(0)))); }},
        {"Math", "function Floor(X: Extended): Integer;", "Largest integer not above X.",
         [](TScriptLibrary&, TNativeCall& c) { c.SetInt(ToInteger(std::floor(c.Real(0)))); }},
        {"Math", "function ArcCos(X: Extended): Extended;", "Inverse cosine of X (-1 <= X <= 1), in radians.",
         REAL1(std::fabs(X) <= 1 ? std::acos(X) : Invalid())},
        {"Math", "function ArcSin(X: Extended): Extended;", "Inverse sine of X (-1 <= X <= 1), in radians.",
         REAL1(std::fabs(X) <= 1 ? std::asin(X) : Invalid())},
        {"Math", "function ArcTan2(Y, X: Extended): Extended;", "Angle of the point (X, Y) from the X axis, in radians.",
         [](TScriptLibrary&, TNativeCall& c) { c.SetReal(std::atan2(c.Real(0), c.Real(1))); }},
        {"Math", "function Tan(X: Extended): Extended;", "Tangent of X (radians).", REAL1(std::tan(X))},
        {"Math", "function Cotan(X: Extended): Extended;", "Cotangent of X (radians): 1 / Tan(X).",
         REAL1(std::tan(X) != 0 ? 1.0L / std::tan(X) : (Domain("Division by zero"), 0.0L))},
        {"Math", "function Cosh(X: Extended): Extended;", "Hyperbolic cosine of X.", REAL1(std::cosh(X))},
        {"Math", "function Sinh(X: Extended): Extended;", "Hyperbolic sine of X.", REAL1(std::sinh(X))},
        {"Math", "function Tanh(X: Extended): Extended;", "Hyperbolic tangent of X.", REAL1(std::tanh(X))},
        {"Math", "function ArcCosh(X: Extended): Extended;", "Inverse hyperbolic cosine of X (X >= 1).",
         REAL1(X >= 1 ? std::acosh(X) : Invalid())},
        {"Math", "function ArcSinh(X: Extended): Extended;", "Inverse hyperbolic sine of X.", REAL1(std::asinh(X))},
        {"Math", "function ArcTanh(X: Extended): Extended;", "Inverse hyperbolic tangent of X (-1 < X < 1).",
         REAL1(std::fabs(X) < 1 ? std::atanh(X) : Invalid())},
        {"Math", "function DegToRad(Degrees: Extended): Extended;", "Degrees to radians.",
         REAL1(X * std::acos(-1.0L) / 180)},
        {"Math", "function RadToDeg(Radians: Extended): Extended;", "Radians to degrees.",
         REAL1(X * 180 / std::acos(-1.0L))},
        {"Math", "function GradToRad(Grads: Extended): Extended;", "Grads to radians.",
         REAL1(X * std::acos(-1.0L) / 200)},
        {"Math", "function RadToGrad(Radians: Extended): Extended;", "Radians to grads.",
         REAL1(X * 200 / std::acos(-1.0L))},
        // Statistics over arrays.
        {"Statistics", "function Mean(const AnArray : TArrayOfDouble): Extended;", "Mean of the array's values.",
         [](TScriptLibrary&, TNativeCall& c) { c.SetReal(MomentsOf(Values(c, 0), 1, "Mean of an empty array").mean); }},
        {"Statistics", "function Sum(const AnArray: TArrayOfDouble): Extended;", "Sum of the array's values (0 when empty).",
         [](TScriptLibrary&, TNativeCall& c) {
             long double s = 0;
             for (long double x : Values(c, 0)) s += x;
             c.SetReal(s);
         }},
        {"Statistics", "function SumInt(const AnArray : TArrayOfInteger): Integer;",
         "Sum of the array's integers (0 when empty).",
         [](TScriptLibrary&, TNativeCall& c) {
             std::int64_t s = 0;
             // Reads the integer storage directly, without going through reals, so large values
             // stay exact. The builtin reports overflow of each partial sum, so an error is raised
             // even if later terms would bring the total back into range.
             for (std::int64_t x : c.Array(0)->I)
                 if (__builtin_add_overflow(s, x, &s)) Domain("Integer overflow");
             c.SetInt(s);
         }},
        {"Statistics", "function MinValue(const AnArray : TArrayOfDouble): Double;", "Smallest value of the array.",
         [](TScriptLibrary&, TNativeCall& c) {
             const auto v = Values(c, 0);
             // min_element returns the end iterator for an empty range, which must not be
             // dereferenced.
             if (v.empty()) Domain("MinValue of an empty array");
             c.SetReal(*std::min_element(v.begin(), v.end()));
         }},
        {"Statistics", "function MaxValue(const AnArray : TArrayOfDouble): Double;", "Largest value of the array.",
         [](TScriptLibrary&, TNativeCall& c) {
             const auto v = Values(c, 0);
             // The same guard as in MinValue, needed before the iterator is dereferenced.
             if (v.empty()) Domain("MaxValue of an empty array");
             c.SetReal(*std::max_element(v.begin(), v.end()));
         }},
        {"Statistics", "function StdDev(const AnArray : TArrayOfDouble): Extended;",
         "Sample standard deviation: Sqrt(S / (n - 1)), S the sum of squared deviations from the mean.",
         [](TScriptLibrary&, TNativeCall& c) {
             // Two values are required because n - 1 is the divisor. For {2, 4, 4, 4, 5, 5, 7, 9}
             // the result is Sqrt(32 / 7), about 2.14.
             const Moments m = MomentsOf(Values(c, 0), 2, "StdDev needs at least two values");
             c.SetReal(std::sqrt(m.ss / (long double)(m.n - 1)));
         }},
        {"Statistics", "function PopnStdDev(const AnArray : TArrayOfDouble): Extended;",
         "Population standard deviation: Sqrt(S / n).",
         [](TScriptLibrary&, TNativeCall& c) {
             // Dividing by n makes a single value acceptable, with result 0. The eight values used
             // for StdDev give Sqrt(32 / 8) = 2.
             const Moments m = MomentsOf(Values(c, 0), 1, "PopnStdDev of an empty array");
             c.SetReal(std::sqrt(m.ss / (long double)m.n));
         }},
        {"Statistics", "function StdError(const AnArray : TArrayOfDouble): Extended;",
         "Standard error of the mean: Sqrt(S / (n - 1) / n).",
         [](TScriptLibrary&, TNativeCall& c) {
             const Moments m = MomentsOf(Values(c, 0), 2, "StdError needs at least two values");
             // Dividing the sample variance by n before the root equals StdDev / Sqrt(n): 32 / 7 /
             // 8 is about 0.571, and its root about 0.756.
             c.SetReal(std::sqrt(m.ss / (long double)(m.n - 1) / (long double)m.n));
         }},
        {"Statistics", "function Variance(const AnArray : TArrayOfDouble): Extended;", "Sample variance: S / (n - 1).",
         [](TScriptLibrary&, TNativeCall& c) {
             // Needs two values for the same reason as StdDev, the divisor n - 1.
             const Moments m = MomentsOf(Values(c, 0), 2, "Variance needs at least two values");
             c.SetReal(m.ss / (long double)(m.n - 1));
         }},
        {"Statistics", "function PopnVariance(const AnArray : TArrayOfDouble): Extended;", "Population variance: S / n.",
         [](TScriptLibrary&, TNativeCall& c) {
             const Moments m = MomentsOf(Values(c, 0), 1, "PopnVariance of an empty array");
             c.SetReal(m.ss / (long double)m.n);
         }},
        {"Statistics", "function SumOfMeanSquares(const AnArray : TArrayOfDouble): Extended;",
         "Sum of squared deviations from the mean (S).",
         [](TScriptLibrary&, TNativeCall& c) {
             c.SetReal(MomentsOf(Values(c, 0), 1, "SumOfMeanSquares of an empty array").ss);
         }},
        // Random variates.
        {"Random", "function RandomUniform(Min, Max: Extended): Extended;", "Uniform value in [Min, Max).",
         [](TScriptLibrary&, TNativeCall& c) { c.SetReal(RandomUniformValue(c.Real(0), c.Real(1))); }},
        {"Random", "function RandomNormal(Mean, StdDev: Extended): Extended;",
         "Normal value with that mean and standard deviation.",
         [](TScriptLibrary&, TNativeCall& c) { c.SetReal(RandomNormalValue(c.Real(0), c.Real(1))); }},
        {"Random", "function RandomTriangle(Mean, Range: Extended): Extended;",
         "Symmetric triangular value on [Mean - Range/2, Mean + Range/2].",
         [](TScriptLibrary&, TNativeCall& c) { c.SetReal(TriangleVariate(c.Real(0), c.Real(1))); }},
        {"Random", "function RandomExponental(Mean, Range: Extended): Extended;",
         "Exponential value of the given mean truncated to [0, Range).",
         [](TScriptLibrary&, TNativeCall& c) { c.SetReal(ExponentialVariate(c.Real(0), c.Real(1))); }},
        {"Random", "function RandomBinomial(Midpoint: Extended): Extended;", "0 or 1 with equal chance (Midpoint > 0).",
         [](TScriptLibrary&, TNativeCall& c) { c.SetReal(BinomialVariate(c.Real(0))); }},
        {"Random", "function RandomEpanechnikov(Mean, ShapeFactor: Extended): Extended;",
         "Value from the Epanechnikov kernel about Mean; ShapeFactor is the squared half-width.",
         [](TScriptLibrary&, TNativeCall& c) { c.SetReal(EpanechnikovVariate(c.Real(0), c.Real(1))); }},
        // Point patterns.
        {"Points", "procedure RandomUniformPoints(XCenter, XRange, YCenter, YRange: Extended; SampleSize: Integer);",
         "Uniform points in the rectangle of that centre and size.",
         [](TScriptLibrary& l, TNativeCall& c) {
             TPointSink sink(l, c);
             const long double xc = c.Real(0), xr = c.Real(1), yc = c.Real(2), yr = c.Real(3);
             // n counts accepted points only, so SampleSize is the number placed and not the
             // number tried. A size of 0 or less places none. The other point loops follow the
             // same pattern.
             for (std::int64_t n = 0, size = c.Int(4); n < size;) {
                 // The range is a full width, halved on each side: centre 10 and range 4 give 8 to
                 // 12.
                 const long double x = RandomUniformValue(xc - xr / 2, xc + xr / 2);
                 const long double y = RandomUniformValue(yc - yr / 2, yc + yr / 2);
                 if (sink.Offer(x, y)) ++n;
             }
         }},
        {"Points", "procedure RandomNormalPoints(XMean, XStdDev, YMean, YStdDev: Extended; SampleSize: Integer);",
         "Bivariate normal points with independent X and Y.",
         [](TScriptLibrary& l, TNativeCall& c) {
             TPointSink sink(l, c);
             for (std::int64_t n = 0, size = c.Int(4); n < size;) {
                 // A refused point is replaced by a fresh draw of both coordinates, so the
                 // accepted points follow the distribution restricted to where the receiver takes
                 // them.
                 const long double x = RandomNormalValue(c.Real(0), c.Real(1));
                 const long double y = RandomNormalValue(c.Real(2), c.Real(3));
                 if (sink.Offer(x, y)) ++n;
             }
         }},
        {"Points", "procedure RandomTrianglePoints(XCenter, XRange, YCenter, YRange: Extended; SampleSize: Integer);",
         "Points with triangular X and Y about the centre.",
         [](TScriptLibrary& l, TNativeCall& c) {
             TPointSink sink(l, c);
             for (std::int64_t n = 0, size = c.Int(4); n < size;) {
                 const long double x = TriangleVariate(c.Real(0), c.Real(1));
                 const long double y = TriangleVariate(c.Real(2), c.Real(3));
                 if (sink.Offer(x, y)) ++n;
             }
         }},
        {"Points", "procedure RandomExponentialPoints(XMean, XRange, YMean, YRange: Extended; SampleSize: Integer);",
         "Points at the mean plus or minus an exponential offset whose mean is the range.",
         [](TScriptLibrary& l, TNativeCall& c) {
             TPointSink sink(l, c);
             auto offset = [](long double mean, long double range) {
                 // Inverse transform: -ln(1 - U) is exponential with mean 1, and the range scales
                 // it. Using 1 - U keeps a draw of 0 away from the logarithm's singularity. With U
                 // = 0.5 and range 2 the offset is 2 * 0.693, about 1.39. The range is a scale
                 // here and not a limit.
                 const long double e = -std::fabs(range) * std::log1p(-(long double)RandomGenerator::Uniform());
                 // A second, independent draw picks the side, so the points spread evenly to both
                 // sides of the mean.
                 return RandomGenerator::Uniform() < 0.5 ? mean - e : mean + e;
             };
             for (std::int64_t n = 0, size = c.Int(4); n < size;) {
                 const long double x = offset(c.Real(0), c.Real(1));
                 const long double y = offset(c.Real(2), c.Real(3));
                 if (sink.Offer(x, y)) ++n;
             }
         }},
        {"Points",
         "procedure RandomClusterPoints(XCenter, XRange, YCenter, YRange, ClusterSD, ClusterSize: Extended; SampleSize: Integer);",
         "Normal clusters about uniform centres; cluster sizes are normal about ClusterSize (SD 3).",
         [](TScriptLibrary& l, TNativeCall& c) {
             TPointSink sink(l, c);
             const long double xc = c.Real(0), xr = c.Real(1), yc = c.Real(2), yr = c.Real(3), sd = c.Real(4),
                               mean = c.Real(5);
             const std::int64_t size = c.Int(6);
             std::int64_t n = 0, empty = 0;
             while (n < size) {
                 // A new centre is drawn on each turn of the loop, also when the cluster size then
                 // turns out to be 0 or less.
                 const long double cx = RandomUniformValue(xc - xr / 2, xc + xr / 2);
                 const long double cy = RandomUniformValue(yc - yr / 2, yc + yr / 2);
                 // With a standard deviation of 3, a small mean often gives a size of 0 or below
                 // after rounding, which the next step discards.
                 const long double k = std::nearbyint(RandomNormalValue(mean, 3));
                 if (k <= 0) {
                     // Empty clusters never reach the sink, so its stop check and refusal limit do
                     // not run; this branch needs its own of both. Without them a strongly
                     // negative ClusterSize would loop without end.
                     if ((++empty & 255) == 0) c.CheckStop();
                     if (empty >= l.MaxRefusals) Domain("No cluster of one or more points was drawn");
                     continue;
                 }
                 // Like refusals in the sink, empty clusters count only while they come in a row.
                 empty = 0;
                 // j counts tries and not accepted points: a cluster of 5 with 2 refusals adds 3.
                 // The last cluster is cut short once the sample is full. j is a long double like
                 // k, so a huge size needs no integer conversion.
                 for (long double j = 0; j < k && n < size; ++j)
                     if (sink.Offer(RandomNormalValue(cx, sd), RandomNormalValue(cy, sd))) ++n;
             }
         }},
        {"Points",
         "procedure RandomWalkPoints(XCenter, XRange, YCenter, YRange, StdDev: Extended; SampleSize: Integer);",
         "A random walk from a uniform start with normal steps; refused steps are not taken.",
         [](TScriptLibrary& l, TNativeCall& c) {
             TPointSink sink(l, c);
             const long double xc = c.Real(0), xr = c.Real(1), yc = c.Real(2), yr = c.Real(3), sd = c.Real(4);
             // The start is not offered as a point; the first candidate is already one step away
             // from it.
             long double x = RandomUniformValue(xc - xr / 2, xc + xr / 2);
             long double y = RandomUniformValue(yc - yr / 2, yc + yr / 2);
             for (std::int64_t n = 0, size = c.Int(5); n < size;) {
                 // The step goes into separate variables so that a refusal leaves the walk where
                 // it stood and the next try starts from the same place.
                 const long double nx = x + RandomNormalValue(0, sd), ny = y + RandomNormalValue(0, sd);
                 if (sink.Offer(nx, ny)) {
                     ++n;
                     x = nx;
                     y = ny;
                 }
             }
         }},
        {"Points",
         "procedure RandomAutoregressivePoints(XCenter, XRange, YCenter, YRange, SD: Extended; SampleSize: Integer; const FixedConst: TArrayOfDouble);",
         "Autoregressive track: x(t) - XCenter = sum of FixedConst[i] (x(t-1-i) - XCenter) + normal error; "
         "FixedConst[0] goes with the newest point.",
         [](TScriptLibrary& l, TNativeCall& c) {
             TPointSink sink(l, c);
             const long double xc = c.Real(0), xr = c.Real(1), yc = c.Real(2), yr = c.Real(3), sd = c.Real(4);
             const std::int64_t size = c.Int(5);
             // The number of constants sets the order of the process, meaning how many earlier
             // points each new one depends on.
             const std::vector<long double> phi = Values(c, 6);
             const std::size_t p = phi.size();
             // Histories, newest first, started from plain uniform draws.
             std::vector<long double> hx(p), hy(p);
             // The starting histories only seed the recursion; they are not offered and do not
             // count towards the sample.
             for (std::size_t i = 0; i < p; ++i) {
                 hx[i] = RandomUniformValue(xc - xr / 2, xc + xr / 2);
                 hy[i] = RandomUniformValue(yc - yr / 2, yc + yr / 2);
             }
             for (std::int64_t n = 0; n < size;) {
                 // Starts from centre plus error, then adds each weighted deviation of the past.
                 // With centre 10, one constant 0.5 and a last x of 14, the new x is 12 plus the
                 // error.
                 long double x = xc + RandomNormalValue(0, sd), y = yc + RandomNormalValue(0, sd);
                 for (std::size_t i = 0; i < p; ++i) {
                     x += phi[i] * (hx[i] - xc);
                     y += phi[i] * (hy[i] - yc);
                 }
                 // A refused point stays out of the history, so the next try uses the same past
                 // with new errors.
                 if (!sink.Offer(x, y)) continue;
                 ++n;
                 // pop_back on an empty vector is undefined, and with no constants there is no
                 // history to keep; the points are then independent normals about the centre.
                 // Otherwise the oldest entry leaves and the newest goes in front, keeping the
                 // length at p and index 0 on the latest point.
                 if (p > 0) {
                     hx.pop_back();
                     hy.pop_back();
                     hx.insert(hx.begin(), x);
                     hy.insert(hy.begin(), y);
                 }
             }
         }},
        {"Points",
         "procedure RandomEpanechnikovPoints(XMean, XShapeFactor, YMean, YShapeFactor: Extended; SampleSize: Integer);",
         "Points with Epanechnikov X and Y; a shape factor is the squared half-width.",
         [](TScriptLibrary& l, TNativeCall& c) {
             TPointSink sink(l, c);
             for (std::int64_t n = 0, size = c.Int(4); n < size;) {
                 // As in the other independent patterns, X and Y have their own parameters and
                 // both are drawn anew after a refusal.
                 const long double x = EpanechnikovVariate(c.Real(0), c.Real(1));
                 const long double y = EpanechnikovVariate(c.Real(2), c.Real(3));
                 if (sink.Offer(x, y)) ++n;
             }
         }},
        {"Points",
         "procedure RandomMovingAveragePoints(XCenter, XRange, YCenter, YRange, SD: Extended; SampleSize: Integer; const FixedConst: TArrayOfDouble);",
         "Moving-average track: x(t) = XCenter + e(t) + sum of FixedConst[i] e(t-1-i), e normal with SD.",
         [](TScriptLibrary& l, TNativeCall& c) {
             TPointSink sink(l, c);
             const long double xc = c.Real(0), yc = c.Real(2), sd = c.Real(4);
             const std::int64_t size = c.Int(5);
             const std::vector<long double> theta = Values(c, 6);
             const std::size_t q = theta.size();
             std::vector<long double> ex(q), ey(q);  // past errors, newest first
             // The past errors are drawn from the same normal distribution as later ones, so the
             // first point already has the full set of terms.
             for (std::size_t i = 0; i < q; ++i) {
                 ex[i] = RandomNormalValue(0, sd);
                 ey[i] = RandomNormalValue(0, sd);
             }
             for (std::int64_t n = 0; n < size;) {
                 // The errors need names of their own because the history stores them and not the
                 // finished coordinates. With centre 10, one constant 0.5, a past error of 4 and a
                 // new one of 1, x is 10 + 1 + 2 = 13, and 1 is what gets stored.
                 const long double e1 = RandomNormalValue(0, sd), e2 = RandomNormalValue(0, sd);
                 long double x = xc + e1, y = yc + e2;
                 for (std::size_t i = 0; i < q; ++i) {
                     x += theta[i] * ex[i];
                     y += theta[i] * ey[i];
                 }
                 // On refusal the new errors are thrown away and the history stays as it was.
                 if (!sink.Offer(x, y)) continue;
                 ++n;
                 // The same shift as in the autoregressive track: guarded against an empty vector,
                 // newest in front, length kept at q.
                 if (q > 0) {
                     ex.pop_back();
                     ey.pop_back();
                     ex.insert(ex.begin(), e1);
                     ey.insert(ey.begin(), e2);
                 }
             }
         }},
    };
    return table;
}

} // namespace

long double RandomUniformValue(long double Min, long double Max) {
    // The limits may come in either order, as the difference is simply negative: Min 5 and Max 2
    // with a draw of 0.5 give 3.5. Point procedures given a negative range therefore still work.
    return Min + (Max - Min) * (long double)RandomGenerator::Uniform();
}

long double RandomNormalValue(long double Mean, long double StdDev) {
    // Marsaglia's polar method.
    for (;;) {
        // u and v are a random point in the square from -1 to 1; points outside the unit circle
        // are rejected below, which keeps about 79 percent of the pairs.
        const long double u = 2 * (long double)RandomGenerator::Uniform() - 1;
        const long double v = 2 * (long double)RandomGenerator::Uniform() - 1;
        const long double s = u * u + v * v;
        // s must be above 0 for the logarithm and the division, and below 1 to lie in the circle.
        // With u = 0.6 and v = 0, s is 0.36 and the standard value is about 1.43. The second
        // variate that v could give is not kept, so calls share no leftover value, and the number
        // of uniform draws per call varies.
        if (s > 0 && s < 1) return Mean + StdDev * u * std::sqrt(-2 * std::log(s) / s);
    }
}

const std::vector<TScriptLibraryEntry>& TScriptLibrary::Entries() {
    // Built on first use and then kept, so the returned reference stays valid for the rest of the
    // program.
    static const std::vector<TScriptLibraryEntry> entries = [] {
        std::vector<TScriptLibraryEntry> e;
        for (const Entry& t : Table())
            e.push_back({QString::fromLatin1(t.Group), QString::fromLatin1(t.Declaration), QString::fromLatin1(t.Comment)});
        // This routine is outside the table, so its declaration appears here and again in
        // Register; a change to one must be made in the other.
        e.push_back({QStringLiteral("Points"), QStringLiteral("function AddRandomDataPoint(X, Y: Double): Boolean;"),
                     QStringLiteral("Adds the point (X, Y) to the simulated layer; false when the point is refused.")});
        return e;
    }();
    return entries;
}

QStringList TScriptLibrary::Register(script::TScriptEngine& engine) {
    QStringList names;
    for (const Entry& t : Table()) {
        // Copied so that the lambda owns its routine. The lambda also captures this, so the
        // library must outlive any use the engine makes of the registration. Receiver and
        // MaxRefusals are read when a script runs, so they can be set after registering.
        Routine body = t.Body;
        // Only routines the engine accepts are reported. The name is cut from the declaration: the
        // text before the bracket is "function Ln", and what follows its first space is "Ln". A
        // declaration therefore needs a bracket and a single space before the name.
        if (engine.Register(QString::fromLatin1(t.Declaration), [this, body](TNativeCall& c) { body(*this, c); }))
            names << QString::fromLatin1(t.Declaration).section(QLatin1Char('('), 0, 0).section(QLatin1Char(' '), 1).trimmed();
    }
    // Hands the point to the receiver without a sink, so refusals are not counted and no limit
    // applies; the script sees the Boolean and decides whether to try again.
    if (engine.Register(QStringLiteral("function AddRandomDataPoint(X, Y: Double): Boolean;"), [this](TNativeCall& c) {
            c.SetBool(Receiver ? Receiver(double(c.Real(0)), double(c.Real(1))) : true);
        }))
        names << QStringLiteral("AddRandomDataPoint");
    return names;
}
