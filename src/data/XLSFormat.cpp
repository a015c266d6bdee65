/*
 * Writes and reads single-sheet workbooks. For writing, cells are collected in memory between Open
 * and Close; Build sorts them, gathers their texts into one shared table, lays out the BIFF8
 * records and has CompoundDocument wrap the stream in sectors. The first error is kept in m_error,
 * stops further cells and makes Close fail, so callers may test just once at the end. Reading goes
 * through openFirstSheet, which has the structure checked before FreeXL opens the file, and hands
 * cells to the callbacks by kind.
 */
#include "data/XLSFormat.h"
#include "data/XLSCheck.h"

#include "data/AtomicFileSet.h"
#include "model/DataFields.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTime>
#include <algorithm>
#include <cstring>
#include <freexl.h>
#include <unordered_map>

namespace {

// --- little-endian output --------------------------------------------------
void put8(QByteArray& b, unsigned v) { b.append(char(v & 0xFF)); }
// Low byte first, so 0x1234 is stored as 34 12. Bits above the sixteenth are dropped, which put32
// relies on when it passes its halves.
void put16(QByteArray& b, unsigned v) {
    put8(b, v);
    put8(b, v >> 8);
}
void put32(QByteArray& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Copies the bit pattern, as a conversion would round the value, and writes the low half first
// like the other numbers.
void putDouble(QByteArray& b, double x) {
    std::uint64_t v;
    std::memcpy(&v, &x, 8);
    put32(b, std::uint32_t(v));
    put32(b, std::uint32_t(v >> 32));
}
// Overwrites four bytes in place, unlike the put functions, which append; b must already reach
// past at + 3.
void set32(QByteArray& b, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// --- BIFF8 records ---------------------------------------------------------
constexpr int MaxRecordData = 8224; // the longest record body BIFF8 allows
constexpr unsigned rBOF = 0x0809, rEOF = 0x000A, rCODEPAGE = 0x0042, rWINDOW1 = 0x003D, rFONT = 0x0031,
                   rXF = 0x00E0, rSTYLE = 0x0293, rBOUNDSHEET = 0x0085, rSST = 0x00FC, rCONTINUE = 0x003C,
                   rDIMENSIONS = 0x0200, rWINDOW2 = 0x023E, rLABELSST = 0x00FD, rNUMBER = 0x0203,
                   rBOOLERR = 0x0205, rBLANK = 0x0201, rDATEMODE = 0x0022;
constexpr unsigned CellXF = 15; // the first cell format, after the 15 style formats

// The length field has 16 bits and a body may hold at most MaxRecordData bytes. Nothing is split
// here: a body that can grow past that has to be cut by its writer, as writeSST does.
void record(QByteArray& out, unsigned type, const QByteArray& body) {
    put16(out, type);
    put16(out, unsigned(body.size()));
    out.append(body);
}

// Opens a substream; Build needs two, one for the globals and one for the sheet, each closed by
// its own EOF record.
QByteArray bof(unsigned kind) {
    QByteArray b;
    put16(b, 0x0600); // BIFF8
    put16(b, kind);   // 0x0005 workbook globals, 0x0010 worksheet
    put16(b, 0x0DBB); // build
    put16(b, 0x07CC); // year
    put32(b, 0);      // file history
    put32(b, 0x06);   // lowest version that can read it
    return b;
}

bool isLatin1(const QString& s) {
    for (QChar c : s)
        if (c.unicode() > 0xFF) return false;
    return true;
}

// A short string (8-bit length) as used in FONT and BOUNDSHEET.
void putShortString(QByteArray& b, const QString& s) {
    // The length has one byte and the characters are written as Latin-1, so this suits texts of up
    // to 255 such characters, like the fixed names passed here.
    put8(b, unsigned(s.size()));
    put8(b, 0); // compressed (Latin-1) characters
    b.append(s.toLatin1());
}

// The shared string table: a SST record followed by CONTINUE records. A
// string's length and flags never split; its characters may, and each
// continued piece starts with its own flags byte.
void writeSST(QByteArray& out, const std::vector<QString>& strings, std::uint32_t total) {
    QByteArray cur;
    unsigned type = rSST;
    put32(cur, total);
    put32(cur, std::uint32_t(strings.size()));
    // Closes the current piece. The first one goes out as SST and those after it as CONTINUE,
    // because type changes after the first call.
    auto flush = [&] {
        record(out, type, cur);
        cur.clear();
        type = rCONTINUE;
    };
    for (const QString& s : strings) {
        const bool wide = !isLatin1(s);
        const int charSize = wide ? 2 : 1;
        // Room is needed for the 3 bytes of length and flags and for one character as well;
        // otherwise the string starts in a new record. There it begins with its own length and no
        // extra flags byte.
        if (cur.size() + 3 + (s.isEmpty() ? 0 : charSize) > MaxRecordData) flush();
        put16(cur, unsigned(s.size()));
        put8(cur, wide ? 1 : 0);
        qsizetype done = 0;
        while (done < s.size()) {
            qsizetype room = (MaxRecordData - cur.size()) / charSize;
            // With two-byte characters a single byte left gives 1 / 2 = 0, so the record ends one
            // byte short and no character is split. The new record loses one byte to the flags and
            // then takes (8224 - 1) / 2 = 4111 wide characters.
            if (room <= 0) {
                flush();
                put8(cur, wide ? 1 : 0);
                room = (MaxRecordData - 1) / charSize;
            }
            const qsizetype n = std::min(room, s.size() - done);
            for (qsizetype i = done; i < done + n; ++i) {
                if (wide)
                    put16(cur, s[i].unicode());
                else
                    put8(cur, s[i].unicode());
            }
            done += n;
        }
    }
    // Runs for an empty table too, which gives a SST record of just the two counts.
    flush();
}

// Builds everything that precedes the sheet. The sheet's offset always fills four bytes, so its
// value does not alter the length of the result; Build depends on that.
QByteArray globals(std::uint32_t sheetOffset, const std::vector<QString>& strings, std::uint32_t total) {
    QByteArray out;
    record(out, rBOF, bof(0x0005));
    QByteArray b;
    put16(b, 0x04B0); // code page 1200: strings are Unicode
    record(out, rCODEPAGE, b);
    b.clear();
    put16(b, 0x0168), put16(b, 0x001E), put16(b, 0x3A5C), put16(b, 0x23BE); // position and size
    put16(b, 0x0038), put16(b, 0), put16(b, 0), put16(b, 1), put16(b, 0x0258);
    record(out, rWINDOW1, b);
    b.clear();
    put16(b, 0); // dates count from 1900
    record(out, rDATEMODE, b);
    // Four fonts (font index 4 does not exist in the format), all "Arial" 10 pt.
    for (int i = 0; i < 4; ++i) {
        b.clear();
        put16(b, 200), put16(b, 0), put16(b, 0x7FFF), put16(b, 400), put16(b, 0);
        put8(b, 0), put8(b, 0), put8(b, 0), put8(b, 0);
        putShortString(b, QStringLiteral("Arial"));
        record(out, rFONT, b);
    }
    // 15 style formats and one cell format, all "General".
    for (unsigned i = 0; i <= CellXF; ++i) {
        b.clear();
        put16(b, 0);                          // font
        put16(b, 0);                          // number format "General"
        put16(b, i < CellXF ? 0xFFF5 : 0x0001); // style (parent none) or cell (parent 0), locked
        put8(b, 0x20), put8(b, 0), put8(b, 0), put8(b, i < CellXF ? 0xF4 : 0);
        put32(b, 0), put32(b, 0);
        put16(b, 0x20C0);
        record(out, rXF, b);
    }
    b.clear();
    put16(b, 0x8000), put8(b, 0), put8(b, 0xFF); // built-in style "Normal"
    record(out, rSTYLE, b);
    b.clear();
    // Counted from the start of the workbook stream to the sheet's BOF record, not from the start
    // of the file.
    put32(b, sheetOffset);
    put16(b, 0); // visible worksheet
    putShortString(b, QStringLiteral("Sheet1"));
    record(out, rBOUNDSHEET, b);
    writeSST(out, strings, total);
    record(out, rEOF, {});
    return out;
}

// --- compound document -------------------------------------------------------
constexpr std::uint32_t FREESECT = 0xFFFFFFFFu, ENDOFCHAIN = 0xFFFFFFFEu, FATSECT = 0xFFFFFFFDu,
                        DIFSECT = 0xFFFFFFFCu, NOSTREAM = 0xFFFFFFFFu;
constexpr int SectorSize = 512;
constexpr int MiniStreamCutoff = 4096;

// Appends one 128-byte entry, so four of them fill a directory sector. The name must leave space
// for a closing zero in its 64 bytes, which allows 31 characters. Both sibling links stay empty,
// as the root has a single child here.
void dirEntry(QByteArray& b, const QString& name, unsigned type, std::uint32_t child, std::uint32_t start,
              std::uint32_t size) {
    QByteArray e(128, '\0');
    for (int i = 0; i < name.size(); ++i) {
        e[2 * i] = char(name[i].unicode() & 0xFF);
        e[2 * i + 1] = char(name[i].unicode() >> 8);
    }
    const unsigned nameBytes = name.isEmpty() ? 0 : unsigned(2 * (name.size() + 1));
    e[64] = char(nameBytes & 0xFF);
    e[65] = char(nameBytes >> 8);
    e[66] = char(type);
    e[67] = char(type == 0 ? 0 : 1); // black
    set32(e, 68, NOSTREAM);
    set32(e, 72, NOSTREAM);
    set32(e, 76, child);
    set32(e, 116, start);
    set32(e, 120, size);
    b.append(e);
}

} // namespace

// Lays the sectors out as stream, directory, FAT, DIFAT, behind a header that takes one sector's
// space but has no number. The tables are computed from that order, so the parts must be appended
// in the same order.
QByteArray CompoundDocument(const QByteArray& workbookStream) {
    // Streams shorter than the cut-off would belong in the mini stream; padding
    // the workbook up to it keeps one layout for all sizes (readers stop at the
    // last EOF record).
    QByteArray stream = workbookStream;
    if (stream.size() < MiniStreamCutoff) stream.append(QByteArray(MiniStreamCutoff - stream.size(), '\0'));
    // Rounds up: 4096 bytes give 8 sectors, 4097 give 9.
    const std::uint32_t streamSectors = std::uint32_t((stream.size() + SectorSize - 1) / SectorSize);
    std::uint32_t fat = 1, difat = 0;
    // The tables occupy sectors that they must list themselves, so their sizes are raised until
    // they agree. With 127 stream sectors the first total is 127 + 1 + 1 = 129, which needs 2 FAT
    // sectors of 128 entries; the next total of 130 still needs 2, and the loop ends. Past 109 FAT
    // sectors, DIFAT sectors are added as well.
    for (;;) {
        const std::uint32_t total = streamSectors + 1 + fat + difat;
        const std::uint32_t needFat = (total + 127) / 128;
        const std::uint32_t needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fat && needDifat == difat) break;
        fat = needFat;
        difat = needDifat;
    }
    const std::uint32_t dirSector = streamSectors;
    const std::uint32_t firstFat = dirSector + 1;
    const std::uint32_t firstDifat = firstFat + fat;
    const std::uint32_t totalSectors = firstDifat + difat;

    QByteArray out;
    out.reserve(qsizetype(totalSectors + 1) * SectorSize);
    // Header.
    out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.append(QByteArray(16, '\0'));
    put16(out, 0x003E), put16(out, 0x0003), put16(out, 0xFFFE), put16(out, 9), put16(out, 6);
    out.append(QByteArray(6, '\0'));
    put32(out, 0);   // directory sectors (always 0 in version 3)
    put32(out, fat); // FAT sectors
    put32(out, dirSector);
    put32(out, 0);
    put32(out, MiniStreamCutoff);
    put32(out, ENDOFCHAIN), put32(out, 0); // no mini FAT
    put32(out, difat ? firstDifat : ENDOFCHAIN);
    put32(out, difat);
    // The list has a fixed 109 places, which completes the header's 512 bytes; places without a
    // FAT sector are marked free.
    for (std::uint32_t i = 0; i < 109; ++i) put32(out, i < fat ? firstFat + i : FREESECT);
    // The workbook stream.
    out.append(stream);
    out.append(QByteArray(qsizetype(streamSectors) * SectorSize - stream.size(), '\0'));
    // Directory: the root, the workbook, two unused entries.
    dirEntry(out, QStringLiteral("Root Entry"), 5, 1, ENDOFCHAIN, 0);
    dirEntry(out, QStringLiteral("Workbook"), 2, NOSTREAM, 0, std::uint32_t(stream.size()));
    dirEntry(out, QString(), 0, NOSTREAM, 0, 0);
    dirEntry(out, QString(), 0, NOSTREAM, 0, 0);
    // FAT.
    QByteArray table;
    table.reserve(qsizetype(fat) * SectorSize);
    // Fills whole FAT sectors, so entries past totalSectors stay free. For a stream of 8 sectors,
    // entries 0 to 6 point to the next one, 7 and the directory's 8 end their chains, and 9 is
    // marked as the FAT itself.
    for (std::uint32_t s = 0; s < fat * 128; ++s) {
        std::uint32_t v = FREESECT;
        if (s + 1 < streamSectors)
            v = s + 1;
        else if (s + 1 == streamSectors || s == dirSector)
            v = ENDOFCHAIN;
        else if (s >= firstFat && s < firstDifat)
            v = FATSECT;
        else if (s >= firstDifat && s < totalSectors)
            v = DIFSECT;
        put32(table, v);
    }
    out.append(table);
    // DIFAT sectors: the FAT sectors past the header's 109, 127 to a sector.
    for (std::uint32_t d = 0; d < difat; ++d) {
        for (std::uint32_t k = 0; k < 127; ++k) {
            const std::uint32_t i = 109 + d * 127 + k;
            put32(out, i < fat ? firstFat + i : FREESECT);
        }
        // The last four bytes of a DIFAT sector link to the next one, which is why it lists 127
        // FAT sectors and not 128.
        put32(out, d + 1 < difat ? firstDifat + d + 1 : ENDOFCHAIN);
    }
    return out;
}

// --- TXLSWrite ---------------------------------------------------------------
void TXLSWrite::Open() {
    // Clearing the error matters as much as dropping the cells, since accept refuses everything
    // while one is set.
    m_cells.clear();
    m_strings.clear();
    m_error.clear();
}

// Guards each write before its position is narrowed to 16 bits. Once an error is set later cells
// are dropped silently, so the first cause is the one reported. Messages count rows and columns
// from 1.
bool TXLSWrite::accept(int Col, int Row) {
    if (!m_error.isEmpty()) return false;
    if (Row < 0 || Row >= MaxRows) {
        m_error = QStringLiteral("A workbook sheet holds at most %1 rows; row %2 cannot be written.")
                      .arg(MaxRows)
                      .arg(Row + 1);
        return false;
    }
    if (Col < 0 || Col >= MaxColumns) {
        m_error = QStringLiteral("A workbook sheet holds at most %1 columns; column %2 cannot be written.")
                      .arg(MaxColumns)
                      .arg(Col + 1);
        return false;
    }
    return true;
}

void TXLSWrite::add(const Cell& c) { m_cells.push_back(c); }

void TXLSWrite::WriteNumber(int Col, int Row, double Value) {
    if (accept(Col, Row)) add({std::uint16_t(Row), std::uint16_t(Col), Kind::Number, false, Value, 0});
}

void TXLSWrite::WriteString(int Col, int Row, const QString& Value) {
    if (!accept(Col, Row)) return;
    if (Value.size() > MaxTextLength) {
        m_error = QStringLiteral("A workbook cell holds at most %1 characters; the text in row %2, column %3 is "
                                 "longer.")
                      .arg(MaxTextLength)
                      .arg(Row + 1)
                      .arg(Col + 1);
        return;
    }
    // The cell keeps the text's index, not the text. If the cell is written again the old text
    // stays in m_strings, but Build passes over it.
    m_strings.push_back(Value);
    add({std::uint16_t(Row), std::uint16_t(Col), Kind::Text, false, 0.0, std::uint32_t(m_strings.size() - 1)});
}

void TXLSWrite::WriteBool(int Col, int Row, bool Value) {
    if (accept(Col, Row)) add({std::uint16_t(Row), std::uint16_t(Col), Kind::Bool, Value, 0.0, 0});
}

void TXLSWrite::WriteBlank(int Col, int Row) {
    if (accept(Col, Row)) add({std::uint16_t(Row), std::uint16_t(Col), Kind::Blank, false, 0.0, 0});
}

// Leaves the collected cells as they are. Sorting and deduplicating work on indexes into m_cells,
// and the texts are numbered after overwritten cells are gone, so no lost text reaches the file.
QByteArray TXLSWrite::Build() const {
    // Cells in row order; of two writes to one cell the later wins.
    std::vector<std::size_t> order(m_cells.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The sort has to be stable: two writes to one cell compare equal and must stay in the order
    // they were made, or the loop below could not tell which came later.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Cell& x = m_cells[a];
        const Cell& y = m_cells[b];
        return x.Row != y.Row ? x.Row < y.Row : x.Col < y.Col;
    });
    std::vector<std::size_t> kept;
    kept.reserve(order.size());
    for (std::size_t i : order) {
        if (!kept.empty()) {
            const Cell& last = m_cells[kept.back()];
            if (last.Row == m_cells[i].Row && last.Col == m_cells[i].Col) {
                kept.back() = i;
                continue;
            }
        }
        kept.push_back(i);
    }
    // The shared string table holds each distinct text once.
    std::vector<QString> unique;
    std::unordered_map<QString, std::uint32_t> indexOf;
    std::vector<std::uint32_t> sstIndex(m_strings.size(), 0);
    std::uint32_t total = 0;
    // total counts text cells, unique holds distinct texts. Three cells "A", "B", "A" give total
    // 3, two table entries and the indexes 0, 1, 0.
    for (std::size_t i : kept) {
        const Cell& c = m_cells[i];
        if (c.Type != Kind::Text) continue;
        ++total;
        auto [it, fresh] = indexOf.try_emplace(m_strings[c.Text], std::uint32_t(unique.size()));
        if (fresh) unique.push_back(m_strings[c.Text]);
        sstIndex[c.Text] = it->second;
    }

