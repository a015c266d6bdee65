#pragma once
// Growable arrays of fixed-size items kept back to back in one byte buffer, and
// owning lists of such arrays. Coordinates, distances and counts of every
// analysis live in these; a shape part's vertex array derives from
// TKVRCustomPointArray.
#include <QByteArray>
#include <QPoint>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/Exception.h"

// ---------------------------------------------------------------- records

struct TDoublePoint {
    double X = 0.0;
    double Y = 0.0;
    friend bool operator==(const TDoublePoint&, const TDoublePoint&) = default;
};

struct TDoubleRect {
    double XMin = 0.0;
    double YMin = 0.0;
    double XMax = 0.0;
    double YMax = 0.0;
    friend bool operator==(const TDoubleRect&, const TDoubleRect&) = default;
};

// The same 16-byte pair of doubles, read as minimum (X) and maximum (Y).
using TDoubleRange = TDoublePoint;

// Integer point: x and y signed 32-bit.
struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
    QPoint ToQPoint() const { return QPoint(X, Y); }
};

static_assert(sizeof(TDoublePoint) == 16);
static_assert(sizeof(TDoubleRect) == 32);
static_assert(sizeof(TPoint) == 8);

inline TDoublePoint DoublePoint(double X, double Y) { return TDoublePoint{X, Y}; }
inline TDoubleRect DoubleRect(double XMin, double YMin, double XMax, double YMax) {
    return TDoubleRect{XMin, YMin, XMax, YMax};
}
inline TDoubleRange DoubleRange(double Min, double Max) { return TDoubleRange{Min, Max}; }

// Plain arrays handed to callers.
using TKVRDynIntegerArray = std::vector<std::int32_t>;
using TKVRDynDoubleArray = std::vector<double>;
using TKVRDynPointArray = std::vector<TPoint>;

// ---------------------------------------------------------------- errors

// Texts shared by arrays, typed lists, part lists and table columns.
inline constexpr char SArraySizeOutOfRange[] = "Array size out of allowed range of 0 to 1.6 x 10^7";
inline constexpr char SArrayItemOutOfBounds[] = "Requested item exceeds array bounds.";
inline constexpr char SAsArrayNil[] = "Array sent to AsArray method can not be nil.";

// The general error of the containers.
OSTREL_DECLARE_ERROR(EArrayError, Exception)

// Largest index an item access accepts.
inline constexpr std::int64_t MaxArrayIndex = 0x7FFFFFFE;
// Largest number of items an array may grow to (the limit the range text names).
inline constexpr std::int64_t MaxArrayCount = 16000000;

[[noreturn]] void RaiseArrayRangeError();
[[noreturn]] void RaiseArrayBoundsError();
// The two index checks in order: index below 0 or above MaxArrayIndex raises the
// range text, index >= count the bounds text.
void CheckArrayIndex(std::int64_t index, std::int64_t count);
// A new item count below 0 or above MaxArrayCount raises the range text.
void CheckArrayCount(std::int64_t count);

// ---------------------------------------------------------------- arrays

class TKVRCustomArray {
public:
    virtual ~TKVRCustomArray();
    TKVRCustomArray(const TKVRCustomArray&) = delete;
    TKVRCustomArray& operator=(const TKVRCustomArray&) = delete;
    TKVRCustomArray(TKVRCustomArray&&) noexcept = default;
    TKVRCustomArray& operator=(TKVRCustomArray&&) noexcept = default;

    int ElementSize() const { return m_elementSize; }
    int GetCount() const { return static_cast<int>(m_bytes.size() / static_cast<std::size_t>(m_elementSize)); }
    int Count() const { return GetCount(); }
    bool IsEmpty() const { return m_bytes.empty(); }
    // Resizes to n items; new items are zero bytes. n outside 0 .. MaxArrayCount
    // raises the range text and changes nothing.
    void SetCount(int n);

    // Byte copy of Source (element sizes are not compared).
    void AssignArray(const TKVRCustomArray& Source);

    virtual void DeleteItem(int i);
    // Opens a one-item gap at i (0 .. Count); the gap keeps whatever bytes it had.
    virtual void InsertItem(int i);
    // Deletes items First .. Last (swapped when reversed), clamped to the array;
    // a range wholly outside the array changes nothing.
    void DeleteRange(int First, int Last);
    // Keeps only items First .. Last (swapped when reversed), clamped to the array;
    // a range wholly outside the array changes nothing.
    void KeepRange(int First, int Last);
    // Fisher-Yates shuffle drawing from the program-wide generator.
    void Shuffle();
    void Reverse();
    // Swaps two items; both indexes are range-checked.
    void Exchange(int i, int j);

