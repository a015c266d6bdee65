#pragma once
// Checks SQL text that comes from outside the program (a saved query file, the
// query builder's text page) before it is run: only one statement, and one that
// reads (it starts with SELECT or WITH). Quotes, bracketed names, comments and
// PostgreSQL's dollar quotes are skipped, so a ";" or a keyword inside them does
// not count. The connections that run such text are read-only as well; this check
// is the first of the two guards.
#include "data/SqlIdentifiers.h"

#include <QString>

struct TSqlStatementCheck {
    bool Ok = false;
    QString Statement; // the statement without trailing ";" and blanks
    QString Error;     // why the text was refused
};

TSqlStatementCheck CheckReadStatement(const QString& sql, TSqlDialect dialect);

// The message for text that is not a single SELECT or WITH statement.
QString ReadStatementOnlyText();
