// The data module: opening files and workspaces as layers, saving tables by
// extension through its save dialog, listing a table file's columns, and the
// progress shown in the status panel.
#include "data/KVRDbf.h"
#include "data/TableExport.h"
#include "data/TextFileParser.h"
#include "data/XLSFormat.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/FieldDefsUnit.h"
#include "data/ui/SaveOverlay.h"
#include "controls/RadioGroup.h"
#include "display/ui/GISImage.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString Gdal = QStringLiteral(OSTREL_TEST_DATA "/formats/gdal/");

// Answers the next file dialog with Path (filter FilterIndex, 1-based, when
// given), or cancels it when Path is empty; then says Yes to a question the
// dialog asks (replacing a file). Gives up after five seconds.
// Answers the next file dialogs in turn with Paths ("=" accepts the proposed
// name, "" cancels, "!path" takes path without the dialog's own checks); message boxes get Yes, and a further dialog after a file
// dialog (the table structure) is cancelled.
void AnswerFileDialogs(const QStringList& Paths, int FilterIndex = 0) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto answered = std::make_shared<int>(0);
    auto last = std::make_shared<QPointer<QFileDialog>>();
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, Paths, FilterIndex, answered, last, ticks] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
            else box->accept();
        } else if (auto* d = qobject_cast<QFileDialog*>(modal); d && *last != d && *answered < Paths.size()) {
            *last = d;
            const QString Path = Paths.at((*answered)++);
            if (Path == QLatin1String("=")) {
                QMetaObject::invokeMethod(d, "accept"); // the name proposed
            } else if (Path.isEmpty()) {
                d->reject();
            } else if (Path.startsWith(QLatin1Char('!'))) {
                // Taken as typed, even where the dialog itself would refuse it
                // (a folder's name, which it would open instead).
                d->selectFile(Path.mid(1));
                static_cast<QDialog*>(d)->done(QDialog::Accepted);
            } else {
                if (FilterIndex > 0) {
                    const QString filter = d->nameFilters().at(FilterIndex - 1);
                    d->selectNameFilter(filter);
                    emit d->filterSelected(filter);
                }
                d->selectFile(Path);
                QMetaObject::invokeMethod(d, "accept");
            }
        }
        else if (auto* other = qobject_cast<QDialog*>(modal); other && *answered > 0 && !qobject_cast<QFileDialog*>(modal))
            other->reject(); // a further dialog (the table structure) is cancelled
        if (++*ticks > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void AnswerFileDialog(const QString& Path, int FilterIndex = 0) { AnswerFileDialogs({Path}, FilterIndex); }

struct ReporterScope {
    TRecordingReporter* rec = new TRecordingReporter;
    std::unique_ptr<TErrorReporter> previous = SetErrorReporter(std::unique_ptr<TErrorReporter>(rec));
    ~ReporterScope() { SetErrorReporter(std::move(previous)); }
};

// A small table: NAME text, COUNT integer, NOTE text.
void FillTable(TKVRDataFields& t) {
    const char* names[] = {"NAME", "COUNT", "NOTE"};
    const TFieldType types[] = {ftString, ftInteger, ftString};
    for (int i = 0; i < 3; ++i) {
        auto* f = new TKVRDataField(&t);
        f->SetName(QString::fromLatin1(names[i]));
        f->SetFieldType(types[i]);
    }
    const QString rows[][3] = {{QStringLiteral("Ridge"), QStringLiteral("4"), QStringLiteral("tab\there")},
                               {QStringLiteral("Marsh \"east\""), QStringLiteral("12"), QStringLiteral("two\r\nlines")}};
    for (const auto& row : rows) {
        const int r = t.AppendRecord();
        for (int c = 0; c < 3; ++c) t.SetCellText(c, r, row[c]);
    }
}

QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(DataModuleSave, EachExtensionWritesItsFormatAndOthersAreRefused) {
    QTemporaryDir dir;
    ReporterScope reporter;
    TDataModuleGlobal module;
    TKVRDataFields table;
    FillTable(table);
    const QString previousFilter = module.SaveDialog.Filter;

    // Cancelling the table structure dialog writes nothing.
    AnswerFileDialog(dir.filePath(QStringLiteral("cancelled.dbf")));
    EXPECT_FALSE(module.SaveDataTable(nullptr, &table));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("cancelled.dbf"))));
    module.OnConfirmTableStructure = [](TKVRDataFields*, const QString&) { return true; };

    // A bare name takes the chosen filter's extension (Text is filter 4).
    AnswerFileDialog(dir.filePath(QStringLiteral("bare")), 4);
    ASSERT_TRUE(module.SaveDataTable(nullptr, &table));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("bare.txt"))));
    EXPECT_EQ(module.SaveDialog.Filter, previousFilter); // restored on exit

    // dBase, checked by ogrinfo:
    //   ogrinfo -al -q t.dbf
    AnswerFileDialog(dir.filePath(QStringLiteral("t.dbf")));
    ASSERT_TRUE(module.SaveDataTable(nullptr, &table));
    const QString info = RunTool(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), QStringLiteral("-q"), dir.filePath(QStringLiteral("t.dbf"))});
    EXPECT_TRUE(info.contains(QStringLiteral("NAME (String) = Ridge"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("= 12"))) << info.toStdString();

    // A workbook, read back by libfreexl.
    AnswerFileDialog(dir.filePath(QStringLiteral("t.xls")));
    ASSERT_TRUE(module.SaveDataTable(nullptr, &table));
    QStringList header;
    TXLSRead xls;
    ASSERT_TRUE(xls.ReadHeaderNames(dir.filePath(QStringLiteral("t.xls")), header));
    EXPECT_EQ(header, (QStringList{"NAME", "COUNT", "NOTE"}));

    // A plain table as a shapefile: an empty point shapefile with its columns.
    //   ogrinfo -so t.shp t
    AnswerFileDialog(dir.filePath(QStringLiteral("t.shp")));
    ASSERT_TRUE(module.SaveDataTable(nullptr, &table));
    const QString shp = RunTool(QStringLiteral("ogrinfo"), {QStringLiteral("-so"), dir.filePath(QStringLiteral("t.shp")), QStringLiteral("t")});
    EXPECT_TRUE(shp.contains(QStringLiteral("Geometry: Point"))) << shp.toStdString();
    EXPECT_TRUE(shp.contains(QStringLiteral("Feature Count: 0"))) << shp.toStdString();
    EXPECT_TRUE(shp.contains(QStringLiteral("COUNT: Integer"))) << shp.toStdString();

    // Other extensions are refused, writing nothing and leaving a file alone.
    QFile keep(dir.filePath(QStringLiteral("t.csv")));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("old");
    keep.close();
    reporter.rec->Clear();
    AnswerFileDialog(dir.filePath(QStringLiteral("t.csv")));
    EXPECT_FALSE(module.SaveDataTable(nullptr, &table));
    EXPECT_EQ(reporter.rec->Messages, QStringList{QStringLiteral("Tables can be saved as .dbf, .xls, .shp, .txt or .htm.")});
    QFile back(dir.filePath(QStringLiteral("t.csv")));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("old"));

    // A cancelled dialog writes nothing.
    AnswerFileDialog(QString());
    EXPECT_FALSE(module.SaveDataTable(nullptr, &table));
}

