// The shapefile reader and writer of the overlay reader/writer.
#include "data/GISReadWrite.h"

#include "coords/ProjectionsUnit.h"
#include "data/AtomicFileSet.h"
#include "data/BinaryIO.h"
#include "data/DataSetUnit.h"
#include "data/ShapefileFormat.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace BinaryIO;

namespace {

// A file mapped into memory (or read whole when it cannot be mapped).
class TMappedFile {
public:
    // Maps the file and, if mapping fails, reads it whole into m_copy, so callers see one pointer
    // and one size either way. An empty file still opens with true, but Data() is then null and
    // Size() is 0, so a caller has to test the size before it reads a byte.
    bool Open(const QString& name, QString& error) {
        m_file.setFileName(name);
        if (!m_file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(name), m_file.errorString());
            return false;
        }
        m_size = std::size_t(m_file.size());
        if (m_size > 0) m_data = m_file.map(0, qint64(m_size));
        if (!m_data && m_size > 0) {
            m_copy = m_file.readAll();
            // The size is taken again from the bytes really read, so that a short read cannot
            // leave Size() larger than the buffer behind Data().
            m_size = std::size_t(m_copy.size());
            m_data = reinterpret_cast<uchar*>(m_copy.data());
        }
        return true;
    }
    // The pointer belongs to this object: it points into the mapping held by m_file or into
    // m_copy, and must not be used after the object is gone.
    const unsigned char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    QFile m_file;
    QByteArray m_copy;
    uchar* m_data = nullptr;
    std::size_t m_size = 0;
};

// Reduces a header type to its family first, so that the plain, z and m variants of one geometry
// share one layer type. ReadShapefile turns away sfUnknown before it calls this.
TKVRShapeType LayerTypeOf(int headerType) {
    switch (Shapefile::Family(headerType)) {
    case Shapefile::sfNull: return stNull;
    case Shapefile::sfPoint: return stPoint;
    case Shapefile::sfLine: return stLine;
    case Shapefile::sfPolygon: return stPolygon;
    case Shapefile::sfMultipoint: return stMultipoint;
    default: return stOther;
    }
}

// The parts of a record as vertex arrays; multipatch triangle strips and fans
// become one ring per triangle.
void AddParts(TKVRManyPointsShape* shape, const Shapefile::TGeometry& g) {
    std::vector<TShapeVertex> vertices;
    // Z and M arrays may be empty when the record carries no such values; the vertex then gets 0
    // for them instead of an index past the end.
    auto vertex = [&](int k) {
        std::size_t i = std::size_t(k);
        return TShapeVertex{g.X[i], g.Y[i], g.Z.empty() ? 0.0 : g.Z[i], g.M.empty() ? 0.0 : g.M[i]};
    };
    // A part without vertices is dropped, so the shape can end up with fewer parts than the record
    // lists. The new array is handed over to the shape.
    auto addRing = [&](const std::vector<TShapeVertex>& v) {
        if (v.empty()) return;
        auto part = std::make_unique<TKVRShapePointArray>();
        part->LoadVertices(v.data(), int(v.size()));
        shape->AddPart(std::move(part));
    };
    for (int p = 0; p < g.PartCount(); ++p) {
        int b = g.PartBegin(p), e = g.PartEnd(p);
        // PartTypes may be shorter than the part list; the fallback 5 is neither 0 nor 1, so such
        // a part goes the plain way below as a single ring.
        int partType = p < int(g.PartTypes.size()) ? g.PartTypes[std::size_t(p)] : 5;
        if (g.ShapeType == 31 && (partType == 0 || partType == 1)) {
            // Five vertices 0 to 4 give three triangles. As a strip they are 0-1-2, 1-2-3 and
            // 2-3-4; as a fan they are 0-1-2, 0-2-3 and 0-3-4, because the first corner stays at
            // b. The first corner is repeated at the end to close the ring, and a part with fewer
            // than three vertices yields nothing.
            for (int k = b; k + 2 < e; ++k) {
                int a = partType == 0 ? k : b;
                vertices = {vertex(a), vertex(k + 1), vertex(k + 2), vertex(a)};
                addRing(vertices);
            }
            continue;
        }
        vertices.clear();
        for (int k = b; k < e; ++k) vertices.push_back(vertex(k));
        addRing(vertices);
    }
}

} // namespace

