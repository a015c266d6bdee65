// Reading projection files: well-known text as written by desktop GIS
// programs (ESRI flavour) and by OGC-conformant tools.
#include "coords/ProjectionsUnit.h"

#include "model/ErrorReporter.h"
#include "model/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <vector>

namespace {

constexpr qint64 kMaxProjectionFileSize = 1 << 20;
// Bounds the recursion of ParseNode: the root is depth 0, so an entry at depth 33 is refused
// before deep nesting can use up the stack.
constexpr int kMaxDepth = 32;
constexpr double kDegree = M_PI / 180;

// One bracketed entry: KEYWORD[value, value, CHILD[...], ...]. Plain values
// (quoted texts, numbers and bare words) are kept in order as text.
struct TWktNode {
    QString Keyword;
    QStringList Values;
    std::vector<TWktNode> Children;

    // Looks at direct children and returns the first match, so a UNIT inside GEOGCS is not found
    // from PROJCS. The pointer refers into this tree and holds as long as the tree is alive and
    // unchanged.
    const TWktNode* Child(const char* keyword) const {
        for (const auto& child : Children)
            if (child.Keyword.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0) return &child;
        return nullptr;
    }
    QString Value(int i) const { return i < Values.size() ? Values[i] : QString(); }
};

// Recursive descent parser over one text: ParseRoot drives ParseNode, which calls itself for child
// entries. m_Pos is the shared read position, and a malformed text ends in an
// EProjectionFileError. An object parses its text once, because m_Pos is not reset.
class TWktParser {
public:
    explicit TWktParser(const QString& text) : m_Text(text) {}

    TWktNode ParseRoot() {
        SkipBlanks();
        if (m_Pos >= m_Text.size()) throw EProjectionFileError(QStringLiteral("the file is empty"));
        TWktNode root = ParseNode(0);
        SkipBlanks();
        if (m_Pos < m_Text.size()) Fail(QStringLiteral("unexpected text after the last \"]\""));
        return root;
    }

private:
    [[noreturn]] void Fail(const QString& what) const {
        throw EProjectionFileError(QStringLiteral("%1 at character %2").arg(what).arg(m_Pos + 1));
    }
    void SkipBlanks() {
        while (m_Pos < m_Text.size() && m_Text[m_Pos].isSpace()) ++m_Pos;
    }
    // Takes the longest run of word characters and may return an empty text without moving. The
    // same run serves keywords and numbers: "-1.5E+3" is one word, which Number checks later.
    QString ParseWord() {
        const qsizetype start = m_Pos;
        while (m_Pos < m_Text.size()) {
            const QChar c = m_Text[m_Pos];
            if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('-') ||
                c == QLatin1Char('+'))
                ++m_Pos;
            else
                break;
        }
        return m_Text.mid(start, m_Pos - start);
    }
    // Expects m_Pos at the keyword and leaves it just past the closing bracket. Values and
    // children go into separate lists, so their order relative to each other is lost while the
    // order within each list stays.
    TWktNode ParseNode(int depth) {
        if (depth > kMaxDepth) Fail(QStringLiteral("entries nested too deeply"));
        TWktNode node;
        node.Keyword = ParseWord();
        if (node.Keyword.isEmpty() || !node.Keyword[0].isLetter()) Fail(QStringLiteral("a keyword was expected"));
        SkipBlanks();
        if (m_Pos >= m_Text.size()) Fail(QStringLiteral("the text ends before \"[\""));
        const QChar open = m_Text[m_Pos];
        if (open != QLatin1Char('[') && open != QLatin1Char('(')) Fail(QStringLiteral("\"[\" was expected"));
        const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char(')');
        ++m_Pos;
        for (;;) {
            SkipBlanks();
            if (m_Pos >= m_Text.size()) Fail(QStringLiteral("the text ends inside %1").arg(node.Keyword));
            const QChar c = m_Text[m_Pos];
            if (c == QLatin1Char('"')) {
                ++m_Pos;
                QString value;
                for (;;) {
                    if (m_Pos >= m_Text.size()) Fail(QStringLiteral("a quoted text is not closed"));
                    if (m_Text[m_Pos] == QLatin1Char('"')) {
                        // A doubled quote stands for one quote inside the text, so "a""b" is read
                        // as a"b; a single one ends it.
                        if (m_Pos + 1 < m_Text.size() && m_Text[m_Pos + 1] == QLatin1Char('"')) {
                            value += QLatin1Char('"');
                            m_Pos += 2;
                            continue;
                        }
                        ++m_Pos;
                        break;
                    }
                    value += m_Text[m_Pos++];
                }
                node.Values.append(value);
            } else {
                // A bare word may be a value such as NORTH or the keyword of a child, and what
                // follows decides. For a child the position goes back to the word, because
                // ParseNode reads the keyword itself.
                const qsizetype save = m_Pos;
                const QString word = ParseWord();
                // Empty items end here: A[], A[1,,2] and a comma before the closing bracket are
                // refused, so an entry holds at least one value or child.
                if (word.isEmpty()) Fail(QStringLiteral("unexpected character"));
                SkipBlanks();
                if (m_Pos < m_Text.size() && (m_Text[m_Pos] == QLatin1Char('[') || m_Text[m_Pos] == QLatin1Char('('))) {
                    m_Pos = save;
                    node.Children.push_back(ParseNode(depth + 1));
                } else {
                    node.Values.append(word);
                }
            }
            SkipBlanks();
            if (m_Pos >= m_Text.size()) Fail(QStringLiteral("the text ends inside %1").arg(node.Keyword));
            if (m_Text[m_Pos] == QLatin1Char(',')) {
                ++m_Pos;
                continue;
            }
            if (m_Text[m_Pos] == close) {
                ++m_Pos;
                return node;
            }
            Fail(QStringLiteral("\",\" or \"%1\" was expected").arg(close));
        }
    }

