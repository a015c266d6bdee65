// Multi-key sort of a table's active view.
#include "model/DataFields.h"
#include "model/TableValues.h"

#include <algorithm>

using namespace TableValues;

namespace {
// A key with the first eight bytes of a text, lower-cased and packed big-endian,
// so most text comparisons end on one integer comparison.
struct SortKey {
    CellKey key;
    std::uint64_t prefix = 0;
    bool asciiPrefix = false;
};

SortKey makeKey(const CellKey& k) {
    SortKey s{k, 0, false};
    if (k.kind != KeyKind::Text) return s;
    s.asciiPrefix = true;
    for (size_t i = 0; i < 8; ++i) {
        unsigned char c = i < k.text.size() ? static_cast<unsigned char>(k.text[i]) : 0;
        if (c & 0x80) {
            s.asciiPrefix = false;
            break;
        }
        if (c >= 'A' && c <= 'Z') c = c + 32;
        s.prefix = (s.prefix << 8) | c;
    }
    return s;
}

int compareSortKeys(const SortKey& a, const SortKey& b) {
    if (a.key.kind == KeyKind::Text && b.key.kind == KeyKind::Text && a.asciiPrefix && b.asciiPrefix &&
        a.prefix != b.prefix)
        return a.prefix < b.prefix ? -1 : 1;
    return CompareKeys(a.key, b.key);
}
} // namespace

void TKVRRecords::Sort(const std::vector<bool>& Ascending, const QString& FieldNames) {
    First();
    if (!m_table || FieldNames.isEmpty()) return;
    // Key names are taken exactly as written between the commas.
    const QStringList names = FieldNames.split(QLatin1Char(','));
    std::vector<TKVRDataField*> columns;
    std::vector<bool> ascending;
    for (qsizetype k = 0; k < names.size(); ++k) {
        columns.push_back(m_table->FieldByName(names[k]));
        ascending.push_back(size_t(k) < Ascending.size() ? Ascending[size_t(k)] : true);
    }
    auto& list = m_filtered ? m_view : m_all;
    const size_t n = list.size();
    const size_t keyCount = columns.size();
    if (n < 2) return;

    // Each record's key values are read once; the sort compares them. The
    // order is lexicographic over the keys, which is the same as ordering by
    // the first key and then each run of equal earlier keys by the next key.
    // Fully equal records keep their order, and nothing is drawn from the
    // program-wide random generator.
    std::vector<SortKey> keys(n * keyCount);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < keyCount; ++k)
            if (columns[k]) keys[i * keyCount + k] = makeKey(KeyOf(*columns[k], list[i]->CellBytes(columns[k]->Index())));
    // The first key travels with the item, so most comparisons touch nothing else.
    struct Item {
        SortKey first;
        const SortKey* keys;
        std::uint32_t index;
    };
    std::vector<Item> items(n);
    for (size_t i = 0; i < n; ++i) items[i] = {keys[i * keyCount], &keys[i * keyCount], std::uint32_t(i)};
    const bool firstAscending = ascending[0];
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        const int c0 = compareSortKeys(a.first, b.first);
        if (c0 != 0) return firstAscending ? c0 < 0 : c0 > 0;
        for (size_t k = 1; k < keyCount; ++k) {
            const int c = compareSortKeys(a.keys[k], b.keys[k]);
            if (c != 0) return ascending[k] ? c < 0 : c > 0;
        }
        return a.index < b.index;
    });
    std::vector<TKVRDataRecord*> sorted(n);
    for (size_t i = 0; i < n; ++i) {
        sorted[i] = list[items[i].index];
        if (m_filtered)
            sorted[i]->m_viewHint = int(i);
        else
            sorted[i]->m_allHint = int(i);
    }
    list.swap(sorted);
}
