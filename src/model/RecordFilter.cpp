/*
 * Compiles a filter formula into a tree and tests records against it. SetFormula rewrites the text
 * to one-character operators, parses it into postfix items, and builds m_nodes from them with each
 * operand's conversions done in advance. Evaluate binds the column names to the record's table,
 * again only when the table or its structure changes, and walks the tree for one record.
 * EvaluateList answers for a whole list with one bit per record, but only for formulas made of
 * number comparisons; for others it returns false and the caller has to use Evaluate. A formula
 * that fails to compile leaves the filter without a tree, and Evaluate then throws.
 */
#include "model/RecordFilter.h"
#include "model/TableValues.h"

#include <algorithm>
#include <cmath>

using namespace TableValues;

namespace {
const QString kNotCompiled = QStringLiteral("The formula list has an error.");
const QString kNewLine = QStringLiteral("\n\r ");

bool isOperatorChar(QChar c) {
    const char16_t u = c.unicode();
    return u == kFilterGreaterEqual || u == kFilterLessEqual || u == kFilterNotEqual || u == '=' || u == '<' ||
           u == '>' || u == '&' || u == '|';
}

bool isComparison(char16_t op) {
    return op == '=' || op == '<' || op == '>' || op == kFilterGreaterEqual || op == kFilterLessEqual ||
           op == kFilterNotEqual;
}

// Replaces Pattern by Replacement outside double-quoted stretches. A pattern
// matches only where it starts at a space. Returns the number of replacements.
int replaceOutsideQuotes(QString& s, const QString& pattern, const QString& replacement) {
    if (pattern.isEmpty() || pattern.front() != QLatin1Char(' ')) return 0;
    QString out;
    out.reserve(s.size());
    // Each quote flips the state, so an unclosed quote shields the rest of the text.
    bool quoted = false;
    int count = 0;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (!quoted && QStringView(s).mid(i).startsWith(pattern)) {
            out += replacement;
            // The scan resumes behind the match, so a replacement is not searched again by the
            // same rule.
            i += pattern.size();
            ++count;
            continue;
        }
        out += c;
        ++i;
    }
    s = out;
    return count;
}

bool boolWord(const QString& t, bool& value) {
    static const QStringList yes{QStringLiteral("t"), QStringLiteral("true"), QStringLiteral("y"),
                                 QStringLiteral("yes"), QStringLiteral("1"), QStringLiteral("-1")};
    static const QStringList no{QStringLiteral("f"), QStringLiteral("false"), QStringLiteral("n"),
                                QStringLiteral("no"), QStringLiteral("0")};
    if (yes.contains(t, Qt::CaseInsensitive)) {
        value = true;
        return true;
    }
    if (no.contains(t, Qt::CaseInsensitive)) {
        value = false;
        return true;
    }
    return false;
}

QString conversionError(const QString& text, const QString& kind) {
    return QStringLiteral("Could not convert \"%1\" into %2").arg(text, kind);
}
} // namespace

struct TKVRFilter::Node {
    // left and right are indexes into m_nodes; a Not node uses left alone.
    enum Kind : std::uint8_t { Operand, Binary, Not } kind = Operand;
    char16_t op = 0;
    int left = -1, right = -1;
    QString text;    // operand text, trimmed
    QByteArray utf8; // the same as UTF-8
    // Resolved for a comparison whose left side is an operand:
    TKVRDataField* column = nullptr;
    bool numeric = false; // the column compares as a number (integer, float, currency, BCD)
    // Resolved for an operand used as a right-hand side:
    bool hasNumber = false, hasSerial = false, hasTime = false, hasBool = false;
    // Each value means something only when its flag above is set.
    double number = 0, serial = 0, time = 0;
    bool boolean = false;
    bool truth = false, truthFails = false; // the operand's value as a formula on its own
    // No record can make this node raise an error (set by resolve), so an and
    // or an or whose other side already decides may leave it unevaluated.
    bool safe = false;
};