    // A reference, not a copy: the text handed to the constructor has to outlive the parser.
    const QString& m_Text;
    qsizetype m_Pos = 0;
};

// Numbers are read in the C locale whatever the user's locale.
double Number(const QString& text, const QString& what) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw EProjectionFileError(QStringLiteral("%1 is not a number (\"%2\")").arg(what, text));
    return v;
}

// Makes "Standard Parallel 1" and "standard_parallel_1" equal for ParameterKind; blanks at the
// ends have to be trimmed before, or they turn into underscores.
QString Lowered(QString name) {
    name = name.toLower();
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return name;
}

// Ellipsoid names as projection files spell them, for the names of the table.
QString TableEllipsoidName(const QString& name) {
    static const struct {
        const char* file;
        const char* table;
    } kAliases[] = {
        {"GRS 1980", "GRS 80"},          {"WGS 1972", "WGS 72"},
        {"Krasovsky 1940", "Krassovsky 1940"}, {"International 1909", "International 1924"},
        {"Australian", "Australian National"}
    };
    // The aliases are spelled with spaces, so the caller replaces underscores first: GRS_1980
    // becomes "GRS 1980" and then "GRS 80". Names without an alias pass unchanged.
    for (const auto& alias : kAliases)
        if (name.compare(QLatin1String(alias.file), Qt::CaseInsensitive) == 0) return QString::fromLatin1(alias.table);
    return name;
}

// Parameter spellings of both flavours, lowered, with what they set.
enum class TParam { CentralLatitude, CentralMeridian, Parallel1, Parallel2, FalseEasting, FalseNorthing, Scale, Zone };

