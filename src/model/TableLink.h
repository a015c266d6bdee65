#pragma once
// The table link: joins a child table with a parent table on key columns into
// the table that owns the link.
#include "model/DataFields.h"

#include <memory>

class TKVRLink {
public:
    TKVRLink();
    ~TKVRLink();
    TKVRLink(const TKVRLink&) = delete;
    TKVRLink& operator=(const TKVRLink&) = delete;

    bool Active = false;
    QString ParentFileName;
    TKVRShapeFileType ParentFileType = sftNone;
    QString ParentKeys; // comma-separated key column names of the parent
    TKVRDataFields* ResultTable = nullptr;
    bool Executed = false;
    int KeyCount = 0;
    bool Indexed = false; // sort both tables by their keys before joining
    QString ChildFileName;
    TKVRShapeFileType ChildFileType = sftNone;
    QString ChildKeys;
    int SearchStart = 0;
    // Reports the join's progress, one step per child record.
    TProgressEvent OnProgress;

    TKVRDataFields& ParentTable() { return *m_parent; }
    TKVRDataFields& ChildTable() { return *m_child; }
    void SetParentFileName(const QString& FileName);
    void SetChildFileName(const QString& FileName);

    // Rebuilds ResultTable as the join of the child with the parent. The result
    // is built apart and replaces the result table's contents only when complete.
    // Throws ETableError when the key lists differ in count.
    void Execute();

private:
    std::unique_ptr<TKVRDataFields> m_parent;
    std::unique_ptr<TKVRDataFields> m_child;
};
