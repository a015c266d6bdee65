#include "data/TextFileParser.h"

#include "model/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <charconv>
#include <cmath>

namespace {
// The test below 32 adds control characters that isSpace does not cover, such as NUL. TAB passes
// too, which is why callers exempt the delimiter themselves.
bool IsTrimmable(QChar c) { return c.isSpace() || c.unicode() < 32; }

// Trims like the platform's Trim: blanks and control characters, but never the
// delimiter itself.
QString TrimField(const QString& s, QChar delimiter) {
    int b = 0, e = int(s.size());
    while (b < e && IsTrimmable(s[b]) && s[b] != delimiter) ++b;
    while (e > b && IsTrimmable(s[e - 1]) && s[e - 1] != delimiter) --e;
    return s.mid(b, e - b);
}

// Splits text into lines at CR, LF or CR LF, except inside a quoted field.
QStringList SplitLines(const QString& text) {
    QStringList lines;
    QString current;
    bool quoted = false;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        QChar c = text[i];
        // A doubled quote inside a field flips the state twice and so leaves it unchanged.
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (!quoted && (c == QLatin1Char('\r') || c == QLatin1Char('\n'))) {
            lines.append(current);
            current.clear();
            // The LF of a CR LF pair is skipped here; otherwise each such pair would add an empty
            // line.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
            continue;
        }
        current.append(c);
    }
    // Text that ends in a line break gets no extra empty line.
    if (!current.isEmpty()) lines.append(current);
    return lines;
}
} // namespace

QString TTextFileParser::DecodeText(const QByteArray& bytes) {
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    // Stateless makes a sequence cut off at the end of the data count as an error. A file ending
    // in the single byte E9, for example, is not valid UTF-8 and goes to the Windows-1252 branch.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError()) return text;
    return TextCodec::FromAnsi(data);
}

void TTextFileParser::Clear() {
    m_lines.clear();
    m_fieldNames.clear();
    m_fields.clear();
    m_row = -1;
    m_eof = true;
}

bool TTextFileParser::LoadFromFile(const QString& fileName) {
    // When the file cannot be opened, the lines loaded before stay in place; only the error text
    // changes.
    m_error.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("Cannot open file \"%1\". %2").arg(QFileInfo(fileName).fileName(), file.errorString());
        return false;
    }
    LoadFromText(DecodeText(file.readAll()));
    return true;
}

void TTextFileParser::LoadFromText(const QString& text) {
    m_fieldNames.clear();
    m_fields.clear();
    // No row is selected after loading: the first Next() moves from -1 to row 0.
    m_row = -1;
    m_eof = true;
    m_lines = SplitLines(text);
    // Runs backwards so that a removal does not shift the lines still to be visited. An empty
    // header line is kept, because removing it would turn the first record into the header.
    for (int i = int(m_lines.size()) - 1; i >= (HasHeader ? 1 : 0); --i)
        if (m_lines[i].trimmed().isEmpty()) m_lines.removeAt(i);
}

int TTextFileParser::RowCount() const {
    int n = int(m_lines.size());
    // With no lines at all, n - 1 would be -1.
    return HasHeader ? std::max(0, n - 1) : n;
}

const QStringList& TTextFileParser::FieldNames() {
    if (m_fieldNames.isEmpty()) {
        if (HasHeader) {
            if (!m_lines.isEmpty()) SplitLine(m_lines[0], m_fieldNames);
        } else {
            // Without a header the names are counted from the first record, so this call makes row
            // 0 the current row. Three fields give field_0, field_1 and field_2.
            SelectRow(0);
            for (int i = 0; i < m_fields.size(); ++i) m_fieldNames.append(QStringLiteral("field_%1").arg(i));
        }
    }
    return m_fieldNames;
}

void TTextFileParser::SetFieldName(int i, const QString& name) {
    // Fills the list first; a name set before that would have no entry to replace. An index
    // outside the list is ignored.
    FieldNames();
    if (i >= 0 && i < m_fieldNames.size()) m_fieldNames[i] = name;
}

void TTextFileParser::SelectRow(int row) {
    int rows = RowCount();
    if (rows <= 0) return;
    // Out-of-range rows are clamped: in a table of 3 rows, 99 selects row 2 and -5 selects row 0.
    // An empty table returned above with its state unchanged.
    row = std::max(0, std::min(row, rows - 1));
    m_row = row;
    SplitLine(m_lines[LineOfRow(row)], m_fields);
    m_eof = false;
}

// Answers true at the end, not on success. After loading 3 rows, three calls answer false with
// rows 0, 1 and 2 current; the fourth answers true and row 2 stays current.
bool TTextFileParser::Next() {
    int rows = RowCount();
    if (m_row >= rows - 1) {
        m_eof = true;
        return m_eof;
    }
    SelectRow(m_row + 1);
    return m_eof;
}