struct TKVRFilter::Parser {
    // A recursive descent parser with one token of lookahead: token, have and isOperand describe
    // the current token, and have is false at the end of the text. factor and term start on their
    // first token and leave on the one after their last.
    const QString& src;
    std::vector<TPostfixItem>& out;
    const QStringList& functions;
    qsizetype pos = 0;
    QString token;
    bool have = false;
    bool isOperand = false;

    QString readSoFar() const { return src.left(pos); }

    void next() {
        have = false;
        while (pos < src.size()) {
            const QChar c = src[pos];
            // Control characters separate tokens, except for any that serve as operator codes.
            if (c.unicode() < 32 && !isOperatorChar(c)) {
                ++pos;
                continue;
            }
            if (isOperatorChar(c) || c == QLatin1Char('(') || c == QLatin1Char(')')) {
                token = QString(c);
                isOperand = false;
                have = true;
                ++pos;
                return;
            }
            const qsizetype start = pos;
            while (pos < src.size()) {
                const QChar d = src[pos];
                if (isOperatorChar(d) || d == QLatin1Char('(') || d == QLatin1Char(')') || d.unicode() < 32) break;
                ++pos;
            }
            // An operand runs up to the next operator, parenthesis or control character, so blanks
            // inside it stay: "first name = x" has the operand "first name".
            token = src.mid(start, pos - start).trimmed();
            // Only blanks were read, for example between ")" and an operator, so the search goes
            // on.
            if (token.isEmpty()) continue;
            isOperand = true;
            have = true;
            return;
        }
    }

    [[noreturn]] void fail(const QString& what) const { throw EFilterError(readSoFar() + kNewLine + what); }

    void emitOperand(const QString& text) {
        TPostfixItem item;
        const int f = int(functions.indexOf(text));
        // Three ranges tell the items apart for SetFormula: 0 is a plain operand, 256 and up a
        // function, anything else the operator's character code.
        item.Operator = f >= 0 ? std::uint16_t(256 + f) : 0;
        item.Operand.Value = text;
        out.push_back(item);
    }

    void emitOperator(QChar op) {
        TPostfixItem item;
        item.Operator = op.unicode();
        item.Operand.Value = QString(op);
        out.push_back(item);
    }

    void expectClose() {
        if (!have || token != QLatin1String(")"))
            fail(QStringLiteral("\")\" expected but \"%1\" found").arg(have ? token : QString()));
        next();
    }

    void factor() {
        if (!have || !isOperand) {
            if (have && token == QLatin1String("(")) {
                next();
                term();
                expectClose();
                return;
            }
            fail(QStringLiteral("operand expected but nothing found"));
        }
        if (functions.contains(token)) {
            const QString name = token;
            next();
            if (!have || token != QLatin1String("("))
                fail(QStringLiteral("\"(\" expected but \"%1\" found").arg(have ? token : QString()));
            next();
            term();
            expectClose();
            // The filler operand gives a function two stack entries; SetFormula throws the filler
            // away.
            emitOperand(QStringLiteral("0"));
            emitOperand(name);
            return;
        }
        emitOperand(token);
        next();
    }

    void term() {
        factor();
        // All operators bind equally, from left to right, so "a = 1 & b = 2" would group as ((a =
        // 1) & b) = 2. The parentheses that Rewrite adds after a spaced "and" or "or" are what
        // keep the right-hand comparison together.
        while (have && !isOperand && isOperatorChar(token.front())) {
            const QChar op = token.front();
            next();
            factor();
            emitOperator(op);
        }
    }

    void formula() {
        next();
        term();
        // A token left over after a complete term, such as a stray ")", is an error.
        if (have) throw EFilterError(token + kNewLine + QStringLiteral("can not be parsed"));
        if (!src.mid(pos).trimmed().isEmpty()) fail(QStringLiteral("parsing stopped here"));
    }
};

