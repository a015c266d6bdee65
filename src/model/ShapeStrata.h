#pragma once
// Child layers and stratification: a layer's shapes split into strata (child
// layers holding copies of the shapes of record groups, value ranges or date
// spans), coloured along a two-colour ramp.
#include "model/Progress.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TKVRShapeList;
class TKVRShapeColors;

// The child layers of a layer, in order.
class TSubShapeList {
public:
    explicit TSubShapeList(TKVRShapeList* owner) : m_owner(owner) {}
    int Count() const;
    // Child i, nil out of range.
    TKVRShapeList* Items(int i) const;
    int IndexOf(const TKVRShapeList* layer) const;
    TKVRShapeList* Last() const;
    void Move(int from, int to);
    // Appends the layer and makes the owner its parent; returns its index.
    int Add(TKVRShapeList* layer);
    // Detaches the layer (its parent becomes nil); returns Count - 1.
    int Remove(TKVRShapeList* layer);
    // Frees every child, last first.
    void Clear();
    // Detaches every child without freeing it.
    void DetachAll();

private:
    TKVRShapeList* m_owner;
};

enum TStrataMode : std::uint8_t { smNone = 0, smRecordGroups, smDateTime, smColumnValues };

using TStrataProgressEvent = std::function<void(void* Sender, int stage, int tag, int percent)>;

class TKVRStrataVars {
public:
    explicit TKVRStrataVars(TKVRShapeList* layer);
    ~TKVRStrataVars();

    std::int32_t StrataCount = 0;
    bool CountMode = false;
    bool CaseSensitive = false;
    std::int32_t ProgressTag = 0;
    double Interval = 1.0;
    bool IntervalMode = true;
    std::int32_t SizeTotal = 0;
    double NextBound = 0;
    QString StartValue;
    std::uint8_t DateUnit = 0;
    TKVRShapeList* Layer = nullptr;
    std::int32_t SizeStep = 0;
    bool GrowSize = false;
    QString FieldName;
    std::uint8_t Mode = smNone;
    bool HasStrata = false;
    TStrataProgressEvent OnProgress;

    TKVRShapeColors& Colours() { return *m_colours; }

    // Interval mode with the given width; a width of 0 or less is refused
    // (false, nothing changed).
    bool SetInterval(double v);
    void SetStrataCount(int n);
    void SetStartColor(std::uint32_t colour);
    void SetEndColor(std::uint32_t colour);
    bool MakeStrata();
    bool RemoveStrata();
    void ApplyColours();

private:
    TKVRShapeList* NewStratum(const QString& name);
    bool RecordGroups();
    bool ByColumn();
    void Progress(int stage, int percent);

    std::unique_ptr<TKVRShapeColors> m_colours;
};