    QByteArray sheet;
    record(sheet, rBOF, bof(0x0010));
    QByteArray b;
    unsigned lastRow = 0, lastCol = 0;
    for (std::size_t i : kept) {
        lastRow = std::max<unsigned>(lastRow, m_cells[i].Row);
        lastCol = std::max<unsigned>(lastCol, m_cells[i].Col);
    }
    // The upper bounds are one past the last cell used, the lower ones simply 0. A lone cell at
    // row 4, column 2 gives rows 0 to 5 and columns 0 to 3; an empty sheet gives 0 throughout.
    put32(b, 0), put32(b, kept.empty() ? 0 : lastRow + 1), put16(b, 0), put16(b, kept.empty() ? 0 : lastCol + 1),
        put16(b, 0);
    record(sheet, rDIMENSIONS, b);
    b.clear();
    // Grid lines and row and column headings shown; the sheet selected.
    put16(b, 0x06B6), put16(b, 0), put16(b, 0), put16(b, 0x40), put16(b, 0), put16(b, 0), put16(b, 0), put32(b, 0);
    record(sheet, rWINDOW2, b);
    for (std::size_t i : kept) {
        const Cell& c = m_cells[i];
        b.clear();
        // Row, column and format open each cell record; the value, if the kind has one, is
        // appended in the cases below.
        put16(b, c.Row), put16(b, c.Col), put16(b, CellXF);
        switch (c.Type) {
        case Kind::Blank: record(sheet, rBLANK, b); break;
        case Kind::Number:
            putDouble(b, c.Number);
            record(sheet, rNUMBER, b);
            break;
        case Kind::Bool:
            // The second byte says whether the first is a truth value (0) or an error code.
            put8(b, c.Flag ? 1 : 0), put8(b, 0);
            record(sheet, rBOOLERR, b);
            break;
        case Kind::Text:
            put32(b, sstIndex[c.Text]);
            record(sheet, rLABELSST, b);
            break;
        }
    }
    record(sheet, rEOF, {});

