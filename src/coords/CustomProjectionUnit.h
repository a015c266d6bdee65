#pragma once
// Ellipsoid and projection parameters shared by every map projection, the
// per-point working state, the common steps around each forward and inverse
// conversion, and the numerical kernels used by several projections.
//
// Angles are radians and lengths metres (the unit of the major axis). A point
// that cannot be converted gets infinite coordinates and an error bit.
#include <QString>
#include <cmath>
#include <cstdint>
#include <limits>

enum class TPole { poNorthing, poSouthing };
enum class THemisphere { hsEasting, hsWesting };

// Error bits of the last setup or conversion.
namespace ProjectionError {
constexpr uint16_t CassiniCoefficients = 0x0001;  // Cassini: meridian coefficients failed
constexpr uint16_t ForwardNoSolution = 0x0002;    // a forward formula has no solution
constexpr uint16_t InverseNoSolution = 0x0004;    // an inverse formula has no solution
constexpr uint16_t NoConvergence = 0x0008;        // an iteration did not converge
constexpr uint16_t AlbersParallels = 0x0010;      // Albers: standard parallels opposite
constexpr uint16_t AlbersCoefficients = 0x0020;   // Albers: meridian coefficients failed
constexpr uint16_t OutOfRange = 0x0040;           // input out of range / no latitude
constexpr uint16_t NegativeEccentricity = 0x0080; // e² < 0
constexpr uint16_t PoleSingularity = 0x0100;      // point at a pole the projection cannot show
constexpr uint16_t SetupException = 0x0800;       // an exception was raised inside Setup
}  // namespace ProjectionError

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The longitude brought into [−π, π].
double ReduceLongitudeFar(double lambda);
inline double ReduceLongitude(double lambda) { return std::fabs(lambda) <= M_PI ? lambda : ReduceLongitudeFar(lambda); }

class TCustomEllipsoid {
public:
    TCustomEllipsoid();
    virtual ~TCustomEllipsoid() = default;
    TCustomEllipsoid(const TCustomEllipsoid&) = default;
    TCustomEllipsoid& operator=(const TCustomEllipsoid&) = default;

    double MajorAxis() const { return m_MajorAxis; }
    void SetMajorAxis(double v);
    double MinorAxis() const { return m_MinorAxis; }
    void SetMinorAxis(double v) { m_MinorAxis = v; Changed(); }
    double Eccentricity() const { return m_Eccentricity; }
    void SetEccentricity(double v);
    double EccentricitySquared() const { return m_Es; }
    void SetEccentricitySquared(double v);
    double Flattening() const { return m_Flattening; }
    void SetFlattening(double v);
    double ScaleFactor() const { return m_ScaleFactor; }
    void SetScaleFactor(double v) { m_ScaleFactor = v; Changed(); }
    double CentralMeridian() const { return m_CentralMeridian; }
    void SetCentralMeridian(double v) { m_CentralMeridian = v; Changed(); }
    double CentralLatitude() const { return m_CentralLatitude; }
    void SetCentralLatitude(double v) { m_CentralLatitude = v; Changed(); }
    double StandardParallel_1() const { return m_StandardParallel_1; }
    void SetStandardParallel_1(double v) { m_StandardParallel_1 = v; Changed(); }
    double StandardParallel_2() const { return m_StandardParallel_2; }
    void SetStandardParallel_2(double v) { m_StandardParallel_2 = v; Changed(); }
    double FalseEasting() const { return m_FalseEasting; }
    void SetFalseEasting(double v) { m_FalseEasting = v; Changed(); }
    double FalseNorthing() const { return m_FalseNorthing; }
    void SetFalseNorthing(double v);
    double InverseMajorAxis() const { return m_InverseMajorAxis; }
    double OneMinusEs() const { return m_OneMinusEs; }
    double InverseOneMinusEs() const { return m_InverseOneMinusEs; }

    // Shift of this object's datum to WGS 1984, metres. Decimal values are kept
    // (datum lists and projection files give them with fractions).
    double DatumShiftX = 0;
    double DatumShiftY = 0;
    double DatumShiftZ = 0;