TKVRFilter::TKVRFilter(TKVRRecords* Records) : m_records(Records) {}
TKVRFilter::~TKVRFilter() = default;

QString TKVRFilter::Rewrite(const QString& Text) {
    // Quoted text is lowered too; text cells are later compared without regard to case.
    QString s = Text.toLower();
    const qsizetype open = s.indexOf(QLatin1Char('{'));
    // Cuts from the first "{" to the last "}", so whatever stands between two pairs of braces goes
    // as well.
    if (open >= 0) {
        const qsizetype close = s.lastIndexOf(QLatin1Char('}'));
        if (close > open) s.remove(open, close - open + 1);
    }
    // A line break becomes a blank so that a word operator next to it still matches its pattern.
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    struct Rule {
        QString pattern, replacement;
        bool closes;
    };
    // The order matters: the replacement for " and " ends in a blank so that a following " not "
    // can still match. "a = 1 and not b = 2" first becomes "a = 1 &( not b = 2)" and then "a = 1
    // &( not(b = 2))".
    const Rule rules[] = {
        {QStringLiteral(" or "), QStringLiteral(" |( "), true},
        {QStringLiteral(" or("), QStringLiteral(" |("), false},
        {QStringLiteral(" and "), QStringLiteral(" &( "), true},
        {QStringLiteral(" and("), QStringLiteral(" &("), false},
        {QStringLiteral(" not "), QStringLiteral(" not("), true},
        {QStringLiteral(" >= "), QString(QChar(kFilterGreaterEqual)), false},
        {QStringLiteral(">="), QString(QChar(kFilterGreaterEqual)), false},
        {QStringLiteral(" <= "), QString(QChar(kFilterLessEqual)), false},
        {QStringLiteral("<="), QString(QChar(kFilterLessEqual)), false},
        {QStringLiteral(" <> "), QString(QChar(kFilterNotEqual)), false},
        {QStringLiteral("<>"), QString(QChar(kFilterNotEqual)), false},
    };
    for (const Rule& r : rules) {
        const int n = replaceOutsideQuotes(s, r.pattern, r.replacement);
        // Each parenthesis opened by a rule is closed at the very end, so chains group to the
        // right whichever word joins them: "a = 1 and b = 2 or c = 3" means a = 1 and (b = 2 or c
        // = 3) unless the formula has its own parentheses.
        if (r.closes) s += QString(n, QLatin1Char(')'));
    }
    // Quotes may go only now, since the rules needed them to leave text such as "salt and pepper"
    // alone. The parser does not split at blanks, so that text remains one operand.
    s.remove(QLatin1Char('"'));
    return s.trimmed();
}