// A dBase file that cannot be replaced stays as it was; answering OK to
// "save with another name?" opens the save dialog again, and the second name saves.
TEST(DataModuleSave, FailedDbaseReplaceOffersAnotherName) {
    QTemporaryDir dir;
    ReporterScope reporter;
    TDataModuleGlobal module;
    module.OnConfirmTableStructure = [](TKVRDataFields*, const QString&) { return true; };
    TKVRDataFields table;
    FillTable(table);
    // A folder of the target's name cannot be replaced, even by root.
    const QString blocked = dir.filePath(QStringLiteral("blocked.dbf"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("blocked.dbf")));
    reporter.rec->Answers = {TQuestionAnswer::qaOK};
    AnswerFileDialogs({QLatin1Char('!') + blocked, dir.filePath(QStringLiteral("second.dbf"))});
    EXPECT_TRUE(module.SaveDataTable(nullptr, &table));
    ASSERT_EQ(reporter.rec->Questions.size(), 1);
    EXPECT_TRUE(reporter.rec->Questions[0].contains(QStringLiteral("Do you want to save with another name?")));
    EXPECT_EQ(reporter.rec->QuestionButtons[0], TQuestionButtons::qbOKCancel);
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("second.dbf"))));
    // Cancel ends the save as failed.
    reporter.rec->Clear();
    reporter.rec->Answers = {TQuestionAnswer::qaCancel};
    AnswerFileDialogs({QLatin1Char('!') + blocked});
    EXPECT_FALSE(module.SaveDataTable(nullptr, &table));
    EXPECT_EQ(reporter.rec->Questions.size(), 1);
}

