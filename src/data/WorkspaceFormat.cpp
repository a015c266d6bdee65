/*
 * Saves a list of map layers as text, one line of Name=value items per layer, and reads it back.
 * For saving, a layer is copied into a TWorkspaceEntry, WorkspaceLine formats it, and
 * WriteWorkspaceFile stores the collected lines. For loading, ReadWorkspaceFile decodes the file
 * and hands each line to ParseWorkspaceLine, and ApplyWorkspaceEntry then puts an entry's values
 * on a layer. Values missing from a line stay unset in the entry, so the layer can keep its own. A
 * bad line is reported with its number and does not stop the rest.
 */
#include "data/WorkspaceFormat.h"

#include "data/AtomicFileSet.h"
#include "model/GISShapeBase.h"
#include "model/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// These names serve twice: isItemStart uses them to find where an item begins, and
// ParseWorkspaceLine to accept numeric items. A new item missing here would be ignored or joined
// to the value before it.
const char* const itemNames[] = {"File", "Caption", "Show", "PenStyle", "PenColor", "BrushStyle", "BrushColor", "Mark"};

// Only a known name before the first "=" starts an item, so "b=c" inside a caption does not.
bool isItemStart(const QString& piece) {
    const qsizetype eq = piece.indexOf(QLatin1Char('='));
    if (eq < 0) return false;
    const QString name = piece.left(eq).trimmed();
    for (const char* n : itemNames)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Colours are kept as signed 32-bit decimals, as older workspaces hold them.
QString colourText(std::uint32_t c) { return QString::number(std::int32_t(c)); }

// A character outside the code page does not survive the round trip, which makes the texts differ.
bool isAnsi(const QString& text) { return TextCodec::FromAnsi(TextCodec::ToAnsi(text)) == text; }

} // namespace

// Returns an empty string, with the reason in Error when it is given, if the entry cannot be
// written as one line.
QString WorkspaceLine(const TWorkspaceEntry& e, QString* Error) {
    const QString layerName = e.Caption.isEmpty() ? QFileInfo(e.File).fileName() : e.Caption;
    // A tab may serve as the item separator and a line break ends the entry, so neither can be
    // part of a value.
    for (const QString* v : {&e.File, &e.Caption}) {
        if (v->contains(QLatin1Char('\t')) || v->contains(QLatin1Char('\n')) || v->contains(QLatin1Char('\r'))) {
            if (Error)
                *Error = QStringLiteral("The layer \"%1\" cannot be saved in a workspace: its file name or caption "
                                        "holds a tab or a line break.")
                             .arg(layerName);
            return QString();
        }
    }
    // Unset values are written with defaults, so a written line holds all eight items. Colours
    // above 0x7FFFFFFF come out negative: 0xFF000000 is written as -16777216.
    const QStringList items = {
        QStringLiteral("File=") + e.File,
        QStringLiteral("Caption=") + e.Caption,
        QStringLiteral("Show=%1").arg(e.Show.value_or(true) ? 1 : 0),
        QStringLiteral("PenStyle=%1").arg(e.PenStyle.value_or(0)),
        QStringLiteral("PenColor=") + colourText(e.PenColor.value_or(0)),
        QStringLiteral("BrushStyle=%1").arg(e.BrushStyle.value_or(0)),
        QStringLiteral("BrushColor=") + colourText(e.BrushColor.value_or(0x00FFFFFFu)),
        QStringLiteral("Mark=%1").arg(e.Mark.value_or(0)),
    };
    // Blanks around a value would be trimmed away on reading.
    const bool needTabs = e.File.contains(QLatin1Char(',')) || e.Caption.contains(QLatin1Char(','));
    // A comma inside a value calls for tabs, which cannot clash because values holding a tab were
    // refused above.
    return items.join(needTabs ? QLatin1Char('\t') : QLatin1Char(','));
}