    // The globals' size does not depend on the sheet's offset, so build them
    // once to learn it and again with it.
    const QByteArray probe = globals(0, unique, total);
    // The sheet follows the globals directly, so their length is its offset.
    QByteArray stream = globals(std::uint32_t(probe.size()), unique, total);
    stream.append(sheet);
    return CompoundDocument(stream);
}

// After a success the cells are dropped. After a failure they stay, and so does the error, which
// makes further writes and another Close fail until Open is called.
bool TXLSWrite::Close() {
    if (!m_error.isEmpty()) return false;
    if (m_fileName.isEmpty()) {
        m_error = QStringLiteral("File name not available.");
        return false;
    }
    QString error;
    if (!WriteFileAtomically(m_fileName, Build(), error)) {
        m_error = error;
        return false;
    }
    m_cells.clear();
    m_strings.clear();
    return true;
}

// --- TXLSRead ------------------------------------------------------------------
namespace {

// The texts are clauses that complete "The workbook ... cannot be read:", hence no capital and no
// full stop.
QString freexlMessage(int code) {
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("the file was not found");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("there is not enough memory to read it");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("it holds no Excel workbook");
    default: return QStringLiteral("it is damaged or not an Excel workbook (error %1)").arg(code);
    }
}

// Closes the workbook on every way out of the readers, early returns included. It must live until
// the last cell text has been converted, because those texts belong to the handle.
class FreexlHandle {
public:
    ~FreexlHandle() {
        if (h) freexl_close(h);
    }
    const void* h = nullptr;
};

