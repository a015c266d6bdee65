/*
 * Builds the condition text of a query column from picked values and takes such text apart again.
 * MakeFieldValue turns a database value into its list text and SQL literal; AddCondition checks
 * the pick, has ConditionText write it and appends it to Lines. Close then puts the operator that
 * links this column to the earlier ones in front. SplitWhereCell reads a cell of that shape back
 * into operator, expression and number of conditions.
 */
#include "data/SqlWhereClause.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>

namespace {
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The leading word of text when it is exactly word (followed by a non-word
// character or the end), case-insensitively.
bool StartsWithWord(const QString& text, const QString& word) {
    if (!text.startsWith(word, Qt::CaseInsensitive)) return false;
    return text.size() == word.size() || !IsWordChar(text[word.size()]);
}
} // namespace

QString NullValueCaption() { return QStringLiteral("(null)"); }

QString SqlLiteral(const QSqlDriver* driver, const QVariant& value) {
    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Numbers are written without quotes and before the driver is consulted, so their form is
        // the same with any driver or none.
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // C-locale, the shortest form that reads back to the same number.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default: break;
    }
    if (driver) {
        // The driver picks the literal's form from the field's type, so the field is given the
        // value's own type; the name "v" does not appear in the result.
        QSqlField field(QStringLiteral("v"), type);
        field.setValue(value);
        return driver->formatValue(field);
    }
    // Without a driver the value is written as quoted text with its quotes doubled: O'Hara becomes
    // 'O''Hara'.
    QString text = value.toString();
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

TFieldValue MakeFieldValue(const QSqlDriver* driver, const QVariant& value) {
    TFieldValue v;
    v.Value = value;
    // Literal stays empty for NULL; ConditionText does not read it in that case and writes IS NULL
    // or IS NOT NULL instead.
    if (value.isNull()) {
        v.Text = NullValueCaption();
        return v;
    }
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: v.Text = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest); break;
    case QMetaType::QDate: v.Text = value.toDate().toString(Qt::ISODate); break;
    case QMetaType::QDateTime: v.Text = value.toDateTime().toString(Qt::ISODate); break;
    default: v.Text = value.toString(); break;
    }
    v.Literal = SqlLiteral(driver, value);
    return v;
}

const QStringList& TWhereClauseBuilder::Comparisons() {
    static const QStringList list{QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                  QStringLiteral("="),  QStringLiteral(">"),  QStringLiteral("<")};
    return list;
}

// With alias w, field Depth, ">" and the value 5, SQLite gets (w.Depth>5). For NULL, "=" gives IS
// NULL and any other comparison gives IS NOT NULL, so the limit to "=" and "<>" rests on
// AddCondition. An unusable alias or field name throws ESqlIdentifierError.
QString TWhereClauseBuilder::ConditionText(const QString& comparison, const TFieldValue& value) const {
    const QString name = Quoter.Name(Alias) + QLatin1Char('.') + Quoter.Name(FieldName);
    if (value.IsNull())
        return QLatin1Char('(') + name + (comparison == QLatin1String("=") ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL")) +
               QLatin1Char(')');
    return QLatin1Char('(') + name + comparison + value.Literal + QLatin1Char(')');
}

QString TWhereClauseBuilder::AddCondition(const QString& comparison, const TFieldValue* value, bool joinWithOr) {
    if (!value) return QStringLiteral("No Field Value Selected.");
    if (!Comparisons().contains(comparison)) return QStringLiteral("Choose a comparison.");
    if (value->IsNull() && comparison != QLatin1String("=") && comparison != QLatin1String("<>"))
        return QStringLiteral("(null) can only be compared with = or <>.");
    QString line;
    try {
        // The line is built before Lines is touched, so a name that cannot be quoted leaves the
        // conditions as they were.
        line = ConditionText(comparison, *value);
    } catch (const ESqlIdentifierError& e) {
        return e.Message();
    }
    // The operator gets a line of its own between two conditions, and the first condition gets
    // none; that place is left for Close.
    if (!Lines.isEmpty()) Lines << (joinWithOr ? QStringLiteral("OR") : QStringLiteral("AND"));
    Lines << line;
    return {};
}

void TWhereClauseBuilder::Close(bool interFieldOr) {
    if (Lines.isEmpty()) return;
    QString first = Lines.first();
    if (StartsWithWord(first, QStringLiteral("AND")))
        first = first.mid(3);
    else if (StartsWithWord(first, QStringLiteral("OR")))
        first = first.mid(2);
    // The rest of the line trimmed at its left.
    int i = 0;
    while (i < first.size() && first[i].isSpace()) ++i;
    first = first.mid(i);
    // After an earlier Close the first line is a bare "AND" or "OR", which is empty once stripped.
    // Dropping it means that closing again replaces the operator instead of stacking a second one.
    if (first.isEmpty())
        Lines.removeFirst();
    else
        Lines.first() = first;
    if (Lines.isEmpty()) return;
    Lines.prepend(interFieldOr ? QStringLiteral("OR") : QStringLiteral("AND"));
}

// "OR (a=1) AND (b=2)" gives the operator OR, the expression "(a=1) AND (b=2)" and 2 conditions.
// An empty cell, or one holding just an operator, gives 0 conditions.
TWhereCellParts SplitWhereCell(const QString& cell) {
    TWhereCellParts parts;
    QString text = cell.trimmed();
    if (StartsWithWord(text, QStringLiteral("AND"))) {
        parts.Operator = QStringLiteral("AND");
        text = text.mid(3).trimmed();
    } else if (StartsWithWord(text, QStringLiteral("OR"))) {
        parts.Operator = QStringLiteral("OR");
        text = text.mid(2).trimmed();
    }
    parts.Expression = text;
    if (text.isEmpty()) return parts;
    parts.Conditions = 1;
    int depth = 0;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        // Quoted text and bracketed names are jumped over, so an AND or a parenthesis inside them
        // is not counted. A run that is not closed extends to the end of the text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            for (++i; i < n; ++i) {
                if (text[i] == close) {
                    if (close != QLatin1Char(']') && i + 1 < n && text[i + 1] == close) {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            continue;
        }
        // An operator counts at depth 0 and at the start of a word, so the AND in "BAND" is
        // ignored. The pieces of 4 and 3 characters hold the word plus the one character
        // StartsWithWord needs.
        if (c == QLatin1Char('(')) ++depth;
        else if (c == QLatin1Char(')')) --depth;
        else if (depth == 0 && (i == 0 || !IsWordChar(text[i - 1])) &&
                 (StartsWithWord(text.mid(i, 4), QStringLiteral("AND")) || StartsWithWord(text.mid(i, 3), QStringLiteral("OR"))))
            ++parts.Conditions;
    }
    return parts;
}

// ORDER BY repeats the selected field exactly, as PostgreSQL demands of a SELECT DISTINCT. An
// empty table or field name throws from Quoted.
QString DistinctValuesSql(const TSqlQuoter& quoter, const QString& table, const QString& field) {
    const QString f = quoter.Quoted(field);
    return QStringLiteral("SELECT DISTINCT ") + f + QStringLiteral("\nFROM ") + quoter.Quoted(table) +
           QStringLiteral("\nORDER BY ") + f;
}
