// Multi-key sort of a table's active view.
#include "model/DataFields.h"
#include "model/TableValues.h"

#include <algorithm>
#include <bit>

using namespace TableValues;

namespace {
// Each record's key values are read once into one column of packed keys per
// sort key. A key is a tag and a 64-bit word:
//   - empty (Null) values: tag 0;
//   - numbers: tag 1, the word orders as the number does (equal words, equal numbers);
//   - texts: tag 2 when their first eight bytes are ASCII, the word then holding
//     those bytes lower-cased and packed big-endian, so two such texts that
//     differ there are ordered by the words alone; tag 3 otherwise. The full
//     text is kept for the comparisons the words cannot decide.
// The order is that of CompareKeys: Null < numbers < texts, numbers
// numerically, texts ignoring case with ties broken by code point.
enum : std::uint8_t { kTagNull = 0, kTagNumber = 1, kTagAsciiText = 2, kTagText = 3 };

std::uint8_t rankOf(std::uint8_t tag) { return tag == kTagText ? std::uint8_t(kTagAsciiText) : tag; }

std::uint64_t numberWord(double x) {
    if (x == 0) x = 0; // -0 and 0 are equal keys
    const auto bits = std::bit_cast<std::uint64_t>(x);
    return (bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63);
}

struct KeyColumn {
    const TKVRDataField* field = nullptr; // null: no such column, every key is Null
    bool ascending = true;
    std::vector<std::uint64_t> words;
    std::vector<std::uint8_t> tags;
    std::vector<std::string_view> texts; // filled for text keys only

    void resize(size_t n) {
        words.assign(n, 0);
        tags.assign(n, kTagNull);
    }

    void read(size_t i, std::string_view raw) {
        const CellKey key = KeyOf(*field, raw);
        switch (key.kind) {
        case KeyKind::Null:
            return;
        case KeyKind::Number:
            tags[i] = kTagNumber;
            words[i] = numberWord(key.number);
            return;
        case KeyKind::Text:
            break;
        }
        if (texts.empty()) texts.resize(tags.size());
        texts[i] = key.text;
        std::uint64_t prefix = 0;
        for (size_t k = 0; k < 8; ++k) {
            unsigned char c = k < key.text.size() ? static_cast<unsigned char>(key.text[k]) : 0;
            if (c & 0x80) {
                tags[i] = kTagText;
                return;
            }
            if (c >= 'A' && c <= 'Z') c = c + 32;
            prefix = (prefix << 8) | c;
        }
        tags[i] = kTagAsciiText;
        words[i] = prefix;
    }

    // Compares the keys of positions i and j, whose tags and words are given.
    int compare(std::uint8_t ta, std::uint64_t wa, size_t i, std::uint8_t tb, std::uint64_t wb, size_t j) const {
        const std::uint8_t ra = rankOf(ta), rb = rankOf(tb);
        if (ra != rb) return ra < rb ? -1 : 1;
        if (ra == kTagNull) return 0;
        if (ra == kTagNumber || (ta == kTagAsciiText && tb == kTagAsciiText && wa != wb))
            return wa < wb ? -1 : (wa > wb ? 1 : 0);
        CellKey a, b;
        a.kind = b.kind = KeyKind::Text;
        a.text = texts[i];
        b.text = texts[j];
        return CompareKeys(a, b);
    }

    int compare(size_t i, size_t j) const { return compare(tags[i], words[i], i, tags[j], words[j], j); }
};
} // namespace

void TKVRRecords::Sort(const std::vector<bool>& Ascending, const QString& FieldNames) {
    First();
    if (!m_table || FieldNames.isEmpty()) return;
    // Key names are taken exactly as written between the commas.
    const QStringList names = FieldNames.split(QLatin1Char(','));
    auto& list = m_filtered ? m_view : m_all;
    const size_t n = list.size();
    if (n < 2) return;
    std::vector<KeyColumn> keys(size_t(names.size()));
    for (size_t k = 0; k < keys.size(); ++k) {
        keys[k].field = m_table->FieldByName(names[qsizetype(k)]);
        keys[k].ascending = k < Ascending.size() ? Ascending[k] : true;
        keys[k].resize(n);
    }
    for (size_t i = 0; i < n; ++i) {
        prefetchAhead(list, i);
        const TKVRDataRecord* r = list[i];
        for (KeyColumn& key : keys)
            if (key.field) key.read(i, r->CellBytes(key.field->Index()));
    }

    // An index permutation is sorted; the first key travels with each item so
    // most comparisons touch nothing else. The order is lexicographic over the
    // keys, which is the same as ordering by the first key and then each run of
    // equal earlier keys by the next key. Fully equal records keep their order,
    // and nothing is drawn from the program-wide random generator.
    struct Item {
        std::uint64_t word;
        std::uint32_t index;
        std::uint8_t tag;
    };
    std::vector<Item> items(n);
    const KeyColumn& first = keys[0];
    for (size_t i = 0; i < n; ++i) items[i] = {first.words[i], std::uint32_t(i), first.tags[i]};
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        const int c0 = first.compare(a.tag, a.word, a.index, b.tag, b.word, b.index);
        if (c0 != 0) return first.ascending ? c0 < 0 : c0 > 0;
        for (size_t k = 1; k < keys.size(); ++k) {
            const int c = keys[k].compare(a.index, b.index);
            if (c != 0) return keys[k].ascending ? c < 0 : c > 0;
        }
        return a.index < b.index;
    });
    std::vector<TKVRDataRecord*> sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = list[items[i].index];
    for (size_t i = 0; i < n; ++i) {
        if (i + 16 < n) PrefetchHint(sorted[i + 16]);
        if (m_filtered)
            sorted[i]->m_viewHint = int(i);
        else
            sorted[i]->m_allHint = int(i);
    }
    list.swap(sorted);
}