void TKVRFilter::SetFormula(const QString& Text) {
    // The old state is dropped first and m_compiled is set last, so an exception on the way leaves
    // the filter uncompiled instead of half replaced.
    m_compiled = false;
    m_postfix.Items.clear();
    m_nodes.clear();
    m_root = -1;
    m_resolvedTable = nullptr;
    // Forces the next resolveFor to run: a null table would match the null pointer above, but its
    // version of 0 differs from this one.
    m_resolvedVersion = ~std::uint64_t(0);
    m_formulaText = Text;
    m_rewritten.clear();
    // An empty formula counts as not compiled, and Evaluate throws for it.
    if (Text.isEmpty()) return;
    m_rewritten = Rewrite(Text);
    std::vector<TPostfixItem> items;
    Parser parser{m_rewritten, items, m_functions, 0, QString(), false, false};
    parser.formula();

    // Postfix to a tree (the evaluation order does not matter: nothing has side effects).
    std::vector<Node> nodes;
    // Holds the indexes of nodes that have no parent yet. "a = 1" arrives as a, 1, = and makes
    // nodes 0, 1 and 2; node 2 takes 0 as left and 1 as right and is the root.
    std::vector<int> stack;
    for (const TPostfixItem& item : items) {
        Node n;
        if (item.Operator == 0) {
            n.kind = Node::Operand;
            n.text = item.Operand.Value.toString().trimmed();
            n.utf8 = n.text.toUtf8();
        } else if (item.Operator >= 256) {
            // not: its argument "0", then the term
            if (stack.size() < 2) throw EFilterError(m_rewritten + kNewLine + QStringLiteral("can not be parsed"));
            // Drops the filler "0", whose node stays in the list without a parent. Each function
            // code becomes a Not node, whatever its name.
            stack.pop_back();
            n.kind = Node::Not;
            n.left = stack.back();
            stack.pop_back();
        } else {
            if (stack.size() < 2) throw EFilterError(m_rewritten + kNewLine + QStringLiteral("can not be parsed"));
            n.kind = Node::Binary;
            n.op = char16_t(item.Operator);
            // The right side was pushed last and so comes off first.
            n.right = stack.back();
            stack.pop_back();
            n.left = stack.back();
            stack.pop_back();
        }
        nodes.push_back(std::move(n));
        stack.push_back(int(nodes.size()) - 1);
    }
    // A complete formula leaves exactly one entry, the root.
    if (stack.size() != 1) throw EFilterError(m_rewritten + kNewLine + QStringLiteral("can not be parsed"));
    for (Node& n : nodes) {
        if (n.kind != Node::Operand) continue;
        // Constants are converted once here, so that testing a record needs no text parsing for
        // them.
        n.hasNumber = TryTextToFloat(n.text, n.number);
        n.hasSerial = TryTextToDateTime(n.text, n.serial);
        double f = 0;
        // A plain number also serves as a time of day through its fraction: 45000.25 gives 0.25.
        n.hasTime = TryTextToTime(n.text, f) || (n.hasNumber && (f = std::fabs(n.number - std::trunc(n.number)), true));
        n.time = f;
        n.hasBool = boolWord(n.text, n.boolean);
        // Used when the operand stands alone as a condition. Only numbers and the words true and
        // false are accepted then; "yes" sets hasBool but still fails here.
        if (n.hasNumber) n.truth = n.number != 0;
        else if (n.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) n.truth = true;
        else if (n.text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0) n.truthFails = true;
    }
    m_nodes = std::move(nodes);
    m_root = stack.front();
    m_postfix.Items = std::move(items);
    m_compiled = true;
}

namespace {
// Column types whose comparisons convert the right-hand side to a number, a
// date or a time of day, and so may fail on it.
bool convertsOperand(int type) {
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftDate: case ftTime: case ftDateTime:
        return true;
    default:
        return false;
    }
}
} // namespace

// Binds each comparison to its column and works out which nodes cannot raise an error. One pass is
// enough because a node's children have been handled by the time it is reached.
void TKVRFilter::resolve() {
    // Children come before their parents in the node list.
    for (Node& n : m_nodes) {
        switch (n.kind) {
        case Node::Operand:
            n.safe = !n.truthFails;
            continue;
        case Node::Not:
            n.safe = m_nodes[size_t(n.left)].safe;
            continue;
        case Node::Binary:
            break;
        }
        const Node& l = m_nodes[size_t(n.left)];
        const Node& r = m_nodes[size_t(n.right)];
        if (!isComparison(n.op)) {
            // An and or an or may evaluate both sides, so both must be safe.
            n.safe = l.safe && r.safe;
            continue;
        }
        // A name without a column leaves null here, and compare then answers false instead of
        // raising an error.
        n.column = (l.kind == Node::Operand && m_resolvedTable) ? m_resolvedTable->FieldByName(l.text) : nullptr;
        n.numeric = false;
        if (n.column) {
            switch (n.column->FieldType()) {
            case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
                n.numeric = true;
                break;
            default:
                break;
            }
        }
        if (r.kind == Node::Operand && r.text.isEmpty()) {
            n.safe = true; // no value, nothing else is read
        } else if (l.kind != Node::Operand) {
            // compare evaluates a left side that is a formula just for its errors, and reads an
            // operand on the right only as text, so that operand cannot fail.
            n.safe = l.safe && (r.kind == Node::Operand || r.safe);
        } else if (r.kind != Node::Operand) {
            // A formula on the right yields "true" or "false", which a number, date or time column
            // cannot convert.
            n.safe = r.safe && !(n.column && convertsOperand(n.column->FieldType()));
        } else if (!n.column) {
            n.safe = true;
        } else {
            switch (n.column->FieldType()) {
            case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
                // A number column compared with "abc" throws at the first record whose cell has a
                // value, so the node is safe only if the constant converts.
                n.safe = r.hasNumber;
                break;
            case ftDate: case ftDateTime:
                n.safe = r.hasSerial;
                break;
            case ftTime:
                n.safe = r.hasTime;
                break;
            default:
                n.safe = true;
                break;
            }
        }
    }
}

