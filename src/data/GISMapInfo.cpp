// The interchange-file (.mif/.mid) reader of the overlay reader/writer.
#include "data/GISReadWrite.h"

#include "data/MifFormat.h"
#include "model/DrawMarkUnit.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Only the clauses the object carried are copied, so a style it lacks keeps the shape's default.
// The symbol step comes last: when an object has both a brush and a symbol, the symbol colour
// replaces the pen and brush colours set before it.
void ApplyStyles(TKVRShapeObject* shape, const Mif::TObject& o) {
    TGraphicStyles& s = shape->Styles();
    if (o.HasPen) {
        s.Pen.Color = Mif::RgbToColor(o.PenColor);
        s.Pen.Width = Mif::PenWidthPixels(o.PenWidth);
        s.Pen.SetStyleCode(std::uint8_t(Mif::PenPatternToStyle(o.PenPattern)));
    }
    if (o.HasBrush) {
        s.Brush.SetColor(Mif::RgbToColor(o.BrushColor));
        s.Brush.SetBackColor(Mif::RgbToColor(o.BrushBackColor));
        int code = Mif::BrushPatternToStyle(o.BrushPattern);
        s.Brush.SetStyleCode(std::uint8_t(code));
        // Style code 1 is the single one that leaves the shape unfilled; every other pattern marks
        // it as filled.
        s.Filled = code != 1;
    }
    if (o.HasSymbol) {
        s.Brush.SetColor(Mif::RgbToColor(o.SymbolColor));
        s.Pen.Color = Mif::RgbToColor(o.SymbolColor);
        // The size is converted from points to pixels at 96 dpi, halved, then held within 1 to 50.
        // A size of 12 gives 12 * 96 / 72 / 2 = 8, a size of 100 gives 67 and is cut to 50, and 0
        // is raised to 1.
        s.MarkerSize = std::max(1, std::min(50, int(std::lround(o.SymbolSize * 96.0 / 72.0 / 2.0))));
    }
}

// A result of stNull means that no layer can hold the object. ReadMIF relies on this both to
// choose the layer's kind and to pass over objects that do not match it.
TKVRShapeType LayerKind(Mif::TObjectKind kind) {
    switch (kind) {
    case Mif::okPoint: return stPoint;
    case Mif::okLine: return stLine;
    case Mif::okRegion: return stPolygon;
    case Mif::okMultipoint: return stMultipoint;
    default: return stNull;
    }
}
} // namespace