// Returns false for a name not listed and leaves kind unset, so the caller may read kind only
// after true.
bool ParameterKind(const QString& lowered, TParam& kind) {
    static const struct {
        const char* name;
        TParam kind;
    } kNames[] = {
        {"latitude_of_origin", TParam::CentralLatitude},  {"latitude_of_center", TParam::CentralLatitude},
        {"central_parallel", TParam::CentralLatitude},    {"central_latitude", TParam::CentralLatitude},
        {"latitude_of_centre", TParam::CentralLatitude},  {"central_meridian", TParam::CentralMeridian},
        {"longitude_of_center", TParam::CentralMeridian}, {"longitude_of_centre", TParam::CentralMeridian},
        {"longitude_of_origin", TParam::CentralMeridian}, {"central_longitude", TParam::CentralMeridian},
        {"standard_parallel_1", TParam::Parallel1},       {"standard_parallel_2", TParam::Parallel2},
        {"false_easting", TParam::FalseEasting},          {"false_northing", TParam::FalseNorthing},
        {"scale_factor", TParam::Scale},                  {"scale_factor_at_projection_origin", TParam::Scale},
        {"zone", TParam::Zone},
    };
    for (const auto& entry : kNames)
        if (lowered == QLatin1String(entry.name)) {
            kind = entry.kind;
            return true;
        }
    return false;
}

}  // namespace