// Decides one comparison for one record. The right side comes first, because a missing value there
// makes the result Null whatever the left side is.
TKVRFilter::Logic TKVRFilter::compare(const Node& n, TKVRDataRecord* rec) {
    const Node& right = m_nodes[size_t(n.right)];
    const char* computedText = nullptr; // "true" or "false" from a right side that is a formula
    const Node* constant = nullptr;
    if (right.kind == Node::Operand) {
        if (right.text.isEmpty()) return Logic::Null;
        constant = &right;
    } else {
        const Logic r = eval(n.right, rec);
        if (r == Logic::Null) return Logic::Null;
        computedText = r == Logic::True ? "true" : "false";
    }
    const Node& left = m_nodes[size_t(n.left)];
    if (left.kind != Node::Operand) {
        // Evaluated only so that its errors surface; the comparison is false whatever it returns.
        eval(n.left, rec);
        return Logic::False;
    }
    TKVRDataField* column = n.column;
    if (!column) return Logic::False;
    const CellKey key = KeyOf(*column, rec->CellBytes(column->Index()));
    // A blank cell fails each operator, "<>" included.
    if (key.kind == KeyKind::Null) return Logic::False;
    if (key.kind == KeyKind::Number && constant && constant->hasNumber && n.numeric) {
        // A number column against a number: the common case, decided here.
        const double a = key.number, b = constant->number;
        return decide(n.op, a < b ? -1 : (a > b ? 1 : 0));
    }

    // The view points into the node's own UTF-8 bytes, so m_nodes must not change while it is in
    // use.
    const std::string_view rtext = constant ? std::string_view(constant->utf8.constData(), size_t(constant->utf8.size()))
                                            : std::string_view(computedText);
    auto rstring = [&] { return constant ? constant->text : QString::fromLatin1(computedText); };
    int cmp = 0;
    auto needNumber = [&](bool ok, double v, const char* kind) {
        // The error is raised only when a record gets this far, so a list in which the column is
        // blank throughout passes without one.
        if (!ok)
            throw EFilterError(conversionError(rstring(), QString::fromLatin1(kind)) +
                               QStringLiteral(" for column \"%1\"").arg(column->Name()));
        return v;
    };
    auto cmpNum = [](double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); };
    switch (column->FieldType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        double v = 0;
        // Number cells with a convertible constant were decided above. A formula on the right has
        // no number, so it throws here.
        const bool ok = constant ? constant->hasNumber : false;
        if (constant) v = constant->number;
        cmp = cmpNum(key.number, needNumber(ok, v, "a number"));
        break;
    }
    case ftDate:
    case ftDateTime:
        // A cell whose key is text is compared as text and needs no date on the right.
        if (key.kind == KeyKind::Text) {
            cmp = CompareTextNoCase(key.text, rtext);
        } else {
            cmp = cmpNum(key.number, needNumber(constant && constant->hasSerial, constant ? constant->serial : 0,
                                                "a date"));
        }
        break;
    case ftTime:
        if (key.kind == KeyKind::Text) {
            cmp = CompareTextNoCase(key.text, rtext);
        } else {
            // Only the time of day counts: the whole days are cut off the cell, as they were off
            // the constant in SetFormula.
            const double t = std::fabs(key.number - std::trunc(key.number));
            cmp = cmpNum(t, needNumber(constant && constant->hasTime, constant ? constant->time : 0,
                                       "a time"));
        }
        break;
    case ftBoolean: {
        bool b = false;
        // A recognised word is reduced to T or F first, so "yes", "1" and "true" on the right all
        // match a cell holding T. Other text is compared as it stands.
        if (constant ? (b = constant->boolean, constant->hasBool) : boolWord(rstring(), b)) {
            cmp = CompareTextNoCase(key.text, b ? "T" : "F");
        } else {
            cmp = CompareTextNoCase(key.text, rtext);
        }
        break;
    }
    default:
        if (key.kind != KeyKind::Text) return Logic::False;
        cmp = CompareTextNoCase(key.text, rtext);
        break;
    }
    return decide(n.op, cmp);
}

