/*
 * Manages a list that owns one optional object per entry, and copies layer settings part by part
 * into objects the constructor made, so references handed out earlier stay valid.
 */
#include "model/FileParameters.h"

TQueryList::~TQueryList() { Clear(); }

int TQueryList::Add(const QString& text, std::unique_ptr<TQueryObject> object) {
    m_entries.push_back(Entry{text, std::move(object)});
    return Count() - 1;
}

void TQueryList::Delete(int i) {
    if (i < 0 || i >= Count()) return;
    m_entries[std::size_t(i)].Object.reset();
    m_entries.erase(m_entries.begin() + i);
}

void TQueryList::Clear() {
    // Going backwards keeps the remaining indexes right while entries disappear.
    for (int i = Count() - 1; i >= 0; --i) Delete(i);
}

TFileParameters::TFileParameters()
    : m_variables(std::make_unique<TVarStr>()),
      m_filterLines(std::make_unique<QStringList>()),
      m_gridValues(std::make_unique<TGridValues>()),
      m_queries(std::make_unique<TQueryList>()),
      m_secondList(std::make_unique<QStringList>()) {}

TFileParameters::~TFileParameters() = default;

void TFileParameters::Assign(const TFileParameters& source) {
    // Without this test, assigning an object to itself would clear its queries before they could
    // be copied.
    if (&source == this) return;
    FirstNumber = source.FirstNumber;
    SecondNumber = source.SecondNumber;
    *m_gridValues = *source.m_gridValues;
    *m_filterLines = *source.m_filterLines;
    *m_secondList = *source.m_secondList;
    m_variables->Assign(*source.m_variables);
    m_queries->Clear();
    for (int i = 0; i < source.m_queries->Count(); ++i) m_queries->Add(source.m_queries->Strings(i));
}
