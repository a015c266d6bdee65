#pragma once
// The condition text of one column of the query builder, built by picking values:
// each pick adds "(alias.field <op> value)", joined to the one before by AND or OR;
// closing puts the operator that joins this column to the columns before it on the
// first line. Names are quoted by TSqlQuoter and values are the driver's literals
// (text with ' doubled, numbers in C-locale form, dates in ISO form), so the text
// means the same on every engine and in every locale.
#include "data/SqlIdentifiers.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlDriver;

// One value of the field as the database holds it.
struct TFieldValue {
    QVariant Value;    // null for NULL
    QString Text;      // as listed ("(null)" for NULL)
    QString Literal;   // the driver's literal (empty for NULL)
    bool IsNull() const { return Value.isNull(); }
};

// The caption under which NULL is listed.
QString NullValueCaption();

// The driver's literal of value (QSqlDriver::formatValue on a field of the value's
// type); numbers always in C-locale form.
QString SqlLiteral(const QSqlDriver* driver, const QVariant& value);
// A value read from the database, ready for the list.
TFieldValue MakeFieldValue(const QSqlDriver* driver, const QVariant& value);

class TWhereClauseBuilder {
public:
    QString TableName;
    QString FieldName;
    QString Alias;
    TSqlQuoter Quoter;
    QStringList Lines;

    // The six comparison captions, in the order of their buttons.
    static const QStringList& Comparisons();

    // Adds a condition; returns the message when refused (nothing changes then):
    // "No Field Value Selected." without a value, and a refusal of any comparison
    // but "=" and "<>" with NULL.
    QString AddCondition(const QString& comparison, const TFieldValue* value, bool joinWithOr);
    // The condition line for a value, without adding it.
    QString ConditionText(const QString& comparison, const TFieldValue& value) const;
    void Clear() { Lines.clear(); }
    // Removes a leading "AND" or "OR" from the first line and puts the
    // inter-field operator on a line of its own before it; empty stays empty.
    void Close(bool interFieldOr);
    // The lines joined with single blanks, as the design grid stores them.
    QString CellText() const { return Lines.join(QLatin1Char(' ')); }
};

// A Where cell split into its leading operator ("AND", "OR" or empty) and its
// conditions at the outer level (quotes and parentheses respected).
struct TWhereCellParts {
    QString Operator;
    QString Expression;  // the text after the operator, trimmed
    int Conditions = 0;  // conditions joined by AND/OR at the outer level
};
TWhereCellParts SplitWhereCell(const QString& cell);

// "SELECT DISTINCT <field>" / "FROM <table>" / "ORDER BY <field>", names quoted.
QString DistinctValuesSql(const TSqlQuoter& quoter, const QString& table, const QString& field);
