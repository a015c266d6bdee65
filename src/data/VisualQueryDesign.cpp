/*
 * Keeps the model of a visual query (open tables, grid columns and joins), turns it into SQL and
 * converts it to and from the query file. Tables and Columns are tied by table id: checking a
 * field adds a column, and closing a table removes its columns and its joins. Each join is stored
 * at both of its tables, and BuildSql reads one of the two entries. FromFile rebuilds the same
 * state in a fixed order, tables before columns and joins, because the later steps look the tables
 * up by alias.
 */
#include "data/VisualQueryDesign.h"

#include "data/DataSetUnit.h"
#include "data/SqlWhereClause.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <set>

namespace {
// The values the Sort, Function and Group rows accept. The first of each list stands for an empty
// cell.
const QStringList kSorts{QStringLiteral("None"), QStringLiteral("Ascending"), QStringLiteral("Descending")};
const QStringList kFunctions{QStringLiteral("None"), QStringLiteral("Sum"), QStringLiteral("AVG"),
                             QStringLiteral("MAX"),  QStringLiteral("MIN"), QStringLiteral("Count")};
const QStringList kGroups{QStringLiteral("None"), QStringLiteral("Grouped")};

// The alias in front keeps fields of the same name in two tables apart.
QString ColumnName(const TSqlQuoter& q, const TQueryColumn& c) { return q.Name(c.Alias) + QLatin1Char('.') + q.Name(c.Field); }

QString Checked(const QString& value, const QStringList& allowed, const QString& row) {
    if (value.isEmpty()) return allowed.first();
    // Returns the spelling of the list, not that of the file: "descending" becomes "Descending".
    // BuildSql compares these values exactly and relies on it.
    for (const QString& a : allowed)
        if (a.compare(value, Qt::CaseInsensitive) == 0) return a;
    throw EVisualQueryFileError(QStringLiteral("\"%1\" is not a value of the row \"%2\".").arg(value, row));
}

// The file keeps the SQL text on one line. A "--" comment would swallow the rest
// of the statement once the lines are joined, so each becomes a block comment;
// quoted text, quoted names and block comments are passed over as they are.
QString JoinSqlLines(const QStringList& lines) {
    QString sql;
    // Declared outside the loop because a block comment can run over several lines.
    bool inBlock = false;
    for (const QString& line : lines) {
        QString out = line;
        QChar close; // the character that ends the quote we are in
        for (int i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
            if (inBlock) {
                if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                    inBlock = false;
                    // Steps over the slash, so that it cannot start a new comment together with a
                    // following star.
                    ++i;
                }
            } else if (!close.isNull()) {
                // A doubled quote closes and opens again at once, so in 'it''s -- x' the dashes
                // are still seen as quoted.
                if (c == close) close = QChar();
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                close = c;
            } else if (c == QLatin1Char('[')) {
                close = QLatin1Char(']');
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                inBlock = true;
                ++i;
            } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                QString comment = line.mid(i + 2);
                comment.replace(QLatin1String("*/"), QLatin1String("* /"));
                out = line.left(i) + QLatin1String("/*") + comment + QLatin1String(" */");
                break;
            }
        }
        // The blank keeps the last word of one line apart from the first word of the next; the
        // result therefore starts with a blank.
        sql += QLatin1Char(' ') + out;
    }
    return sql;
}
} // namespace

