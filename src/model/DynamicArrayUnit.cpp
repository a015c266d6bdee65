/*
 * Stores arrays of fixed-size items in one byte buffer and builds integer, double and point arrays
 * on top of it, along with a list of pointers to such arrays. Typed getters copy an item out
 * through ReadRaw, which checks the index, while WriteRaw first grows the buffer to reach the
 * index. Index and count errors come in two kinds: a value beyond the fixed limits, and an index
 * beyond the current count. The list deletes the entries it still holds when it is destroyed, but
 * several of its methods release entries without deleting them, so ownership depends on the call
 * used.
 */
#include "model/DynamicArrayUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/RandomGenerator.h"

// ---------------------------------------------------------------- errors

void RaiseArrayRangeError() { throw EArrayError(QString::fromLatin1(SArraySizeOutOfRange)); }

void RaiseArrayBoundsError() { throw EArrayError(QString::fromLatin1(SArrayItemOutOfBounds)); }

// The fixed limits are tested first, then the count: with 3 items, index -1 raises the range text
// and index 3 the bounds text.
void CheckArrayIndex(std::int64_t index, std::int64_t count) {
    if (index < 0 || index > MaxArrayIndex) RaiseArrayRangeError();
    if (index >= count) RaiseArrayBoundsError();
}

void CheckArrayCount(std::int64_t count) {
    if (count < 0 || count > MaxArrayCount) RaiseArrayRangeError();
}

// ---------------------------------------------------------------- TKVRCustomArray

TKVRCustomArray::TKVRCustomArray(int elementSize, int count) : m_elementSize(elementSize) {
    // The size is used as a divisor by AssignArray and LoadFromBytes, so zero must be refused
    // here.
    if (elementSize <= 0) throw EArrayError(QStringLiteral("Array element size must be positive."));
    SetCount(std::max(count, 0));
}

TKVRCustomArray::~TKVRCustomArray() = default;

void TKVRCustomArray::SetCount(int n) {
    if (n == GetCount()) return;
    CheckArrayCount(n);
    // Items added by growing are zero bytes; shrinking cuts items off the end.
    m_bytes.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(m_elementSize));
}

void TKVRCustomArray::AssignArray(const TKVRCustomArray& Source) {
    if (&Source == this) return;
    // Element sizes may differ: the byte content is copied and Count follows from it.
    const std::size_t whole = Source.m_bytes.size() / static_cast<std::size_t>(m_elementSize);
    // Tested before the copy, so a refused assignment leaves the old content in place. This array
    // keeps its own element size: three 16-byte items become six items in an array of 8-byte
    // elements.
    if (static_cast<std::int64_t>(whole) > MaxArrayCount) RaiseArrayRangeError();
    m_bytes = Source.m_bytes;
}

// An index outside the array is ignored, not raised, because DeleteRange clips its range.
void TKVRCustomArray::DeleteItem(int i) { DeleteRange(i, i); }

void TKVRCustomArray::DeleteRange(int First, int Last) {
    // Both ends are inclusive and may come in either order. With 5 items, (7, 3) becomes 3..7, is
    // clipped to 3..4 and leaves three items.
    if (Last < First) std::swap(First, Last);
    const int count = GetCount();
    if (Last < 0 || First >= count) return;
    First = std::max(First, 0);
    Last = std::min(Last, count - 1);
    const auto es = static_cast<std::size_t>(m_elementSize);
    m_bytes.erase(m_bytes.begin() + static_cast<std::ptrdiff_t>(First * es),
                  m_bytes.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(Last) + 1) * es));
}

void TKVRCustomArray::InsertItem(int i) {
    const int count = GetCount();
    if (i < 0 || i > MaxArrayIndex) RaiseArrayRangeError();
    // An index equal to the count is valid and appends, which is why CheckArrayIndex is not used
    // here. The new item is zero-filled.
    if (i > count) RaiseArrayBoundsError();
    CheckArrayCount(std::int64_t(count) + 1);
    const auto es = static_cast<std::size_t>(m_elementSize);
    m_bytes.insert(m_bytes.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i) * es), es, std::byte{0});
}

