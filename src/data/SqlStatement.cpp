/*
 * Decides whether a text is one reading statement and cuts it down to the part to run.
 * CheckReadStatement walks the text once from left to right, stepping over blanks and comments,
 * and taking a quoted run, a word or a single character as one unit. On the way it notes the first
 * word, the first ";" and where the code ends. The verdict on the first word comes after the walk,
 * so an unclosed quote or comment is reported ahead of a wrong statement kind.
 */
#include "data/SqlStatement.h"

namespace {
bool IsWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Skips a quoted run that starts at i (the opening character) and ends with close,
// where a doubled close stands for one; backslash escapes the next character when
// backslashEscapes is set. Returns the index after the run, or -1 when unterminated.
int SkipQuoted(const QString& s, int i, QChar close, bool doubled, bool backslashEscapes) {
    // Example: for 'it''s' starting at 0, the quote at 3 is followed by another at 4, so both are
    // passed; the quote at 6 closes the run and 7 is returned.
    for (int j = i + 1; j < s.size(); ++j) {
        if (backslashEscapes && s[j] == QLatin1Char('\\')) {
            // Passes over the escaped character, so that a quote after a backslash does not close
            // the run.
            ++j;
            continue;
        }
        if (s[j] == close) {
            if (doubled && j + 1 < s.size() && s[j + 1] == close) {
                ++j;
                continue;
            }
            return j + 1;
        }
    }
    return -1;
}
} // namespace

QString ReadStatementOnlyText() {
    return QStringLiteral("Only a single SELECT (or WITH ... SELECT) statement can be run.");
}

TSqlStatementCheck CheckReadStatement(const QString& sql, TSqlDialect dialect) {
    TSqlStatementCheck result;
    const bool pg = dialect == TSqlDialect::sdPostgreSQL;
    QString firstWord;
    int end = -1;        // index of the first ";" outside quotes
    int lastCode = -1;   // index after the last character of code before that ";"
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // The line feed that ends the comment is left in place and skipped as a blank on the next
        // round. A comment that runs to the end of the text is complete as it is.
        if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n')) ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            // PostgreSQL nests block comments; the others end at the first "*/".
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (sql[i] == QLatin1Char('*') && i + 1 < n && sql[i + 1] == QLatin1Char('/')) {
                    --depth;
                    i += 2;
                } else if (pg && sql[i] == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
            if (depth > 0) {
                result.Error = QStringLiteral("The SQL text has a comment that is not closed.");
                return result;
            }
            continue;
        }
        // This test must stay below the blank and comment branches, so that both may follow the
        // ";". A second ";" also gets here, so "SELECT 1;;" is refused.
        if (end >= 0) {
            // Code after the first statement's ";": a second statement.
            result.Error = ReadStatementOnlyText();
            return result;
        }
        if (c == QLatin1Char(';')) {
            end = i;
            ++i;
            continue;
        }
        int next = -1;
        if (c == QLatin1Char('\'')) {
            // PostgreSQL's E'...' strings take backslash escapes.
            const bool escapes = pg && i > 0 && (sql[i - 1] == QLatin1Char('E') || sql[i - 1] == QLatin1Char('e')) &&
                                 (i < 2 || !IsWordChar(sql[i - 2]));
            // The character before the E is checked so that an E which merely ends a longer word
            // does not turn escapes on.
            next = SkipQuoted(sql, i, QLatin1Char('\''), true, escapes);
        } else if (c == QLatin1Char('"')) {
            next = SkipQuoted(sql, i, QLatin1Char('"'), true, false);
        } else if (c == QLatin1Char('[') && !pg) {
            next = SkipQuoted(sql, i, QLatin1Char(']'), dialect != TSqlDialect::sdAccess, false);
        } else if (c == QLatin1Char('`') && !pg) {
            next = SkipQuoted(sql, i, QLatin1Char('`'), true, false);
        } else if (c == QLatin1Char('$') && pg && (i == 0 || !IsWordChar(sql[i - 1]))) {
            // $tag$ ... $tag$ (the tag may be empty; "$1" is a parameter).
            int j = i + 1;
            // For $a$ x $a$ the tag is "$a$", the search starts at 3 and finds its twin at 6, and
            // scanning goes on at 9. In "$1" the digit cannot start a tag and is no "$", so just
            // the "$" is consumed.
            if (j < n && IsWordStart(sql[j]))
                while (j < n && IsWordChar(sql[j]) && sql[j] != QLatin1Char('$')) ++j;
            if (j < n && sql[j] == QLatin1Char('$')) {
                const QString tag = sql.mid(i, j - i + 1);
                const int close = sql.indexOf(tag, j + 1);
                if (close < 0) {
                    result.Error = QStringLiteral("The SQL text has a quote that is not closed.");
                    return result;
                }
                next = close + tag.size();
            } else {
                next = i + 1;
            }
        } else if (IsWordStart(c)) {
            int j = i;
            while (j < n && IsWordChar(sql[j])) ++j;
            if (firstWord.isEmpty()) firstWord = sql.mid(i, j - i).toUpper();
            next = j;
        } else {
            // Opening parentheses are passed over, so "(SELECT 1)" has SELECT as its first word.
            // Any other sign or digit becomes the first word itself and leads to a refusal.
            if (firstWord.isEmpty() && c != QLatin1Char('(')) firstWord = QString(c);
            next = i + 1;
        }
        if (next < 0) {
            result.Error = QStringLiteral("The SQL text has a quote that is not closed.");
            return result;
        }
        i = next;
        // Moves on with code alone, not with blanks, comments or the ";", which is what trims the
        // end of the statement.
        lastCode = i;
    }
    if (firstWord != QLatin1String("SELECT") && firstWord != QLatin1String("WITH")) {
        result.Error = firstWord.isEmpty() ? QStringLiteral("There is no SQL text to run.") : ReadStatementOnlyText();
        return result;
    }
    result.Ok = true;
    // For "SELECT 1 ; -- x" the last code ends at 8, so the result is "SELECT 1". Comments before
    // or between code stay in the statement.
    result.Statement = sql.left(lastCode < 0 ? 0 : lastCode);
    return result;
}