// Answers the field names and their type codes in two lists of equal length, or nothing with the
// reason in error, which may be null. Field types that the designer does not offer are left out of
// both lists.
std::optional<std::pair<QStringList, QList<int>>> ListTableFields(QSqlDatabase database, const QString& table,
                                                                  QString* error) {
    if (SqlDialectOf(database) == TSqlDialect::sdSQLite) {
        // Qt's SQLite driver removes double quotes from the names of result
        // columns; the schema lists them as they are.
        QSqlQuery info(database);
        info.setForwardOnly(true);
        if (!info.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"))) {
            if (error) *error = info.lastError().text();
            return std::nullopt;
        }
        info.addBindValue(table);
        if (!info.exec()) {
            if (error) *error = info.lastError().text();
            return std::nullopt;
        }
        std::pair<QStringList, QList<int>> fields;
        while (info.next()) {
            const QString type = info.value(1).toString().toLower();
            // Declared types without a match below, and columns declared without a type, count as
            // text. The codes are those FieldTypeName knows.
            int code = 1;
            // Matches parts of the declared type, so "BIGINT" gives 3 and "double precision" gives
            // 6.
            if (type.contains(QLatin1String("int"))) code = 3;
            else if (type.contains(QLatin1String("real")) || type.contains(QLatin1String("floa")) || type.contains(QLatin1String("doub")) ||
                     type.contains(QLatin1String("numeric")) || type.contains(QLatin1String("decimal")))
                code = 6;
            else if (type.contains(QLatin1String("bool"))) code = 5;
            else if (type.contains(QLatin1String("blob"))) code = 15;
            if (code == 15) continue;
            fields.first << info.value(0).toString();
            fields.second << code;
        }
        if (fields.first.isEmpty()) {
            if (error) *error = QStringLiteral("The table \"%1\" was not found.").arg(table);
            return std::nullopt;
        }
        return fields;
    }
    QString text;
    try {
        // The condition is false for every record: the query returns the column descriptions
        // without any data. Quoting may throw for a name it cannot take, which is reported like a
        // failed query.
        text = QStringLiteral("SELECT *\nFROM ") + TSqlQuoter::ForDatabase(database).Quoted(table) + QStringLiteral("\nWHERE 1=0");
    } catch (const ESqlIdentifierError& e) {
        if (error) *error = e.Message();
        return std::nullopt;
    }
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.exec(text)) {
        if (error) *error = query.lastError().text();
        return std::nullopt;
    }
    const QSqlRecord record = query.record();
    std::pair<QStringList, QList<int>> fields;
    for (int i = 0; i < record.count(); ++i) {
        const int type = FieldTypeCode(record.field(i).metaType());
        // Skips BLOB and the two memo codes.
        if (type == 15 || type == 16 || type == 18) continue;
        fields.first << record.fieldName(i);
        fields.second << type;
    }
    return fields;
}

const QStringList& DesignGridTitles() {
    // The order is fixed: ToFile writes its cells and FromFile reads them by these row numbers, 0
    // for the field up to 7 for Where.
    static const QStringList titles{QString(),
                                    QStringLiteral("Table"),
                                    QStringLiteral("Alias"),
                                    QStringLiteral("Field Type"),
                                    QStringLiteral("Sort"),
                                    QStringLiteral("Function"),
                                    QStringLiteral("Group"),
                                    QStringLiteral("Where")};
    return titles;
}

QString FieldTypeName(int typeCode) {
    switch (typeCode) {
    case 1: return QStringLiteral("Text");
    case 2:
    case 3:
    case 4: return QStringLiteral("Integer");
    case 5: return QStringLiteral("Logical");
    case 6: return QStringLiteral("Decimal");
    case 7: return QStringLiteral("Currency");
    case 9: return QStringLiteral("Date");
    case 10: return QStringLiteral("Time");
    case 11: return QStringLiteral("DateTime");
    case 15: return QStringLiteral("BLOB");
    case 16:
    case 18: return QStringLiteral("Memo");
    case 17: return QStringLiteral("Graphic");
    // Includes 0, the code OpenTable and FromFile fill in when a type is not given.
    default: return QStringLiteral("Unknown");
    }
}

QString TVisualQueryDesign::AliasOf(int n) {
    QString alias;
    do {
        // Counts in base 25 with the letters a to y: 0 is "a", 24 is "y", 25 is "ba" and 26 is
        // "bb". Different numbers give different aliases.
        alias.prepend(QChar(u'a' + n % 25));
        n /= 25;
    } while (n > 0);
    return alias;
}

// The pointer leads into Tables and holds only until a table is added, removed or moved.
TQueryTable* TVisualQueryDesign::Table(int id) {
    for (TQueryTable& t : Tables)
        if (t.Id == id) return &t;
    return nullptr;
}

const TQueryTable* TVisualQueryDesign::Table(int id) const {
    for (const TQueryTable& t : Tables)
        if (t.Id == id) return &t;
    return nullptr;
}

TQueryTable* TVisualQueryDesign::TableByAlias(const QString& alias) {
    for (TQueryTable& t : Tables)
        if (t.Alias == alias) return &t;
    return nullptr;
}

