#pragma once
// Saving attribute tables by file extension: the headless part of the data
// module's Save Table command.
#include <QString>

class TKVRDataFields;

// The formats a table is saved in, chosen by the file name's extension.
enum class TTableSaveFormat { Refused, Dbase, Excel, Shapefile, Text, Html };

// The message shown for any other extension.
QString TableSaveRefusedMessage();

// The file name to save under: a name without an extension takes the chosen
// filter's (FilterExtension, without the dot). Format receives the writer the
// extension picks (compared without regard to case); Refused for others.
QString ResolveTableSaveName(const QString& FileName, const QString& FilterExtension, TTableSaveFormat& Format);

// Writes Table as a dBase file. The file is written under a reserved unique
// temporary name beside the target and replaces it by one rename, so a failed
// save leaves the old file as it was. False with Error when nothing was saved.
bool SaveTableAsDbase(TKVRDataFields* Table, const QString& FileName, QString& Error);
