/*
 * Keeps the pages shown as one list with an index into it, where -1 stands for an empty list.
 */
#include "helpviewer/HelpHistory.h"

void THelpHistory::Add(const QString& name, const QString& title) {
    if (FCurrent >= 0 && FEntries[size_t(FCurrent)].Name == name) return;
    // Cutting the list behind the current page drops the forward entries: of four with FCurrent 1,
    // two stay.
    FEntries.resize(size_t(FCurrent + 1));
    FEntries.push_back({name, title});
    if (Count() > MaxEntries) FEntries.erase(FEntries.begin());
    FCurrent = Count() - 1;
}

void THelpHistory::SetTitle(const QString& title) {
    if (FCurrent >= 0) FEntries[size_t(FCurrent)].Title = title;
}

bool THelpHistory::GoTo(int i) {
    if (i < 0 || i >= Count()) return false;
    FCurrent = i;
    return true;
}

void THelpHistory::Clear() {
    FEntries.clear();
    FCurrent = -1;
}