// A layer is read again from its own table with the axis variables it names
// (the file-variables dialog's path); a table that is gone leaves no shapes.
TEST(DataModuleRead, LayerFromItsTableTakesItsAxisVariables) {
    QTemporaryDir dir;
    ReporterScope reporter;
    const QString path = dir.filePath(QStringLiteral("fixes.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ID\tE\tN\tLON\tLAT\r\n1\t500100\t4000200\t11.5\t48.25\r\n2\t500300\t4000400\t11.75\t48.5\r\n");
    f.close();
    TDataModuleGlobal module;
    struct Case {
        const char *x, *y;
        double firstX, lastY;
    };
    for (const Case& c : {Case{"E", "N", 500100, 4000400}, Case{"LON", "LAT", 11.5, 48.5}}) {
        TKVRShapeList layer;
        layer.FileType = sftText;
        layer.FileName = path;
        layer.FileParameters().Variables().XVariable = QString::fromLatin1(c.x);
        layer.FileParameters().Variables().YVariable = QString::fromLatin1(c.y);
        ASSERT_TRUE(module.ReadLayerFromTable(&layer)) << c.x;
        ASSERT_EQ(layer.ShapeCount(), 2);
        EXPECT_DOUBLE_EQ(static_cast<TKVRPointShape*>(layer.Shapes(0))->PointXY().X, c.firstX);
        EXPECT_DOUBLE_EQ(static_cast<TKVRPointShape*>(layer.Shapes(1))->PointXY().Y, c.lastY);
        EXPECT_EQ(layer.Table()->FieldCount(), 5);
        EXPECT_EQ(module.GISReadWrite.ShapeList(), nullptr) << "the shared reader keeps no layer";
    }
    TKVRShapeList gone;
    gone.FileType = sftText;
    gone.FileName = dir.filePath(QStringLiteral("missing.txt"));
    gone.FileParameters().Variables().XVariable = QStringLiteral("E");
    gone.FileParameters().Variables().YVariable = QStringLiteral("N");
    EXPECT_FALSE(module.ReadLayerFromTable(&gone));
    EXPECT_EQ(gone.ShapeCount(), 0);
    EXPECT_FALSE(reporter.rec->Messages.isEmpty());
}

TEST(DataModuleSave, TextQuotesTabsBreaksAndQuotesAndKeepsTheTrailingTab) {
    QTemporaryDir dir;
    TKVRDataFields table;
    FillTable(table);
    const QString path = dir.filePath(QStringLiteral("t.txt"));
    QString error;
    ASSERT_TRUE(ExportTableToText(path, &table, error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, QByteArray("NAME\tCOUNT\tNOTE\t\r\n"
                                "Ridge\t4\t\"tab\there\"\t\r\n"
                                "\"Marsh \"\"east\"\"\"\t12\t\"two\r\nlines\"\t\r\n"));
    // The program's own parser reads the cells back whole.
    TTextFileParser parser;
    ASSERT_TRUE(parser.LoadFromFile(path));
    parser.First();
    EXPECT_EQ(parser.GetField(2), QStringLiteral("tab\there"));
    parser.Next();
    EXPECT_EQ(parser.GetField(0), QStringLiteral("Marsh \"east\""));
    EXPECT_EQ(parser.GetField(2), QStringLiteral("two\r\nlines"));
    // ogrinfo reads the same three columns and two records:
    //   ogrinfo -al -q -oo SEPARATOR=TAB t.txt   (as .csv; GDAL reads .txt only under that name)
    // Characters Windows-1252 lacks make the file UTF-8.
    table.SetCellText(0, 0, QStringLiteral("Бобр"));
    ASSERT_TRUE(ExportTableToText(path, &table, error));
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(QStringLiteral("Бобр").toUtf8()));
    table.SetCellText(0, 0, QStringLiteral("Café"));
    ASSERT_TRUE(ExportTableToText(path, &table, error));
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(QByteArray("Caf\xe9")));
}