// Finds the attribute table beside the shapefile and opens it, or the data set in its place. True
// tells ReadShapefile that attribute rows can be fetched; false lets it go on and import the
// shapes without them.
bool TKVRGISReadWrite::OpenShapeDatabase(const QString& fileName, TKVRDataFields* table) {
    QFileInfo info(fileName);
    QString name = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".dbf");
    if (!QFileInfo::exists(name)) {
        // Also accept the upper-case extension other programs write.
        QString upper = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".DBF");
        if (QFileInfo::exists(upper))
            name = upper;
        else {
            ReportError(QStringLiteral("DBase Database file does not exist."));
            return false;
        }
    }
    bool handled = false;
    if (OnOpenDatabase) OnOpenDatabase(this, DataSet(), name, handled);
    // A handler that took over leaves m_dbf unopened, so in dBase mode the answer is false and
    // ReadShapefile does not touch m_dbf. In data set mode it is true, and rows are still fetched
    // from DataSet().
    if (handled) return !m_useDbf;
    try {
        if (m_useDbf) {
            m_dbf->Open(name);
            for (const QString& w : m_dbf->Warnings()) ReportError(w, TMessageKind::mkWarning);
        } else {
            // The data set has to be open before its columns can be turned into table fields.
            if (!DataSet()->Open()) throw Exception(DataSet()->LastError());
            FieldsFromDataSet(table);
        }
    } catch (const Exception& e) {
        // Two messages go out: the first tells the user what the failure means for the import, the
        // second carries the cause.
        ReportError(&e,
                    QStringLiteral("Database could not be opened.") +
                        QStringLiteral("  You will not be able to query overlay attributes."),
                    TMessageKind::mkError);
        ReportError(e.Message(), TMessageKind::mkWarning);
        return false;
    }
    return true;
}