// Builds a projection from the text in two stages: parse and check first, then create the object
// and fill it in. Errors in the text are thrown as EProjectionFileError before Build is called.
// The pointers projcs, geogcs, datum and spheroid refer into root, which therefore has to stay in
// place to the end.
std::unique_ptr<TKVRProjection> TKVRProjectionInfo::ReadText(const QString& text) {
    TWktParser parser(text);
    const TWktNode root = parser.ParseRoot();
    const TWktNode* projcs = nullptr;
    const TWktNode* geogcs = nullptr;
    if (root.Keyword.compare(QLatin1String("PROJCS"), Qt::CaseInsensitive) == 0) {
        projcs = &root;
        geogcs = root.Child("GEOGCS");
        if (!geogcs) throw EProjectionFileError(QStringLiteral("the projected system has no GEOGCS entry"));
    } else if (root.Keyword.compare(QLatin1String("GEOGCS"), Qt::CaseInsensitive) == 0) {
        geogcs = &root;
    } else {
        throw EProjectionFileError(QStringLiteral("%1 is not a coordinate system the program reads").arg(root.Keyword));
    }

    QString projectionName;
    if (projcs) {
        const TWktNode* projection = projcs->Child("PROJECTION");
        if (!projection || projection->Value(0).trimmed().isEmpty())
            throw EProjectionFileError(QStringLiteral("the projected system names no projection"));
        projectionName = projection->Value(0).trimmed();
    }
    // Check everything before building, so that a bad file reports nothing else.
    const TWktNode* datum = geogcs->Child("DATUM");
    const TWktNode* spheroid = datum ? datum->Child("SPHEROID") : nullptr;
    // The WGS 84 axis and inverse flattening, kept when the file has no SPHEROID.
    double a = 6378137, inverseFlattening = 298.257223563;
    QString ellipsoidName;
    if (spheroid) {
        ellipsoidName = spheroid->Value(0).trimmed();
        ellipsoidName.replace(QLatin1Char('_'), QLatin1Char(' '));
        ellipsoidName = TableEllipsoidName(ellipsoidName);
        a = Number(spheroid->Value(1), QStringLiteral("the major axis"));
        inverseFlattening = Number(spheroid->Value(2), QStringLiteral("the inverse flattening"));
        // The inverse flattening is 0 for a sphere; a value between 0 and 1 would make the
        // flattening exceed 1, as 0.5 gives 1 / 0.5 = 2.
        if (!(a > 0) || inverseFlattening < 0 || (inverseFlattening > 0 && inverseFlattening < 1))
            throw EProjectionFileError(QStringLiteral("the ellipsoid %1 has invalid axes").arg(ellipsoidName));
    }
    const TWktNode* unit = (projcs ? projcs : geogcs)->Child("UNIT");
    QString unitName;
    double unitFactor = 1;
    if (unit) {
        unitName = unit->Value(0).trimmed();
        unitFactor = Number(unit->Value(1), QStringLiteral("the unit factor"));
        if (!(unitFactor > 0)) throw EProjectionFileError(QStringLiteral("the unit %1 has no valid factor").arg(unitName));
    } else if (projcs) {
        unitName = QStringLiteral("Meter");
    }
    // Factor from file units to metres for the false origin: with a foot of 0.3048, a false
    // easting of 1640419.9475 becomes about 500000. It is 1 for a geographic root, whose unit is
    // an angle.
    const double linear = projcs ? unitFactor : 1.0;

    // One slot per TParam enumerator, indexed by its value, so a ninth enumerator needs larger
    // arrays. present tells a parameter given as 0 from one left out.
    double params[8] = {};
    bool present[8] = {};
    if (projcs) {
        for (const auto& child : projcs->Children) {
            if (child.Keyword.compare(QLatin1String("PARAMETER"), Qt::CaseInsensitive) != 0) continue;
            // Two values are wanted: the name and the number. This holds for unknown names too;
            // those are then skipped without reading the number. If two spellings set the same
            // kind, the last one wins.
            if (child.Values.size() != 2)
                throw EProjectionFileError(QStringLiteral("the parameter %1 does not have one value").arg(child.Value(0)));
            TParam kind;
            if (!ParameterKind(Lowered(child.Value(0).trimmed()), kind)) continue;
            params[int(kind)] = Number(child.Value(1), QStringLiteral("the parameter %1").arg(child.Value(0)));
            present[int(kind)] = true;
        }
    }
    double shifts[7] = {};
    const TWktNode* towgs84 = datum ? datum->Child("TOWGS84") : nullptr;
    if (towgs84) {
        if (towgs84->Values.size() < 3) throw EProjectionFileError(QStringLiteral("TOWGS84 has fewer than three values"));
        for (int i = 0; i < towgs84->Values.size() && i < 7; ++i)
            shifts[i] = Number(towgs84->Values[i], QStringLiteral("a TOWGS84 value"));
    }

    auto projection = TKVRProjectionBuilder().Build(projectionName);
    // The name goes in before the axes, so the file's own numbers are the last ones set, whatever
    // SetEllipsoid does with a name.
    if (spheroid) projection->SetEllipsoid(ellipsoidName);
    projection->SetMajorAxis(a);
    // An inverse flattening of 0 describes a sphere.
    projection->SetFlattening(inverseFlattening == 0 ? 0.0 : 1.0 / inverseFlattening);

    auto has = [&](TParam p) { return present[int(p)]; };
    auto value = [&](TParam p) { return params[int(p)]; };
    projection->SetCentralLatitude(value(TParam::CentralLatitude) * kDegree);
    projection->SetCentralMeridian(value(TParam::CentralMeridian) * kDegree);
    // False easting and northing are in the file's linear unit; kept in metres.
    projection->SetFalseEasting(value(TParam::FalseEasting) * linear);
    projection->SetFalseNorthing(value(TParam::FalseNorthing) * linear);
    // The clamp keeps the rounded value inside int32_t, so a huge number in the file cannot
    // overflow the cast; 33.0 gives zone 33.
    if (has(TParam::Zone)) projection->SetUTMZone(int32_t(std::lround(std::clamp(value(TParam::Zone), -1e6, 1e6))));
    // Without a scale factor the scale is true (UTM keeps its own 0.9996).
    const bool isUTM = projection->ProjectionType() == TProjectionType::projUTM;
    projection->SetScaleFactor(has(TParam::Scale) ? value(TParam::Scale) : (isUTM ? 0.9996 : 1.0));
    // One standard parallel given as the latitude of origin (the one-parallel forms).
    const double parallel1 = has(TParam::Parallel1) ? value(TParam::Parallel1) : value(TParam::CentralLatitude);
    const double parallel2 = has(TParam::Parallel2) ? value(TParam::Parallel2) : parallel1;
    projection->SetStandardParallel_1(parallel1 * kDegree);
    projection->SetStandardParallel_2(parallel2 * kDegree);

    if (datum) {
        // The datum's name without the ESRI prefix, so that writing the
        // projection back names the same datum.
        QString name = datum->Value(0).trimmed();
        if (name.startsWith(QLatin1String("D_"), Qt::CaseInsensitive)) name.remove(0, 2);
        name.replace(QLatin1Char('_'), QLatin1Char(' '));
        if (!name.isEmpty()) projection->SetDatumName(name);
    }
    if (towgs84) {
        projection->DatumShiftX = shifts[0];
        projection->DatumShiftY = shifts[1];
        projection->DatumShiftZ = shifts[2];
        // Seven values with four zeros at the end, as ProjectionToWkt writes them, give no
        // warning.
        if (shifts[3] != 0 || shifts[4] != 0 || shifts[5] != 0 || shifts[6] != 0)
            ReportError(QStringLiteral("The projection file gives rotation and scale terms in TOWGS84; "
                                       "they are ignored and only the three shifts are used."),
                        TMessageKind::mkWarning);
    }
    // PROJCS comes second, so its axis entries override those of GEOGCS. Axes named otherwise,
    // such as Easting, are passed over.
    for (const auto* cs : {geogcs, projcs}) {
        if (!cs) continue;
        for (const auto& axis : cs->Children) {
            if (axis.Keyword.compare(QLatin1String("AXIS"), Qt::CaseInsensitive) != 0) continue;
            const QString name = axis.Value(0);
            if (name.startsWith(QLatin1String("Lat"), Qt::CaseInsensitive))
                projection->SetNorthSouthText(axis.Value(1).trimmed());
            else if (name.startsWith(QLatin1String("Lon"), Qt::CaseInsensitive))
                projection->SetEastWestText(axis.Value(1).trimmed());
        }
    }
    // A geographic text without UNIT leaves the name empty, and the object's own unit settings
    // stay.
    if (!unitName.isEmpty()) {
        projection->SetUnits(unitName);
        projection->SetUnitDivisor(unitFactor);
    }
    return projection;
}

