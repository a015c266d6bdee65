// The history of the main page view: at most six pages, one of them current.
#pragma once

#include <QString>
#include <vector>

struct THelpHistoryEntry {
    QString Name;   // the entry name with its anchor
    QString Title;  // the document title shown in the History menu
};

class THelpHistory {
public:
    static constexpr int MaxEntries = 6;

    // A page shown by navigation: later entries are dropped, the oldest goes
    // when the history is full. Showing the current page again changes nothing.
    void Add(const QString& name, const QString& title);
    void SetTitle(const QString& title);

    bool CanBack() const { return FCurrent > 0; }
    bool CanForward() const { return FCurrent + 1 < Count(); }
    int Count() const { return int(FEntries.size()); }
    int Current() const { return FCurrent; }
    const THelpHistoryEntry& Entry(int i) const { return FEntries[size_t(i)]; }
    // Makes entry i current; false when there is no such entry.
    bool GoTo(int i);
    void Clear();

private:
    std::vector<THelpHistoryEntry> FEntries;
    int FCurrent = -1;
};