QString TTextFileParser::GetField(int index) {
    if (index < 0 || (HasHeader && index >= FieldNames().size()))
        throw ETextFieldRangeError(QStringLiteral("Field \"%1\" is not within the valid range.").arg(index));
    // A record shorter than the header gives empty text for its missing fields. Without a header
    // there is no upper limit, so a too large index ends here as well.
    if (index >= m_fields.size()) return {};
    const QString& v = m_fields[index];
    if (CaseAsIs) return v;
    return UpperCaseValues ? v.toUpper() : v.toLower();
}

int TTextFileParser::IndexOfFieldName(const QString& name) {
    const QStringList& names = FieldNames();
    // Of names that differ only in case, or are equal, the first one is found.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString TTextFileParser::FieldByName(const QString& name) {
    int i = IndexOfFieldName(name);
    if (i < 0) throw ETextFieldRangeError(QStringLiteral("Field \"%1\" is not within the valid range.").arg(name));
    return GetField(i);
}

QString TTextFileParser::GetLine() const {
    QChar d = Delimiter.isNull() ? QLatin1Char('\t') : Delimiter;
    // When the delimiter is detected per line, the fields are joined with the one their own line
    // uses, so "a;b" comes back as "a;b". The size test covers a current row whose line has since
    // been deleted.
    if (Delimiter.isNull() && m_row >= 0 && LineOfRow(m_row) < m_lines.size()) {
        QChar found = DetectDelimiter(m_lines[LineOfRow(m_row)]);
        if (!found.isNull()) d = found;
    }
    return JoinQuoted(m_fields, d);
}

QString TTextFileParser::GetFieldNamesLine() {
    QChar d = Delimiter.isNull() ? QLatin1Char('\t') : Delimiter;
    return JoinQuoted(FieldNames(), d);
}

QChar TTextFileParser::DetectDelimiter(const QString& line) {
    bool quoted = false, tab = false, semi = false, comma = false, blank = false;
    for (QChar c : line) {
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (quoted) continue;
        if (c == QLatin1Char('\t')) tab = true;
        else if (c == QLatin1Char(';')) semi = true;
        else if (c == QLatin1Char(',')) comma = true;
        else if (c == QLatin1Char(' ')) blank = true;
    }
    // The rank decides, not the position: "a,b;c" is split at the semicolon.
    if (tab) return QLatin1Char('\t');
    if (semi) return QLatin1Char(';');
    if (comma) return QLatin1Char(',');
    // A blank only delimits when there is text on both sides of it.
    if (blank && !line.trimmed().isEmpty() && line.trimmed().contains(QLatin1Char(' '))) return QLatin1Char(' ');
    // Null tells the caller that the line is a single field.
    return QChar();
}

QChar TTextFileParser::EffectiveDelimiter(const QString& line) const {
    return Delimiter.isNull() ? DetectDelimiter(line) : Delimiter;
}

void TTextFileParser::SplitLine(const QString& line, QStringList& list) const {
    list.clear();
    // An empty line gives no fields; SplitQuoted would give one empty field.
    if (line.isEmpty()) return;
    QChar d = EffectiveDelimiter(line);
    if (d.isNull()) {
        // U+FFFF is not a character of ordinary text, so the line stays one field but is still
        // trimmed and freed of its quotes.
        SplitQuoted(line, QChar(0xFFFF), list);
        return;
    }
    SplitQuoted(line, d, list);
}