// Returns false silently for another suffix or a missing file, and with a reported message when
// reading or parsing fails. projection is assigned only after ReadText has returned, so it keeps
// its old value on failure.
bool TKVRProjectionInfo::LoadFromFile(const QString& fileName, std::unique_ptr<TKVRProjection>& projection) {
    const QFileInfo info(fileName);
    if (info.suffix().toLower() != QLatin1String("prj") || !info.isFile()) return false;
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) throw EProjectionFileError(file.errorString());
        if (file.size() > kMaxProjectionFileSize) throw EProjectionFileError(QStringLiteral("the file is too large"));
        const QByteArray bytes = file.readAll();
        // Single-byte text has no zero bytes; binary data and UTF-16 text with plain letters are
        // caught here.
        if (bytes.contains('\0')) throw EProjectionFileError(QStringLiteral("the file is not a text file"));
        Text = TextCodec::FromAnsi(bytes);
        projection = ReadText(Text);
        return true;
    } catch (const EProjectionFileError& e) {
        ReportError(QStringLiteral("The projection file \"%1\" could not be read: %2.").arg(fileName, e.Message()));
        return false;
    }
}

// Reads into a local pointer first, so the caller's projection is replaced only by a complete new
// one and survives a failed read.
bool ReadProjectionFile(std::unique_ptr<TKVRProjection>& projection, const QString& fileName) {
    TKVRProjectionInfo info;
    std::unique_ptr<TKVRProjection> read;
    if (!info.LoadFromFile(fileName, read) || !read) return false;
    projection = std::move(read);
    return true;
}