TEST(DataModuleSave, TextIsReadByOgrAsTabSeparated) {
    QTemporaryDir dir;
    TKVRDataFields table;
    FillTable(table);
    table.SetCellText(2, 0, QStringLiteral("plain"));
    table.SetCellText(2, 1, QStringLiteral("also plain"));
    const QString path = dir.filePath(QStringLiteral("t.csv"));
    QString error;
    ASSERT_TRUE(ExportTableToText(path, &table, error));
    // ogrinfo -al -q -oo SEPARATOR=TAB t.csv
    const QString out = RunTool(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), QStringLiteral("-q"), QStringLiteral("-oo"), QStringLiteral("SEPARATOR=TAB"), path});
    EXPECT_TRUE(out.contains(QStringLiteral("NAME (String) = Marsh \"east\""))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("NOTE (String) = also plain"))) << out.toStdString();
}

TEST(DataModuleFieldNames, ListsEachKindAndReportsFailures) {
    QTemporaryDir dir;
    ReporterScope reporter;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    const QString csv = write(QStringLiteral("a.csv"), "X,Y;Z,W\n1,2;3,4\n");
    const QString capitals = write(QStringLiteral("b.CSV"), "X,Y;Z,W\n1,2;3,4\n");
    const QString txt = write(QStringLiteral("c.txt"), "Lat\tLon\tSite\n1\t2\tA\n");
    // A workbook whose first row has an empty cell: listing stops there.
    TXLSWrite xls;
    xls.SetFileName(dir.filePath(QStringLiteral("d.xls")));
    xls.Open();
    xls.WriteString(0, 0, QStringLiteral("Site"));
    xls.WriteNumber(1, 0, 7);
    xls.WriteString(2, 0, QStringLiteral("Count"));
    xls.WriteString(4, 0, QStringLiteral("After gap"));
    ASSERT_TRUE(xls.Close());
    xls.SetFileName(dir.filePath(QStringLiteral("numbers.xls")));
    xls.Open();
    xls.WriteNumber(0, 0, 1);
    ASSERT_TRUE(xls.Close());

    struct Case {
        QString file;
        int kind;
        int result;
        QStringList names;
    } cases[] = {
        {Gdal + QStringLiteral("points.dbf"), tkDbase, tkDbase, {}},
        {csv, tkText, tkText, {"X", "Y;Z", "W"}},
        {capitals, tkText, tkText, {"X,Y", "Z,W"}}, // capitals: the delimiter is detected (";")
        {txt, tkText, tkText, {"Lat", "Lon", "Site"}},
        {dir.filePath(QStringLiteral("d.xls")), tkExcel, tkExcel, {"Site", "Count"}},
        {dir.filePath(QStringLiteral("numbers.xls")), tkExcel, tkFailed, {}},
        {dir.filePath(QStringLiteral("missing.dbf")), tkDbase, tkFailed, {}},
        {csv, 7, tkFailed, {}},
    };
    for (const Case& c : cases) {
        QStringList names;
        EXPECT_EQ(GetFieldNames(c.file, c.kind, nullptr, names), c.result) << c.file.toStdString();
        if (c.kind == tkDbase && c.result == tkDbase)
            EXPECT_FALSE(names.isEmpty());
        else
            EXPECT_EQ(names, c.names) << c.file.toStdString();
    }
    ASSERT_EQ(reporter.rec->Messages.size(), 3);
    EXPECT_EQ(reporter.rec->Messages[0], QStringLiteral("Field names were not found in the first row.  Process terminated."));
    EXPECT_TRUE(reporter.rec->Messages[1].endsWith(QStringLiteral(".  Close other open instances of the file and try again.  Contact ") +
                                                   SupportAddress() + QStringLiteral(" if the problem persists.")))
        << reporter.rec->Messages[1].toStdString();
    EXPECT_EQ(reporter.rec->Messages[2], QStringLiteral("File format not supported."));
}

