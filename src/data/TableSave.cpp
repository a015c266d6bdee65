/*
 * Picks a save format from a file name's extension and writes the dBase format itself.
 * ResolveTableSaveName settles the name and the format; SaveTableAsDbase then tests the extension
 * again on its own, so a direct call with another kind of name is refused before the writer is
 * created.
 */
#include "data/TableSave.h"

#include "data/KVRDbf.h"
#include "model/DataFields.h"

#include <QFileInfo>

QString TableSaveRefusedMessage() { return QStringLiteral("Tables can be saved as .dbf, .xls, .shp, .txt or .htm."); }

QString ResolveTableSaveName(const QString& FileName, const QString& FilterExtension, TTableSaveFormat& Format) {
    QString name = FileName;
    // "roads" with the filter "dbf" becomes "roads.dbf". "roads.v2" already has a suffix, so it
    // stays as it is and ends as Refused.
    if (QFileInfo(name).suffix().isEmpty() && !FilterExtension.isEmpty())
        name += QLatin1Char('.') + FilterExtension;
    const QString ext = QFileInfo(name).suffix().toLower();
    if (ext == QLatin1String("dbf"))
        Format = TTableSaveFormat::Dbase;
    else if (ext == QLatin1String("xls"))
        Format = TTableSaveFormat::Excel;
    else if (ext == QLatin1String("shp"))
        Format = TTableSaveFormat::Shapefile;
    else if (ext == QLatin1String("txt"))
        Format = TTableSaveFormat::Text;
    else if (ext == QLatin1String("htm"))
        Format = TTableSaveFormat::Html;
    else
        Format = TTableSaveFormat::Refused;
    return name;
}

bool SaveTableAsDbase(TKVRDataFields* Table, const QString& FileName, QString& Error) {
    Error.clear();
    if (FileName.isEmpty()) {
        Error = QStringLiteral("File name not available.");
        return false;
    }
    if (QFileInfo(FileName).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) != 0) {
        Error = TableSaveRefusedMessage();
        return false;
    }
    TKVRDbf dbf;
    dbf.SetDataFields(Table);
    // A std::exception from the writer becomes false with its text in Error, so it does not reach
    // the caller.
    try {
        dbf.SaveToFile(FileName); // a reserved temporary beside the target, then one rename
    } catch (const std::exception& e) {
        Error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}