// Every exit that returns false comes before the table is touched. After that point a missing or
// short attribute file gives only a warning, and a file without drawable objects still counts as
// read, leaving its fields but no shapes.
bool TKVRGISReadWrite::ReadMIF(const QString& fileName, TKVRDataFields* table) {
    TKVRShapeList* layer = m_shapeList;
    QFileInfo info(fileName);
    if (info.suffix().toLower() != QLatin1String("mif")) {
        ReportError(QStringLiteral("Not a MapInfo file."));
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ReportError(QStringLiteral("Cannot open file \"%1\". %2").arg(info.fileName(), file.errorString()));
        return false;
    }
    Mif::TFile mif;
    QString error;
    if (!Mif::Parse(TTextFileParser::DecodeText(file.readAll()), mif, error)) {
        ReportError(QStringLiteral("\"%1\": %2").arg(info.fileName(), error));
        return false;
    }
    table->ClearFields();
    for (const Mif::TColumnDef& c : mif.Columns) {
        auto* f = new TKVRDataField(table);
        // A column name that is already taken gets a unique one instead. The values are later
        // matched by position, so the changed name does not disturb them.
        f->SetName(table->FieldByName(c.Name) ? table->UniqueFieldName(c.Name, 0) : c.Name);
        f->SetFieldType(std::uint8_t(c.FieldType));
        f->SetWidth(c.Width);
        f->Decimals = c.Decimals;
        f->Alignment = c.FieldType == ftString ? 0 : 1;
    }
    TTextFileParser mid;
    // The first line is already data; treating it as a header would shift every object to the next
    // object's attributes.
    mid.HasHeader = false;
    mid.Delimiter = mif.Delimiter;
    // completeBaseName cuts off only the last suffix, so "roads.v2.mif" looks for "roads.v2.mid".
    // The upper-case suffix is tried next for file systems that distinguish case.
    QString midName = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".mid");
    if (!QFileInfo::exists(midName) &&
        QFileInfo::exists(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".MID")))
        midName = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".MID");
    bool haveMid = false;
    if (QFileInfo::exists(midName)) {
        QFile midFile(midName);
        if (midFile.open(QIODevice::ReadOnly)) {
            // Rows are taken line by line, empty ones included, so row i stays object i.
            QString text = TTextFileParser::DecodeText(midFile.readAll());
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            // The final line break ends the last row and must not start another. Just one is
            // removed: "a\n\n" still gives two rows, "a" and an empty one.
            if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
            if (!text.isEmpty())
                for (const QString& line : text.split(QLatin1Char('\n'))) mid.Add(line);
            haveMid = true;
        }
    }
    if (!haveMid && !mif.Columns.empty())
        ReportError(QStringLiteral("The data file \"%1\" is missing: the objects are read without attributes.")
                        .arg(QFileInfo(midName).fileName()),
                    TMessageKind::mkWarning);
    if (haveMid && mid.RowCount() < int(mif.Objects.size()))
        ReportError(QStringLiteral("\"%1\" has %2 rows for %3 objects; the objects without a row have no attributes.")
                        .arg(QFileInfo(midName).fileName())
                        .arg(mid.RowCount())
                        .arg(mif.Objects.size()),
                    TMessageKind::mkWarning);

    const QString message = QStringLiteral("Open File ") + info.fileName();
    Progress(TProgressStage::psStarting, 0, message);
    // Without shapes the rows become plain records and the objects are not consulted. The filter
    // comes last because it may free the record, which must not be used afterwards.
    if (!MakeShapes) {
        for (int r = 0; r < mid.RowCount(); ++r) {
            mid.SelectRow(r);
            auto* record = new TKVRDataRecord(table->Records());
            FillFromParserByPosition(mid, table, record);
            ApplyFilterRule(table, record);
        }
        Progress(TProgressStage::psEnding, 100, message);
        return true;
    }
    // One layer holds one kind: the first drawable object decides.
    TKVRShapeType kind = stNull;
    // The assignment inside the condition keeps the kind that ended the loop; when no object is
    // drawable it stays stNull.
    for (const Mif::TObject& o : mif.Objects)
        if ((kind = LayerKind(o.Kind)) != stNull) break;
    if (kind == stNull) {
        Progress(TProgressStage::psEnding, 100, message);
        return true;
    }
    layer->ShapeType = kind;
    int skipped = 0;
    const int n = int(mif.Objects.size());
    int lastPercent = -1;
    for (int i = 0; i < n; ++i) {
        const Mif::TObject& o = mif.Objects[std::size_t(i)];
        int percent = ProgressPercent(i, n);
        // Progress is sent only when the whole percentage changes, so a large file does not call
        // the handler for every object.
        if (percent != lastPercent) Progress(TProgressStage::psRunning, lastPercent = percent, message);
        if (LayerKind(o.Kind) != kind) {
            // An object without geometry is passed over silently; only drawable objects of another
            // kind count towards the warning.
            if (o.Kind != Mif::okNone) ++skipped;
            continue;
        }
        TKVRShapeObject* shape = nullptr;
        if (kind == stPoint) {
            auto* p = new TKVRPointShape(TShapeOwner(table));
            p->SetPointXY(o.Parts[0][0].X, o.Parts[0][0].Y);
            shape = p;
        } else {
            TKVRManyPointsShape* m = nullptr;
            if (kind == stLine)
                m = new TKVRLineShape(TShapeOwner(table));
            else if (kind == stPolygon)
                m = new TKVRPolygonShape(TShapeOwner(table));
            else
                m = new TKVRMultiPointShape(TShapeOwner(table));
            for (const auto& part : o.Parts) {
                if (part.empty()) continue;
                auto array = std::make_unique<TKVRShapePointArray>();
                std::vector<TShapeVertex> v;
                v.reserve(part.size());
                for (const Mif::TVertex& p : part) v.push_back(TShapeVertex{p.X, p.Y, 0, 0});
                array->LoadVertices(v.data(), int(v.size()));
                m->AddPart(std::move(array));
                layer->TotalPoints += int(part.size());
            }
            shape = m;
        }
        ApplyStyles(shape, o);
        TKVRDataRecord* record = shape->Record();
        // The row is chosen by the object's index in the file, not by the shape's index in the
        // layer. With a point, a line and a point, the second point shape takes row 2, and the
        // line's row 1 goes unused.
        if (i < mid.RowCount()) {
            mid.SelectRow(i);
            FillFromParserByPosition(mid, table, record);
        }
        // The record has to be filled before this test, which judges its values. After a rejection
        // neither the record nor the shape may be used, so the loop moves on at once without
        // announcing the shape.
        if (!ApplyFilterRule(table, record)) continue;
        if (OnReadShape) OnReadShape(this, layer->ShapeCount() - 1);
    }
    if (skipped > 0)
        ReportError(QStringLiteral("%1 objects of other kinds than the first were not read: a layer holds one kind of shape.")
                        .arg(skipped),
                    TMessageKind::mkWarning);
    Progress(TProgressStage::psEnding, 100, message);
    return true;
}