QString WorkspaceLine(const TKVRGISObject& layer, QString* Error) {
    TWorkspaceEntry e;
    e.File = layer.FileName;
    e.Caption = layer.Name;
    e.Show = layer.Visible;
    const TGraphicStyles& s = layer.Styles();
    e.PenStyle = s.Pen.StyleCode();
    e.PenColor = s.Pen.Color;
    e.BrushStyle = s.Brush.StyleCode();
    e.BrushColor = s.Brush.GetColor();
    e.Mark = s.MarkerType;
    return WorkspaceLine(e, Error);
}

// UsedNames carries the names given so far from call to call; pass the same list for all layers of
// one folder, or two of them may get the same file.
QString WorkspaceLayerFileName(const TKVRGISObject& layer, const QString& Folder, QStringList& UsedNames) {
    // Either separator: file names may come from older workspaces.
    QString own = QString(layer.FileName).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1);
    // A file name that is empty or ends in a separator leaves nothing here, so the layer's name is
    // used.
    if (own.isEmpty()) own = layer.Name;
    // Only a data file's extension goes: "deer.2024 95% MCP" keeps its dot.
    static const QRegularExpression dataExtension(QStringLiteral("\\.(shp|shx|dbf|dxf|mif|txt|csv|xls|mdb|vqf)$"),
                                                  QRegularExpression::CaseInsensitiveOption);
    own.remove(dataExtension);
    QString base;
    for (QChar c : own)
        if (!QStringLiteral("/\\:*?\"<>|").contains(c) && c.unicode() >= 32) base += c;
    base = base.trimmed();
    while (base.startsWith(QLatin1Char('.'))) base.remove(0, 1);
    if (base.isEmpty()) base = QStringLiteral("Layer");
    QString name = base + QStringLiteral(".shp");
    // Case is ignored because some file systems do not tell Deer.shp from deer.shp; the second one
    // becomes "deer 2.shp".
    for (int n = 2; UsedNames.contains(name, Qt::CaseInsensitive); ++n) name = QStringLiteral("%1 %2.shp").arg(base).arg(n);
    UsedNames.append(name);
    return QDir(Folder).filePath(name);
}

// Every line, the last included, ends in CR LF; an empty list writes an empty file.
bool WriteWorkspaceFile(const QString& FileName, const QStringList& Lines, QString& Error) {
    const QString text = Lines.join(QStringLiteral("\r\n")) + (Lines.isEmpty() ? QString() : QStringLiteral("\r\n"));
    const QByteArray bytes = isAnsi(text) ? TextCodec::ToAnsi(text) : text.toUtf8();
    return WriteFileAtomically(FileName, bytes, Error);
}

// On Bad, Entry may already hold the values read before the faulty item, so the caller should
// discard it. On Empty it is left untouched.
TWorkspaceLineResult ParseWorkspaceLine(const QString& Line, TWorkspaceEntry& Entry, QString& Error) {
    const QString line = Line.trimmed();
    if (line.isEmpty()) return TWorkspaceLineResult::Empty;
    QChar delimiter = QLatin1Char('\t');
    bool rejoin = false;
    // Without a tab, the first of comma, semicolon and blank that occurs anywhere in the line
    // becomes the separator. Such a character may also belong to a value, hence the rejoining.
    if (!line.contains(delimiter)) {
        rejoin = true;
        for (QChar d : {QLatin1Char(','), QLatin1Char(';'), QLatin1Char(' ')})
            if (line.contains(d)) {
                delimiter = d;
                break;
            }
    }
    QStringList items;
    for (const QString& piece : line.split(delimiter)) {
        // "File=a,b.shp,Caption=x" splits into three pieces; "b.shp" starts no known item, so it
        // goes back with its comma and the file is "a,b.shp".
        if (rejoin && !items.isEmpty() && !isItemStart(piece))
            items.last() += delimiter + piece;
        else
            items.append(piece);
    }
    Entry = TWorkspaceEntry();
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? item : item.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : item.mid(eq + 1).trimmed();
        auto is = [&](const char* n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
        if (is("File")) {
            Entry.File = value;
            continue;
        }
        if (is("Caption")) {
            Entry.Caption = value;
            continue;
        }
        bool isNumber = false;
        // Numeric items are the known names other than File and Caption; qstrcmp gives 0 only for
        // equal strings.
        for (const char* n : itemNames) isNumber = isNumber || (is(n) && qstrcmp(n, "File") && qstrcmp(n, "Caption"));
        if (!isNumber || value.isEmpty()) continue; // unknown items and empty values are ignored
        bool ok = false;
        const qint64 v = value.toLongLong(&ok);
        // The range spans signed and unsigned 32-bit numbers, so a colour may be written either
        // way: -1 and 4294967295 both give 0xFFFFFFFF.
        if (!ok || v < -2147483648LL || v > 4294967295LL) {
            Error = QStringLiteral("The value of \"%1\" is not a whole number: \"%2\".").arg(name, value);
            return TWorkspaceLineResult::Bad;
        }
        if (is("Show")) Entry.Show = v != 0;
        else if (is("PenStyle")) Entry.PenStyle = int(v);
        else if (is("PenColor")) Entry.PenColor = std::uint32_t(v);
        else if (is("BrushStyle")) Entry.BrushStyle = int(v);
        else if (is("BrushColor")) Entry.BrushColor = std::uint32_t(v);
        else if (is("Mark")) Entry.Mark = int(v);
    }
    return TWorkspaceLineResult::Entry;
}

