#pragma once
// A database of its own on the throwaway PostgreSQL server that scripts/test
// (through scripts/with-postgres) starts: created for one test, dropped after.
// Without the server the database tests skip, except where OSTREL_REQUIRE_POSTGRES
// or CI is set: there they fail.
#include "data/DatabaseConnection.h"

#include <QString>
#include <gtest/gtest.h>

class TPgTestDatabase {
public:
    TPgTestDatabase();
    ~TPgTestDatabase();
    TPgTestDatabase(const TPgTestDatabase&) = delete;
    TPgTestDatabase& operator=(const TPgTestDatabase&) = delete;

    bool Available() const { return m_available; }
    const QString& Problem() const { return m_problem; }
    // Socket folder, port, user and the new database's name.
    const TConnectionParams& Params() const { return m_params; }

    static bool Required();

private:
    bool m_available = false;
    QString m_problem;
    TConnectionParams m_params;
};

// Skips the test without a server, or fails it where the server is required.
#define OSTREL_REQUIRE_PG(db)                                                                  \
    do {                                                                                        \
        if (!(db).Available()) {                                                                \
            if (TPgTestDatabase::Required()) FAIL() << "PostgreSQL: " << (db).Problem().toStdString(); \
            GTEST_SKIP() << "no PostgreSQL test server: " << (db).Problem().toStdString();      \
        }                                                                                       \
    } while (0)
