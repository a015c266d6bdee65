#include "data/DataSetUnit.h"

#include <QMetaType>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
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

TSqlDataSet::TSqlDataSet(QSqlDatabase database, QString tableName)
    : m_database(std::move(database)), m_tableName(std::move(tableName)) {}

bool TSqlDataSet::Open() {
    Close();
    if (!m_database.isOpen() && !m_database.open()) {
        m_error = m_database.lastError().text();
        return false;
    }
    QString table = m_database.driver()->escapeIdentifier(m_tableName, QSqlDriver::TableName);
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT * FROM ") + table)) {
        m_error = query.lastError().text();
        return false;
    }
    QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        m_fields.push_back({record.fieldName(i), TypeCode(record.field(i).metaType())});
    while (query.next()) {
        std::vector<QVariant> row;
        row.reserve(m_fields.size());
        for (int i = 0; i < record.count(); ++i) row.push_back(query.value(i));
        m_rows.push_back(std::move(row));
    }
    m_active = true;
    m_row = 0;
    return true;
}

void TSqlDataSet::Close() {
    m_active = false;
    m_fields.clear();
    m_rows.clear();
    m_row = 0;
}

QVariant TSqlDataSet::Value(int i) const {
    if (m_row < 0 || m_row >= int(m_rows.size()) || i < 0 || i >= int(m_fields.size())) return {};
    return m_rows[std::size_t(m_row)][std::size_t(i)];
}