void TKVRCustomArray::KeepRange(int First, int Last) {
    if (Last < First) std::swap(First, Last);
    const int count = GetCount();
    if (Last < 0 || First >= count) return;
    First = std::max(First, 0);
    Last = std::min(Last, count - 1);
    // The tail goes first so that First still names the same item and fewer bytes move afterwards.
    // With 6 items, (2, 3) cuts the count to 4 and then deletes 0..1. A range wholly outside the
    // array changes nothing.
    if (Last < count - 1) SetCount(Last + 1);
    if (First > 0) DeleteRange(0, First - 1);
}

void TKVRCustomArray::Shuffle() {
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        const auto r = static_cast<int>(RandomGenerator::UniformInt(n - i));
        // For r from 0 to n - i - 1 the partner n - 1 - r lies between i and n - 1, so places
        // already settled are not disturbed. With n = 5 and i = 2, r = 0 picks 4 and r = 2 picks
        // 2.
        Exchange(i, n - 1 - r);
    }
}

void TKVRCustomArray::Reverse() {
    const int n = GetCount();
    // Stops at half the count, since going further would swap the pairs back; the middle item of
    // an odd count stays put.
    for (int i = 0; i < n / 2; ++i) Exchange(i, n - 1 - i);
}

void TKVRCustomArray::Exchange(int i, int j) {
    // swap_ranges needs ranges that do not overlap, so equal indices leave early, before any index
    // check.
    if (i == j) return;
    CheckIndex(i);
    CheckIndex(j);
    std::swap_ranges(ItemAddress(i), ItemAddress(i) + m_elementSize, ItemAddress(j));
}

QByteArray TKVRCustomArray::ToBytes() const {
    return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), static_cast<qsizetype>(m_bytes.size()));
}

void TKVRCustomArray::LoadFromBytes(const void* data, std::int64_t size) {
    // A partial item at the end is refused before anything is replaced, so the old content
    // survives the error.
    if (size < 0 || size % m_elementSize != 0)
        throw EArrayError(QStringLiteral("Byte block is not a whole number of array items."));
    CheckArrayCount(size / m_elementSize);
    const auto* begin = static_cast<const std::byte*>(data);
    // The block must not lie inside this array's own buffer, as assign overwrites that buffer
    // while reading from it.
    m_bytes.assign(begin, begin + size);
}

void TKVRCustomArray::PrepareWrite(int i) {
    if (i < 0 || i > MaxArrayIndex) RaiseArrayRangeError();
    // Writing item 5 of a 2-item array makes the count 6, with items 2 to 4 zero.
    if (i >= GetCount()) SetCount(i + 1); // checks the size limit before allocating
}

void TKVRCustomArray::ReadRaw(int i, void* target) const {
    CheckIndex(i);
    // The target must have room for a full element; the size comes from the array, not from the
    // target's type.
    std::memcpy(target, ItemAddress(i), static_cast<std::size_t>(m_elementSize));
}

void TKVRCustomArray::WriteRaw(int i, const void* source) {
    // This may reallocate the buffer, so the item address is taken afterwards and source must not
    // point into the array.
    PrepareWrite(i);
    std::memcpy(ItemAddress(i), source, static_cast<std::size_t>(m_elementSize));
}

void TKVRCustomArray::AppendRaw(const void* source) {
    const int n = GetCount();
    CheckArrayCount(std::int64_t(n) + 1);
    const auto* p = static_cast<const std::byte*>(source);
    // Here too source must lie outside the buffer, because the insert may move it.
    m_bytes.insert(m_bytes.end(), p, p + m_elementSize);
}

void TKVRCustomArray::ZeroAll() { std::fill(m_bytes.begin(), m_bytes.end(), std::byte{0}); }

// ---------------------------------------------------------------- numeric arrays

TIntegerArray::TIntegerArray(int Count) : TKVRNumericArray<std::int32_t>(Count) {}

std::int32_t TIntegerArray::GetItem(int i) const {
    std::int32_t v;
    ReadRaw(i, &v);
    return v;
}

