#pragma once
// Values kept with a layer: the variable names that tie its table to coordinates
// and dates, the record filter's condition lines, grid values and stored queries.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// Variable names of a layer.
class TVarStr {
public:
    QString XVariable;
    QString YVariable;
    QString ZVariable;
    QStringList FirstList;
    QStringList SecondList;
    QString FirstText;
    QString SecondText;
    QString DateVariable;
    QString LastText;

    void Assign(const TVarStr& source) { *this = source; }
};

// Two integers of a grid layer.
struct TGridValues {
    std::int32_t First = 0;
    std::int32_t Second = 0;
};

// An object attached to a stored query; owned by the query list.
class TQueryObject {
public:
    virtual ~TQueryObject() = default;
};

// A string list that owns the objects of its entries.
class TQueryList {
public:
    TQueryList() = default;
    ~TQueryList();
    TQueryList(const TQueryList&) = delete;
    TQueryList& operator=(const TQueryList&) = delete;

    int Count() const { return int(m_entries.size()); }
    int Add(const QString& text, std::unique_ptr<TQueryObject> object = nullptr);
    const QString& Strings(int i) const { return m_entries.at(std::size_t(i)).Text; }
    TQueryObject* Objects(int i) const { return m_entries.at(std::size_t(i)).Object.get(); }
    // Frees the entry's object, then removes the entry; nothing out of range.
    void Delete(int i);
    // Deletes every entry from the last to the first.
    void Clear();

private:
    struct Entry {
        QString Text;
        std::unique_ptr<TQueryObject> Object;
    };
    std::vector<Entry> m_entries;
};

class TFileParameters {
public:
    TFileParameters();
    ~TFileParameters();
    TFileParameters(const TFileParameters&) = delete;
    TFileParameters& operator=(const TFileParameters&) = delete;

    std::int32_t FirstNumber = 0;
    TVarStr& Variables() { return *m_variables; }
    const TVarStr& Variables() const { return *m_variables; }
    QStringList& FilterLines() { return *m_filterLines; }
    const QStringList& FilterLines() const { return *m_filterLines; }
    TGridValues& GridValues() { return *m_gridValues; }
    const TGridValues& GridValues() const { return *m_gridValues; }
    TQueryList& Queries() { return *m_queries; }
    const TQueryList& Queries() const { return *m_queries; }
    QStringList& SecondList() { return *m_secondList; }
    const QStringList& SecondList() const { return *m_secondList; }
    std::int32_t SecondNumber = 0;

    // Copies both numbers, the grid values, both string lists, the variables and
    // the query texts (the source keeps the objects it owns).
    void Assign(const TFileParameters& source);

private:
    std::unique_ptr<TVarStr> m_variables;
    std::unique_ptr<QStringList> m_filterLines;
    std::unique_ptr<TGridValues> m_gridValues;
    std::unique_ptr<TQueryList> m_queries;
    std::unique_ptr<QStringList> m_secondList;
};
