/*
 * Runs a table read or a checked statement and copies the whole result into memory, so moving
 * through the rows needs no further database access. Setting a table name or a statement closes
 * the set and replaces the other source. Open then builds or checks the text, runs it between
 * BeginReadOnlyUse and EndReadOnlyUse, and fills m_fields and m_values. Value picks a cell of the
 * row held in m_row. A failed Open leaves the set closed, with the reason in m_error.
 */
#include "data/DataSetUnit.h"

#include "data/SqlCursor.h"
#include "data/SqlIdentifiers.h"
#include "data/SqlStatement.h"

#include <QMetaType>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// Types not listed, strings among them, get code 1, which is also the default of
// TKVRDataSetField::DataType.
int TypeCode(QMetaType type) {
    switch (type.id()) {
    case QMetaType::Bool: return 5;
    case QMetaType::Short:
    case QMetaType::UShort: return 2;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return 3;
    case QMetaType::Float:
    case QMetaType::Double: return 6;
    case QMetaType::QDate: return 9;
    case QMetaType::QTime: return 10;
    case QMetaType::QDateTime: return 11;
    case QMetaType::QByteArray: return 15;
    default: return 1;
    }
}
} // namespace

int FieldTypeCode(QMetaType type) { return TypeCode(type); }

TSqlDataSet::TSqlDataSet(QSqlDatabase database, QString tableName) : m_database(std::move(database)) {
    if (!tableName.isEmpty()) SetTableName(tableName);
}

void TSqlDataSet::SetTableName(const QString& tableName) {
    Close();
    m_tableName = tableName;
    m_sql.clear();
}

void TSqlDataSet::SetSQL(const QString& sql) {
    Close();
    m_tableName.clear();
    m_sql = sql;
}

bool TSqlDataSet::Open() {
    Close();
    m_error.clear();
    if (!m_database.isOpen() && !m_database.open()) {
        m_error = m_database.lastError().text();
        return false;
    }
    const TSqlDialect dialect = SqlDialectOf(m_database);
    QString text;
    // The table name wins. After a first Open of a table m_sql holds the built text too, but a
    // reopen still comes through here and quotes the name afresh.
    if (!m_tableName.isEmpty() || m_sql.isEmpty()) {
        try {
            text = QStringLiteral("SELECT *\nFROM ") + TSqlQuoter::ForDatabase(m_database).Quoted(m_tableName);
        } catch (const ESqlIdentifierError& e) {
            m_error = e.Message();
            return false;
        }
        m_sql = text;
    } else {
        const TSqlStatementCheck check = CheckReadStatement(m_sql, dialect);
        if (!check.Ok) {
            m_error = check.Error;
            return false;
        }
        text = check.Statement;
    }
    // On PostgreSQL the statement runs in a read-only transaction that is rolled
    // back, so that nothing it calls can write or change the session for later.
    if (!BeginReadOnlyUse(m_database, &m_error)) return false;
    bool ok = true;
    {
        // The inner block destroys the query before EndReadOnlyUse, so no result is still active
        // when the read-only use ends.
        QSqlQuery query(m_database);
        // The rows are copied below and read once in order, so the driver need not cache them for
        // moving back.
        query.setForwardOnly(true);
        if (!query.exec(text)) {
            m_error = query.lastError().text();
            ok = false;
        } else {
            QSqlRecord record = query.record();
            for (int i = 0; i < record.count(); ++i)
                m_fields.push_back({record.fieldName(i), TypeCode(record.field(i).metaType())});
            const int columns = record.count();
            while (query.next()) {
                for (int i = 0; i < columns; ++i) m_values.push_back(query.value(i));
                ++m_rowCount;
            }
            // next() returns false both at the end and on an error. Without this test a result cut
            // short would pass for a complete one.
            if (query.lastError().isValid()) {
                m_error = query.lastError().text();
                ok = false;
            }
        }
    }
    EndReadOnlyUse(m_database);
    if (!ok) {
        m_fields.clear();
        m_values.clear();
        m_rowCount = 0;
        return false;
    }
    m_active = true;
    m_row = 0;
    return true;
}

void TSqlDataSet::Close() {
    m_active = false;
    m_fields.clear();
    m_values.clear();
    m_values.shrink_to_fit();
    m_rowCount = 0;
    m_row = 0;
}

QVariant TSqlDataSet::Value(int i) const {
    if (m_row < 0 || m_row >= m_rowCount || i < 0 || i >= int(m_fields.size())) return {};
    // Values lie row after row: with 3 fields, row 2 and column 1 (both from 0) are at 2 * 3 + 1 =
    // 7.
    return m_values[std::size_t(m_row) * m_fields.size() + std::size_t(i)];
}