    // The items as one block of bytes, for copying and streaming.
    const std::byte* Memory() const { return m_bytes.data(); }
    std::byte* Memory() { return m_bytes.data(); }
    std::int64_t Size() const { return static_cast<std::int64_t>(m_bytes.size()); }
    QByteArray ToBytes() const;
    // Replaces the content by a block of whole items; a size that is not a whole
    // number of items, or too many items, raises EArrayError and changes nothing.
    void LoadFromBytes(const void* data, std::int64_t size);

protected:
    explicit TKVRCustomArray(int elementSize, int count = 0);

    // Unchecked address of item i.
    std::byte* ItemAddress(int i) { return m_bytes.data() + static_cast<std::size_t>(i) * m_elementSize; }
    const std::byte* ItemAddress(int i) const {
        return m_bytes.data() + static_cast<std::size_t>(i) * m_elementSize;
    }
    // Both index checks against the current count.
    void CheckIndex(int i) const { CheckArrayIndex(i, GetCount()); }
    // Range check of a write index; grows the array with zero items up to i + 1.
    void PrepareWrite(int i);
    void ReadRaw(int i, void* target) const;
    void WriteRaw(int i, const void* source);
    void AppendRaw(const void* source);
    void ZeroAll();

private:
    int m_elementSize;
    std::vector<std::byte> m_bytes;
};

// Shared by the integer and double arrays: typed reads and writes of a numeric item.
template <typename T>
class TKVRNumericArray : public TKVRCustomArray {
public:
    void Add(T Value) { AppendRaw(&Value); }
    void FillZero() { ZeroAll(); }
    void SetItem(int i, T Value) { WriteRaw(i, &Value); }
    // Unchecked typed view of the buffer.
    const T* Data() const { return reinterpret_cast<const T*>(Memory()); }
    T* Data() { return reinterpret_cast<T*>(Memory()); }

protected:
    explicit TKVRNumericArray(int count) : TKVRCustomArray(sizeof(T), count < 0 ? 0 : count) {}
};

class TIntegerArray : public TKVRNumericArray<std::int32_t> {
public:
    explicit TIntegerArray(int Count = 0);
    std::int32_t GetItem(int i) const;
    std::int32_t operator[](int i) const { return GetItem(i); }
    // Ascending, in place (heap sort, not stable).
    void Sort();
    TKVRDynIntegerArray ToVector() const;
};

class TDoubleArray : public TKVRNumericArray<double> {
public:
    explicit TDoubleArray(int Count = 0);
    // Range-checked read; a stored NaN reads as 0.0.
    double GetItem(int i) const;
    double operator[](int i) const { return GetItem(i); }
    // Ascending, in place (heap sort, not stable); NaN sorts as 0.0.
    void Sort();
    // Target must hold at least one element; it is resized to Count and filled.
    void AsArray(TKVRDynDoubleArray& Target) const;
    TKVRDynDoubleArray ToVector() const;

    // Statistics; each reads the items as GetItem does (NaN counts as 0.0).
    double Sum() const;
    // Sum / Count; an empty array raises EInvalidOp.
    double Mean() const;
    // Of a sorted copy; an empty array raises the bounds text.
    double Median() const;
    // Sample variance (divisor Count - 1); fewer than two items raise EInvalidOp.
    double Variance() const;
    // Non-zero items divided by the sum of their reciprocals; zeros are skipped.
    double HarmonicMean() const;
    double Min() const;
    double Max() const;
    // Extreme value and the index of its first occurrence.
    void MinIndex(double& Value, int& Index) const;
    void MaxIndex(double& Value, int& Index) const;
};

class TKVRCustomPointArray : public TKVRCustomArray {
public:
    // Bounding rectangle of the points; the base does nothing.
    virtual void GetExtent(TDoubleRect& Rect) const;
    virtual void GetIntPoint(int i, TPoint& Point) const = 0;
    virtual void GetDoublePoint(int i, TDoublePoint& Point) const = 0;

    TDoubleRect Extent() const {
        TDoubleRect r;
        GetExtent(r);
        return r;
    }
    TPoint IntPoint(int i) const {
        TPoint p;
        GetIntPoint(i, p);
        return p;
    }
    TDoublePoint DoublePointAt(int i) const {
        TDoublePoint p;
        GetDoublePoint(i, p);
        return p;
    }

protected:
    using TKVRCustomArray::TKVRCustomArray;
    // Extent over GetDoublePoint of every item, started from the first and the
    // last point; an empty array raises the bounds text.
    TDoubleRect ScanExtent() const;
};

// Integer points (x, y signed 32-bit).
class TPointArray : public TKVRCustomPointArray {
public:
    explicit TPointArray(int Count = 0);
    void Add(const TPoint& Point) { AppendRaw(&Point); }
    void GetItem(int i, TPoint& Point) const;
    TPoint GetItem(int i) const;
    void SetItem(int i, const TPoint& Point) { WriteRaw(i, &Point); }
    void GetExtent(TDoubleRect& Rect) const override;
    void GetIntPoint(int i, TPoint& Point) const override;
    void GetDoublePoint(int i, TDoublePoint& Point) const override;
};