    const QString& Ellipsoid() const { return m_Ellipsoid; }
    // Looks the name up in the ellipsoid table (underscores removed, exact
    // match); an unknown name is stored and keeps the current axes.
    void SetEllipsoid(const QString& name);
    // True when the name (after removing underscores) is one of the table's.
    static bool IsKnownEllipsoid(const QString& name);

    bool EquatorFixed() const { return m_EquatorFixed; }
    void SetEquatorFixed(bool v) { m_EquatorFixed = v; Changed(); }
    TPole Pole() const { return m_Pole; }
    void SetPole(TPole v);
    THemisphere Hemisphere() const { return m_Hemisphere; }
    void SetHemisphere(THemisphere v);
    bool Northing() const { return m_Northing; }
    void SetNorthing(bool flag);
    bool Easting() const { return m_Easting; }
    void SetEasting(bool flag);
    QString NorthSouthText() const;
    QString EastWestText() const;
    void SetNorthSouthText(const QString& s);
    void SetEastWestText(const QString& s);

    int32_t UTMZone() const { return m_UTMZone; }
    void SetUTMZone(int32_t v) {
        if (v != m_UTMZone) Changed();
        m_UTMZone = v;
    }
    bool UTMZoneFixed() const { return m_UTMZoneFixed; }
    void SetUTMZoneFixed(bool v) { m_UTMZoneFixed = v; }
    bool ReraiseException() const { return m_ReraiseException; }
    void SetReraiseException(bool v) { m_ReraiseException = v; Changed(); }
    const QString& LastErrorMessage() const { return m_LastErrorMessage; }

    uint16_t Errors() const { return m_Errors; }
    void SetErrors(uint16_t v) {
        if (v != m_Errors) m_Errors = v;
    }
    void AddError(uint16_t bits) { m_Errors = uint16_t(m_Errors | bits); }

    // Every parameter write counts as a change; a projection sets itself up
    // again before the next conversion after one.
    uint64_t ParameterVersion() const { return m_ParameterVersion; }

protected:
    void Changed() { ++m_ParameterVersion; }

    uint64_t m_ParameterVersion = 0;
    double m_MajorAxis = 0;
    double m_MinorAxis = 0;
    double m_LambdaDiff = 0;  // λ − λ0 of the point being projected forward
    double m_Eccentricity = 0;
    double m_Es = 0;
    double m_Flattening = 0;
    double m_ScaleFactor = 0.9996;
    double m_CentralMeridian = 0;
    double m_CentralLatitude = 0;
    double m_StandardParallel_1 = 0;
    double m_StandardParallel_2 = 0;
    double m_FalseEasting = 0;
    double m_FalseNorthing = 0;
    double m_InvX = 0;  // (x − x0)/a of the point being projected back
    double m_InvY = 0;  // (y − y0)/a
    double m_InverseMajorAxis = 0;
    double m_OneMinusEs = 0;
    double m_InverseOneMinusEs = 0;
    QString m_Ellipsoid;
    bool m_EquatorFixed = false;
    TPole m_Pole = TPole::poNorthing;
    THemisphere m_Hemisphere = THemisphere::hsEasting;
    bool m_Easting = true;
    bool m_Northing = true;
    int32_t m_UTMZone = 1;
    bool m_UTMZoneFixed = false;
    bool m_ReraiseException = false;
    QString m_LastErrorMessage;
    uint16_t m_Errors = 0;
};

class TCustomProjection;
using TProjectionMethod = void (TCustomProjection::*)();

class TCustomProjection : public TCustomEllipsoid {
public:
    TCustomProjection() = default;

    // Installs Forward and Inverse for the current parameters; may set error bits.
    virtual void Setup() = 0;

    // Geographic coordinates (radians): forward input, inverse output.
    double Lambda = 0;
    double Phi = 0;
    // Projected coordinates (metres): forward output, inverse input.
    double X = 0;
    double Y = 0;

    TProjectionMethod Forward = nullptr;
    TProjectionMethod Inverse = nullptr;

    // Clears the errors, runs Setup and, when it left no error, the installed
    // method. True when the point was converted without any error bit.
    // (Inline: a run of points converts each with the installed method directly.)
    bool ConvertForward() {
        if (!ReadyForPoints() && !SetupForPoints()) {
            X = Y = kInfinity;
            return false;
        }
        m_Errors = 0;
        (this->*Forward)();
        return m_Errors == 0 && std::isfinite(X) && std::isfinite(Y);
    }
    bool ConvertInverse() {
        if ((!ReadyForPoints() && !SetupForPoints()) || Inverse == nullptr) {
            Lambda = Phi = kInfinity;
            return false;
        }
        m_Errors = 0;
        (this->*Inverse)();
        return m_Errors == 0 && std::isfinite(Lambda) && std::isfinite(Phi);
    }