// Returns -1 only when the main file itself cannot be used, and 0 once the record loop has been
// reached, even if single records were refused. Those are listed in m_errors. Trouble with the
// index, the attribute table or the projection file never stops the import.
int TKVRGISReadWrite::ReadShapefile(const QString& fileName, TKVRDataFields* table) {
    TKVRShapeList* layer = m_shapeList;
    // The table reader gets its target fields here, before OpenShapeDatabase opens the file.
    m_dbf->SetDataFields(table);
    QFileInfo info(fileName);
    if (info.suffix().toLower() != QLatin1String("shp")) {
        ReportError(QStringLiteral("Not a shape file.  Import Terminated."));
        return -1;
    }
    TMappedFile shp, shx;
    QString error;
    if (!shp.Open(fileName, error)) {
        ReportError(error);
        return -1;
    }
    Shapefile::THeader header;
    if (!Shapefile::ParseHeader(shp.Data(), shp.Size(), header, error)) {
        ReportError(QStringLiteral("\"%1\": %2").arg(info.fileName(), error));
        return -1;
    }
    const Shapefile::TShpFamily family = Shapefile::Family(header.ShapeType);
    if (family == Shapefile::sfUnknown) {
        ReportError(QStringLiteral("Shape type not supported."));
        return -1;
    }
    layer->ShapeType = LayerTypeOf(header.ShapeType);

    // The main file holds every record in order; the index only lets the reader
    // skip gaps between records. A missing, short or damaged index therefore
    // never loses a record: the reader goes on through the main file record by
    // record and says once that the index could not be used.
    QString shxName = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".shx");
    if (!QFileInfo::exists(shxName) && QFileInfo::exists(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".SHX")))
        shxName = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".SHX");
    const QString shxShown = QFileInfo(shxName).fileName();
    QString indexProblem;
    std::size_t entries = 0;
    if (!QFileInfo::exists(shxName)) {
        indexProblem = QStringLiteral("The index file \"%1\" does not exist").arg(shxShown);
    } else if (!shx.Open(shxName, error)) {
        indexProblem = QStringLiteral("The index file \"%1\" could not be opened").arg(shxShown);
    } else {
        Shapefile::THeader indexHeader;
        if (!Shapefile::ParseHeader(shx.Data(), shx.Size(), indexHeader, error))
            indexProblem = QStringLiteral("The index file \"%1\" is damaged (%2)").arg(shxShown, error);
        else
            entries = (shx.Size() - 100) / 8;
    }
    // Keeps only the first problem, since the loop may meet the same one at each record and the
    // user is to be told once, after the loop.
    auto noteIndexProblem = [&](const QString& text) {
        if (indexProblem.isEmpty()) indexProblem = text;
    };

    const bool haveTable = OpenShapeDatabase(fileName, table);
    // m_dbfOpen steers the loop below: set, rows come from m_dbf by number; clear, they come from
    // the data set or not at all. It is cleared again after the loop.
    m_dbfOpen = haveTable && m_useDbf;
    const QString message = QStringLiteral("Open File ") + info.fileName();
    Progress(TProgressStage::psStarting, 0, message);

    // Index entry i as byte offset and length; false when there is none or it
    // does not point at a record header inside the main file.
    auto indexEntry = [&](std::size_t i, qint64& offset, qint64& length) {
        // Offsets and lengths are stored big-endian in 16-bit words, hence the doubling: an offset
        // of 50 means byte 100, the first byte after the header. The test for at least 100 stands
        // before the cast to an unsigned size, so a negative offset is refused and never becomes a
        // huge position.
        if (i >= entries) return false;
        const unsigned char* entry = shx.Data() + 100 + 8 * i;
        offset = qint64(Int32BE(entry)) * 2;
        length = qint64(Int32BE(entry + 4)) * 2;
        return offset >= 100 && InRange(shp.Size(), std::size_t(offset), 8);
    };

    TKVRRecords* records = table->Records();
    Shapefile::TGeometry g;
    // Starting at -1 makes the first record report its percentage, even when that is 0.
    int lastPercent = -1;
    std::size_t pos = 100;
    qint64 number = 0;
    // A record header takes 8 bytes; fewer bytes left at the end of the file finish the loop.
    while (InRange(shp.Size(), pos, 8)) {
        // Counted before any test can skip the record, and not taken from the record header. The
        // number therefore keeps pairing a shape with its attribute row after earlier records were
        // refused: if record 2 is damaged, record 3 still gets row 3.
        ++number;
        const std::size_t i = std::size_t(number - 1);
        qint64 offset = 0, indexLength = -1;
        const bool indexed = indexEntry(i, offset, indexLength);
        // The position only ever moves forward. With pos at 500, an entry for 620 skips the 120
        // bytes between, while an entry for 300 is ignored, so no record is read twice and the
        // loop cannot turn back.
        if (indexed) {
            // Records follow each other; the index only skips a gap.
            if (std::size_t(offset) > pos) pos = std::size_t(offset);
        } else if (i < entries) {
            noteIndexProblem(QStringLiteral("The index file \"%1\" points outside \"%2\" at record %3")
                                 .arg(shxShown, info.fileName())
                                 .arg(number));
        } else {
            noteIndexProblem(QStringLiteral("The index file \"%1\" ends after %2 records").arg(shxShown).arg(entries));
        }
        const int percent = ProgressPercent(qint64(pos), qint64(shp.Size()));
        if (percent != lastPercent) {
            Progress(TProgressStage::psRunning, percent, message);
            lastPercent = percent;
        }
        const unsigned char* head = shp.Data() + pos;
        qint64 length = qint64(Int32BE(head + 4)) * 2;
        // The index length counts as a second opinion only if the entry points at exactly this
        // record, holds at least the 4 bytes of the shape type and fits inside the file.
        const bool indexAgrees = indexed && std::size_t(offset) == pos && indexLength >= 4 &&
                                 InRange(shp.Size(), pos + 8, std::size_t(indexLength));
        // The record's own length is doubted when it is too small for a shape type, runs past the
        // file or exceeds the index length by more than 8 bytes. With an index length of 80, a
        // record length of 88 is kept but 90 is replaced by 80. The test for less than 4 comes
        // first so that a negative length is never cast.
        if (length < 4 || !InRange(shp.Size(), pos + 8, std::size_t(length)) ||
            (indexAgrees && length > indexLength + 8)) {
            if (indexAgrees)
                length = indexLength;
            else {
                m_errors.append(QStringLiteral("Record %1 is cut off: Offset %2.  Shape not imported.").arg(number).arg(pos));
                // Without a record length the next record can only be found through the index.
                qint64 nextOffset = 0, nextLength = 0;
                // Only an entry beyond the present position is accepted; without that the loop
                // could stay on the same damaged record for ever.
                if (indexEntry(i + 1, nextOffset, nextLength) && std::size_t(nextOffset) > pos) {
                    pos = std::size_t(nextOffset);
                    continue;
                }
                break;
            }
        }
        // The offset is kept for the messages, because pos moves to the next record before the
        // content is parsed. Each continue further down relies on that move.
        const std::size_t recordOffset = pos;
        pos += 8 + std::size_t(length);

        QString problem = Shapefile::ParseContent(head + 8, std::size_t(length), g);
        if (!problem.isEmpty()) {
            m_errors.append(
                QStringLiteral("Record %1, Offset %2: %3  Shape not imported.").arg(number).arg(recordOffset).arg(problem));
            continue;
        }
        // A null record, or one without parts, has no shape; its attribute row is
        // kept as a record without a shape so that saving the layer keeps every row.
        const bool noShape = g.ShapeType == 0 || (Shapefile::Family(g.ShapeType) != Shapefile::sfPoint && g.PartCount() == 0);
        // A null record is welcome in a file of any type; any other record has to belong to the
        // family named in the header, since the layer has a single shape type.
        if (!noShape && Shapefile::Family(g.ShapeType) != family) {
            m_errors.append(QStringLiteral("Incorrect shape type: Record %1, Offset %2.  Shape not imported.")
                                .arg(number)
                                .arg(recordOffset));
            continue;
        }
        // Record n belongs to row n, so a record past the last row of the open table has no
        // attributes and is left out.
        if (m_dbfOpen && number > m_dbf->RecordCount()) continue;

        TKVRShapeObject* shape = nullptr;
        TKVRDataRecord* record = nullptr;
        // Exactly one of two things is built: a bare record, or a shape that brings its own
        // record, which is picked up from the shape below. From there on both go through the same
        // attribute and filter steps.
        if (noShape) {
            record = new TKVRDataRecord(records);
        } else if (family == Shapefile::sfPoint) {
            auto* p = new TKVRPointShape(TShapeOwner(table));
            p->SetPointXYZ(g.X[0], g.Y[0], g.Z.empty() ? 0.0 : g.Z[0]);
            // M is set only if the record has measures; otherwise the point keeps the value it was
            // constructed with.
            if (!g.M.empty()) p->SetM(g.M[0]);
            shape = p;
        } else {
            TKVRManyPointsShape* m = nullptr;
            if (family == Shapefile::sfMultipoint)
                m = new TKVRMultiPointShape(TShapeOwner(table));
            else if (family == Shapefile::sfLine)
                m = new TKVRLineShape(TShapeOwner(table));
            else
                m = new TKVRPolygonShape(TShapeOwner(table));
            AddParts(m, g);
            layer->TotalPoints += g.PointCount();
            shape = m;
        }
        if (shape) record = shape->Record();
        bool handled = false;
        // A handler that sets handled has filled the attributes itself, and neither the table nor
        // the data set is read for this record.
        if (OnReadShapeInfo) OnReadShapeInfo(this, record, table, handled);
        if (!handled) {
            if (m_dbfOpen) {
                m_dbf->GoToRecord(number);
                m_dbf->ReadRecord(record);
            } else if (haveTable && !m_useDbf && DataSet()) {
                // The data set is only stepped forward, to the row whose number matches. With rows
                // 1, 2 and 4, shape 3 stops at row 4, finds no match and is dropped, while row 4
                // stays current for shape 4.
                TKVRDataSet* ds = DataSet();
                while (!ds->Eof() && ds->RecNo() < number) ds->Next();
                if (ds->Eof() || ds->RecNo() != number) {
                    // Deleting the record frees its shape as well, so the shape pointer must not
                    // be used afterwards.
                    delete record;
                    m_errors.append(QStringLiteral("Missaligned shape to database: Record %1, Offset %2.  Shape not imported.")
                                        .arg(number)
                                        .arg(recordOffset));
                    continue;
                }
                FillRecord(record, table, nullptr, nullptr);
                ds->Next();
            }
        }
        // A refused record has been deleted by the call, so nothing after this line may touch
        // record or shape.
        if (!ApplyFilterRule(table, record)) continue;
        if (OnReadShape) OnReadShape(this, layer->ShapeCount() - 1);
    }
    if (number < qint64(entries)) {
        // The main file ends before the records its index lists.
        ReportError(QStringLiteral("\"%1\" is shorter than its index \"%2\" says: the index lists %3 records.")
                        .arg(info.fileName(), shxShown)
                        .arg(entries),
                    TMessageKind::mkWarning);
    }
    if (!indexProblem.isEmpty())
        ReportError(indexProblem + QStringLiteral("; the records were read one after the other from \"%1\".").arg(info.fileName()),
                    TMessageKind::mkWarning);
    if (m_dbfOpen) m_dbf->Close();
    m_dbfOpen = false;
    QString prj = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".prj");
    // The projection is optional: without the file, or when reading it fails, the shapes stay
    // imported and ProjectionKnown is not set here.
    if (!IgnoreProjectionFile && QFileInfo::exists(prj)) {
        try {
            if (ReadProjectionFile(layer->ProjectionSlot(), prj)) layer->ProjectionKnown = true;
        } catch (const std::exception& e) {
            ReportError(&e,
                        QStringLiteral("The projection file \"%1\" could not be read: %2")
                            .arg(QFileInfo(prj).fileName(), QString::fromLocal8Bit(e.what())),
                        TMessageKind::mkWarning);
        }
    }
    Progress(TProgressStage::psEnding, 100, message);
    return 0;
}

