#pragma once
// Checks a workbook file's structure before the workbook reader library sees
// it: the compound document's header, sector chains and directory entries,
// and the lengths of the BIFF records that carry strings (sheet names, text
// cells, number formats and the shared string table). The library trusts
// those lengths and reads past its own buffers when they are damaged.
#include <QByteArray>
#include <QString>

// Empty when the structure is sound, else what is wrong with it.
QString CheckWorkbookStructure(const QByteArray& File);