    // Kernels.
    virtual double AuthalicQ(double oneMinusEs, double e, double sinPhi) const;
    virtual bool MeridianCoefficients(double es, double en[5]) const;
    virtual double ParallelFactor(double es, double cosPhi, double sinPhi) const;
    static double MeridianDistance(double phi, double sinPhi, double cosPhi, const double en[5]);
    static double InverseMeridianDistance(double m, double es, const double en[5]);
    // The same, also giving the sine and cosine of the result.
    static double InverseMeridianDistance(double m, double es, const double en[5], double& sinPhi, double& cosPhi);
    // What the inverse takes from the eccentricity alone, for projections that
    // keep it beside their coefficients.
    struct TMeridianInverse {
        double es = 0;
        double k = 1;        // 1 / (1 − e²)
        double n = 0;        // third flattening
        bool series = false; // the footpoint series applies
    };
    static TMeridianInverse MeridianInverseConstants(double es, const double en[5]);
    static double InverseMeridianDistance(double m, const TMeridianInverse& q, const double en[5], double& sinPhi,
                                          double& cosPhi);
    static double ConformalT(double phi, double sinPhi, double e);
    double LatitudeFromT(double t, double e);
    double AuthalicToGeodetic(double beta) const;

    // Common steps. ForwardPrepare returns false when the point was rejected.
    bool ForwardPrepare() {
        const double t = std::fabs(Phi) - kHalfPi;
        // Written so that a NaN input is rejected as well.
        if (!(t <= 1e-11) || !(std::fabs(Lambda) <= 10)) {
            X = Y = kInfinity;
            AddError(ProjectionError::OutOfRange);
            return false;
        }
        m_Errors = 0;
        if (std::fabs(t) <= 1e-11) Phi = Phi >= 0 ? kHalfPi : -kHalfPi;
        // The difference to the central meridian is taken the short way round.
        m_LambdaDiff = ReduceLongitude(Lambda - m_CentralMeridian);
        return true;
    }
    void ForwardFinish() {
        if (m_Errors & (ProjectionError::ForwardNoSolution | ProjectionError::InverseNoSolution)) {
            X = Y = kInfinity;
            return;
        }
        X = m_MajorAxis * X + m_FalseEasting;
        Y = m_MajorAxis * Y + m_FalseNorthing;
    }
    void InversePrepare() {
        m_Errors = 0;
        m_InvX = (X - m_FalseEasting) * m_InverseMajorAxis;
        m_InvY = (Y - m_FalseNorthing) * m_InverseMajorAxis;
    }
    void InverseFinish() {
        if (m_Errors & ProjectionError::InverseNoSolution) {
            Lambda = Phi = kInfinity;
            return;
        }
        Lambda = ReduceLongitude(Lambda + m_CentralMeridian);
    }

protected:
    // Runs Setup unless no parameter changed since the last successful one
    // (Setup is idempotent, so its constants still hold); true when a method
    // is installed.
    bool EnsureSetup();
    // True when the installed methods still fit the parameters.
    bool ReadyForPoints() const {
        return m_SetupValid && m_SetupVersion == m_ParameterVersion && Forward != nullptr;
    }
    // EnsureSetup, kept out of line.
    bool SetupForPoints();
    // Forces Setup before the next conversion.
    void InvalidateSetup() { m_SetupValid = false; }

    // Marks the forward result as "no result".
    void RejectForward(uint16_t bits) {
        AddError(bits);
        X = Y = kInfinity;
    }
    void RejectInverse(uint16_t bits) {
        AddError(bits);
        Lambda = Phi = kInfinity;
    }
    bool m_SetupValid = false;
    uint64_t m_SetupVersion = 0;

    template <class T>
    void Install(void (T::*forward)(), void (T::*inverse)()) {
        Forward = static_cast<TProjectionMethod>(forward);
        Inverse = static_cast<TProjectionMethod>(inverse);
    }
};
