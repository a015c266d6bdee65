// Multi-key sort of a table's active view.
#include "model/DataFields.h"
#include "model/TableValues.h"

#include <algorithm>
#include <numeric>

using namespace TableValues;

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
    // Stable, and it draws nothing from the program-wide random generator.
    std::vector<CellKey> keys(n * keyCount);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < keyCount; ++k)
            if (columns[k]) keys[i * keyCount + k] = KeyOf(*columns[k], list[i]->CellBytes(columns[k]->Index()));
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const CellKey* ka = &keys[size_t(a) * keyCount];
        const CellKey* kb = &keys[size_t(b) * keyCount];
        for (size_t k = 0; k < keyCount; ++k) {
            const int c = CompareKeys(ka[k], kb[k]);
            if (c != 0) return ascending[k] ? c < 0 : c > 0;
        }
        return false;
    });
    std::vector<TKVRDataRecord*> sorted(n);
    for (size_t i = 0; i < n; ++i) {
        sorted[i] = list[order[i]];
        if (m_filtered)
            sorted[i]->m_viewHint = int(i);
        else
            sorted[i]->m_allHint = int(i);
    }
    list.swap(sorted);
}