TKVRFilter::Logic TKVRFilter::decide(char16_t op, int cmp) {
    bool result = false;
    switch (op) {
    case '=': result = cmp == 0; break;
    case '<': result = cmp < 0; break;
    case '>': result = cmp > 0; break;
    case kFilterGreaterEqual: result = cmp >= 0; break;
    case kFilterLessEqual: result = cmp <= 0; break;
    case kFilterNotEqual: result = cmp != 0; break;
    default: break;
    }
    return result ? Logic::True : Logic::False;
}

// Works with three values: Null stands for a comparison that had no value on its right side, and
// it passes through a not unchanged.
TKVRFilter::Logic TKVRFilter::eval(int index, TKVRDataRecord* rec) {
    const Node& n = m_nodes[size_t(index)];
    switch (n.kind) {
    case Node::Operand:
        if (n.truthFails) throw EFilterError(conversionError(n.text, QStringLiteral("a number")));
        return n.truth ? Logic::True : Logic::False;
    case Node::Not: {
        const Logic v = eval(n.left, rec);
        return v == Logic::Null ? Logic::Null : (v == Logic::True ? Logic::False : Logic::True);
    }
    case Node::Binary:
        break;
    }
    if (isComparison(n.op)) return compare(n, rec);
    // The right side is evaluated first, so when both sides would raise an error, the right one's
    // is reported.
    const Logic r = eval(n.right, rec);
    // The right-hand side decides alone; the left is skipped only when it could
    // not have raised an error.
    if (m_nodes[size_t(n.left)].safe && r == (n.op == '&' ? Logic::False : Logic::True)) return r;
    const Logic l = eval(n.left, rec);
    if (n.op == '&') {
        // False settles an and, and True an or, even if the other side is Null; otherwise Null
        // wins.
        if (l == Logic::False || r == Logic::False) return Logic::False;
        if (l == Logic::Null || r == Logic::Null) return Logic::Null;
        return Logic::True;
    }
    // '|'
    if (l == Logic::True || r == Logic::True) return Logic::True;
    if (l == Logic::Null || r == Logic::Null) return Logic::Null;
    return Logic::False;
}

bool TKVRFilter::resolveFor(const TKVRDataFields* table) {
    const std::uint64_t version = table ? table->StructureVersion() : 0;
    // The pointer catches a change of table and the version a change of its columns; either could
    // leave the nodes with outdated column pointers.
    if (table != m_resolvedTable || version != m_resolvedVersion) {
        m_resolvedTable = table;
        m_resolvedVersion = version;
        resolve();
    }
    return true;
}

