/*
 * Exercises the growable typed arrays and the pointer lists that own them. Most tests build a
 * small array, change it, and compare its contents as a plain vector. Expected failures go through
 * a wrapper that turns a thrown EArrayError into its text, so one comparison shows both that the
 * call raised and which rule it broke. Arrays and lists share two such texts, and the split
 * between them is part of the contract. Tests that compare shuffled orders seed RandomGenerator
 * first, because its state is shared by whoever draws from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

#include "model/DynamicArrayUnit.h"
#include "model/RandomGenerator.h"

namespace {

// Expected for a negative or over-limit index or size. The same text also covers a coordinate too
// large for an integer point and a list capacity below the current count.
const QString kRange = QStringLiteral("Array size out of allowed range of 0 to 1.6 x 10^7");
// Expected when the index lies within the allowed range but the container does not hold it, and
// when the extent of an empty array is requested.
const QString kBounds = QStringLiteral("Requested item exceeds array bounds.");

// Runs f and returns the text of the EArrayError it raised ("" when none).
template <typename F>
QString ErrorText(F&& f) {
    // Just EArrayError is turned into text; another exception type leaves the helper and fails the
    // calling test. Because a normal return gives an empty string, comparing with a non-empty text
    // also proves that f threw.
    try {
        f();
    } catch (const EArrayError& e) {
        return e.Message();
    }
    return QString();
}

TIntegerArray Ints(std::initializer_list<int> values) {
    TIntegerArray a;
    for (int v : values) a.Add(v);
    return a;
}

// Copying element by element into vector<int> gives the comparisons one fixed type, whatever
// element type ToVector returns.
std::vector<int> Items(const TIntegerArray& a) {
    const auto v = a.ToVector();
    return std::vector<int>(v.begin(), v.end());
}

} // namespace

// Element sizes are pinned because AssignArray and LoadFromBytes work in bytes: a point is two
// 4-byte integers (8), a double point is two 8-byte doubles (16).
TEST(DoubleRecords, BuildersAndLayout) {
    EXPECT_EQ(DoublePoint(1, 2), (TDoublePoint{1, 2}));
    EXPECT_EQ(DoubleRect(1, 2, 3, 4), (TDoubleRect{1, 2, 3, 4}));
    const TDoubleRange r = DoubleRange(-5, 7);
    EXPECT_EQ(r.X, -5);
    EXPECT_EQ(r.Y, 7);
    EXPECT_EQ(TDoubleArray(3).ElementSize(), 8);
    EXPECT_EQ(TIntegerArray(3).ElementSize(), 4);
    EXPECT_EQ(TPointArray(3).ElementSize(), 8);
    EXPECT_EQ(TDoublePointArray(3).ElementSize(), 16);
}

TEST(IntegerArray, CreateClampsNegativeCountAndZeroes) {
    // The constructor turns a negative count into an empty array, whereas SetCount(-1) raises the
    // range error. Keep the two behaviours apart.
    EXPECT_EQ(TIntegerArray(-4).Count(), 0);
    TIntegerArray a(3);
    EXPECT_EQ(Items(a), (std::vector<int>{0, 0, 0}));
}

TEST(IntegerArray, SetItemBeyondEndGrowsWithZeros) {
    TIntegerArray a = Ints({1, 2});
    // Writing past the end is a way to grow: index 5 on two items makes the count 6 and zeroes
    // indexes 2 to 4. Reading past the end raises instead.
    a.SetItem(5, 7);
    EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 0, 0, 0, 7}));
}

TEST(IntegerArray, IndexChecksGiveTheSharedTexts) {
    TIntegerArray empty;
    TIntegerArray two = Ints({1, 2});
    struct Case { const char* what; std::function<void()> op; QString text; };
    // The range check comes before the bounds check, so the largest int gives the range text
    // although the array does not hold it either. Index 2 of two items is a permitted index that
    // is simply absent, hence the bounds text. Inserting at the count itself is allowed, so 3 is
    // the first position that fails here.
    const Case cases[] = {
        {"get 0 of empty", [&] { empty.GetItem(0); }, kBounds},
        {"get -1", [&] { two.GetItem(-1); }, kRange},
        {"get past end", [&] { two.GetItem(2); }, kBounds},
        {"get above max index", [&] { two.GetItem(std::numeric_limits<int>::max()); }, kRange},
        {"set -1", [&] { two.SetItem(-1, 3); }, kRange},
        {"exchange past end", [&] { two.Exchange(0, 5); }, kBounds},
        {"insert past end", [&] { two.InsertItem(3); }, kBounds},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorText(c.op), c.text) << c.what;
    // The lambdas share one array by reference, so a single check after the loop shows that no
    // failing call left a change behind.
    EXPECT_EQ(Items(two), (std::vector<int>{1, 2})) << "a failed check changes nothing";
}

TEST(IntegerArray, GrowingPastTheSizeLimitRaisesInsteadOfAllocating) {
    TIntegerArray a = Ints({4});
    // The limit is the one the range text names: 1.6 x 10^7 items.
    EXPECT_EQ(ErrorText([&] { a.SetItem(16000000, 1); }), kRange);
    // Two billion still fits an int, but its size in bytes does not, so the item count has to be
    // checked before a byte size is computed in int.
    EXPECT_EQ(ErrorText([&] { a.SetItem(2000000000, 1); }), kRange);
    EXPECT_EQ(ErrorText([&] { a.SetCount(16000001); }), kRange);
    EXPECT_EQ(ErrorText([&] { a.SetCount(-1); }), kRange);
    EXPECT_EQ(ErrorText([] { TDoubleArray big(20000000); }), kRange);
    EXPECT_EQ(Items(a), (std::vector<int>{4}));
    // Index 15999999 brings the count to exactly 16000000, which really allocates about 64 MB. The
    // array is then full, so the next Add has to raise.
    a.SetItem(15999999, 2); // the last allowed index
    EXPECT_EQ(a.Count(), 16000000);
    EXPECT_EQ(ErrorText([&] { a.Add(1); }), kRange);
}

TEST(CustomArray, DeleteAndKeepRangeClampBothEnds) {
    struct Case { const char* what; bool keep; int first, last; std::vector<int> expected; };
    // Reversed ends are swapped: deleting 3 to 1 removes items 1, 2 and 3 and leaves 0 and 4.
    // Partly outside ranges are cut to the array. A range wholly outside changes nothing, even for
    // KeepRange, so keeping 6 to 8 leaves all five items instead of emptying the array.
    const Case cases[] = {
        {"reversed delete", false, 3, 1, {0, 4}},
        {"delete clamps last", false, 1, 100, {0}},
        {"delete clamps first", false, -3, 1, {2, 3, 4}},
        {"delete outside above", false, 7, 9, {0, 1, 2, 3, 4}},
        {"delete outside below", false, -5, -2, {0, 1, 2, 3, 4}},
        {"delete everything", false, -10, 10, {}},
        {"keep middle", true, 1, 3, {1, 2, 3}},
        {"keep reversed", true, 3, 1, {1, 2, 3}},
        {"keep clamps first", true, -2, 1, {0, 1}},
        {"keep clamps last", true, 3, 50, {3, 4}},
        {"keep outside", true, 6, 8, {0, 1, 2, 3, 4}},
        {"keep outside below", true, -8, -6, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        TIntegerArray a = Ints({0, 1, 2, 3, 4});
        if (c.keep) a.KeepRange(c.first, c.last);
        else a.DeleteRange(c.first, c.last);
        EXPECT_EQ(Items(a), c.expected) << c.what;
    }
}

TEST(CustomArray, InsertExchangeReverseAndAssign) {
    TIntegerArray a = Ints({1, 2, 3});
    // InsertItem opens a slot and SetItem then fills it, so the test relies on no particular value
    // in the new slot. The later insert at 4 equals the count at that point and appends.
    a.InsertItem(1);
    a.SetItem(1, 9);
    a.InsertItem(4);
    a.SetItem(4, 8);
    EXPECT_EQ(Items(a), (std::vector<int>{1, 9, 2, 3, 8}));
    // Traced: deleting item 0 gives 9, 2, 3, 8; exchanging 0 and 3 gives 8, 2, 3, 9; exchanging 2
    // with itself leaves that as it is.
    a.DeleteItem(0);
    a.Exchange(0, 3);
    a.Exchange(2, 2);
    EXPECT_EQ(Items(a), (std::vector<int>{8, 2, 3, 9}));
    a.Reverse();
    EXPECT_EQ(Items(a), (std::vector<int>{9, 3, 2, 8}));

    TIntegerArray copy = Ints({5});
    copy.AssignArray(a);
    EXPECT_EQ(Items(copy), Items(a));
    // A byte copy between element sizes keeps the bytes: two integers make one double's worth.
    TDoubleArray d;
    // Three integers are 12 bytes, which hold one whole 8-byte double; the 4 bytes of the 7 are
    // dropped without an error.
    d.AssignArray(Ints({0, 0, 7}));
    EXPECT_EQ(d.Count(), 1);
}

TEST(CustomArray, BytesRoundTripAndRejectPartialItems) {
    TDoublePointArray a;
    a.Add(1.5, -2);
    a.Add(3, 4);
    const QByteArray bytes = a.ToBytes();
    EXPECT_EQ(bytes.size(), 32);
    TDoublePointArray b;
    b.LoadFromBytes(bytes.constData(), bytes.size());
    EXPECT_EQ(b.GetItem(1), DoublePoint(3, 4));
    // 31 is not a multiple of the 16-byte item, so the load is refused, and b keeps the two points
    // it already had.
    EXPECT_THROW(b.LoadFromBytes(bytes.constData(), 31), EArrayError);
    EXPECT_EQ(b.Count(), 2);
}

TEST(CustomArray, ShuffleIsAPermutationDrivenBySeed) {
    TIntegerArray a;
    for (int i = 0; i < 50; ++i) a.Add(i);
    RandomGenerator::Seed(3);
    a.Shuffle();
    auto v = Items(a);
    std::vector<int> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(sorted, expected);
    // This holds because the seed is fixed. Another generator or shuffle order could in principle
    // return the input order, but with 50 items that is negligible.
    EXPECT_NE(v, expected);

    TIntegerArray again;
    for (int i = 0; i < 50; ++i) again.Add(i);
    // The first shuffle advanced the generator, so the same seed has to be set again to get the
    // same order.
    RandomGenerator::Seed(3);
    again.Shuffle();
    EXPECT_EQ(Items(again), v);

    for (int n : {0, 1}) {
        TIntegerArray small(n);
        small.Shuffle();
        EXPECT_EQ(small.Count(), n);
    }
}

TEST(IntegerArray, SortsAscending) {
    TIntegerArray a = Ints({5, -3, 9, 0, -3, 12, 1});
    a.Sort();
    EXPECT_EQ(Items(a), (std::vector<int>{-3, -3, 0, 1, 5, 9, 12}));
}

TEST(DoubleArray, NaNReadsAsZeroAndSortsAsZero) {
    TDoubleArray a;
    a.Add(2.5);
    // A stored NaN compares false with everything and would break the ordering a sort needs.
    // Treated as 0, it lands between -1 and 2.5.
    a.Add(std::nan(""));
    a.Add(-1);
    EXPECT_EQ(a.GetItem(1), 0.0);
    a.Sort();
    EXPECT_EQ(a.ToVector(), (std::vector<double>{-1, 0, 2.5}));
}

TEST(DoubleArray, AsArrayNeedsATargetAndResizesIt) {
    TDoubleArray a;
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0}) a.Add(v);
    // The target's old size does not matter as long as it is not empty: three items become five.
    // An empty vector counts as no target and raises.
    std::vector<double> target(3, 9.0);
    a.AsArray(target);
    EXPECT_EQ(target, (std::vector<double>{1, 2, 3, 4, 5}));
    std::vector<double> empty;
    EXPECT_EQ(ErrorText([&] { a.AsArray(empty); }), QStringLiteral("Array sent to AsArray method can not be nil."));
}

TEST(DoublePointArray, IndexOfReturnsTheLastMatchFromStart) {
    TDoublePointArray a;
    a.Add(1, 1);
    a.Add(5, 5);
    a.Add(1, 1);
    struct Case { int start; TDoublePoint p; double tol; int expected; };
    // Points 0 and 2 are equal, and the later one is returned. A start beyond the end finds
    // nothing, a negative start searches from the beginning, and a tolerance of 0 selects the
    // default. With 0.5, offsets of 0.4 and 0.3 still match.
    const Case cases[] = {
        {0, {1, 1}, 0, 2},
        {3, {1, 1}, 0, -1},
        {0, {5 + 5e-8, 5}, 0, 1},     // default tolerance 1e-7
        {0, {5 + 2e-7, 5}, 0, -1},
        {0, {5.4, 4.7}, 0.5, 1},
        {-2, {5, 5}, 0, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(a.IndexOf(c.start, c.p, c.tol), c.expected) << c.start;
}

TEST(DoublePointArray, SortByXThenY) {
    TDoublePointArray a;
    a.Add(2, 1);
    a.Add(1, 5);
    a.Add(1, 3);
    a.Sort();
    EXPECT_EQ(a.GetItem(0), DoublePoint(1, 3));
    EXPECT_EQ(a.GetItem(1), DoublePoint(1, 5));
    EXPECT_EQ(a.GetItem(2), DoublePoint(2, 1));
}

TEST(DoublePointArray, ExtentAndConversions) {
    TDoublePointArray a;
    EXPECT_EQ(ErrorText([&] { a.Extent(); }), kBounds);
    a.Add(3, 4);
    EXPECT_EQ(a.Extent(), DoubleRect(3, 4, 3, 4));
    a.Add(-1, 10);
    a.Add(7, 2.5);
    a.Add(0, 5);
    EXPECT_EQ(a.Extent(), DoubleRect(-1, 2.5, 7, 10));
    EXPECT_EQ(a.IntPoint(2), (TPoint{7, 2})); // 2.5 rounds half to even
    // Four points are present, so writing index 6 makes seven, with zero points at 4 and 5.
    // FillZero later clears the values but keeps the count, which is why item 6 can still be read.
    a.SetItem(6, DoublePoint(9, 9));
    EXPECT_EQ(a.GetItem(5), DoublePoint(0, 0));
    a.FillZero();
    EXPECT_EQ(a.GetItem(6), DoublePoint(0, 0));
    // 1e12 does not fit a 32-bit integer, so the conversion raises instead of returning a wrapped
    // coordinate.
    a.SetItem(0, DoublePoint(1e12, 0));
    EXPECT_EQ(ErrorText([&] { a.IntPoint(0); }), kRange);
}

TEST(PointArray, DoublePointsAndExtentFromIntegers) {
    TPointArray a;
    a.Add(TPoint{2, -3});
    a.Add(TPoint{-4, 8});
    // Reading through the base class shows that callers can take double or integer points without
    // knowing how the array stores them.
    const TKVRCustomPointArray& base = a;
    EXPECT_EQ(base.DoublePointAt(1), DoublePoint(-4, 8));
    EXPECT_EQ(base.IntPoint(0), (TPoint{2, -3}));
    EXPECT_EQ(base.Extent(), DoubleRect(-4, -3, 2, 8));
    EXPECT_EQ(ErrorText([&] { a.GetItem(2); }), kBounds);
}

namespace {
// An entry that records its destruction order.
struct TTracked : TIntegerArray {
    TTracked(std::vector<int>* log, int id) : TIntegerArray(0), Log(log), Id(id) {}
    // Runs when the list deletes the entry through a base pointer, so the log shows the real order
    // of freeing. The log must outlive the entries.
    ~TTracked() override { Log->push_back(Id); }
    std::vector<int>* Log;
    int Id;
};
} // namespace

TEST(ArrayList, OwnsAndFreesLastFirst) {
    std::vector<int> freed;
    {
        TIntegerArrayList list;
        for (int i = 0; i < 3; ++i) list.Add(new TTracked(&freed, i));
        list.DeleteAndFree(7); // out of range: nothing
        EXPECT_EQ(list.Count(), 3);
        // Delete takes the entry out without freeing it and hands ownership back, so the test
        // deletes it. The list's destructor then frees the rest from the end, giving 1, 2, 0.
        auto* kept = list.Delete(1);
        EXPECT_EQ(list.Count(), 2);
        delete kept;
    }
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 0}));
}

TEST(ArrayList, MoveClampsAndSortedFlagFollowsChanges) {
    TDoubleArrayList list;
    std::vector<TKVRCustomArray*> e;
    for (int n : {3, 1, 2}) {
        e.push_back(new TDoubleArray(n));
        list.Add(e.back());
    }
    // Target 99 is cut to the last index, so the entries with 3, 1 and 2 items become 1, 2, 3.
    list.Move(0, 99);
    EXPECT_EQ(list.At(2), e[0]);
    EXPECT_EQ(list.At(0), e[1]);
    list.Sort([](const TKVRCustomArray* a, const TKVRCustomArray* b) { return a->Count() - b->Count(); });
    EXPECT_TRUE(list.Sorted());
    EXPECT_EQ(list.GetItem(0)->Count(), 1);
    EXPECT_EQ(list.GetItem(2)->Count(), 3);
    list.Exchange(0, 1);
    EXPECT_FALSE(list.Sorted());
    EXPECT_EQ(list.IndexOf(e[2]), 0);
    EXPECT_EQ(list.RemoveAndFree(e[2]), 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Remove(e[2]), -1);
}

TEST(ArrayList, CountCapacityPackAndChecks) {
    TDoublePointArrayList list;
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    list.SetCount(3);
    EXPECT_EQ(list.Count(), 3);
    // Three empty slots plus this entry make four; Pack drops the null ones and leaves the entry
    // at index 0.
    list.Insert(1, new TDoublePointArray(2));
    list.Pack();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0)->Count(), 2);
    EXPECT_EQ(list.First(), list.Last());
    EXPECT_EQ(ErrorText([&] { list.GetItem(1); }), kBounds);
    EXPECT_EQ(ErrorText([&] { list.GetItem(-1); }), kRange);
    EXPECT_EQ(ErrorText([&] { list.Insert(5, nullptr); }), kBounds);
    // The list accepts and owns an array of any class; its typed GetItem answers null for a
    // mismatch, so callers must test the result.
    list.Add(new TDoubleArray(1));
    EXPECT_EQ(list.GetItem(1), nullptr) << "an entry of another class is not a point array";
    list.SetCapacity(40);
    EXPECT_EQ(list.Capacity(), 40);
    list.Expand();
    EXPECT_EQ(list.Capacity(), 56);
    // Two entries are held, so a capacity of 1 would lose one and is refused.
    EXPECT_EQ(ErrorText([&] { list.SetCapacity(1); }), kRange);
    list.SetCount(1); // frees the dropped entry
    EXPECT_EQ(list.Count(), 1);
    auto* keep = list.Delete(0);
    delete keep;
    list.Clear();
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(ArrayList, ShuffleKeepsEveryEntry) {
    TArrayList list;
    std::vector<TKVRCustomArray*> e;
    for (int i = 0; i < 20; ++i) {
        e.push_back(new TIntegerArray(i));
        list.Add(e.back());
    }
    RandomGenerator::Seed(11);
    list.Shuffle();
    std::vector<TKVRCustomArray*> now;
    for (int i = 0; i < list.Count(); ++i) now.push_back(list.At(i));
    EXPECT_NE(now, e);
    // Ordering both vectors by address removes the effect of the shuffle; they match only if no
    // entry was lost or doubled.
    std::sort(now.begin(), now.end());
    std::sort(e.begin(), e.end());
    EXPECT_EQ(now, e);
}