std::optional<int> TVisualQueryDesign::OpenTable(const QString& table, const QString& database, const QStringList& fields,
                                                 const QList<int>& types, QPoint pos) {
    // An alias still used by a table opened from a file is passed over.
    while (TableCount < kMaxTables && TableByAlias(AliasOf(TableCount))) ++TableCount;
    // TableCount is the number of the next alias to try, not the number of open tables. Closing
    // one of several tables does not lower it, so the limit can be reached with fewer tables open.
    if (TableCount >= kMaxTables) return std::nullopt;
    TQueryTable t;
    // Ids go on counting even after CloseAll, so the id of a closed table is not given to a new
    // one.
    t.Id = m_nextId++;
    t.Database = database;
    t.Table = table;
    t.Alias = AliasOf(TableCount++);
    t.Pos = pos;
    t.Fields = fields;
    // A type list shorter than the fields is filled up with 0, so that both lists share their
    // indexes.
    t.FieldTypes = types;
    while (t.FieldTypes.size() < t.Fields.size()) t.FieldTypes.append(0);
    Tables.append(t);
    return t.Id;
}

void TVisualQueryDesign::CloseTable(int id) {
    TQueryTable* t = Table(id);
    if (!t) return;
    // Done while the table is still in the list, because UndoAllJoins finds the other ends through
    // it.
    UndoAllJoins(id);
    // A copy, because CheckField removes entries from t->Checked during the loop.
    const QStringList checked = t->Checked;
    for (const QString& f : checked) CheckField(id, f, false);
    // After this t no longer points to the closed table.
    Tables.erase(std::remove_if(Tables.begin(), Tables.end(), [id](const TQueryTable& x) { return x.Id == id; }), Tables.end());
    // Columns of a file's grid that were bound to the table go with it.
    Columns.erase(std::remove_if(Columns.begin(), Columns.end(), [id](const TQueryColumn& c) { return c.TableId == id; }),
                  Columns.end());
    // With no table left, the aliases start again at "a".
    if (Tables.isEmpty()) TableCount = 0;
}

void TVisualQueryDesign::CloseAll() {
    while (!Tables.isEmpty()) CloseTable(Tables.last().Id);
    // Removes the columns not bound to an open table, which closing the tables leaves behind.
    Columns.clear();
    TableCount = 0;
}

void TVisualQueryDesign::BringToFront(int id) {
    for (int i = 0; i < Tables.size(); ++i)
        if (Tables[i].Id == id) {
            // The order of Tables is also the order of the join conditions in BuildSql and of the
            // tables in the file, so this move changes both.
            Tables.append(Tables.takeAt(i));
            return;
        }
}

void TVisualQueryDesign::CheckField(int id, const QString& field, bool checked) {
    TQueryTable* t = Table(id);
    if (!t || !t->Fields.contains(field)) return;
    if (checked) {
        // Checking a field twice adds no second column and does not mark the design as changed.
        if (t->Checked.contains(field)) return;
        t->Checked.append(field);
        TQueryColumn c;
        c.Field = field;
        c.Table = t->Table;
        c.Alias = t->Alias;
        c.TypeName = FieldTypeName(t->FieldTypes.value(t->Fields.indexOf(field)));
        c.TableId = id;
        Columns.append(c);
    } else {
        // removeOne fails when the field was not checked, and then nothing changes. Otherwise its
        // column goes too, along with the sort, function, group and condition entered in it.
        if (!t->Checked.removeOne(field)) return;
        for (int i = 0; i < Columns.size(); ++i)
            if (Columns[i].TableId == id && Columns[i].Field == field) {
                Columns.removeAt(i);
                break;
            }
    }
    DesignChanged = true;
}

void TVisualQueryDesign::CheckAll(int id) {
    TQueryTable* t = Table(id);
    if (!t) return;
    const QStringList fields = t->Fields;
    // Fields already checked keep their columns and settings, since CheckField passes them over.
    for (const QString& f : fields) CheckField(id, f, true);
}

void TVisualQueryDesign::SortFields(int id) {
    TQueryTable* t = Table(id);
    if (!t) return;
    // Sorts positions instead of names so that names and types move together: the fields b, A with
    // the types 1, 3 give the order 1, 0 and so A, b with 3, 1. Checked fields and joins go by
    // name and are not affected.
    QList<int> order(t->Fields.size());
    for (int i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [t](int a, int b) {
        return t->Fields[a].compare(t->Fields[b], Qt::CaseInsensitive) < 0;
    });
    QStringList fields;
    QList<int> types;
    for (int i : order) {
        fields << t->Fields[i];
        types << t->FieldTypes.value(i);
    }
    t->Fields = fields;
    t->FieldTypes = types;
}