bool TKVRFilter::Evaluate(TKVRDataRecord* Record) {
    if (!m_compiled || m_root < 0) throw EFilterError(kNotCompiled);
    if (!Record) return false;
    // The record's own table is preferred, with the filter's list as the fallback for a record
    // that belongs to none.
    resolveFor(Record->Records() ? Record->Records()->Table() : (m_records ? m_records->Table() : nullptr));
    // Null does not pass, just as false does not.
    return eval(m_root, Record) == Logic::True;
}

// ---------------------------------------------------------------------------
// The whole list at once

struct TKVRFilter::ColumnKeys {
    int index = -1;
    // The column's format when its numbers were read; keysOf compares it to tell whether they
    // still apply.
    int type = 0, width = 0, decimals = 0;
    std::vector<double> number;      // the cell's number (what a comparison reads)
    std::vector<std::uint8_t> blank; // 1: the cell has no value
};

// A comparison of a number column with a number on the right, or and, or and
// not over such: every record decides true or false, and none raises an error.
bool TKVRFilter::numbersOnly(int index) const {
    const Node& n = m_nodes[size_t(index)];
    switch (n.kind) {
    case Node::Operand:
        // An operand standing alone may raise an error, so a formula that contains one is left to
        // Evaluate.
        return false;
    case Node::Not:
        return numbersOnly(n.left);
    case Node::Binary:
        break;
    }
    if (n.op == '&' || n.op == '|') return numbersOnly(n.left) && numbersOnly(n.right);
    if (!isComparison(n.op)) return false;
    const Node& l = m_nodes[size_t(n.left)];
    const Node& r = m_nodes[size_t(n.right)];
    // column and numeric are set by resolve, so resolveFor has to run before this test.
    return l.kind == Node::Operand && n.column && n.numeric && r.kind == Node::Operand && !r.text.isEmpty() &&
           r.hasNumber;
}

// Returns the numbers of one column, in the order of the list, from the kept ones if the format
// still matches. EvaluateList has already emptied the store if the records or cells changed.
const TKVRFilter::ColumnKeys& TKVRFilter::keysOf(const TKVRDataField& column, const std::vector<TKVRDataRecord*>& all) {
    const int index = column.Index();
    for (const auto& k : m_keyColumns)
        if (k->index == index && k->type == column.FieldType() && k->width == column.Width() &&
            k->decimals == column.Decimals)
            return *k;
    // Read anew (a column whose type or format changed replaces its old numbers).
    std::erase_if(m_keyColumns, [index](const auto& k) { return k->index == index; });
    auto keys = std::make_unique<ColumnKeys>();
    keys->index = index;
    keys->type = column.FieldType();
    keys->width = column.Width();
    keys->decimals = column.Decimals;
    keys->number.resize(all.size());
    keys->blank.resize(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        if (i + 8 < all.size()) PrefetchHint(all[i + 8]);
        // Each entry is dereferenced, so the list must hold no null records.
        const CellKey key = KeyOf(column, all[i]->CellBytes(index));
        keys->blank[i] = key.kind == KeyKind::Null;
        keys->number[i] = key.number;
    }
    m_keyColumns.push_back(std::move(keys));
    // The keys live on the heap behind a unique_ptr, so the reference survives growth of the
    // vector, but not the removal of this column.
    return *m_keyColumns.back();
}