// On true, handle is open with its first sheet selected and rows and cols are set. On false, error
// holds a complete sentence, and a handle that was opened is closed by its owner.
bool openFirstSheet(const QString& FileName, FreexlHandle& handle, unsigned& rows, unsigned short& cols,
                    QString& error) {
    // The reader library trusts the lengths written in the file: a damaged
    // directory or string record is refused before it gets there.
    {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("The workbook \"%1\" cannot be read: %2.").arg(FileName, file.errorString());
            return false;
        }
        const QString problem = CheckWorkbookStructure(file.readAll());
        if (!problem.isEmpty()) {
            // Problems that begin with "it " already are full clauses; others name a part and are
            // wrapped, as in "it is damaged (its directory chain is broken)".
            error = QStringLiteral("The workbook \"%1\" cannot be read: %2.")
                        .arg(FileName, problem.startsWith(QLatin1String("it ")) ? problem
                                                                                : QStringLiteral("it is damaged (%1)").arg(problem));
            return false;
        }
    }
    const QByteArray path = QFile::encodeName(FileName);
    int rc = freexl_open(path.constData(), &handle.h);
    // The reader answers a sheet too large for its memory with no handle.
    if (rc == FREEXL_OK && !handle.h) rc = FREEXL_INSUFFICIENT_MEMORY;
    if (rc == FREEXL_OK) {
        unsigned password = 0;
        if (freexl_get_info(handle.h, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
            password == FREEXL_BIFF_OBFUSCATED) {
            error = QStringLiteral("The workbook \"%1\" cannot be read: it is protected by a password.").arg(FileName);
            return false;
        }
        unsigned sheets = 0;
        rc = freexl_get_info(handle.h, FREEXL_BIFF_SHEET_COUNT, &sheets);
        if (rc == FREEXL_OK && sheets == 0) {
            error = QStringLiteral("The workbook \"%1\" holds no sheet.").arg(FileName);
            return false;
        }
    }
    // Each step runs only if those before it succeeded, so rc still holds the first failure when
    // the message is made.
    if (rc == FREEXL_OK) rc = freexl_select_active_worksheet(handle.h, 0);
    if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(handle.h, &rows, &cols);
    if (rc != FREEXL_OK) {
        error = QStringLiteral("The workbook \"%1\" cannot be read: %2.").arg(FileName, freexlMessage(rc));
        return false;
    }
    return true;
}

