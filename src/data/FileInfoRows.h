#pragma once
// The rows of the File Modifiers window for one layer: for each of the seven
// fixed top-level nodes, its children (and theirs), in display order.
#include <QString>
#include <QStringList>
#include <vector>

class TKVRShapeList;

struct TFileInfoRow {
    QString Node;   // the parent's path: "File", "Query/Filter Variables", ...
    QString Text;   // the row's own text
};

// The fixed top-level nodes, in order.
const QStringList& FileInfoTopNodes();
// "clRed" and the other standard colour names, else "$00BBGGRR".
QString ColorIdentName(unsigned Color);
// Every row below the top-level nodes for the layer, parents before children.
std::vector<TFileInfoRow> FileInfoRows(TKVRShapeList& Layer);
