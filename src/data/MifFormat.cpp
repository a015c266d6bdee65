/*
 * Reads the text of a graphic file into column definitions and objects, and converts its colour
 * and pattern codes. Parse works in two stages: it scans the header line by line up to "Data",
 * then rejoins the rest, cuts it into tokens and lets TParser consume them object by object. The
 * parser's methods share one token position and one error text; each returns false on damage, and
 * that result passes up to Parse, which reports the first message. Style values are stored as the
 * file gives them, and the conversion functions at the end are separate calls for the user of the
 * parsed objects.
 */
#include "data/MifFormat.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace Mif {

namespace {

// Quoted keeps text from being taken for a keyword or a number. Line is the line where the token
// starts, counted from 1, for error messages.
struct TToken {
    QString Text;    // upper-cased unless quoted
    bool Quoted = false;
    int Line = 0;
};

// Splits the text into tokens: words and numbers separated by blanks, commas and
// parentheses; quoted strings as one token.
std::vector<TToken> Tokenise(const QString& text, int firstLine) {
    // Separators are dropped, not kept as tokens: "Pen (1,2,0)" becomes PEN, 1, 2, 0. The parser
    // therefore relies on the order of values alone, not on the punctuation.
    std::vector<TToken> tokens;
    const int n = int(text.size());
    int line = firstLine;
    int i = 0;
    while (i < n) {
        QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
            continue;
        }
        if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char('(') || c == QLatin1Char(')')) {
            ++i;
            continue;
        }
        TToken t;
        t.Line = line;
        if (c == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    // A doubled quote inside a string stands for one quote character: "a ""b""" is
                    // read as a "b". This must be tested before the single quote that ends the
                    // string. A string without an end runs to the end of the text.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        t.Text.append(QLatin1Char('"'));
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Line ends inside a string still have to be counted, or the line numbers of later
                // messages would be too low.
                if (text[i] == QLatin1Char('\n')) ++line;
                t.Text.append(text[i++]);
            }
            t.Quoted = true;
        } else {
            // The first character is neither a separator nor a quote, so at least one character is
            // taken and the outer loop moves on. A quote also ends a word, even with no blank
            // before it.
            int start = i;
            while (i < n && !text[i].isSpace() && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('(') &&
                   text[i] != QLatin1Char(')') && text[i] != QLatin1Char('"'))
                ++i;
            t.Text = text.mid(start, i - start).toUpper();
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

// A style value as an integer: the fraction dropped and values beyond the
// integer range held at its ends, so a corrupt file cannot overflow it.
int StyleInt(double v) {
    // The comparisons are negated so that a NaN, for which both are false, ends here instead of
    // reaching the cast. Otherwise 3.9 gives 3 and 1e12 gives 2147483647.
    if (!(v > double(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
    if (!(v < double(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
    return int(v);
}

// Object keywords also mark where the clauses of the object before them end, so a word missing
// here would be passed over as an unknown clause. Quoted text is excluded, so a text object
// reading "POINT" starts nothing.
bool IsObjectKeyword(const TToken& t) {
    if (t.Quoted) return false;
    static const QStringList words = {QStringLiteral("POINT"),     QStringLiteral("LINE"),
                                      QStringLiteral("PLINE"),     QStringLiteral("REGION"),
                                      QStringLiteral("ARC"),       QStringLiteral("TEXT"),
                                      QStringLiteral("RECT"),      QStringLiteral("ROUNDRECT"),
                                      QStringLiteral("ELLIPSE"),   QStringLiteral("MULTIPOINT"),
                                      QStringLiteral("COLLECTION"), QStringLiteral("NONE")};
    return words.contains(t.Text);
}

// Recursive reader over the token list. Peek and Skip do not check for the end, so callers test
// AtEnd first; Number makes that test itself.
class TParser {
public:
    TParser(std::vector<TToken> tokens) : m_tokens(std::move(tokens)) {}

    bool AtEnd() const { return m_pos >= m_tokens.size(); }
    const TToken& Peek() const { return m_tokens[m_pos]; }
    std::size_t Remaining() const { return m_tokens.size() - m_pos; }

    // The position moves only on success, so a refused token stays current. Quoted digits and
    // non-finite values are refused too.
    bool Number(double& v) {
        if (AtEnd()) return Fail(QStringLiteral("The file ends inside an object."));
        const TToken& t = m_tokens[m_pos];
        bool ok = false;
        v = t.Text.toDouble(&ok);
        if (!ok || t.Quoted || !std::isfinite(v))
            return Fail(QStringLiteral("\"%1\" at line %2 is not a number.").arg(t.Text).arg(t.Line));
        ++m_pos;
        return true;
    }
    // Reads a count and compares it with the tokens left, perItem being the fewest tokens one item
    // can take. With 2 per vertex, a count of 5 needs 10 more tokens. Zero passes; negative and
    // fractional counts fail. Number has already moved on, hence m_pos - 1 for the line in the
    // message.
    bool Count(int& n, std::size_t perItem) {
        double v;
        if (!Number(v)) return false;
        if (v < 0 || v != std::floor(v) || v * double(perItem) > double(Remaining()))
            return Fail(QStringLiteral("The count %1 at line %2 does not match the data that follows.")
                            .arg(v)
                            .arg(m_tokens[m_pos - 1].Line));
        n = int(v);
        return true;
    }
    // Allocates before it reads, so n must be a small constant or come from Count, which has
    // limited it by the tokens left.
    bool Vertices(int n, std::vector<TVertex>& out) {
        out.resize(std::size_t(n));
        for (int i = 0; i < n; ++i)
            if (!Number(out[std::size_t(i)].X) || !Number(out[std::size_t(i)].Y)) return false;
        return true;
    }
    // Keeps the first message only, so the cause closest to the damage is not overwritten by
    // callers further up. Returning false lets callers write "return Fail(...)".
    bool Fail(const QString& text) {
        if (m_error.isEmpty()) m_error = text;
        return false;
    }
    void Skip() { ++m_pos; }
    const QString& Error() const { return m_error; }

    // Reads the style clauses that follow an object, up to the next object.
    bool Clauses(TObject& o) {
        // Each turn consumes at least the clause word, so the loop ends. Words and values that
        // match no branch are dropped one token per turn, which is also how surplus values after a
        // known clause disappear.
        while (!AtEnd() && !IsObjectKeyword(Peek())) {
            QString word = Peek().Text;
            Skip();
            double a, b, c;
            if (word == QLatin1String("PEN")) {
                if (!Number(a) || !Number(b) || !Number(c)) return false;
                o.HasPen = true;
                o.PenWidth = StyleInt(a);
                o.PenPattern = StyleInt(b);
                o.PenColor = StyleInt(c);
            } else if (word == QLatin1String("BRUSH")) {
                if (!Number(a) || !Number(b)) return false;
                o.HasBrush = true;
                o.BrushPattern = StyleInt(a);
                o.BrushColor = StyleInt(b);
                // The back colour is optional (a transparent background has none).
                if (!AtEnd() && !Peek().Quoted) {
                    // Converted here and not through Number, since a missing back colour is no
                    // error and Number would record one. If the token is not a number it stays
                    // current and the loop treats it as the next clause.
                    bool ok = false;
                    double v = Peek().Text.toDouble(&ok);
                    if (ok) {
                        o.BrushBackColor = StyleInt(v);
                        Skip();
                    }
                }
            } else if (word == QLatin1String("SYMBOL")) {
                if (!Number(a) || !Number(b) || !Number(c)) return false;
                o.HasSymbol = true;
                o.SymbolShape = StyleInt(a);
                o.SymbolColor = StyleInt(b);
                o.SymbolSize = StyleInt(c);
                // Font symbols carry further values; they are passed over below.
            }
            // Other clauses (Smooth, Center, Font, Angle, ...) and their values are
            // passed over.
        }
        return true;
    }

    // Reads one object, starting at its keyword; the caller must have checked that a token is
    // there. Kinds with geometry end in Clauses, while collections, NONE and the kinds not read
    // return earlier.
    bool Object(TObject& o) {
        const TToken& kw = Peek();
        o.Keyword = kw.Text;
        Skip();
        if (o.Keyword == QLatin1String("POINT")) {
            o.Kind = okPoint;
            std::vector<TVertex> v;
            if (!Vertices(1, v)) return false;
            o.Parts.push_back(std::move(v));
        } else if (o.Keyword == QLatin1String("LINE")) {
            o.Kind = okLine;
            std::vector<TVertex> v;
            if (!Vertices(2, v)) return false;
            o.Parts.push_back(std::move(v));
        } else if (o.Keyword == QLatin1String("PLINE")) {
            o.Kind = okLine;
            int sections = 1;
            // "Pline Multiple 2" is followed by two sections, each with its own vertex count; a
            // plain "Pline" goes straight to the single count. Each section needs at least its
            // count, hence 1 token per item.
            if (!AtEnd() && Peek().Text == QLatin1String("MULTIPLE")) {
                Skip();
                if (!Count(sections, 1)) return false;
            }
            for (int s = 0; s < sections; ++s) {
                int n;
                if (!Count(n, 2)) return false;
                std::vector<TVertex> v;
                if (!Vertices(n, v)) return false;
                o.Parts.push_back(std::move(v));
            }
        } else if (o.Keyword == QLatin1String("REGION")) {
            o.Kind = okRegion;
            int rings;
            if (!Count(rings, 1)) return false;
            // Rings become parts in file order; nothing here tells outer rings from holes.
            for (int r = 0; r < rings; ++r) {
                int n;
                if (!Count(n, 2)) return false;
                std::vector<TVertex> v;
                if (!Vertices(n, v)) return false;
                o.Parts.push_back(std::move(v));
            }
        } else if (o.Keyword == QLatin1String("MULTIPOINT")) {
            // All points go into one part, unlike the rings and sections above.
            o.Kind = okMultipoint;
            int n;
            if (!Count(n, 2)) return false;
            std::vector<TVertex> v;
            if (!Vertices(n, v)) return false;
            o.Parts.push_back(std::move(v));
        } else if (o.Keyword == QLatin1String("COLLECTION")) {
            // One object made of several: its members are read and not kept.
            o.Kind = okOther;
            int members;
            if (!Count(members, 1)) return false;
            // Members are parsed in full, through a recursive call, only to move the position past
            // them; otherwise their keywords would appear as objects of their own and shift the
            // pairing with the data rows. The loop also ends quietly when the tokens run out.
            for (int m = 0; m < members && !AtEnd(); ++m) {
                TObject member;
                if (!IsObjectKeyword(Peek())) return Fail(QStringLiteral("A collection member is damaged."));
                if (!Object(member)) return false;
            }
            return true;
        } else if (o.Keyword == QLatin1String("NONE")) {
            o.Kind = okNone;
            return true;
        } else {
            // Arc, Text, Rect, RoundRect, Ellipse: not read; their values and
            // clauses are passed over.
            o.Kind = okOther;
            while (!AtEnd() && !IsObjectKeyword(Peek())) {
                // "Label Line ..." of a text object is not a line object.
                bool label = Peek().Text == QLatin1String("LABEL");
                Skip();
                if (label && !AtEnd()) Skip();
            }
            return true;
        }
        return Clauses(o);
    }

private:
    std::vector<TToken> m_tokens;
    // Index of the next unread token; it equals the token count at the end.
    std::size_t m_pos = 0;
    QString m_error;
};

// Gives the run of digits with the zero-based index which: for "DECIMAL(10,2)", 0 gives 10 and 1
// gives 2. A missing run, or one too large for an int, gives 0, so callers must bring the result
// into range.
int NumberIn(const QString& text, int which) {
    static const QRegularExpression number(QStringLiteral("\\d+"));
    auto it = number.globalMatch(text);
    int i = 0;
    while (it.hasNext()) {
        auto m = it.next();
        if (i++ == which) return m.captured().toInt();
    }
    return 0;
}

} // namespace

// The type word is what stands before the first parenthesis, trimmed and upper-cased, so "char
// (20)" and "Char(20)" are equal. A word not listed falls back to the field type of Char with
// width 20.
TColumnDef ColumnFromDefinition(const QString& name, const QString& typeText) {
    TColumnDef c;
    c.Name = name;
    QString t = typeText.trimmed().toUpper();
    QString word = t.section(QLatin1Char('('), 0, 0).trimmed();
    if (word == QLatin1String("CHAR")) {
        c.FieldType = 1;
        // Holds the width within 1 to 254: Char(300) gives 254, and a Char without a number gives
        // 1.
        c.Width = std::max(1, std::min(NumberIn(t, 0), 254));
    } else if (word == QLatin1String("INTEGER") || word == QLatin1String("SMALLINT") ||
               word == QLatin1String("LARGEINT")) {
        c.FieldType = 3;
        c.Width = word == QLatin1String("LARGEINT") ? 20 : 10;
    } else if (word == QLatin1String("DECIMAL")) {
        c.FieldType = 8;
        c.Width = std::max(1, std::min(NumberIn(t, 0), 254));
        // Decimals are limited to 0 to 10, and a definition without a second number gets 0.
        c.Decimals = std::max(0, std::min(NumberIn(t, 1), 10));
    } else if (word == QLatin1String("FLOAT")) {
        c.FieldType = 6;
        c.Width = 15;
        c.Decimals = 4;
    } else if (word == QLatin1String("DATE")) {
        c.FieldType = 9;
        c.Width = 8;
    } else if (word == QLatin1String("TIME")) {
        c.FieldType = 10;
        c.Width = 8;
    } else if (word == QLatin1String("DATETIME")) {
        c.FieldType = 11;
        c.Width = 8;
    } else if (word == QLatin1String("LOGICAL")) {
        c.FieldType = 5;
        c.Width = 1;
    } else {
        c.FieldType = 1;
        c.Width = 20;
    }
    return c;
}

// The result is reset first, so nothing of an earlier parse remains. Header lines with other first
// words are passed over. An empty body after "Data" is valid and gives no objects.
bool Parse(const QString& text, TFile& file, QString& error) {
    file = TFile();
    QStringList lines = text.split(QLatin1Char('\n'));
    int dataLine = -1;
    bool columnsSeen = false;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i].trimmed();
        QString upper = line.toUpper();
        QString first = upper.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (first == QLatin1String("DELIMITER")) {
            int q = int(line.indexOf(QLatin1Char('"')));
            // Takes the one character after the first quote. The length test covers a line that
            // ends with that quote; the tab set as default then stays.
            if (q >= 0 && q + 1 < line.size()) file.Delimiter = line[q + 1];
        } else if (first == QLatin1String("CHARSET")) {
            // Cut from the line as written, not from the upper-cased copy, so the name keeps its
            // case.
            file.Charset = line.section(QLatin1Char('"'), 1, 1);
        } else if (first == QLatin1String("COLUMNS")) {
            columnsSeen = true;
            bool ok = false;
            int n = upper.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty).toInt(&ok);
            // At most the lines after this one can be definitions: at index 4 of 10 lines, 5 are
            // left. The check keeps the index i + 1 + k below within the list.
            if (!ok || n < 0 || n > lines.size() - i - 1) {
                error = QStringLiteral("The column count at line %1 does not match the file.").arg(i + 1);
                return false;
            }
            for (int k = 0; k < n; ++k) {
                QString def = lines[i + 1 + k].trimmed();
                QString name = def.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
                // Everything after the name belongs to the type, so "Price Decimal(10, 2)" keeps
                // its second number despite the blank.
                QString type = def.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty);
                if (name.isEmpty()) {
                    error = QStringLiteral("Column definition %1 is empty.").arg(k + 1);
                    return false;
                }
                file.Columns.push_back(ColumnFromDefinition(name, type));
            }
            // Steps over the definitions, so a column named "Data" or "Columns" is not taken for a
            // header line.
            i += n;
        } else if (first == QLatin1String("DATA")) {
            dataLine = i + 1;
            break;
        }
    }
    // "Columns 0" is accepted, since only the presence of the section is tested here.
    if (dataLine < 0 || !columnsSeen) {
        error = QStringLiteral("Not a MapInfo file: there is no \"Columns\" or \"Data\" section.");
        return false;
    }
    QString body = lines.mid(dataLine).join(QLatin1Char('\n'));
    TParser parser(Tokenise(body, dataLine + 1));
    while (!parser.AtEnd()) {
        if (!IsObjectKeyword(parser.Peek())) {
            error = QStringLiteral("\"%1\" at line %2 is not an object.").arg(parser.Peek().Text).arg(parser.Peek().Line);
            return false;
        }
        TObject o;
        if (!parser.Object(o)) {
            error = parser.Error();
            return false;
        }
        // Reached only by objects read whole; a damaged one is left out.
        file.Objects.push_back(std::move(o));
    }
    return true;
}

// Swaps the red and blue bytes: 0xFF8000 becomes 0x0080FF. Bits above the lowest 24 are dropped,
// and applying it twice gives the 24-bit value back.
int RgbToColor(int rgb) {
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return (b << 16) | (g << 8) | r;
}

// Note that 5 and 6 map to 5 and 4, against the numeric order, as the diagonals are numbered the
// other way round. Pattern 13 gives 2 and 30 gives 6; values in no range, such as 9, 60 or
// negative ones, become solid.
int BrushPatternToStyle(int pattern) {
    switch (pattern) {
    case 0:
    case 1: return 1;  // none: clear
    case 2: return 0;  // solid
    case 3: return 2;  // horizontal
    case 4: return 3;  // vertical
    case 5: return 5;  // backward diagonal
    case 6: return 4;  // forward diagonal
    case 7: return 6;  // cross
    case 8: return 7;  // diagonal cross
    default:
        // The many finer hatches of the format: the nearest simple one.
        if (pattern >= 12 && pattern <= 14) return 2;
        if (pattern >= 15 && pattern <= 17) return 3;
        if (pattern >= 18 && pattern <= 22) return 4;
        if (pattern >= 23 && pattern <= 27) return 5;
        if (pattern >= 28 && pattern <= 38) return 6;
        if (pattern >= 39 && pattern <= 44) return 7;
        return 0;
    }
}

// Pattern 9 gives 1, 16 gives 3 and 22 gives 4. Zero, negative values and those above 25 become a
// solid line, so an unknown pattern stays visible.
int PenPatternToStyle(int pattern) {
    switch (pattern) {
    case 1: return 5; // none: clear
    case 2: return 0; // solid
    case 3:
    case 4: return 2; // dotted
    default:
        if (pattern >= 5 && pattern <= 13) return 1; // dashes
        if (pattern >= 14 && pattern <= 19) return 3; // dash-dot
        if (pattern >= 20 && pattern <= 25) return 4; // dash-dot-dot
        return 0;
    }
}

// Widths 1 to 7 are pixels already; zero, negative values and 8 to 10 give 1. Above 10 the value
// is converted from points at 96 pixels to 72 points: 40 is 3 points and gives 4 pixels. Width 11
// is 0.1 point and would round to 0, so the result is held at 1 or more.
int PenWidthPixels(int width) {
    if (width <= 0) return 1;
    if (width <= 7) return width;
    if (width > 10) return std::max(1, int(std::lround((width - 10) / 10.0 * 96.0 / 72.0)));
    return 1;
}

} // namespace Mif