// Writes the layer to temporary files and puts them in place together through Commit, so a failure
// while writing leaves existing files of the same name alone. The main file, its index and the
// table are filled in one pass over the active records, which keeps record n, entry n and row n
// together. False means the user declined or an error was reported.
bool TKVRGISReadWrite::WriteShapefile() {
    TKVRShapeList* layer = m_shapeList;
    TKVRDataFields* table = layer->Table();
    QFileInfo info(ExportFileName);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString shpName = base + QStringLiteral(".shp"), shxName = base + QStringLiteral(".shx"),
                  dbfName = base + QStringLiteral(".dbf"), prjName = base + QStringLiteral(".prj");
    // Asked before any temporary file exists, so a refusal leaves nothing to clean up. Without a
    // handler an existing table is replaced without asking.
    if (QFileInfo::exists(dbfName) && OnConfirmReplace &&
        !OnConfirmReplace(this, QStringLiteral("Database name ") + QFileInfo(dbfName).fileName() +
                                    QStringLiteral(" allready exists.  Do you want to replace it with this new shape file database?")))
        return false;

    // The written type: z when any vertex has one, else m when any has one.
    bool anyZ = false, anyM = false;
    const auto& view = table->Records()->ActiveList();
    for (TKVRDataRecord* r : view) {
        TKVRShapeObject* s = r->Shape;
        if (!s) continue;
        if (auto* p = dynamic_cast<TKVRPointShape*>(s)) {
            // Only values other than 0 count. A layer whose heights are all 0 is written as a flat
            // type, while one single height makes the whole file a z file.
            anyZ |= p->Coords().Z != 0;
            anyM |= p->Coords().M != 0;
        } else if (auto* m = dynamic_cast<TKVRManyPointsShape*>(s)) {
            for (int j = 0; j < m->Parts().Count(); ++j) {
                const TKVRShapePointArray* part = m->Part(j);
                const TShapeVertex* v = part->Vertices();
                for (int k = 0; k < part->Count(); ++k) {
                    anyZ |= v[k].Z != 0;
                    anyM |= v[k].M != 0;
                }
            }
        }
    }
    // Layers that came from a table, text or database are written as points whatever their
    // ShapeType says.
    int baseType = 0;
    if (layer->FileType == sftDatabase || layer->FileType == sftText || layer->FileType == sftDbase)
        baseType = 1;
    else
        switch (layer->ShapeType) {
        case stPoint: baseType = 1; break;
        case stMultipoint: baseType = 8; break;
        case stLine: baseType = 3; break;
        case stPolygon: baseType = 5; break;
        default: baseType = 0; break;
        }
    // A polygon layer has base type 5 and becomes 15 with heights, 25 with measures alone and 5
    // with neither. Heights win when both occur, as the z types have room for measures too. Type 0
    // is kept apart so that it never turns into 10 or 20.
    const int shapeType = baseType == 0 ? 0 : baseType + (anyZ ? 10 : anyM ? 20 : 0);

    TAtomicFileSet set;
    // The main file first: a problem names the file the user chose.
    const QString shpTemp = set.TempFor(shpName);
    // The second name is requested only if the first succeeded, so that set.Error() still
    // describes the file that failed first.
    const QString shxTemp = shpTemp.isEmpty() ? QString() : set.TempFor(shxName);
    if (shpTemp.isEmpty() || shxTemp.isEmpty()) {
        ReportError(set.Error() + QStringLiteral(".  The file may be in use by another program."));
        return false;
    }
    // The table is written from the layer's own table whatever fed it (a file,
    // a database query, an analysis), unless the OnCreateDBTable handler writes it.
    bool handled = false;
    if (OnCreateDBTable) OnCreateDBTable(this, m_createdDataSet, ExportFileName, dbfName, handled);
    const bool writeDbf = !handled;
    try {
        if (writeDbf) {
            m_dbf->SetDataFields(table);
            // The table is created through the same set, so it is put in place or discarded
            // together with the shape files.
            if (!m_dbf->CreateFile(dbfName, &set)) return false;
            for (const QString& w : m_dbf->Warnings()) ReportError(w, TMessageKind::mkWarning);
        }
        QFile shp(shpTemp), shx(shxTemp);
        if (!shp.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Can not create \"%1\": %2").arg(QDir::toNativeSeparators(shpName), shp.errorString()));
        if (!shx.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Can not create \"%1\": %2").arg(QDir::toNativeSeparators(shxName), shx.errorString()));
        Shapefile::THeader header;
        header.ShapeType = shapeType;
        QByteArray shpBytes, shxBytes;
        // These headers only hold the place of the first 100 bytes. Lengths and extent are not
        // known until the records are written, when both headers are written again at offset 0.
        Shapefile::AppendHeader(shpBytes, header);
        Shapefile::AppendHeader(shxBytes, header);
        // Lengths are counted in 16-bit words, and 50 words are the 100 bytes of the header. The
        // main file's count also gives the offset of the next record.
        qint64 shpWords = 50, shxWords = 50;
        auto flush = [&](bool force) {
            // Records gather in memory until the main buffer reaches 1 MB. Both buffers are then
            // written and emptied together.
            if (!force && shpBytes.size() < (1 << 20)) return;
            if (shp.write(shpBytes) != shpBytes.size() || shx.write(shxBytes) != shxBytes.size())
                throw Exception(QStringLiteral("Can not write \"%1\": %2").arg(QDir::toNativeSeparators(shpName), shp.errorString()));
            shpBytes.clear();
            shxBytes.clear();
        };
        TDoubleRect box = EmptyExtent();
        double zmin = 0, zmax = 0, mmin = 0, mmax = 0;
        bool first = true;
        auto widen = [&](double x, double y, double z, double m) {
            box.XMin = std::min(box.XMin, x), box.XMax = std::max(box.XMax, x);
            box.YMin = std::min(box.YMin, y), box.YMax = std::max(box.YMax, y);
            // The first point sets the z and m ranges directly. Starting from the initial zeros,
            // heights of 120 and 150 would give a range of 0 to 150 instead of 120 to 150.
            if (first) zmin = zmax = z, mmin = mmax = m;
            zmin = std::min(zmin, z), zmax = std::max(zmax, z), mmin = std::min(mmin, m), mmax = std::max(mmax, m);
            first = false;
        };
        const QString message = QStringLiteral("Save File");
        Progress(TProgressStage::psStarting, 0, message);
        Shapefile::TGeometry g;
        int written = 0;
        const int n = int(view.size());
        int lastPercent = -1;
        for (int i = 0; i < n; ++i) {
            TKVRDataRecord* record = view[std::size_t(i)];
            TKVRShapeObject* s = record->Shape;
            int percent = ProgressPercent(i, n);
            if (percent != lastPercent) Progress(TProgressStage::psRunning, lastPercent = percent, message);
            g.Clear();
            g.ShapeType = shapeType;
            // A record without a shape, with an empty shape or with one the header
            // type cannot hold is written as a null-shape record, so that its
            // attribute row is kept.
            const Shapefile::TShpFamily writtenFamily = Shapefile::Family(shapeType);
            bool hasGeometry = false;
            // A cast of a null shape gives null, so a record without a shape falls through both
            // branches and keeps hasGeometry false.
            if (auto* p = dynamic_cast<TKVRPointShape*>(s); p && writtenFamily == Shapefile::sfPoint) {
                const TPointCoords& c = p->Coords();
                g.X = {c.X};
                g.Y = {c.Y};
                g.Z = {c.Z};
                g.M = {c.M};
                hasGeometry = true;
            } else if (auto* m = dynamic_cast<TKVRManyPointsShape*>(s);
                       m && writtenFamily != Shapefile::sfPoint && writtenFamily != Shapefile::sfNull) {
                for (int j = 0; j < m->Parts().Count(); ++j) {
                    const TKVRShapePointArray* part = m->Part(j);
                    // Skipping empty parts keeps two parts from starting at the same index. Each
                    // start is the number of points gathered so far: parts of 4 and 5 points start
                    // at 0 and 4.
                    if (part->Count() == 0) continue;
                    g.PartStarts.push_back(g.PointCount());
                    const TShapeVertex* v = part->Vertices();
                    for (int k = 0; k < part->Count(); ++k) {
                        g.X.push_back(v[k].X);
                        g.Y.push_back(v[k].Y);
                        g.Z.push_back(v[k].Z);
                        g.M.push_back(v[k].M);
                    }
                }
                hasGeometry = g.PointCount() > 0;
                // The rings are rearranged in g, which holds copies of the vertices; the layer's
                // own shape keeps its order.
                if (hasGeometry && writtenFamily == Shapefile::sfPolygon) Shapefile::NormalisePolygonRings(g);
                // A multipoint record is one flat list of points and has no part index.
                if (writtenFamily == Shapefile::sfMultipoint) g.PartStarts.clear();
            }
            if (!hasGeometry || (s && s->ShapeType() == stNull)) {
                g.Clear();
                g.ShapeType = 0;
            } else {
                // The extent has to be widened here, while g still holds Z and M for each point;
                // the lines below may empty both arrays. Null records take the other branch and
                // leave the extent as it is.
                for (int k = 0; k < g.PointCount(); ++k)
                    widen(g.X[std::size_t(k)], g.Y[std::size_t(k)], g.Z[std::size_t(k)], g.M[std::size_t(k)]);
            }
            if (!Shapefile::HasZ(shapeType)) g.Z.clear();
            // Without measures the m values are written as "no data".
            if (!Shapefile::HasM(shapeType) || !anyM) g.M.clear();
            int offsetWords = int(shpWords);
            bool skip = false;
            if (OnWriteShape) OnWriteShape(this, offsetWords, i, skip);
            // Leaves out the shape, its index entry and its table row together, before any counter
            // moves, so the files stay in step and record numbers have no gap.
            if (skip) continue;
            // The length covers the content without the 8-byte record header. A plain point has 20
            // bytes of content, which is 10 words: the first record starts at word 50 and the next
            // at 50 + 4 + 10 = 64.
            const std::int32_t contentWords = Shapefile::ContentWords(g);
            TByteWriter w(shpBytes);
            w.Int32BE(written + 1);
            w.Int32BE(contentWords);
            Shapefile::AppendContent(shpBytes, g);
            TByteWriter wi(shxBytes);
            wi.Int32BE(offsetWords);
            wi.Int32BE(contentWords);
            shpWords += 4 + contentWords;
            shxWords += 4;
            // The count is held in 64 bits, so the excess can be seen here before the value is
            // narrowed to the 32-bit length field of the header.
            if (shpWords > 0x7FFFFFFF) throw Exception(QStringLiteral("The layer is too large for a shapefile (2 GB)."));
            if (writeDbf) {
                bool skipRow = false;
                if (OnWriteShapeInfo) OnWriteShapeInfo(this, record, table, skipRow);
                // Rows are appended in the order of the shapes, which is what ReadShapefile relies
                // on when it pairs record n with row n.
                if (!skipRow) m_dbf->AppendRecord(record);
            }
            ++written;
            flush(false);
        }
        // Must come before the seek to 0 below; records still in the buffers would otherwise be
        // written right behind the new header, over the first records.
        flush(true);
        // The headers with the final lengths and extent.
        Shapefile::THeader final = header;
        if (!first) { // some record had geometry
            final.XMin = box.XMin, final.YMin = box.YMin, final.XMax = box.XMax, final.YMax = box.YMax;
            final.ZMin = zmin, final.ZMax = zmax, final.MMin = mmin, final.MMax = mmax;
        }
        QByteArray h;
        // The two headers differ only in the file length, so the same structure is used twice with
        // the length exchanged.
        final.FileLengthWords = std::int32_t(shpWords);
        Shapefile::AppendHeader(h, final);
        if (!shp.seek(0) || shp.write(h) != h.size()) throw Exception(QStringLiteral("An error occured with the file header."));
        h.clear();
        final.FileLengthWords = std::int32_t(shxWords);
        Shapefile::AppendHeader(h, final);
        if (!shx.seek(0) || shx.write(h) != h.size()) throw Exception(QStringLiteral("An error occured with the file header."));
        // Forces buffered bytes out now, so that a full disk shows up as an error before Commit
        // replaces anything.
        if (!shp.flush() || !shx.flush())
            throw Exception(QStringLiteral("Can not write \"%1\": %2").arg(QDir::toNativeSeparators(shpName), shp.errorString()));
        shp.close();
        shx.close();
        if (writeDbf) m_dbf->Close();
        if (m_createdDataSet) m_createdDataSet->Close();
        // The projection file goes with the other three, when the projection is
        // known and has a projection-file form (geographic coordinates only in
        // decimal degrees). Otherwise an existing one is left as it is.
        if (layer->ProjectionKnown) {
            if (const auto wkt = ProjectionToWkt(layer->Projection())) {
                const QString prjTemp = set.TempFor(prjName);
                if (prjTemp.isEmpty()) throw Exception(set.Error());
                QFile prj(prjTemp);
                const QByteArray bytes = wkt->toLatin1();
                if (!prj.open(QIODevice::WriteOnly) || prj.write(bytes) != bytes.size() || !prj.flush())
                    throw Exception(QStringLiteral("Can not write \"%1\": %2").arg(QDir::toNativeSeparators(prjName), prj.errorString()));
                prj.close();
            }
        }
        if (!set.Commit()) {
            Progress(TProgressStage::psEnding, 100, message, true);
            ReportError(set.Error() + QStringLiteral(".  The file may be in use by another program."));
            return false;
        }
        Progress(TProgressStage::psEnding, 100, message, true);
        return true;
    } catch (const std::exception& e) {
        // The table writer gives up its file first, then the set drops the temporary files.
        if (writeDbf) m_dbf->Abandon();
        set.Discard();
        Progress(TProgressStage::psEnding, 100, QStringLiteral("Save File"), true);
        QString text = QString::fromLocal8Bit(e.what());
        // The program's own exceptions carry their text as a QString, which avoids the detour
        // through the local 8-bit encoding and its possible loss of characters.
        if (auto* ours = dynamic_cast<const Exception*>(&e)) text = ours->Message();
        ReportError(&e, text, TMessageKind::mkError);
        return false;
    }
}
