/*
 * Fills a database with small tables and turns query results into text lines that a test can
 * compare on SQLite and PostgreSQL alike. The SQLite variant makes a file and fills it through the
 * same function as any other connection. A statement that fails while filling is reported as a
 * failed expectation, and the filling goes on.
 */
#include "support/QueryFixture.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <gtest/gtest.h>

namespace {
void Run(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}
} // namespace

void CreateQueryFixture(QSqlDatabase db, bool postgres) {
    // PostgreSQL's REAL has four bytes and SQLite's has eight, so the type differs to give both
    // the same precision.
    const QString real = postgres ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    Run(db, "CREATE TABLE \"Plots\" (\"PlotID\" INTEGER, \"Habitat\" VARCHAR(20), \"Surveyed\" DATE)");
    Run(db, "INSERT INTO \"Plots\" VALUES (1, 'Forest', '2024-05-01'), (2, 'Meadow', '2024-06-15'), (3, 'Marsh', NULL)");
    Run(db, QStringLiteral("CREATE TABLE \"Animals\" (\"AnimalID\" INTEGER, \"PlotID\" INTEGER, \"Sex\" VARCHAR(1), "
                           "\"Age\" INTEGER, \"Wt.kg\" %1, \"Group\" VARCHAR(5), \"SELECT\" INTEGER, "
                           "\"Ring\"\"Tag\" VARCHAR(5), \"Observer\" VARCHAR(20))")
                .arg(real));
    // Animal 6 sits in plot 9, which Plots lacks, so an inner join drops it and a left join from
    // Animals keeps it.
    Run(db, "INSERT INTO \"Animals\" VALUES "
            "(1, 1, 'F', 3, 2.5, 'A', 1, 'x1', 'O''Neil'), (2, 1, 'M', 1, 4.0, 'B', 0, 'x2', 'Smith'), "
            "(3, 2, 'F', 2, 2.5, 'A', 1, 'x3', NULL), (4, 2, NULL, 5, NULL, 'B', 0, 'x4', 'O''Neil'), "
            "(5, 3, 'M', 4, 6.5, 'A', 1, 'x5', 'Lee'), (6, 9, 'F', 1, 1.0, 'C', 0, 'x6', 'Lee')");
    Run(db, "CREATE TABLE \"Study Sites\" (\"SiteID\" INTEGER, \"PlotID\" INTEGER, \"Name\" VARCHAR(10))");
    // Plot 3 has no site.
    Run(db, "INSERT INTO \"Study Sites\" VALUES (1, 1, 'North'), (2, 2, 'South')");
}

TConnectionParams CreateSQLiteQueryFixture(const QTemporaryDir& dir, const QString& name) {
    TConnectionParams p;
    p.Kind = TDatabaseKind::dkSQLite;
    p.Database = QDir(dir.path()).filePath(name);
    // SQLite takes a file of zero length as an empty database.
    QFile f(p.Database);
    f.open(QIODevice::WriteOnly);
    f.close();
    TDatabaseConnection writer;
    QString error;
    EXPECT_TRUE(writer.Open(p, QString(), false, &error)) << error.toStdString();
    CreateQueryFixture(writer.Database(), false);
    return p;
}

std::vector<QString> QueryRows(QSqlDatabase db, const QString& sql, bool keepOrder, QString* error) {
    std::vector<QString> rows;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        if (error) *error = q.lastError().text();
        return rows;
    }
    const int n = q.record().count();
    while (q.next()) {
        QStringList cells;
        // Plot 3 gives "3|Marsh|~". Doubles get up to 12 significant digits without trailing
        // zeros, so 4.0 reads "4" on both servers.
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i);
            if (v.isNull())
                cells << QStringLiteral("~");
            else if (v.metaType().id() == QMetaType::Double)
                cells << QString::number(v.toDouble(), 'g', 12);
            else
                cells << v.toString();
        }
        rows.push_back(cells.join(QLatin1Char('|')));
    }
    // Sorts as text, so a line starting with 10 comes before one starting with 2.
    if (!keepOrder) std::sort(rows.begin(), rows.end());
    return rows;
}

// Returns -1 on failure, which keeps it apart from an empty table's 0. The name goes into the SQL
// as given, so the caller must quote it.
int RowCount(QSqlDatabase db, const QString& quotedTable) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM ") + quotedTable) || !q.next()) return -1;
    return q.value(0).toInt();
}