bool TVisualQueryDesign::Join(int source, const QString& sourceField, int target, const QString& targetField) {
    TQueryTable* s = Table(source);
    TQueryTable* t = Table(target);
    // A table cannot be joined to itself, and both fields must exist. UndoAllJoins depends on the
    // first rule.
    if (!s || !t || source == target || !s->Fields.contains(sourceField) || !t->Fields.contains(targetField)) return false;
    // One join makes two entries with the same field order, the target's field first. Kind 0 marks
    // the entry at the target, Kind 1 the one at the source.
    t->Links.append({targetField, sourceField, 0, source});
    s->Links.append({targetField, sourceField, 1, target});
    return true;
}

void TVisualQueryDesign::UndoAllJoins(int id) {
    TQueryTable* t = Table(id);
    if (!t) return;
    for (const TLinkedFields& e : t->Links) {
        // The other table is never t itself, so erasing from its list does not disturb the loop
        // over t->Links.
        if (TQueryTable* other = Table(e.OtherPanel))
            other->Links.erase(std::remove_if(other->Links.begin(), other->Links.end(),
                                              [id](const TLinkedFields& x) { return x.OtherPanel == id; }),
                               other->Links.end());
    }
    t->Links.clear();
}

// Joins the conditions of the grid from left to right. The cells A, OR B, AND C give "(A OR B) AND
// C", as a reader of the grid would take them; without the brackets SQL would bind B AND C first.
QString TVisualQueryDesign::WhereExpression(int* groups) const {
    QString result;
    QString previous;
    int count = 0;
    for (const TQueryColumn& c : Columns) {
        const TWhereCellParts parts = SplitWhereCell(c.Where);
        if (parts.Expression.isEmpty()) continue;
        // A cell with several conditions is bracketed, so that its inner operators stay together.
        const QString group = parts.Conditions > 1 ? QLatin1Char('(') + parts.Expression + QLatin1Char(')') : parts.Expression;
        // The first condition has nothing before it, so an operator in its cell is dropped.
        if (count++ == 0) {
            result = group;
            continue;
        }
        const QString op = parts.Operator.isEmpty() ? QStringLiteral("AND") : parts.Operator;
        // Brackets are added only where the operator changes; a run of equal operators needs none.
        if (!previous.isEmpty() && op != previous) result = QLatin1Char('(') + result + QLatin1Char(')');
        result += QLatin1Char(' ') + op + QLatin1Char(' ') + group;
        previous = op;
    }
    if (groups) *groups = count;
    return result;
}