class TDoublePointArray : public TKVRCustomPointArray {
public:
    explicit TDoublePointArray(int Count = 0);
    void Add(const TDoublePoint& Point) { AppendRaw(&Point); }
    void Add(double X, double Y) { Add(TDoublePoint{X, Y}); }
    void FillZero() { ZeroAll(); }
    void GetItem(int i, TDoublePoint& Point) const;
    TDoublePoint GetItem(int i) const;
    TDoublePoint operator[](int i) const { return GetItem(i); }
    void SetItem(int i, const TDoublePoint& Point) { WriteRaw(i, &Point); }
    // Index of the last item from Start on within Tolerance of Point in x and in
    // y (Tolerance 0 means 1e-7); -1 when none or Start >= Count.
    int IndexOf(int Start, const TDoublePoint& Point, double Tolerance = 0.0) const;
    void GetExtent(TDoubleRect& Rect) const override;
    void GetIntPoint(int i, TPoint& Point) const override;
    void GetDoublePoint(int i, TDoublePoint& Point) const override;
    // In place by heap sort, ascending by x then y.
    void Sort();
    const TDoublePoint* Data() const { return reinterpret_cast<const TDoublePoint*>(Memory()); }

    // Centre statistics.
    void MeanCenter(TDoublePoint& Center) const;
    // Median of the x values and median of the y values, each on its own sorted copy.
    void MedianCenter(TDoublePoint& Center) const;
    // Harmonic means of x and of y over the points whose x and y are both non-zero.
    void HarmonicMeanCenter(TDoublePoint& Center) const;
    double MinX() const;
    double MinY() const;
    void MinXY(double& X, double& Y) const;
    void FindMinXY(double& MinX, double& MinY, int& IndexOfMinX, int& IndexOfMinY) const;
    double MaxX() const;
    double MaxY() const;
    void MaxXY(double& X, double& Y) const;
};

// ---------------------------------------------------------------- lists

// An owning list of arrays. Entries handed to Add/Insert belong to the list;
// Delete and Remove give them back to the caller without freeing them.
class TArrayList {
public:
    using TEntry = TKVRCustomArray*;
    // Negative, zero or positive as the first entry sorts before, with or after the second.
    using TCompare = std::function<int(const TKVRCustomArray*, const TKVRCustomArray*)>;

    TArrayList();
    virtual ~TArrayList();
    TArrayList(const TArrayList&) = delete;
    TArrayList& operator=(const TArrayList&) = delete;

    int GetCount() const { return static_cast<int>(m_items.size()); }
    int Count() const { return GetCount(); }
    int Capacity() const { return m_capacity; }
    void SetCapacity(int n);
    bool Sorted() const { return m_sorted; }
    // Unchecked access for iteration.
    TEntry At(int i) const { return m_items[static_cast<std::size_t>(i)]; }

    virtual int Add(TEntry Entry);
    // Empties the list without freeing the entries they held.
    virtual void Clear();
    // Removes entry i without freeing it and returns it.
    virtual TEntry Delete(int i);
    // Removes and frees entry i; nothing when i is out of range.
    virtual void DeleteAndFree(int i);
    virtual void Exchange(int i, int j);
    virtual void Expand();
    virtual TEntry First() const;
    virtual int IndexOf(const TKVRCustomArray* Entry) const;
    virtual void Insert(int i, TEntry Entry);
    virtual TEntry Last() const;
    // To is clamped into the list, then the entry moves.
    virtual void Move(int From, int To);
    virtual void Shuffle();
    virtual int Remove(const TKVRCustomArray* Entry);
    virtual int RemoveAndFree(const TKVRCustomArray* Entry);
    // New entries are null; entries dropped from the end are freed.
    virtual void SetCount(int n);
    virtual void Pack();
    virtual void Sort(const TCompare& Compare);

protected:
    TEntry CheckedEntry(int i) const;
    void Changed() { m_sorted = false; }

private:
    void SyncCapacity();
    void FreeAll();

    std::vector<TEntry> m_items;
    int m_capacity = 0;
    bool m_sorted = false;
};

// Typed views: entry i as that array class (null when the entry is another kind).
class TIntegerArrayList : public TArrayList {
public:
    TIntegerArray* GetItem(int i) const { return dynamic_cast<TIntegerArray*>(CheckedEntry(i)); }
};

class TDoubleArrayList : public TArrayList {
public:
    TDoubleArray* GetItem(int i) const { return dynamic_cast<TDoubleArray*>(CheckedEntry(i)); }
};

class TDoublePointArrayList : public TArrayList {
public:
    TDoublePointArray* GetItem(int i) const { return dynamic_cast<TDoublePointArray*>(CheckedEntry(i)); }
};