// False means that the file could not be read at all; bad lines still give true, so callers need
// to look at Errors too. Entries is cleared first, while Errors is only added to.
bool ReadWorkspaceFile(const QString& FileName, std::vector<TWorkspaceEntry>& Entries, QStringList& Errors) {
    Entries.clear();
    QFile f(FileName);
    if (!f.exists()) {
        Errors << FileName + QStringLiteral(" does not exist.");
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        Errors << QStringLiteral("The workspace \"%1\" cannot be read: %2").arg(FileName, f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (bytes.contains('\0')) {
        Errors << QStringLiteral("\"%1\" is not a workspace file.").arg(FileName);
        return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = TextCodec::FromAnsi(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    // Relative layer paths are resolved against the workspace's own folder, not the current
    // directory.
    const QDir folder = QFileInfo(FileName).absoluteDir();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        TWorkspaceEntry e;
        QString error;
        switch (ParseWorkspaceLine(line, e, error)) {
        case TWorkspaceLineResult::Empty: break;
        case TWorkspaceLineResult::Bad: Errors << QStringLiteral("%1, line %2: %3").arg(FileName).arg(i + 1).arg(error); break;
        case TWorkspaceLineResult::Entry:
            // Empty and bad lines count as well, so the number matches what a text editor shows.
            e.LineNumber = i + 1;
            // A Windows path with a drive or a server name is kept as written.
            static const QRegularExpression windowsAbsolute(QStringLiteral("^([A-Za-z]:|\\\\\\\\)"));
            // Outside Windows, QFileInfo takes "C:\maps\a.shp" for a relative path; the pattern
            // keeps the folder from being put before it.
            if (!e.File.isEmpty() && QFileInfo(e.File).isRelative() && !windowsAbsolute.match(e.File).hasMatch())
                e.File = QDir::cleanPath(folder.filePath(e.File));
            Entries.push_back(e);
            break;
        }
    }
    return true;
}

// The name is always replaced, by the file name when the caption is empty; the other properties
// change only where the entry holds a value.
void ApplyWorkspaceEntry(TKVRGISObject& layer, const TWorkspaceEntry& e, bool FillShapes) {
    layer.Name = e.Caption.isEmpty() ? QFileInfo(QString(e.File).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName()
                                     : e.Caption;
    if (e.Show) layer.Visible = *e.Show;
    TGraphicStyles& s = layer.Styles();
    if (e.PenColor) s.Pen.Color = *e.PenColor;
    if (e.PenStyle) s.Pen.SetStyle(*e.PenStyle);
    if (e.BrushColor) s.Brush.SetColor(*e.BrushColor);
    // A brush style in the entry wins over FillShapes, which matters only when the line gave none.
    if (e.BrushStyle)
        s.Brush.SetStyleCode(std::uint8_t(*e.BrushStyle));
    else if (!FillShapes)
        s.Brush.SetStyleCode(std::uint8_t(bsClear));
    if (e.Mark) s.MarkerType = std::uint8_t(*e.Mark);
}