QStringList TVisualQueryDesign::BuildSql(const TSqlQuoter& q) const {
    QStringList lines;
    QStringList select;
    for (const TQueryColumn& c : Columns) {
        if (c.Field.isEmpty()) continue;
        const QString name = ColumnName(q, c);
        // A function wraps the name, as in Sum(...); an empty cell counts as "None".
        select << (c.Function == QLatin1String("None") || c.Function.isEmpty() ? name : c.Function + QLatin1Char('(') + name + QLatin1Char(')'));
    }
    lines << QStringLiteral("SELECT ") + select.join(QStringLiteral(", "));

    // FROM: the tables of the columns and the tables that take part in joins.
    std::vector<std::pair<QString, QString>> from;
    auto addFrom = [&from](const QString& table, const QString& alias) {
        if (table.isEmpty()) return;
        const std::pair<QString, QString> entry{table, alias};
        // A table with several columns or joins is listed once. The same table under two aliases
        // makes two entries.
        if (std::find(from.begin(), from.end(), entry) == from.end()) from.push_back(entry);
    };
    for (const TQueryColumn& c : Columns) addFrom(c.Table, c.Alias);
    // Joined tables are needed even without a checked field, since the join conditions name their
    // aliases. A table with neither columns nor joins is left out.
    for (const TQueryTable& t : Tables)
        if (!t.Links.isEmpty()) addFrom(t.Table, t.Alias);
    // Sorting makes the FROM line independent of the order the tables were opened or brought to
    // front. The exact comparison and the alias settle names that are equal apart from case.
    std::sort(from.begin(), from.end(), [](const auto& a, const auto& b) {
        const int byTable = a.first.compare(b.first, Qt::CaseInsensitive);
        if (byTable != 0) return byTable < 0;
        if (a.first != b.first) return a.first < b.first;
        return a.second < b.second;
    });
    QStringList fromItems;
    for (const auto& [table, alias] : from) fromItems << q.Name(table) + QLatin1Char(' ') + q.Name(alias);
    lines << QStringLiteral("FROM ") + fromItems.join(QStringLiteral(", "));

    // The join line, as the joins were drawn.
    QString joinLine;
    // Only decides whether a blank follows the bracket of a further condition; the meaning is the
    // same.
    int previousTable = -1;
    for (const TQueryTable& t : Tables) {
        for (const TLinkedFields& e : t.Links) {
            // The Kind 1 entry describes the same join from its other end and would repeat the
            // condition.
            if (e.Kind != 0) continue;
            const TQueryTable* other = Table(e.OtherPanel);
            if (!other) continue;
            const QString condition = q.Name(t.Alias) + QLatin1Char('.') + q.Name(e.ThisField) + QLatin1Char('=') +
                                      q.Name(other->Alias) + QLatin1Char('.') + q.Name(e.OtherField);
            if (joinLine.isEmpty())
                joinLine = QStringLiteral("WHERE (") + condition + QLatin1Char(')');
            else if (previousTable == t.Id)
                joinLine += QStringLiteral(" AND( ") + condition + QLatin1Char(')');
            else
                joinLine += QStringLiteral(" AND(") + condition + QLatin1Char(')');
            previousTable = t.Id;
        }
    }
    if (!joinLine.isEmpty()) lines << joinLine;
    int groups = 0;
    const QString expression = WhereExpression(&groups);
    if (!expression.isEmpty()) {
        // After joins the conditions go on with AND and are bracketed when there are several:
        // "join AND A OR B" would also return records that meet B but not the join. A single group
        // already has the brackets it needs.
        if (joinLine.isEmpty())
            lines << QStringLiteral("WHERE ") + expression;
        else
            lines << QStringLiteral("AND ") + (groups > 1 ? QLatin1Char('(') + expression + QLatin1Char(')') : expression);
    }

    QStringList group;
    for (const TQueryColumn& c : Columns)
        if (!c.Field.isEmpty() && c.Group != QLatin1String("None") && !c.Group.isEmpty()) group << ColumnName(q, c);
    if (!group.isEmpty()) lines << QStringLiteral("GROUP BY ") + group.join(QStringLiteral(", "));
    QStringList order;
    // The order of the columns is the order of the sort keys.
    for (const TQueryColumn& c : Columns)
        if (!c.Field.isEmpty() && c.Sort != QLatin1String("None") && !c.Sort.isEmpty())
            order << ColumnName(q, c) + (c.Sort == QLatin1String("Descending") ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    // Without sorting the line is added empty, so the ORDER BY place is the last line in either
    // case.
    lines << (order.isEmpty() ? QString() : QStringLiteral("ORDER BY ") + order.join(QStringLiteral(", ")));
    return lines;
}

TVisualQueryFile TVisualQueryDesign::ToFile(const QString& connectionString, const QStringList& sqlLines) const {
    TVisualQueryFile file;
    const QStringList& titles = DesignGridTitles();
    // The grid is stored by rows, one for each property, with the title first and then one cell
    // per column.
    for (int r = 0; r < kVqfGridRows; ++r) {
        QStringList row{titles[r]};
        for (const TQueryColumn& c : Columns) {
            const QString cells[kVqfGridRows] = {c.Field, c.Table, c.Alias, c.TypeName, c.Sort, c.Function, c.Group, c.Where};
            row << cells[r];
        }
        // Gives an empty grid one blank column; FromFile skips it because its field is empty.
        if (Columns.isEmpty()) row << QString();
        file.GridRows << row;
    }
    file.ConnectionString = connectionString;
    for (const TQueryTable& t : Tables) {
        TVqfTable v;
        v.Database = t.Database;
        v.Table = t.Table;
        v.Alias = t.Alias;
        v.XLoc = t.Pos.x();
        v.YLoc = t.Pos.y();
        // Only the checked fields are stored. FromFile gets the full list from the database.
        v.Fields = t.Checked;
        for (const TLinkedFields& e : t.Links) {
            // Ids have no meaning outside this run, so the other end is stored by table name and
            // alias.
            const TQueryTable* other = Table(e.OtherPanel);
            v.Links.append({e.ThisField, e.OtherField, e.Kind, other ? other->Table : QString(), other ? other->Alias : QString()});
        }
        file.Tables << v;
    }
    file.SqlText = JoinSqlLines(sqlLines);
    file.HasSqlText = true;
    return file;
}

void TVisualQueryDesign::FromFile(
    const TVisualQueryFile& file,
    const std::function<std::optional<std::pair<QStringList, QList<int>>>(const QString& table)>& fieldsOf) {
    // The old design is gone before the file is checked; after an exception the design holds what
    // was read up to then.
    CloseAll();
    // Must follow CloseAll, which unchecks fields and so sets the flag.
    DesignChanged = false;
    // Tables first, with their own aliases.
    QList<int> ids;
    for (const TVqfTable& v : file.Tables) {
        // Without a fieldsOf function every table counts as not found.
        const std::optional<std::pair<QStringList, QList<int>>> fields = fieldsOf ? fieldsOf(v.Table) : std::nullopt;
        if (!fields) throw EVisualQueryFileError(QStringLiteral("The table \"%1\" was not found in the database.").arg(v.Table));
        if (TableCount >= kMaxTables) throw EVisualQueryFileError(QStringLiteral("Too many tables opened.  Close all tables to reset the alias."));
        TQueryTable t;
        t.Id = m_nextId++;
        t.Database = v.Database;
        t.Table = v.Table;
        t.Pos = QPoint(v.XLoc, v.YLoc);
        t.Fields = fields->first;
        t.FieldTypes = fields->second;
        while (t.FieldTypes.size() < t.Fields.size()) t.FieldTypes.append(0);
        // The alias of the file is kept when it is given and still free, because the grid and the
        // links refer to it.
        t.Alias = v.Alias.isEmpty() || TableByAlias(v.Alias) ? AliasOf(TableCount) : v.Alias;
        ++TableCount;
        // Fields the table no longer has, and repeated ones, are dropped. Checked is filled
        // directly because CheckField would add columns that the grid below adds again.
        for (const QString& f : v.Fields)
            if (t.Fields.contains(f) && !t.Checked.contains(f)) t.Checked << f;
        Tables.append(t);
        // Keeps the ids in the order of file.Tables, so that the joins below find table k by its
        // position.
        ids << t.Id;
    }
    // The grid, each column bound to the table of its alias.
    const QList<QStringList>& rows = file.GridRows;
    const int columns = rows.isEmpty() ? 0 : int(rows[0].size());
    // Column 0 holds the row titles.
    for (int i = 1; i < columns; ++i) {
        TQueryColumn c;
        // Missing rows and short rows read as empty cells, which then take their defaults.
        auto cell = [&](int r) { return r < rows.size() ? rows[r].value(i) : QString(); };
        c.Field = cell(0);
        if (c.Field.isEmpty()) continue;
        c.Table = cell(1);
        c.Alias = cell(2);
        c.TypeName = cell(3);
        c.Sort = Checked(cell(4), kSorts, QStringLiteral("Sort"));
        c.Function = Checked(cell(5), kFunctions, QStringLiteral("Function"));
        c.Group = Checked(cell(6), kGroups, QStringLiteral("Group"));
        c.Where = cell(7);
        // A column whose alias matches no table is kept unbound; it still appears in the SQL
        // through its own table and alias.
        if (TQueryTable* t = TableByAlias(c.Alias)) c.TableId = t->Id;
        Columns << c;
    }
    // The joins, made again from their kind-0 entries.
    for (int k = 0; k < file.Tables.size(); ++k) {
        for (const TVqfLink& link : file.Tables[k].Links) {
            // Join makes both entries, so the stored entries of the other kind are passed over.
            if (link.LinkType != 0) continue;
            const TQueryTable* other = nullptr;
            if (!link.LinkedAlias.isEmpty()) other = TableByAlias(link.LinkedAlias);
            // Without a usable alias the table name decides, and the table that holds the link is
            // left out of the search.
            if (!other)
                for (const TQueryTable& t : Tables)
                    if (t.Table == link.LinkedTable && t.Id != ids[k]) {
                        other = &t;
                        break;
                    }
            // The table that holds a kind-0 entry is the target of the join, as in Join itself. A
            // link whose fields are no longer there is dropped, because Join refuses it.
            if (other) Join(other->Id, link.ChildField, ids[k], link.ParentField);
        }
    }
}
