/*
 * Vets a workbook's bytes in two passes. Compound::Check follows the compound document's tables
 * and copies the workbook stream out of them; CheckRecords then steps through that stream and
 * compares string lengths with the records holding them, so it needs the first pass to have
 * succeeded. Both answer with an empty text when they find nothing wrong, else with a clause for
 * the caller's message. U16 and U32 test no range themselves, so the checks placed ahead of them
 * must stay ahead.
 */
#include "data/XLSCheck.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

constexpr std::uint32_t EndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t FreeSector = 0xFFFFFFFFu;

// Each byte passes through uint8_t because a plain char may be signed and would spread its sign
// over the high bits: the bytes FF 00 must give 255, not 0xFFFF.
std::uint16_t U16(const QByteArray& b, qsizetype at) {
    return std::uint16_t(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8));
}
std::uint32_t U32(const QByteArray& b, qsizetype at) { return std::uint32_t(U16(b, at)) | (std::uint32_t(U16(b, at + 2)) << 16); }

// Check sets the sector size before any sector is located and fills m_fat before any chain is
// followed; the private helpers give wrong answers if either step comes later.
class Compound {
public:
    explicit Compound(const QByteArray& file) : m_file(file) {}

    QString Check(QByteArray& workbook) {
        static const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        if (m_file.size() < 512 || std::memcmp(m_file.constData(), signature, 8) != 0)
            return QStringLiteral("it is not a compound document");
        // The size is stored as a power of two: 9 gives 512 bytes, 12 gives 4096.
        const int shift = U16(m_file, 0x1E);
        if (shift != 9 && shift != 12) return QStringLiteral("its sector size is not valid");
        m_sectorSize = 1 << shift;
        if (U16(m_file, 0x20) != 6) return QStringLiteral("its mini sector size is not valid");
        m_miniSize = 64;
        const std::uint32_t fatSectors = U32(m_file, 0x2C);
        const std::uint32_t dirStart = U32(m_file, 0x30);
        const std::uint32_t cutoff = U32(m_file, 0x38);
        const std::uint32_t miniFatStart = U32(m_file, 0x3C);
        std::uint32_t difat = U32(m_file, 0x44);
        const std::uint32_t difatSectors = U32(m_file, 0x48);
        // Neither table can have more sectors than the file has room for. Refusing that here
        // bounds the loops below, which run until the stated count is reached.
        if (fatSectors > std::uint32_t(sectorCount()) || difatSectors > std::uint32_t(sectorCount()))
            return QStringLiteral("its sector table is larger than the file");
        // The sector allocation table.
        std::vector<std::uint32_t> fatIds;
        // The header itself lists up to 109 table sectors. The last entry ends at 0x4C + 4 * 109 =
        // 512, inside the size tested at the top.
        for (int i = 0; i < 109 && fatIds.size() < fatSectors; ++i) fatIds.push_back(U32(m_file, 0x4C + 4 * i));
        std::set<std::uint32_t> seen;
        while (fatIds.size() < fatSectors) {
            // A sector met twice means the chain runs in a circle. In each of these sectors the
            // last four bytes link to the next one, so a 512-byte sector lists 127 table sectors,
            // not 128.
            if (!validSector(difat) || !seen.insert(difat).second) return QStringLiteral("its sector table chain is broken");
            const qsizetype at = offset(difat);
            const int per = m_sectorSize / 4 - 1;
            for (int i = 0; i < per && fatIds.size() < fatSectors; ++i) fatIds.push_back(U32(m_file, at + 4 * i));
            difat = U32(m_file, at + 4 * per);
        }
        // The listed order must be kept, since the successor of sector n is looked up as m_fat[n].
        // With 512-byte sectors each table sector adds 128 entries, so entry 130 comes from the
        // second one.
        for (std::uint32_t id : fatIds) {
            if (!validSector(id)) return QStringLiteral("its sector table points outside the file");
            const qsizetype at = offset(id);
            for (int i = 0; i < m_sectorSize / 4; ++i) m_fat.push_back(U32(m_file, at + 4 * i));
        }
        // The directory: every entry in use must have a name the library can
        // convert (an even length of 2 to 64 bytes, ending in a zero character).
        QByteArray directory;
        if (!validSector(dirStart) || !chain(dirStart, directory) || directory.size() < 128)
            return QStringLiteral("its directory chain is broken");
        const qsizetype entries = directory.size() / 128;
        std::uint32_t rootStart = EndOfChain;
        std::uint64_t rootSize = 0;
        std::uint32_t bookStart = EndOfChain;
        std::uint64_t bookSize = 0;
        for (qsizetype i = 0; i < entries; ++i) {
            const qsizetype at = i * 128;
            const int nameLength = U16(directory, at + 64);
            const int type = std::uint8_t(directory[at + 66]);
            if (type == 0 && nameLength == 0) continue;
            if (type != 1 && type != 2 && type != 5) return QStringLiteral("a directory entry has an unknown type");
            // The length counts the closing zero: "Workbook" takes 2 * 9 = 18 bytes. The range
            // tests come first because they keep the read of the last character inside the 64-byte
            // name field.
            if (nameLength < 2 || nameLength > 64 || nameLength % 2 != 0 || U16(directory, at + nameLength - 2) != 0)
                return QStringLiteral("a directory entry's name is damaged");
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(directory.constData() + at),
                                                    nameLength / 2 - 1);
            const std::uint32_t start = U32(directory, at + 116);
            const std::uint64_t size = std::uint64_t(U32(directory, at + 120)) | (std::uint64_t(U32(directory, at + 124)) << 32);
            if (type == 5) {
                rootStart = start;
                rootSize = size;
            } else if (type == 2 && (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0 ||
                                     name.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0)) {
                bookStart = start;
                bookSize = size;
            }
        }
        // Both values are still as initialised when no entry matched. An entry that is empty and
        // has no first sector gives the same answer.
        if (bookStart == EndOfChain && bookSize == 0) return QStringLiteral("it holds no Excel workbook");
        if (bookSize > std::uint64_t(m_file.size())) return QStringLiteral("its workbook stream is larger than the file");
        // The header's cut-off decides where the stream lies: from that size up in ordinary
        // sectors, below it in 64-byte pieces of the root entry's stream, chained by a table of
        // their own.
        if (bookSize >= cutoff) {
            if (!chain(bookStart, workbook)) return QStringLiteral("its workbook stream's chain is broken");
        } else {
            QByteArray miniStream, miniFat;
            if (!chain(rootStart, miniStream) || !chain(miniFatStart, miniFat))
                return QStringLiteral("its small-stream chain is broken");
            // The chain delivers whole sectors; what lies past the root's stated size is padding
            // and must not count as mini sectors.
            miniStream.truncate(qsizetype(std::min<std::uint64_t>(rootSize, std::uint64_t(miniStream.size()))));
            std::set<std::uint32_t> visited;
            for (std::uint32_t s = bookStart; s != EndOfChain; s = U32(miniFat, 4 * qsizetype(s))) {
                // These tests run before the loop step reads miniFat at s. Mini sector 2, for
                // example, covers bytes 128 to 191 and needs a stream of at least 192.
                if (qsizetype(s) >= miniFat.size() / 4 || (qsizetype(s) + 1) * m_miniSize > miniStream.size() ||
                    !visited.insert(s).second)
                    return QStringLiteral("its workbook stream's chain is broken");
                workbook += miniStream.mid(qsizetype(s) * m_miniSize, m_miniSize);
            }
        }
        // A chain may end early without being broken, so the length is compared separately. Longer
        // is normal, as the last sector is rarely full, and the surplus is cut off.
        if (std::uint64_t(workbook.size()) < bookSize) return QStringLiteral("its workbook stream is cut short");
        workbook.truncate(qsizetype(bookSize));
        return QString();
    }