void TIntegerArray::Sort() {
    const int n = GetCount();
    if (n < 2) return;
    std::int32_t* p = Data();
    std::make_heap(p, p + n);
    std::sort_heap(p, p + n);
}

TKVRDynIntegerArray TIntegerArray::ToVector() const { return TKVRDynIntegerArray(Data(), Data() + GetCount()); }

namespace {
// NaN stands for 0 wherever doubles are read out as values; the stored bytes stay NaN.
double Clean(double v) { return std::isnan(v) ? 0.0 : v; }
} // namespace

TDoubleArray::TDoubleArray(int Count) : TKVRNumericArray<double>(Count) {}

double TDoubleArray::GetItem(int i) const {
    double v;
    ReadRaw(i, &v);
    return Clean(v);
}

void TDoubleArray::Sort() {
    const int n = GetCount();
    if (n < 2) return;
    double* p = Data();
    // A plain < on NaN is not a valid ordering for the heap functions. Comparing the cleaned
    // values places NaN items among the zeros.
    const auto less = [](double a, double b) { return Clean(a) < Clean(b); };
    std::make_heap(p, p + n, less);
    std::sort_heap(p, p + n, less);
}

void TDoubleArray::AsArray(TKVRDynDoubleArray& Target) const {
    // The target has to hold at least one item on entry; its old size does not affect the result,
    // which is replaced as a whole.
    if (Target.empty()) throw EArrayError(QString::fromLatin1(SAsArrayNil));
    Target = ToVector();
}

TKVRDynDoubleArray TDoubleArray::ToVector() const {
    TKVRDynDoubleArray out(static_cast<std::size_t>(GetCount()));
    for (int i = 0; i < GetCount(); ++i) out[static_cast<std::size_t>(i)] = Clean(Data()[i]);
    return out;
}

// ---------------------------------------------------------------- point arrays

void TKVRCustomPointArray::GetExtent(TDoubleRect& /*Rect*/) const {}

