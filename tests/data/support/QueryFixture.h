#pragma once
// The tables the query builder's tests run on, on SQLite or PostgreSQL: Plots,
// Animals and "Study Sites", with fields "Group", "Wt.kg", "SELECT", a name
// holding a quote and the mixed-case "PlotID"; NULLs, O'Neil, 2.5 and dates.
#include "data/DatabaseConnection.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <vector>

void CreateQueryFixture(QSqlDatabase database, bool postgres);
// A SQLite file with the fixture in dir; its connection parameters.
TConnectionParams CreateSQLiteQueryFixture(const QTemporaryDir& dir, const QString& name = QStringLiteral("field.sqlite"));
// The rows of a query as text lines ("v1|v2|..."; NULL as "~"), numbers in C-locale
// form; sorted unless keepOrder. Empty with error set when the query fails.
std::vector<QString> QueryRows(QSqlDatabase database, const QString& sql, bool keepOrder, QString* error = nullptr);
int RowCount(QSqlDatabase database, const QString& quotedTable);
