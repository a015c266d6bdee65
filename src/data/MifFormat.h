#pragma once
// The graphic file (.mif) of the interchange format, parsed into its header
// (delimiter, column definitions) and its objects, in file order. Every object,
// of a kind read here or not, holds one place, so object i pairs with row i of
// the data file (.mid). Counts are checked against the text before anything is
// allocated.
#include <QString>
#include <QStringList>
#include <vector>

namespace Mif {

struct TColumnDef {
    QString Name;
    int FieldType = 1; // attribute-table type code
    int Width = 0;
    int Decimals = 0;
};

enum TObjectKind { okNone, okPoint, okLine, okRegion, okMultipoint, okOther };

struct TVertex {
    double X = 0, Y = 0;
};

struct TObject {
    TObjectKind Kind = okNone;
    QString Keyword;                       // as written, upper-cased
    std::vector<std::vector<TVertex>> Parts;
    bool HasPen = false;
    int PenWidth = 1, PenPattern = 2, PenColor = 0;   // colour as RGB, as in the file
    bool HasBrush = false;
    int BrushPattern = 2, BrushColor = 0, BrushBackColor = 0xFFFFFF;
    bool HasSymbol = false;
    int SymbolShape = 0, SymbolColor = 0, SymbolSize = 0;
};

struct TFile {
    QChar Delimiter = QLatin1Char('\t');
    QString Charset;
    std::vector<TColumnDef> Columns;
    std::vector<TObject> Objects;
};

// Parses the text of a .mif file. False with Error when the header is not one
// (no "Columns" or "Data" section) or an object is damaged; Objects then holds
// the objects read before the damage.
bool Parse(const QString& text, TFile& file, QString& error);

// The column type of a definition such as "Char(20)", "Integer", "Decimal(10,2)".
TColumnDef ColumnFromDefinition(const QString& name, const QString& typeText);

// 0x00RRGGBB of the file to the program's 0x00BBGGRR.
int RgbToColor(int rgb);
// Interchange fill pattern to the program's fill code.
int BrushPatternToStyle(int pattern);
// Interchange pen pattern to the program's line-style code.
int PenPatternToStyle(int pattern);
// Interchange pen width (pixels, or 11+ for tenths of points above 10) in pixels.
int PenWidthPixels(int width);

} // namespace Mif