TDoubleRect TKVRCustomPointArray::ScanExtent() const {
    const int n = GetCount();
    TDoublePoint a, b;
    // Points are fetched through GetDoublePoint, so integer and double arrays share this scan.
    GetDoublePoint(0, a); // raises the bounds text when empty
    GetDoublePoint(n - 1, b);
    TDoubleRect r{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
    // The first and last points already seeded the rectangle, so only the inner ones are left.
    // With a single point both seeds are the same and the loop does not run.
    for (int i = 1; i < n - 1; ++i) {
        TDoublePoint p;
        GetDoublePoint(i, p);
        r.XMin = std::min(r.XMin, p.X);
        r.YMin = std::min(r.YMin, p.Y);
        r.XMax = std::max(r.XMax, p.X);
        r.YMax = std::max(r.YMax, p.Y);
    }
    return r;
}

TPointArray::TPointArray(int Count) : TKVRCustomPointArray(sizeof(TPoint), Count < 0 ? 0 : Count) {}

void TPointArray::GetItem(int i, TPoint& Point) const { ReadRaw(i, &Point); }

TPoint TPointArray::GetItem(int i) const {
    TPoint p;
    ReadRaw(i, &p);
    return p;
}

void TPointArray::GetExtent(TDoubleRect& Rect) const { Rect = ScanExtent(); }

void TPointArray::GetIntPoint(int i, TPoint& Point) const { ReadRaw(i, &Point); }

void TPointArray::GetDoublePoint(int i, TDoublePoint& Point) const {
    const TPoint p = GetItem(i);
    Point = TDoublePoint{double(p.X), double(p.Y)};
}

TDoublePointArray::TDoublePointArray(int Count) : TKVRCustomPointArray(sizeof(TDoublePoint), Count < 0 ? 0 : Count) {}

void TDoublePointArray::GetItem(int i, TDoublePoint& Point) const { ReadRaw(i, &Point); }

TDoublePoint TDoublePointArray::GetItem(int i) const {
    TDoublePoint p;
    ReadRaw(i, &p);
    return p;
}

int TDoublePointArray::IndexOf(int Start, const TDoublePoint& Point, double Tolerance) const {
    // Zero selects a default tolerance. The test is a square box with its edges included, not a
    // distance.
    if (Tolerance == 0.0) Tolerance = 1e-7;
    const int n = GetCount();
    const TDoublePoint* p = Data();
    int found = -1;
    // The scan goes on after a hit, so the highest matching index is returned: for (1,1), (2,2),
    // (1,1) a search for (1,1) from 0 gives 2.
    for (int i = std::max(Start, 0); i < n; ++i)
        if (std::abs(p[i].X - Point.X) <= Tolerance && std::abs(p[i].Y - Point.Y) <= Tolerance) found = i;
    return found;
}

void TDoublePointArray::GetExtent(TDoubleRect& Rect) const { Rect = ScanExtent(); }

namespace {
// Nearest integer, halves to even, kept inside the 32-bit range.
std::int32_t RoundToInt32(double v) {
    const double r = std::nearbyint(v);
    // Written as a negated range test so that NaN, which fails every comparison, raises too.
    // Converting such values to an integer would be undefined.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) RaiseArrayRangeError();
    return static_cast<std::int32_t>(r);
}
} // namespace

void TDoublePointArray::GetIntPoint(int i, TPoint& Point) const {
    const TDoublePoint p = GetItem(i);
    Point = TPoint{RoundToInt32(p.X), RoundToInt32(p.Y)};
}

void TDoublePointArray::GetDoublePoint(int i, TDoublePoint& Point) const { ReadRaw(i, &Point); }

void TDoublePointArray::Sort() {
    const int n = GetCount();
    if (n < 2) return;
    auto* p = reinterpret_cast<TDoublePoint*>(Memory());
    // Orders by X, then by Y among equal X: (1,5), (0,9), (1,2) becomes (0,9), (1,2), (1,5).
    const auto less = [](const TDoublePoint& a, const TDoublePoint& b) {
        return a.X < b.X || (a.X == b.X && a.Y < b.Y);
    };
    std::make_heap(p, p + n, less);
    std::sort_heap(p, p + n, less);
}

// ---------------------------------------------------------------- TArrayList

TArrayList::TArrayList() = default;

// Entries still in the list belong to it and are deleted here; null entries do no harm.
TArrayList::~TArrayList() { FreeAll(); }

void TArrayList::FreeAll() {
    // Last entry first.
    while (!m_items.empty()) {
        delete m_items.back();
        m_items.pop_back();
    }
}

// Brings the reported capacity in line with the vector's after it may have grown by itself,
// limited so that it fits an int.
void TArrayList::SyncCapacity() { m_capacity = static_cast<int>(std::min<std::size_t>(m_items.capacity(), MaxArrayIndex)); }

void TArrayList::SetCapacity(int n) {
    if (n < GetCount() || n > MaxArrayCount) RaiseArrayRangeError();
    // Memory is only ever added here. A smaller n is just recorded in m_capacity and the vector
    // keeps its allocation.
    if (static_cast<std::size_t>(n) > m_items.capacity()) m_items.reserve(static_cast<std::size_t>(n));
    m_capacity = n;
}

TArrayList::TEntry TArrayList::CheckedEntry(int i) const {
    CheckArrayIndex(i, GetCount());
    return m_items[static_cast<std::size_t>(i)];
}

int TArrayList::Add(TEntry Entry) {
    CheckArrayCount(std::int64_t(GetCount()) + 1);
    m_items.push_back(Entry);
    SyncCapacity();
    Changed();
    return GetCount() - 1;
}

void TArrayList::Clear() {
    // Drops the pointers without deleting the arrays, unlike SetCount(0), so the caller must still
    // hold them.
    m_items.clear();
    m_items.shrink_to_fit();
    m_capacity = 0;
    Changed();
}

TArrayList::TEntry TArrayList::Delete(int i) {
    TEntry e = CheckedEntry(i);
    m_items.erase(m_items.begin() + i);
    Changed();
    // The array itself lives on, and the caller takes over its ownership.
    return e;
}

void TArrayList::DeleteAndFree(int i) {
    // RemoveAndFree relies on this silent return when its search yields -1.
    if (i < 0 || i >= GetCount()) return;
    delete Delete(i);
}

void TArrayList::Exchange(int i, int j) {
    // Called just for the index check; both must pass before anything is swapped.
    CheckedEntry(i);
    CheckedEntry(j);
    std::swap(m_items[static_cast<std::size_t>(i)], m_items[static_cast<std::size_t>(j)]);
    Changed();
}

void TArrayList::Expand() {
    // Growth step of a plain pointer list: 4, 16 or a quarter of the capacity.
    const int cap = m_capacity;
    // A capacity of 8 grows to 12, 64 to 80 and 100 to 125.
    const int delta = cap > 64 ? cap / 4 : (cap > 8 ? 16 : 4);
    SetCapacity(static_cast<int>(std::min<std::int64_t>(std::int64_t(cap) + delta, MaxArrayCount)));
}

// Null can mean an empty list or a null entry in first place.
TArrayList::TEntry TArrayList::First() const { return m_items.empty() ? nullptr : m_items.front(); }

TArrayList::TEntry TArrayList::Last() const { return m_items.empty() ? nullptr : m_items.back(); }

int TArrayList::IndexOf(const TKVRCustomArray* Entry) const {
    // Compares addresses, not content, and finds the first match; searching for null finds the
    // first null slot.
    const auto it = std::find(m_items.begin(), m_items.end(), Entry);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

void TArrayList::Insert(int i, TEntry Entry) {
    if (i < 0 || i > MaxArrayIndex) RaiseArrayRangeError();
    // An index equal to the count appends the entry.
    if (i > GetCount()) RaiseArrayBoundsError();
    CheckArrayCount(std::int64_t(GetCount()) + 1);
    m_items.insert(m_items.begin() + i, Entry);
    SyncCapacity();
    Changed();
}

void TArrayList::Move(int From, int To) {
    // Also guarantees at least one entry, without which the clamp limits below would be reversed.
    CheckedEntry(From);
    To = std::clamp(To, 0, GetCount() - 1);
    if (From == To) return;
    TEntry e = m_items[static_cast<std::size_t>(From)];
    m_items.erase(m_items.begin() + From);
    // To is the final position, counted after the removal: moving 0 to 2 in A B C D gives B C A D.
    // The largest To, count - 1, is then the end of the shortened list.
    m_items.insert(m_items.begin() + To, e);
    Changed();
}

void TArrayList::Shuffle() {
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        const auto r = static_cast<int>(RandomGenerator::UniformInt(n - i));
        // Same scheme as TKVRCustomArray::Shuffle, swapping pointers only; the arrays stay where
        // they are in memory.
        std::swap(m_items[static_cast<std::size_t>(i)], m_items[static_cast<std::size_t>(n - 1 - r)]);
    }
}

int TArrayList::Remove(const TKVRCustomArray* Entry) {
    const int i = IndexOf(Entry);
    // Takes out the first occurrence without deleting the array; -1 tells the caller that it was
    // not found.
    if (i >= 0) Delete(i);
    return i;
}

int TArrayList::RemoveAndFree(const TKVRCustomArray* Entry) {
    const int i = IndexOf(Entry);
    DeleteAndFree(i);
    return i;
}

void TArrayList::SetCount(int n) {
    CheckArrayCount(n);
    // Shrinking deletes the surplus arrays from the end, while growing adds null entries that
    // later code has to expect.
    while (GetCount() > n) {
        delete m_items.back();
        m_items.pop_back();
    }
    m_items.resize(static_cast<std::size_t>(n), nullptr);
    SyncCapacity();
}

void TArrayList::Pack() {
    // Removes the null entries and keeps the order of the rest.
    m_items.erase(std::remove(m_items.begin(), m_items.end(), nullptr), m_items.end());
    Changed();
}

void TArrayList::Sort(const TCompare& Compare) {
    // A negative Compare result puts a before b, and entries that compare equal keep their order.
    // Null entries are passed to Compare as well, so it must cope with them if the list has not
    // been packed.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [&](const TKVRCustomArray* a, const TKVRCustomArray* b) { return Compare(a, b) < 0; });
    m_sorted = true;
}