TEST(DataModuleOpen, DispatchesByExtensionInAnyCase) {
    QTemporaryDir dir;
    ReporterScope reporter;
    TDataModuleGlobal module;
    TOpenedFilesStringList recent;
    module.RecentFiles = &recent;
    TKVRGISImage canvas;
    std::vector<TTableDescriptor> seen;
    TLayerBuilder builder = [&](const TTableDescriptor& d, TKVRDataSet*) -> TKVRShapeList* {
        seen.push_back(d);
        auto* layer = new TKVRShapeList;
        layer->SetFileName(d.Name);
        return layer;
    };
    auto copy = [&](const QString& from, const QString& to) {
        QFile::copy(from, dir.filePath(to));
        return dir.filePath(to);
    };
    const QString dbf = copy(Gdal + QStringLiteral("points.dbf"), QStringLiteral("P.DBF"));
    const QString csv = copy(Gdal + QStringLiteral("points.csv"), QStringLiteral("p.Csv"));
    const QString txt = copy(Gdal + QStringLiteral("points.csv"), QStringLiteral("p.txt"));
    const QString xls = copy(QStringLiteral(OSTREL_TEST_DATA "/formats/xls/sheet.xls"), QStringLiteral("s.XLS"));
    const QString other = copy(Gdal + QStringLiteral("points.csv"), QStringLiteral("p.dat"));
    struct Case {
        QString file;
        int kind; // 0: no table
    } cases[] = {{dbf, tkDbase}, {csv, tkText}, {txt, tkText}, {xls, tkExcel}, {other, 0}};
    for (const Case& c : cases) {
        seen.clear();
        std::unique_ptr<TKVRShapeList> layer(module.OpenDataFile(c.file, &canvas, nullptr, nullptr, builder));
        if (c.kind == 0) {
            EXPECT_EQ(layer, nullptr);
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_NE(layer, nullptr) << c.file.toStdString();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].Name, c.file);
        EXPECT_EQ(seen[0].FileKind, c.kind);
        EXPECT_EQ(recent.Items.first(), c.file);
    }
    EXPECT_TRUE(reporter.rec->Messages.isEmpty()) << reporter.rec->Messages.join('\n').toStdString();
    // A builder that gives nothing records nothing.
    recent.Items.clear();
    EXPECT_EQ(module.OpenDataFile(dbf, &canvas, nullptr, nullptr, [](const TTableDescriptor&, TKVRDataSet*) { return nullptr; }), nullptr);
    EXPECT_TRUE(recent.Items.isEmpty());
    // A missing file says so.
    const QString missing = dir.filePath(QStringLiteral("none.shp"));
    EXPECT_EQ(module.OpenDataFile(missing, &canvas, nullptr, nullptr, builder), nullptr);
    EXPECT_EQ(reporter.rec->Messages.last(), missing + QStringLiteral(" does not exist."));
}