void TKVRFilter::evalList(int index, const std::vector<TKVRDataRecord*>& all, std::vector<std::uint64_t>& out) {
    const Node& n = m_nodes[size_t(index)];
    // Record i is bit i % 64 of word i / 64. For 130 records that makes 3 words, and the mask at
    // the end keeps 2 bits of the last one.
    const size_t count = all.size(), words = (count + 63) / 64;
    out.resize(words); // every branch below writes every word
    if (n.kind == Node::Not) {
        evalList(n.left, all, out);
        // A plain flip is enough because these formulas never yield Null: a blank cell fails the
        // comparison and so passes its not, as in eval. It also sets bits past the end, which the
        // last step clears.
        for (auto& w : out) w = ~w;
    } else if (n.op == '&' || n.op == '|') {
        std::vector<std::uint64_t> right;
        evalList(n.left, all, out);
        // Unlike eval, both sides are computed in full, which cannot raise an error for the
        // formulas admitted here.
        evalList(n.right, all, right);
        if (n.op == '&')
            for (size_t w = 0; w < words; ++w) out[w] &= right[w];
        else
            for (size_t w = 0; w < words; ++w) out[w] |= right[w];
    } else {
        // As compare decides a number column against a number: a blank cell
        // fails, every other compares its number.
        const ColumnKeys& keys = keysOf(*n.column, all);
        const double b = m_nodes[size_t(n.right)].number;
        const double* const number = keys.number.data();
        const std::uint8_t* const blank = keys.blank.data();
        // Each operator passes its own lambda type and so gets its own loop, which keeps the
        // choice of operator out of the work per record.
        const auto fill = [&](auto pass) {
            for (size_t w = 0; w < words; ++w) {
                const size_t first = w * 64, last = std::min(count, first + 64);
                std::uint64_t bits = 0;
                for (size_t i = first; i < last; ++i)
                    bits |= std::uint64_t(!blank[i] & pass(number[i])) << (i - first);
                out[w] = bits;
            }
        };
        // Each operator as decide() reads the three-way comparison of a and b
        // (a NaN compares equal to everything there, and so here).
        switch (n.op) {
        case '<': fill([b](double a) { return a < b; }); break;
        case '>': fill([b](double a) { return a > b; }); break;
        case kFilterLessEqual: fill([b](double a) { return !(a > b); }); break;
        case kFilterGreaterEqual: fill([b](double a) { return !(a < b); }); break;
        case '=': fill([b](double a) { return !(a < b) && !(a > b); }); break;
        case kFilterNotEqual: fill([b](double a) { return a < b || a > b; }); break;
        default: fill([](double) { return false; }); break;
        }
    }
    // Bits past the end of the list stay clear.
    if (count % 64 && words) out[words - 1] &= (std::uint64_t(1) << (count % 64)) - 1;
}

bool TKVRFilter::EvaluateList(const std::vector<TKVRDataRecord*>& All, std::vector<std::uint64_t>& Passed) {
    // All the false returns come before Passed is written, so the caller's bits are then
    // untouched.
    if (!m_compiled || m_root < 0 || !m_records) return false;
    const TKVRDataFields* table = m_records->Table();
    if (!table) return false;
    // Only the first and last records are checked against the filter's list; the caller has to see
    // to it that those between belong to it too.
    for (const TKVRDataRecord* r : {All.empty() ? nullptr : All.front(), All.empty() ? nullptr : All.back()})
        if (r && r->Records() != m_records) return false;
    resolveFor(table);
    if (!numbersOnly(m_root)) return false;
    // The kept numbers are stored by position, so they hold only for the same table structure, the
    // same cell contents and the same records in the same order.
    const bool kept = m_keyTable == table && m_keyStructure == table->StructureVersion() &&
                      m_keyCells == m_records->CellsVersion() && m_keyOrder.size() == All.size() &&
                      std::equal(All.begin(), All.end(), m_keyOrder.begin());
    if (!kept) {
        m_keyColumns.clear();
        m_keyOrder.assign(All.begin(), All.end());
        m_keyTable = table;
        m_keyStructure = table->StructureVersion();
        m_keyCells = m_records->CellsVersion();
    }
    evalList(m_root, All, Passed);
    // Only the columns of this formula stay kept.
    std::erase_if(m_keyColumns, [this](const auto& k) {
        // Lets a changed formula on the same list reuse the columns it shares with the previous
        // one, while the store does not grow with each new formula.
        for (const Node& n : m_nodes)
            if (n.column && n.column->Index() == k->index) return false;
        return true;
    });
    return true;
}
