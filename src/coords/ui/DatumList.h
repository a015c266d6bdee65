#pragma once
// The datum list: rows of "comdatums.txt" (datum, ellipsoid, region of use and
// the three shifts to WGS 1984), checked as they load, and the choice of a row
// for a projection.
#include <QString>
#include <vector>

class TKVRProjection;

struct TDatumEntry {
    QString Datum;
    QString Ellipsoid;
    QString Region;
    int dX = 0;
    int dY = 0;
    int dZ = 0;
    int Line = 0;  // line of the file the row came from
};

// The column captions of the list, which are also the header names of the file.
extern const char* const kDatumListColumns[6];

class TDatumList {
public:
    // Reads a datum file. Rows whose shift is not a whole number or whose
    // ellipsoid is not in the ellipsoid table are reported with their line
    // number and left out. A missing file is reported once per file name; a
    // file without one of the six header names is reported with the text
    // parser's message. False (and no rows) when nothing could be read.
    bool Load(const QString& fileName);
    void Clear() { m_Rows.clear(); }
    const std::vector<TDatumEntry>& Rows() const { return m_Rows; }

    // The row for a projection's datum: among the rows of the same datum name
    // (ignoring case), the first whose region of use and ellipsoid match the
    // projection's, else the first whose region matches, else the first of
    // them; −1 when no row has the name.
    int SelectDatum(const TKVRProjection& projection) const;

    // Gives the projection a row's datum name, ellipsoid (and its axes),
    // region of use and shifts, all together.
    static void ApplyDatum(const TDatumEntry& row, TKVRProjection& projection);

private:
    std::vector<TDatumEntry> m_Rows;
};

// "comdatums.txt" in the program's data folder.
QString DatumListFileName();