void TTextFileParser::SplitQuoted(const QString& line, QChar d, QStringList& list) {
    list.clear();
    const int n = int(line.size());
    int i = 0;
    while (true) {
        // Leading blanks of the field (never the delimiter itself).
        int start = i;
        while (i < n && IsTrimmable(line[i]) && line[i] != d) ++i;
        QString field;
        // A quote opens a quoted field only as the first character after the leading blanks; later
        // in a field it is plain text.
        if (i < n && line[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (line[i] == QLatin1Char('"')) {
                    // Two quotes stand for one: "a""b" in the line becomes a"b.
                    if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                        field.append(QLatin1Char('"'));
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.append(line[i++]);
            }
            // Text between the closing quote and the delimiter is kept.
            int rest = i;
            while (i < n && line[i] != d) ++i;
            field += TrimField(line.mid(rest, i - rest), d);
        } else {
            i = start;
            while (i < n && line[i] != d) ++i;
            field = TrimField(line.mid(start, i - start), d);
        }
        list.append(field);
        if (i >= n) break;
        ++i; // past the delimiter
        // A line that ends in the delimiter has one more, empty field: "a,b," gives three.
        if (i >= n) {
            list.append(QString());
            break;
        }
    }
}

QString TTextFileParser::JoinQuoted(const QStringList& fields, QChar d) {
    QString out;
    for (int i = 0; i < fields.size(); ++i) {
        if (i) out.append(d);
        const QString& f = fields[i];
        // Blanks at either end need quotes because SplitQuoted trims unquoted fields; without them
        // the field would come back changed.
        bool needs = f.contains(d) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\n')) ||
                     f.contains(QLatin1Char('\r')) ||
                     (!f.isEmpty() && (IsTrimmable(f.front()) || IsTrimmable(f.back())));
        if (needs) {
            QString q = f;
            q.replace(QLatin1String("\""), QLatin1String("\"\""));
            out += QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            out += f;
        }
    }
    return out;
}

void TTextFileParser::SetDelimiter(QChar c) {
    if (c == Delimiter) return;
    // Going over to detection rewrites nothing, since each line is then split by what it holds.
    if (c.isNull()) {
        Delimiter = c;
        return;
    }
    FieldNames();
    SelectRow(0);
    if (m_row >= 0 || HasHeader) {
        if (HasHeader && !m_lines.isEmpty()) m_lines[0] = JoinQuoted(m_fieldNames, c);
        for (int r = 0; r < RowCount(); ++r) {
            QStringList fields;
            // Still splits with the old Delimiter, which is therefore replaced only after the
            // loop.
            SplitLine(m_lines[LineOfRow(r)], fields);
            m_lines[LineOfRow(r)] = JoinQuoted(fields, c);
        }
    }
    Delimiter = c;
    // Splits the current row again from its rewritten line. As row 0 was selected above, the table
    // ends up at its first row.
    if (RowCount() > 0) SelectRow(m_row < 0 ? 0 : m_row);
}

namespace TextFileFunctions {

QString DetectDelimiter(const QString& line) {
    // Here a comma goes before a semicolon, unlike in the parser: "a;b,c" is split at the comma.
    if (line.contains(QLatin1Char('\t'))) return QStringLiteral("\t");
    if (line.contains(QLatin1Char(','))) return QStringLiteral(",");
    if (line.contains(QLatin1Char(';'))) return QStringLiteral(";");
    if (line.contains(QLatin1Char(' '))) return QStringLiteral(" ");
    return {};
}

void SplitDelimited(const QString& line, QStringList& list) {
    list.clear();
    if (line.isEmpty()) return;
    // Detects on the trimmed line, so an indenting TAB or blank is not taken for the delimiter.
    SplitByDelimiter(DetectDelimiter(line.trimmed().isEmpty() ? line : line.trimmed()), line, list);
}

void SplitByDelimiter(const QString& delimiter, const QString& line, QStringList& list) {
    list.clear();
    QString rest = line.trimmed();
    if (rest.isEmpty()) return;
    if (!delimiter.isEmpty()) {
        while (true) {
            rest = rest.trimmed();
            int at = rest.indexOf(delimiter);
            if (at < 0) break;
            list.append(rest.left(at).trimmed());
            rest = rest.mid(at + delimiter.size());
        }
    }
    // What follows the last delimiter is an item even when empty: "a," gives "a" and "". With an
    // empty delimiter the whole trimmed line is the one item.
    list.append(rest);
}

void AddMissingStrings(QStringList& strings, const QStringList& list) {
    // Looks in the growing list, so an item repeated in the source is added once. Case counts.
    for (const QString& s : list)
        if (!strings.contains(s)) strings.append(s);
}

bool MakeBackupFile(const QString& fileName, QString& backupName) {
    QFileInfo info(fileName);
    // Only the last suffix is replaced: "data/a.b.txt" becomes "data/a.b.BAK".
    backupName = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".BAK");
    // QFile::rename does not overwrite, so an older backup has to go first.
    QFile::remove(backupName);
    if (!QFile::exists(fileName)) {
        backupName.clear();
        return true;
    }
    if (!QFile::rename(fileName, backupName)) {
        backupName.clear();
        return false;
    }
    return true;
}

bool RestoreBackupFile(const QString& backupName, const QString& fileName) {
    // An empty name is what MakeBackupFile gives when there was no file to keep; FileName is then
    // left alone.
    if (backupName.isEmpty()) return true;
    QFile::remove(fileName);
    return QFile::rename(backupName, fileName);
}

QString FormatFixed(double value, int precision, int accuracy) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    precision = std::max(1, std::min(precision, 17));
    accuracy = std::max(0, std::min(accuracy, 18));
    // Zero is handled apart because its logarithm is not finite.
    if (value == 0) return QString::number(0.0, 'f', accuracy);
    // Digits before the decimal point: 1234.567 gives 4. With Precision 5 that leaves 1 decimal,
    // so the value rounds to 1234.6 and Accuracy 3 shows "1234.600". For 0.0012345 it is -2, and
    // Precision 3 keeps 5 decimals, 0.00123.
    int intDigits = int(std::floor(std::log10(std::fabs(value)))) + 1;
    // Fixed notation would show more digits than asked for: 123456 with Precision 3 becomes
    // "1.23e+05".
    if (intDigits > precision) return QString::number(value, 'e', precision - 1);
    // Round to Precision significant digits, then show Accuracy decimals.
    int decimals = std::max(0, precision - intDigits);
    double rounded = QString::number(value, 'f', decimals).toDouble();
    return QString::number(rounded, 'f', accuracy);
}

} // namespace TextFileFunctions
