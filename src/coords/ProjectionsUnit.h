#pragma once
// Projection objects as the rest of the program holds them: the common parent
// with units and the lat/long number format, the name factory, the projection
// file reader, and the converter between two projections.
#include "coords/CustomProjectionUnit.h"

#include "model/DynamicArrayUnit.h"
#include "model/Exception.h"

#include <QString>
#include <memory>
#include <optional>

class TKVRShapePointArray;

// A projection file that cannot be used (message says why).
OSTREL_DECLARE_ERROR(EProjectionFileError, Exception)

enum class TProjectionType {
    projLatLon,
    projUTM,
    projAlbersEqualArea,
    projLambertConformal,
    projLambertEqualArea,
    projCassini,
    projEquatorialMercator,
    projStereographic
};

enum class TLatLongStorageType { stDecimalDeg, stDecimalMin, stDecimalSec, stNMEA };

enum class TTransformConvention { ivcPositionVectorTransform, ivcCoordinateFrameRotation };

// The name the converter and the dialogs use for a projection type.
QString ProjectionTypeName(TProjectionType type);

class TKVRProjection : public TCustomProjection {
public:
    TKVRProjection();

    // A plain projection carries parameters only and installs nothing.
    void Setup() override;
    // A default object of the same class.
    virtual std::unique_ptr<TKVRProjection> NewInstance() const { return std::make_unique<TKVRProjection>(); }

    // A new object of the same class and name with the same parameters.
    std::unique_ptr<TKVRProjection> Clone() const;
    // Copies every parameter (not the per-point working values) of another
    // projection, whatever its class.
    void AssignParameters(const TKVRProjection& other);

    // True for the geographic class (its coordinates are angles).
    virtual bool IsGeographic() const { return false; }

    const QString& DatumName() const { return m_DatumName; }
    void SetDatumName(const QString& v) { m_DatumName = v; }
    TProjectionType ProjectionType() const { return m_ProjectionType; }
    void SetProjectionType(TProjectionType v) { m_ProjectionType = v; }
    TLatLongStorageType LatLongStorage() const { return m_LatLongStorage; }
    void SetLatLongStorage(TLatLongStorageType v) { m_LatLongStorage = v; }
    const QString& DatumRegion() const { return m_DatumRegion; }
    void SetDatumRegion(const QString& v) { m_DatumRegion = v; }
    const QString& ProjectionName() const { return m_ProjectionName; }
    void SetProjectionName(const QString& v);
    // True when the name, lowered, is "latlon": the converter then treats the
    // coordinates as degrees in the LatLongStorage format.
    bool HasLatLonName() const { return m_LatLonName; }
    const QString& Units() const { return m_Units; }
    // Stores the units in lower case and sets the divisor that belongs to them.
    void SetUnits(const QString& v);
    // Metres per unit of the projected coordinates.
    double UnitDivisor() const { return m_UnitDivisor; }
    void SetUnitDivisor(double v) { m_UnitDivisor = v; }
    int32_t UTMZoneWidth() const { return m_UTMZoneWidth; }
    void SetUTMZoneWidth(int32_t v) {
        m_UTMZoneWidth = v;
        Changed();
    }

private:
    QString m_DatumName;
    TProjectionType m_ProjectionType = TProjectionType::projLatLon;
    TLatLongStorageType m_LatLongStorage = TLatLongStorageType::stDecimalDeg;
    QString m_DatumRegion;
    QString m_ProjectionName;
    QString m_Units;
    double m_UnitDivisor = 1;
    int32_t m_UTMZoneWidth = 6;
    bool m_LatLonName = false;
};

// Makes projection objects from projection names.
class TKVRProjectionBuilder {
public:
    // Names are compared after lowering and turning "_" into blanks. An
    // unsupported name reports an information message and gives a geographic
    // projection that keeps the name. The caller owns the result.
    std::unique_ptr<TKVRProjection> Build(const QString& name);
    // The class for a name, without a message; nullptr when unsupported.
    static std::unique_ptr<TKVRProjection> Create(const QString& name);
};

// Reads a projection file (".prj", well-known text, ESRI or OGC flavour).
class TKVRProjectionInfo {
public:
    // False with nothing changed unless the file has the ".prj" extension
    // (any case), exists and reads completely; a file that cannot be read is
    // reported through the error reporter.
    bool LoadFromFile(const QString& fileName, std::unique_ptr<TKVRProjection>& projection);
    // Reads projection text; throws EProjectionFileError when it is not usable.
    std::unique_ptr<TKVRProjection> ReadText(const QString& text);

    QString Text;  // the file's text
};

// The projection as a projection file's text (OGC well-known text 1 with ESRI
// names; TOWGS84 when a shift is non-zero). None for a geographic projection
// whose coordinates are not stored in decimal degrees.
std::optional<QString> ProjectionToWkt(const TKVRProjection& projection);
// Writes ProjectionToWkt atomically; false (reported) when it fails, false
// without a message when the projection has no projection-file form.
bool WriteProjectionFile(const TKVRProjection& projection, const QString& fileName);