private:
    int sectorCount() const { return int((m_file.size() - m_sectorSize) / m_sectorSize); }
    qsizetype offset(std::uint32_t id) const { return (qsizetype(id) + 1) * m_sectorSize; }
    // The ids from 0xFFFFFFFA up are marks, not sectors. A last sector that the file holds only in
    // part is refused too.
    bool validSector(std::uint32_t id) const { return id < 0xFFFFFFFAu && offset(id) + m_sectorSize <= m_file.size(); }
    // Appends the chain's sectors to out and fails on an id outside the file or the table, or on
    // one met before. m_fat[s] is read in the loop step, after the body has checked s.
    bool chain(std::uint32_t start, QByteArray& out) const {
        std::set<std::uint32_t> visited;
        for (std::uint32_t s = start; s != EndOfChain && s != FreeSector; s = m_fat[s]) {
            if (!validSector(s) || s >= m_fat.size() || !visited.insert(s).second) return false;
            out += m_file.mid(offset(s), m_sectorSize);
        }
        return true;
    }

    // Only a reference: the bytes must outlive this object.
    const QByteArray& m_file;
    int m_sectorSize = 512;
    int m_miniSize = 64;
    std::vector<std::uint32_t> m_fat;
};

// The BIFF records that carry strings, each string checked against its record.
QString CheckRecords(const QByteArray& w) {
    qsizetype p = 0;
    bool biff8 = true;
    bool first = true;
    // Each step moves on by at least the four header bytes, so the loop ends. Zero padding after
    // the last record passes as records of type 0 and length 0.
    while (p + 4 <= w.size()) {
        const int type = U16(w, p);
        const int length = U16(w, p + 2);
        const qsizetype body = p + 4;
        if (body + length > w.size()) return QStringLiteral("a record runs past the end of the workbook");
        auto fits = [&](qsizetype at, qsizetype bytes) { return at + bytes <= body + length; };
        if (first && type == 0x0809 && length >= 2) biff8 = U16(w, body) == 0x0600;
        first = false;
        switch (type) {
        case 0x0085: { // sheet name
            if (!fits(body, 7)) return QStringLiteral("a sheet record is too short");
            const int cch = std::uint8_t(w[body + 6]);
            // BIFF8 has a flags byte after the length, whose low bit means two bytes per
            // character; -1 reports that this byte is missing. "Sheet1" in one-byte characters
            // needs 8 + 6 = 14 bytes.
            const qsizetype bytes = biff8 ? (fits(body, 8) ? cch * ((w[body + 7] & 1) ? 2 : 1) : -1) : cch;
            if (bytes < 0 || !fits(body + (biff8 ? 8 : 7), bytes)) return QStringLiteral("a sheet name runs past its record");
            break;
        }
        case 0x0204:   // text cell
        case 0x041E: { // number format
            // The length follows the row, column and format of a cell (6 bytes), or the index of a
            // number format (2 bytes).
            const qsizetype at = body + (type == 0x0204 ? 6 : 2);
            if (!fits(at, biff8 ? 3 : 2)) return QStringLiteral("a text record is too short");
            const int cch = U16(w, at);
            const qsizetype bytes = biff8 ? cch * ((w[at + 2] & 1) ? 2 : 1) : cch;
            if (!fits(at + (biff8 ? 3 : 2), bytes)) return QStringLiteral("a text runs past its record");
            break;
        }
        case 0x00FC: { // shared strings, continued over CONTINUE records
            if (!biff8) break;
            if (length < 8) return QStringLiteral("the shared string table is too short");
            // The segments: this record's body after the counts, then each CONTINUE.
            std::vector<std::pair<qsizetype, qsizetype>> segments{{body + 8, body + length}};
            qsizetype q = body + length;
            while (q + 4 <= w.size() && U16(w, q) == 0x003C) {
                const int l = U16(w, q + 2);
                if (q + 4 + l > w.size()) return QStringLiteral("a record runs past the end of the workbook");
                segments.push_back({q + 4, q + 4 + l});
                q += 4 + l;
            }
            const std::uint32_t count = U32(w, body + 4);
            size_t seg = 0;
            qsizetype at = segments[0].first;
            // Reads n plain bytes across segment ends.
            auto skip = [&](qsizetype n) {
                while (n > 0) {
                    if (seg >= segments.size()) return false;
                    const qsizetype room = segments[seg].second - at;
                    if (n < room || (n == room)) {
                        at += n;
                        return true;
                    }
                    n -= room;
                    if (++seg >= segments.size()) return false;
                    at = segments[seg].first;
                }
                return true;
            };
            auto need = [&](qsizetype n) { // n bytes that may not be split
                // A string may begin right at the start of a CONTINUE, and then no extra flags
                // byte precedes it.
                if (seg < segments.size() && at == segments[seg].second && seg + 1 < segments.size()) at = segments[++seg].first;
                return seg < segments.size() && at + n <= segments[seg].second;
            };
            for (std::uint32_t i = 0; i < count; ++i) {
                if (!need(3)) {
                    if (seg + 1 >= segments.size() && at >= segments[seg].second) break; // fewer strings than counted
                    return QStringLiteral("a shared string is damaged");
                }
                qsizetype chars = U16(w, at);
                int flags = std::uint8_t(w[at + 2]);
                at += 3;
                qsizetype runs = 0, ext = 0;
                if (flags & 8) {
                    if (!need(2)) return QStringLiteral("a shared string is damaged");
                    runs = U16(w, at);
                    at += 2;
                }
                if (flags & 4) {
                    if (!need(4)) return QStringLiteral("a shared string is damaged");
                    ext = U32(w, at);
                    at += 4;
                }
                // The characters; a CONTINUE starts with a new flags byte.
                while (chars > 0) {
                    const int width = (flags & 1) ? 2 : 1;
                    // The division drops an odd byte left over before two-byte characters. With 10
                    // such characters and 8 bytes left, 4 are taken here and 6 remain for the next
                    // segment, whose flags byte may change the width.
                    const qsizetype room = (segments[seg].second - at) / width;
                    if (chars <= room) {
                        at += chars * width;
                        chars = 0;
                        break;
                    }
                    chars -= room;
                    if (++seg >= segments.size()) return QStringLiteral("a shared string runs past its records");
                    at = segments[seg].first;
                    if (at >= segments[seg].second) return QStringLiteral("a shared string is damaged");
                    flags = std::uint8_t(w[at]);
                    ++at;
                }
                // Formatting runs take 4 bytes each and follow the characters, then comes the
                // extra block: 2 runs and a block of 10 bytes make 18. They may cross into a
                // CONTINUE without a new flags byte.
                if (!skip(runs * 4 + ext)) return QStringLiteral("a shared string runs past its records");
            }
            break;
        }
        default: break;
        }
        p = body + length;
    }
    return QString();
}

} // namespace

QString CheckWorkbookStructure(const QByteArray& File) {
    QByteArray workbook;
    Compound compound(File);
    const QString problem = compound.Check(workbook);
    if (!problem.isEmpty()) return problem;
    return CheckRecords(workbook);
}
