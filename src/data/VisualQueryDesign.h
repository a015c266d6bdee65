#pragma once
// The design of the visual query builder, without widgets: the tables opened on
// the canvas (with their aliases, positions, checked fields and joins), the design
// grid's columns, the SQL text built from them, and the .vqf form of the design.
#include "data/SqlIdentifiers.h"
#include "data/VisualQueryFile.h"

#include <QPoint>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// One end of a join (kind 0: the join was dropped onto this table's field; kind 1:
// the mirror entry in the table the field was dragged from).
struct TLinkedFields {
    QString ThisField;
    QString OtherField;
    int Kind = 0;
    int OtherPanel = -1; // the other table's id
    bool operator==(const TLinkedFields&) const = default;
};

struct TQueryTable {
    int Id = -1;
    QString Database;
    QString Table;
    QString Alias;
    QPoint Pos;
    QStringList Fields;     // in the table's order (or sorted by "Sort Fields")
    QList<int> FieldTypes;  // the attribute table's type codes
    QStringList Checked;
    QList<TLinkedFields> Links;
    bool IsChecked(const QString& field) const { return Checked.contains(field); }
};

struct TQueryColumn {
    QString Field;
    QString Table;
    QString Alias;
    QString TypeName;
    QString Sort = QStringLiteral("None");
    QString Function = QStringLiteral("None");
    QString Group = QStringLiteral("None");
    QString Where;
    int TableId = -1;
    bool operator==(const TQueryColumn&) const = default;
};

// The table type handed with an exported query: 0 Access, 1 InterBase, 2 SQL
// Server, 3 any other database.
enum TQueryTableType { qttAccess = 0, qttInterBase = 1, qttSQLServer = 2, qttOther = 3 };

// The fields of a table (memo and BLOB fields are not listed) with their type
// codes, from "SELECT *" / "FROM <quoted table>" read for its field list only;
// nullopt (error set) when the table cannot be read.
std::optional<std::pair<QStringList, QList<int>>> ListTableFields(QSqlDatabase database, const QString& table,
                                                                  QString* error = nullptr);

// The grid's row titles ("", "Table", "Alias", "Field Type", "Sort", "Function", "Group", "Where").
const QStringList& DesignGridTitles();
// "Text", "Integer", ... for a type code.
QString FieldTypeName(int typeCode);

class TVisualQueryDesign {
public:
    static constexpr int kMaxTables = 15625;

    // Tables in stacking order: the last is in front.
    QList<TQueryTable> Tables;
    QList<TQueryColumn> Columns;
    // Tables opened since the canvas was last emptied; it drives the aliases.
    int TableCount = 0;
    // Set when a field is checked or unchecked; cleared when the SQL text changes.
    bool DesignChanged = false;

    // n written in base 25 with "a" to "y" as digits: "a".."y", "ba", ...
    static QString AliasOf(int n);

    TQueryTable* Table(int id);
    const TQueryTable* Table(int id) const;
    TQueryTable* TableByAlias(const QString& alias);

    // Opens a table with the next free alias; nullopt (and nothing opened) past
    // kMaxTables. Returns the new table's id.
    std::optional<int> OpenTable(const QString& table, const QString& database, const QStringList& fields,
                                 const QList<int>& types, QPoint pos);
    // Undoes its joins, unchecks its fields and removes it; with no table left the
    // count returns to 0.
    void CloseTable(int id);
    void CloseAll();
    void BringToFront(int id);

    // Checks or unchecks a field: adds a grid column or removes the table's column
    // of that field.
    void CheckField(int id, const QString& field, bool checked);
    void CheckAll(int id);
    void SortFields(int id);
    // Joins sourceField of table source (the dragged field) to targetField of table
    // target (where it was dropped). False when the tables are the same or a field
    // is unknown.
    bool Join(int source, const QString& sourceField, int target, const QString& targetField);
    void UndoAllJoins(int id);

    // The SQL lines: SELECT, FROM, the join line and the field line of WHERE (each
    // only when not empty), GROUP BY (only when not empty) and ORDER BY (an empty
    // line when nothing is sorted). Throws ESqlIdentifierError for a name that
    // cannot be quoted.
    QStringList BuildSql(const TSqlQuoter& quoter) const;
    // The WHERE expression of the Where cells (grouped, left to right).
    QString WhereExpression(int* groups = nullptr) const;

    // The file form of the design, with the SQL text lines.
    TVisualQueryFile ToFile(const QString& connectionString, const QStringList& sqlLines) const;
    // Restores a design from a file; fieldsOf lists a table's fields and types
    // (nullopt when the table cannot be opened, which throws
    // EVisualQueryFileError). Joins are made again from kind-0 entries.
    void FromFile(const TVisualQueryFile& file,
                  const std::function<std::optional<std::pair<QStringList, QList<int>>>(const QString& table)>& fieldsOf);

private:
    int m_nextId = 0;
};