// Turns FreeXL's date and time texts into serial numbers. A time alone becomes a fraction of a
// day: 06:00:00 is 21600000 / 86400000 = 0.25. A time or date with time that does not parse gives
// 0.
double serialOfText(const char* text, unsigned char type) {
    const QString s = QString::fromUtf8(text);
    if (type == FREEXL_CELL_DATE) return DateToSerial(QDate::fromString(s, QStringLiteral("yyyy-MM-dd")));
    if (type == FREEXL_CELL_TIME) {
        const QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
        return t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0.0;
    }
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Keeps the clock time as read and only relabels it, so the computer's own time zone plays no
    // part.
    dt.setTimeSpec(Qt::UTC);
    return dt.isValid() ? DateTimeToSerial(dt) : 0.0;
}

} // namespace

// Reports cells row by row, left to right, with positions counted from 0. Callbacks that are not
// set are passed over, and integers arrive as doubles through the number callback.
bool TXLSRead::Read(const QString& FileName) {
    m_error.clear();
    FreexlHandle handle;
    unsigned rows = 0;
    unsigned short cols = 0;
    if (!openFirstSheet(FileName, handle, rows, cols, m_error)) return false;
    // The reader gives the counts of rows and columns in use.
    rows = std::min<unsigned>(rows, TXLSWrite::MaxRows);
    cols = std::min<unsigned short>(cols, TXLSWrite::MaxColumns);
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            // A cell that cannot be fetched is skipped, and the rest of the sheet is still read.
            if (freexl_get_cell_value(handle.h, r, c, &v) != FREEXL_OK) continue;
            switch (v.type) {
            case FREEXL_CELL_INT:
                if (OnNumberCell) OnNumberCell(c, int(r), double(v.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                if (OnNumberCell) OnNumberCell(c, int(r), v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                if (OnStringCell) OnStringCell(c, int(r), QString::fromUtf8(v.value.text_value));
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (OnDateTimeCell) OnDateTimeCell(c, int(r), serialOfText(v.value.text_value, v.type));
                break;
            default: break; // empty
            }
        }
    }
    return true;
}

// Adds the texts of the first row to Names without clearing it, and stops at the first empty cell.
// A sheet without rows is no error and adds nothing.
bool TXLSRead::ReadHeaderNames(const QString& FileName, QStringList& Names) {
    m_error.clear();
    FreexlHandle handle;
    unsigned rows = 0;
    unsigned short cols = 0;
    if (!openFirstSheet(FileName, handle, rows, cols, m_error)) return false;
    if (rows == 0) return true;
    for (unsigned short c = 0; c < std::min<unsigned short>(cols, TXLSWrite::MaxColumns); ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle.h, 0, c, &v) != FREEXL_OK || v.type == FREEXL_CELL_NULL) break;
        if (v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT) {
            const QString s = QString::fromUtf8(v.value.text_value);
            if (s.isEmpty()) break;
            Names.append(s);
        }
    }
    return true;
}