TEST(DataModuleOpen, ShapefilesLandOnTheCanvasAndFailuresLeaveNothing) {
    QTemporaryDir dir;
    ReporterScope reporter;
    TDataModuleGlobal module;
    TOpenedFilesStringList recent;
    recent.Items = {"a", "b", "c", "d"};
    module.RecentFiles = &recent;
    QLabel status;
    QProgressBar bar;
    module.SetStatusTarget(&status, &bar);
    TKVRGISImage canvas;
    for (const char* ext : {"shp", "shx", "dbf"})
        QFile::copy(Gdal + QStringLiteral("polygons.") + ext, dir.filePath(QStringLiteral("POLY.") + QString::fromLatin1(ext).toUpper()));
    const QString path = dir.filePath(QStringLiteral("POLY.SHP"));
    std::unique_ptr<TKVRShapeList> first(module.OpenDataFile(path, &canvas, nullptr, nullptr, {}));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(canvas.ContainsShapeList(first.get()));
    EXPECT_EQ(canvas.ActiveShapeList(), first.get());
    EXPECT_EQ(first->Name, QStringLiteral("POLY.SHP"));
    EXPECT_GT(first->ShapeCount(), 0);
    // The scope guard reset the status and the bar.
    EXPECT_TRUE(status.text().isEmpty());
    EXPECT_FALSE(bar.isVisibleTo(nullptr) && bar.isVisible());
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Opening it again gives a second layer; the recent list moves it to the top.
    std::unique_ptr<TKVRShapeList> second(module.OpenShapeFile(path, nullptr, &canvas, nullptr));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(canvas.ShapeLists.size(), 2u);
    EXPECT_EQ(recent.Items, (QStringList{path, "a", "b", "c", "d"}));
    module.AddRecentFile(QStringLiteral("c"));
    EXPECT_EQ(recent.Items, (QStringList{"c", path, "a", "b", "d"}));
    EXPECT_TRUE(recent.Modified);
    // A damaged shapefile gives no layer and nothing recorded.
    QFile bad(dir.filePath(QStringLiteral("bad.shp")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(40, '\x07'));
    bad.close();
    EXPECT_EQ(module.OpenDataFile(bad.fileName(), &canvas, nullptr, nullptr, {}), nullptr);
    EXPECT_EQ(canvas.ShapeLists.size(), 2u);
    EXPECT_FALSE(recent.Items.contains(bad.fileName()));
    EXPECT_FALSE(reporter.rec->Messages.isEmpty());
}

TEST(DataModuleWorkspace, OpensEachLineOnceWithItsStyles) {
    QTemporaryDir dir;
    ReporterScope reporter;
    TDataModuleGlobal module;
    TKVRGISImage canvas;
    for (const char* ext : {"shp", "shx", "dbf"}) {
        QFile::copy(Gdal + QStringLiteral("polygons.") + ext, dir.filePath(QStringLiteral("a.") + ext));
        QFile::copy(Gdal + QStringLiteral("points.") + ext, dir.filePath(QStringLiteral("b, c.") + ext));
    }
    const bool fill = ProgramSettings().FillShape;
    ProgramSettings().FillShape = false;
    const QString wsp = dir.filePath(QStringLiteral("w.wsp"));
    QFile f(wsp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The old comma form, a relative path holding a comma, and a line for a missing file.
    f.write("File=a.shp,PenStyle=0,PenColor=255,BrushStyle=0,BrushColor=16777215,Mark=0\r\n"
            "File=b, c.shp,Caption=Nest = sites,Show=0,PenStyle=2,PenColor=65280,BrushStyle=1,BrushColor=0,Mark=3\r\n"
            "File=gone.shp,Show=1\r\n");
    f.close();
    std::vector<std::unique_ptr<TKVRShapeList>> owned;
    EXPECT_EQ(module.OpenWorkspace(wsp, &canvas, nullptr, nullptr, {}), 2);
    for (TKVRShapeList* l : canvas.ShapeLists) owned.emplace_back(l);
    ASSERT_EQ(canvas.ShapeLists.size(), 2u);
    TKVRShapeList* a = nullptr;
    TKVRShapeList* b = nullptr;
    for (TKVRShapeList* l : canvas.ShapeLists) (l->FileName.endsWith(QStringLiteral("a.shp")) ? a : b) = l;
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Name, QStringLiteral("a.shp"));
    EXPECT_EQ(a->FileName, dir.filePath(QStringLiteral("a.shp")));
    EXPECT_TRUE(a->Visible);
    EXPECT_EQ(a->Styles().Pen.Color, 255u);
    EXPECT_EQ(a->Styles().Brush.GetColor(), 16777215u);
    EXPECT_EQ(a->Styles().Brush.StyleCode(), 0); // as saved, whatever "BFillShape" says for new layers
    EXPECT_EQ(b->Styles().Brush.StyleCode(), 1);
    EXPECT_EQ(b->Name, QStringLiteral("Nest = sites"));
    EXPECT_FALSE(b->Visible);
    EXPECT_EQ(b->Styles().MarkerType, 3);
    EXPECT_EQ(reporter.rec->Messages.last(), dir.filePath(QStringLiteral("gone.shp")) + QStringLiteral(" does not exist."));
    // Reading it again opens nothing and changes no style.
    a->Styles().Pen.Color = 7;
    EXPECT_EQ(module.OpenWorkspace(wsp, &canvas, nullptr, nullptr, {}), 0);
    EXPECT_EQ(canvas.ShapeLists.size(), 2u);
    EXPECT_EQ(a->Styles().Pen.Color, 7u);
    // A binary file is refused with a message and no layer.
    QFile binary(dir.filePath(QStringLiteral("bin.wsp")));
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    binary.write(QByteArray("File=a.shp\0\x01\x02", 14));
    binary.close();
    reporter.rec->Clear();
    TKVRGISImage empty;
    EXPECT_EQ(module.OpenWorkspace(binary.fileName(), &empty, nullptr, nullptr, {}), 0);
    EXPECT_TRUE(empty.ShapeLists.empty());
    ASSERT_EQ(reporter.rec->Messages.size(), 1);
    EXPECT_TRUE(reporter.rec->Messages[0].contains(QStringLiteral("is not a workspace file")));
    ProgramSettings().FillShape = fill;
}

TEST(DataModuleProgress, BarShowsWhileWorkingAndStatusTakesTheMessage) {
    TDataModuleGlobal module;
    QWidget window;
    auto* status = new QLabel(&window);
    auto* bar = new QProgressBar(&window);
    window.show();
    module.SetStatusTarget(status, bar);
    TProgressEvent progress = module.ProgressCallback();
    progress(nullptr, TProgressStage::psStarting, 0, false, QRect(), QStringLiteral("Reading"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("Reading"));
    progress(nullptr, TProgressStage::psRunning, 42, false, QRect(), QStringLiteral("Reading 42"));
    EXPECT_EQ(bar->value(), 42);
    progress(nullptr, TProgressStage::psEnding, 100, false, QRect(), QString());
    EXPECT_FALSE(bar->isVisible());
    // A status target that is gone is left alone.
    delete status;
    progress(nullptr, TProgressStage::psRunning, 10, true, QRect(), QStringLiteral("x"));
    EXPECT_TRUE(bar->isVisible());
}

// The proposed name of a layer named after its file replaces the file's
// extension by ".shp" instead of doubling it; other names only lose their
// first blank.
TEST(SaveOverlays, DefaultNameReplacesALayerFilesExtension) {
    const struct {
        const char* layer;
        const char* proposed;
    } cases[] = {
        {"points.shp", "points.shp"},
        {"Nest sites", "Nestsites.shp"},
        {"Nest sites.shp", "Nestsites.shp"},
        {"roads.SHP", "roads.shp"},
        {"track.dxf", "track.shp"},
        {"county.mif", "county.shp"},
        {"fixes.txt", "fixes.shp"},
        {"fixes.CSV", "fixes.shp"},
        {"table.dbf", "table.shp"},
        {"sheet.xls", "sheet.shp"},
        {"map.svg", "map.shp"},
        {"nests.Kml", "nests.shp"},
        // Only an ending extension, and only one of them.
        {"points.shp.txt", "points.shp.shp"},
        {"shp", "shp.shp"},
        {"v1.5", "v1.5.shp"},
        {"data.gpx", "data.gpx.shp"},
        {".shp", "Overlay.shp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSaveOverlayForm::DefaultFileName(QString::fromUtf8(c.layer)).toStdString(), c.proposed) << c.layer;
    // A layer opened from a shapefile is named after the file.
    TDataModuleGlobal module;
    TKVRGISImage canvas;
    std::unique_ptr<TKVRShapeList> layer(module.OpenShapeFile(Gdal + QStringLiteral("points.shp"), nullptr, &canvas, nullptr));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(TSaveOverlayForm::DefaultFileName(layer->Name).toStdString(), "points.shp") << layer->Name.toStdString();
}

TEST(SaveOverlays, DefaultNameFormatsStructureAndOutputChoice) {
    QTemporaryDir dir;
    ReporterScope reporter;
    TDataModuleGlobal module;
    // The save dialog starts in the overlay folder.
    struct FolderScope {
        QString kept = ProgramSettings().OverlayFolder;
        ~FolderScope() { ProgramSettings().OverlayFolder = kept; }
    } folder;
    ProgramSettings().OverlayFolder = dir.path();
    {
        // A layer made from a table through the shared reader and closed again
        // before the saves below, which use the same reader.
        QFile text(dir.filePath(QStringLiteral("fixes.txt")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("ID\tE\tN\r\n1\t500100\t4000200\r\n");
        text.close();
        TKVRShapeList table;
        table.FileType = sftText;
        table.FileName = text.fileName();
        table.FileParameters().Variables().XVariable = QStringLiteral("E");
        table.FileParameters().Variables().YVariable = QStringLiteral("N");
        ASSERT_TRUE(module.ReadLayerFromTable(&table));
    }
    TKVRGISImage canvas;
    std::unique_ptr<TKVRShapeList> layer(module.OpenShapeFile(Gdal + QStringLiteral("points.shp"), nullptr, &canvas, nullptr));
    ASSERT_NE(layer, nullptr);
    layer->Name = QStringLiteral("Nest sites");
    EXPECT_EQ(TSaveOverlayForm::DefaultFileName(QStringLiteral("a/b: c")), QStringLiteral("ab:c.shp").remove(QLatin1Char(':')));

    TSaveOverlayForm form;
    form.SetMapCanvas(&canvas);
    form.show();
    ASSERT_EQ(form.SaveCoverageAsComboBox->count(), 1);
    EXPECT_EQ(form.SaveCoverageAsComboBox->currentIndex(), -1);
    form.SaveCoverageAsComboBox->setCurrentIndex(0);
    EXPECT_EQ(form.ShapeCountTotalLabel->text(), QStringLiteral("4"));
    EXPECT_EQ(form.ShapeTypeLabel->text(), QStringLiteral("Points"));

    // The proposed name; cancelling the structure dialog writes nothing.
    int structureShown = 0;
    form.ExecStructureDialog = [&](TNewDBFile& d) {
        ++structureShown;
        EXPECT_FALSE(d.ComboBoxFileType->isEnabled());
        EXPECT_EQ(d.ButtonSave->text(), QStringLiteral("&Accept"));
        return int(QDialog::Rejected);
    };
    AnswerFileDialog(QStringLiteral("="));
    form.OKButton->click();
    EXPECT_EQ(structureShown, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Nestsites.shp"))));
    // Accepted: Nestsites.shp with every record ("All", the filter put back after).
    form.ExecStructureDialog = [](TNewDBFile&) { return int(QDialog::Accepted); };
    layer->Records()->Filter = QStringLiteral("count > 5");
    layer->Records()->SetFiltered(true);
    const int visible = layer->ShapeCount();
    ASSERT_LT(visible, 4);
    AnswerFileDialog(QStringLiteral("="));
    form.OKButton->click();
    const QString all = RunTool(QStringLiteral("ogrinfo"), {QStringLiteral("-so"), dir.filePath(QStringLiteral("Nestsites.shp")), QStringLiteral("Nestsites")});
    EXPECT_TRUE(all.contains(QStringLiteral("Feature Count: 4"))) << all.toStdString();
    EXPECT_TRUE(layer->Records()->Filtered());
    EXPECT_EQ(layer->ShapeCount(), visible);
    // "Visible" writes the filtered records only.
    form.RadioGroup1->SetItemIndex(1);
    AnswerFileDialog(dir.filePath(QStringLiteral("visible.shp")));
    form.OKButton->click();
    const QString shown = RunTool(QStringLiteral("ogrinfo"), {QStringLiteral("-so"), dir.filePath(QStringLiteral("visible.shp")), QStringLiteral("visible")});
    EXPECT_TRUE(shown.contains(QStringLiteral("Feature Count: %1").arg(visible))) << shown.toStdString();
    // A .kml name writes KML, without the structure question.
    structureShown = 0;
    form.ExecStructureDialog = [&](TNewDBFile&) { ++structureShown; return int(QDialog::Accepted); };
    AnswerFileDialog(dir.filePath(QStringLiteral("nests.kml")));
    form.OKButton->click();
    QFile kml(dir.filePath(QStringLiteral("nests.kml")));
    ASSERT_TRUE(kml.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kml.readAll().contains("<kml"));
    EXPECT_EQ(structureShown, 0);
    // An unknown extension takes the chosen filter's (Data Exchange Format).
    AnswerFileDialog(dir.filePath(QStringLiteral("nests.dat")), 2);
    form.OKButton->click();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("nests.dat.dxf"))));
    EXPECT_TRUE(reporter.rec->Messages.isEmpty()) << reporter.rec->Messages.join('\n').toStdString();

    // A canvas without layers lists nothing, and Save does nothing.
    TKVRGISImage empty;
    form.SetMapCanvas(&empty);
    form.hide();
    form.show();
    EXPECT_EQ(form.SaveCoverageAsComboBox->count(), 0);
    form.OKButton->click();
}