// Replaces the projection with the one read from the file; unchanged when
// nothing was read. True when a projection was read.
bool ReadProjectionFile(std::unique_ptr<TKVRProjection>& projection, const QString& fileName);

// Converts coordinates from a source projection to a target projection, with
// an abridged Molodensky datum step through the reference datum (WGS 1984).
// Geographic coordinates enter and leave in degrees, in the number format of
// the projection's LatLongStorage.
//
// A point that cannot be converted (out of range, no solution, a projection
// that cannot be set up) comes back as (∞, ∞) and counts as failed: callers
// count and report failures. UTM zones (unless fixed) and the target's
// hemisphere are taken once per conversion run, from its first point, so a
// layer that crosses a zone boundary or the equator stays in one system.
class TKVRTransformProjections {
public:
    TKVRTransformProjections();

    void SetFromProjectionName(const QString& name);
    void SetToProjectionName(const QString& name);
    void SetReferenceProjectionName(const QString& name);
    void SetFromProjectionType(TProjectionType type);
    void SetToProjectionType(TProjectionType type);
    // Takes a ready projection (a layer's, copied) as source or target.
    void SetFromProjection(std::unique_ptr<TKVRProjection> projection);
    void SetToProjection(std::unique_ptr<TKVRProjection> projection);
    QString GetFromProjectionName() const { return m_Source->ProjectionName(); }
    QString GetToProjectionName() const { return m_Target->ProjectionName(); }
    QString GetReferenceProjectionName() const { return m_Reference->ProjectionName(); }
    TProjectionType GetFromProjectionType() const { return m_Source->ProjectionType(); }
    TProjectionType GetToProjectionType() const { return m_Target->ProjectionType(); }

    TKVRProjection& Source() { return *m_Source; }
    TKVRProjection& Target() { return *m_Target; }
    TKVRProjection& Reference() { return *m_Reference; }

    static std::unique_ptr<TKVRProjection> Make(const QString& name);
    // Projection files are not read by the converter.
    bool LoadProjectionFile(const QString& fileName) { return false; }

    // Starts and ends a conversion run: the zone and hemisphere of its first
    // point hold for all its points. Outside a run every point is its own run.
    void BeginRun();
    void EndRun();

    // The converted point, or (∞, ∞) when it failed (see LastPointFailed).
    TDoublePoint TransformPoint(double X, double Y);
    bool LastPointFailed() const { return m_LastFailed; }
    // Converts every point in place as one run; returns the number of points
    // that failed (those become (∞, ∞)).
    int TransformPoints(TDoublePointArray& Points);
    int TransformPoints(TDoublePoint* points, std::size_t count);
    // The vertices of a shape part, in place; z and m are kept, and the part's
    // cached measures and its shape's extent follow the change.
    int TransformPoints(TKVRShapePointArray& Points);

    // Number formats of geographic coordinates, in degrees.
    static double DecodeLatLong(double v, TLatLongStorageType storage);
    static double EncodeLatLong(double v, TLatLongStorageType storage);
    // True when the converter treats the projection's coordinates as degrees.
    static bool IsLatLonName(const TKVRProjection& projection);

private:
    bool Convert(double X, double Y, TDoublePoint& out);
    void StartPoint(TKVRProjection& projection, double lon, double lat, bool setPole);
    // Abridged Molodensky between projection P's datum and WGS 1984.
    void DatumStep(const TKVRProjection& p, bool toWgs84, double& lon, double& lat) const;
    bool DatumIdentity(const TKVRProjection& p) const;
    // Same ellipsoid axes and the same three shifts to WGS 1984.
    static bool SameDatum(const TKVRProjection& a, const TKVRProjection& b);

    // What the first point of a run decides for all its points: the parameters
    // do not change while a run converts.
    struct RunPlan {
        bool sourceLatLon = false, targetLatLon = false, sourceWest = false;
        bool sameDatum = true, sourceIdentity = true, targetIdentity = true;
        TLatLongStorageType sourceStorage{}, targetStorage{};
        double sourceUnit = 1, targetUnit = 1;
    };
    void PlanRun();

    std::unique_ptr<TKVRProjection> m_Source;
    std::unique_ptr<TKVRProjection> m_Reference;
    std::unique_ptr<TKVRProjection> m_Target;
    RunPlan m_Plan;
    int m_RunDepth = 0;
    bool m_RunStarted = false;
    bool m_LastFailed = false;
};

// A projection that carries its own converter (image layers).
class TKVRTransformProjection : public TKVRProjection {
public:
    TKVRTransformProjection();
    std::unique_ptr<TKVRProjection> NewInstance() const override { return std::make_unique<TKVRTransformProjection>(); }
    std::unique_ptr<TKVRTransformProjections> TransformProjections;
};
