/*
 * Loads the tab-separated datum list, keeps the rows that pass its checks, and picks or applies
 * one for a projection. Load gathers accepted rows and problem texts side by side, then publishes
 * the rows and reports the problems in one message. SelectDatum returns an index into those rows,
 * and ApplyDatum copies one row into a projection.
 */
#include "coords/ui/DatumList.h"

#include "settings/ProgramPaths.h"
#include "coords/ProjectionsUnit.h"
#include "data/TextFileParser.h"
#include "model/ErrorReporter.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

// The position in this array is both the field number used in Load and the column number in the
// datum form.
const char* const kDatumListColumns[6] = {"Datum", "Ellipsoid", "Region of Use", "dX", "dY", "dZ"};

namespace {

// Whole metres, optionally signed; nothing else is a shift.
bool ReadShift(const QString& text, int& value) {
    // toInt takes the whole text or fails: " -87 " gives -87, while "12.5" or an empty field is
    // refused and leaves value as it was.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok) return false;
    value = v;
    return true;
}

// True the first time a path is seen in this run of the program. The absolute path is the key, and
// the mutex guards the set that all calls share.
bool ReportMissingOnce(const QString& fileName) {
    static QMutex mutex;
    static QSet<QString> reported;
    QMutexLocker lock(&mutex);
    const QString key = QFileInfo(fileName).absoluteFilePath();
    if (reported.contains(key)) return false;
    reported.insert(key);
    return true;
}

}  // namespace

bool TDatumList::Load(const QString& fileName) {
    // Cleared first, so each failing return below leaves the list empty instead of holding an
    // earlier file's rows.
    m_Rows.clear();
    if (!QFileInfo(fileName).isFile()) {
        if (ReportMissingOnce(fileName))
            ReportError(QStringLiteral("The datum list \"%1\" was not found; no datums can be chosen from it.")
                            .arg(QDir::toNativeSeparators(fileName)),
                        TMessageKind::mkWarning);
        return false;
    }
    TTextFileParser parser;
    parser.Delimiter = QLatin1Char('\t');
    parser.HasHeader = true;
    parser.CaseAsIs = true;
    parser.UpperCaseValues = false;
    if (!parser.LoadFromFile(fileName)) {
        ReportError(QStringLiteral("The datum list \"%1\" could not be read: %2")
                        .arg(QDir::toNativeSeparators(fileName), parser.LastError()));
        return false;
    }
    if (parser.Count() == 0) return true;
    int column[6];
    try {
        for (int i = 0; i < 6; ++i) {
            const QString name = QString::fromLatin1(kDatumListColumns[i]);
            column[i] = parser.IndexOfFieldName(name);
            if (column[i] < 0) parser.FieldByName(name);  // raises the parser's message
        }
    } catch (const ETextFieldRangeError& e) {
        ReportError(e.Message());
        return false;
    }
    QStringList problems;
    std::vector<TDatumEntry> rows;
    const int count = parser.RowCount();
    for (int row = 0; row < count; ++row) {
        parser.SelectRow(row);
        TDatumEntry entry;
        entry.Line = row + 2;
        const QStringList& fields = parser.CurrentFields();
        // A row shorter than the header yields empty text here instead of an index out of range; a
        // missing shift then fails in ReadShift.
        auto field = [&](int i) { return column[i] < fields.size() ? fields[column[i]].trimmed() : QString(); };
        entry.Datum = field(0);
        entry.Ellipsoid = field(1);
        entry.Region = field(2);
        if (entry.Datum.isEmpty()) {
            problems << QStringLiteral("line %1: the row names no datum").arg(entry.Line);
            continue;
        }
        if (!TCustomEllipsoid::IsKnownEllipsoid(entry.Ellipsoid)) {
            problems << QStringLiteral("line %1: \"%2\" is not a known ellipsoid").arg(entry.Line).arg(entry.Ellipsoid);
            continue;
        }
        if (!ReadShift(field(3), entry.dX) || !ReadShift(field(4), entry.dY) || !ReadShift(field(5), entry.dZ)) {
            problems << QStringLiteral("line %1: the shifts \"%2\", \"%3\", \"%4\" are not whole numbers of metres")
                            .arg(entry.Line)
                            .arg(field(3), field(4), field(5));
            continue;
        }
        rows.push_back(std::move(entry));
    }
    m_Rows = std::move(rows);
    if (!problems.isEmpty())
        ReportError(QStringLiteral("Some rows of the datum list \"%1\" are not offered:\n%2")
                        .arg(QDir::toNativeSeparators(fileName), problems.join(QLatin1Char('\n'))),
                    TMessageKind::mkWarning);
    return true;
}

// One pass keeps both fallbacks: a full match returns at once, while first and regionOnly hold the
// earliest weaker matches and are not overwritten by later rows.
int TDatumList::SelectDatum(const TKVRProjection& projection) const {
    int first = -1;
    int regionOnly = -1;
    for (int i = 0; i < int(m_Rows.size()); ++i) {
        const TDatumEntry& row = m_Rows[std::size_t(i)];
        if (row.Datum.compare(projection.DatumName(), Qt::CaseInsensitive) != 0) continue;
        if (first < 0) first = i;
        if (row.Region.compare(projection.DatumRegion(), Qt::CaseInsensitive) != 0) continue;
        if (row.Ellipsoid.compare(projection.Ellipsoid(), Qt::CaseInsensitive) == 0) return i;
        if (regionOnly < 0) regionOnly = i;
    }
    return regionOnly >= 0 ? regionOnly : first;
}

void TDatumList::ApplyDatum(const TDatumEntry& row, TKVRProjection& projection) {
    projection.SetDatumName(row.Datum);
    projection.SetEllipsoid(row.Ellipsoid);
    projection.SetDatumRegion(row.Region);
    projection.DatumShiftX = row.dX;
    projection.DatumShiftY = row.dY;
    projection.DatumShiftZ = row.dZ;
}

QString DatumListFileName() { return QDir(ProgramPaths::ProgramDataDir()).absoluteFilePath(QStringLiteral("comdatums.txt")); }
