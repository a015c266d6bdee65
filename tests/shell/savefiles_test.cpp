// Saving from the main window: a workspace save leaves nothing unsaved of the
// layers it wrote, and each kind of save dialog starts in its folder setting or
// where the last dialog of its kind saved in this run.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QElapsedTimer>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "support/WaitUntil.h"

#include "app/shell/MainFormUnit.h"
#include "app/support/SettingsGuard.h"
#include "coords/ProjectionsUnit.h"
#include "data/DatabaseConnection.h"
#include "data/DataSetUnit.h"
#include "data/GISReadWrite.h"
#include "data/TableExport.h"
#include "data/VisualQueryFile.h"
#include "data/XLSTable.h"
#include "data/WorkspaceFormat.h"
#include "data/ui/BufferUnit.h"
#include "data/ui/CloseFilesUnit.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/DownloadFromGPS.h"
#include "data/ui/FieldDefsUnit.h"
#include "data/ui/ShapeListTools.h"
#include "data/ui/TableToolsUnit.h"
#include "data/ui/SQLQueryForm.h"
#include "data/ui/SaveOverlay.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/ErrorReportForm.h"
#include "display/ui/FrameDataGrid.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRDataGrid.h"
#include "display/ui/PrinterFunctions.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SaveFileUnit.h"
#include "display/ui/SelectedShapesFrame.h"
#include "homerange/MCP.h"
#include "homerange/ui/HabitatWidgets.h"
#include "homerange/ui/HomeRangeDialogSupport.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "model/support/geometry_fixtures.h"
#include "settings/ProgramIniFile.h"
#include "settings/ProgramPaths.h"
#include "data/support/GpsSimulator.h"
#include "data/support/PgTestServer.h"
#include "support/ShellWindow.h"

using namespace geofix;

namespace {

using SaveEnv = TShellEnv;

struct Window : TShellWindow {
    QString Folder(const char* name) const {
        const QString path = env.dir.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        return QDir(path).absolutePath();
    }
};

// Writes ten points as a shapefile with a text column.
void WritePoints(const QString& file) {
    TKVRShapeList points;
    points.ShapeType = stPoint;
    const double xy[][2] = {{7, 18}, {17, 4}, {11, 19}, {15, 20}, {18, 2}, {19, 0}, {15, 8}, {17, 7}, {6, 15}, {17, 17}};
    AddColumn(points, "SEX", ftString)->SetWidth(4);
    for (const auto& p : xy) SetCell(points, AddPoint(points, p[0], p[1]), "SEX", QStringLiteral("F"));
    TKVRGISReadWrite writer;
    writer.SetFileType(sftShapeFile);
    writer.ExportFileName = file;
    writer.SetShapeList(&points);
    ASSERT_TRUE(writer.Write());
    writer.SetShapeList(nullptr);
}

// Answers the next modal file dialog once it shows: notes the folder it starts
// in and chooses `file` (cancels when empty). Any other modal window is closed
// and noted instead.
void AnswerFileDialog(QString* startedIn, const QString& file, int tries = 200) {
    QTimer::singleShot(10, [startedIn, file, tries] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            if (modal) {
                *startedIn = QStringLiteral("(not a file dialog: ") + modal->windowTitle() + QLatin1Char(')');
                modal->close();
            } else if (tries > 0) {
                AnswerFileDialog(startedIn, file, tries - 1);
            }
            return;
        }
        *startedIn = dialog->directory().absolutePath();
        if (file.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(file);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace

// ---- A workspace save writes layers whole ----------------------------------------------

// A field session: a shapefile whose table was edited and two home ranges made
// from it. The workspace writes all three; Close Files then closes them without
// asking about unsaved changes, and the edit is in the workspace's files.
TEST(SaveFiles, WorkspaceSaveLeavesTheWrittenLayersSaved) {
    Window w;
    ProgramSettings().ConfirmWorkspaceOverwrite = false;
    const QString data = w.Folder("data");
    const QString folder = w.Folder("workspace");
    WritePoints(data + QStringLiteral("/deer.shp"));
    TKVRGISImage* canvas = w.form->CurrentCanvas();
    TKVRShapeList* deer = w.form->OpenOverlayFile(data + QStringLiteral("/deer.shp"));
    ASSERT_NE(deer, nullptr);
    w.form->AddLayerToWindow(deer);
    EXPECT_FALSE(deer->Modified || deer->Records()->Modified()) << "a layer just read has nothing unsaved";
    // An edit of a cell, as the grid makes it.
    SetCell(*deer, deer->ShapeAt(3), "SEX", QStringLiteral("M"));
    TMinimumConvexPolygon mcp;
    mcp.PlaceLayer = [canvas](TKVRShapeList* source, TKVRShapeList* layer) { PlaceAfterSource(canvas, source, layer); };
    ASSERT_NE(mcp.AddMCPLayer(deer, 100, 0), nullptr);
    ASSERT_NE(mcp.AddMCPLayer(deer, 50, 0), nullptr);
    ASSERT_EQ(canvas->LayerCount(), 3);
    for (TKVRShapeList* layer : canvas->ShapeLists)
        ASSERT_TRUE(layer->Modified || layer->Records()->Modified()) << layer->Name.toStdString() << ": unsaved before";

    const QString wsp = folder + QStringLiteral("/field.wsp");
    w.form->ChooseSaveFile = [&](const QString&, const QString&, const QString&) { return wsp; };
    w.form->SaveWorkspaceMenuItemClick();
    std::vector<TWorkspaceEntry> entries;
    QStringList errors;
    ASSERT_TRUE(ReadWorkspaceFile(wsp, entries, errors));
    ASSERT_EQ(entries.size(), 3u);
    for (const TWorkspaceEntry& e : entries)
        EXPECT_EQ(QFileInfo(e.File).absolutePath(), folder) << e.File.toStdString() << ": written into the workspace";

    // Close Files: Select All, Close Files.
    w.env.reporter->Clear();
    w.answer = [](QDialog& d) {
        if (auto* close = dynamic_cast<TCloseFiles*>(&d)) {
            close->CheckBoxSelectAll->click();
            close->ButtonClose->click();
        }
        return int(QDialog::Accepted);
    };
    w.form->CloseFiles1Click();
    EXPECT_TRUE(w.env.reporter->Questions.isEmpty()) << w.env.reporter->Questions.join('|').toStdString();
    EXPECT_EQ(canvas->LayerCount(), 0);

    // The edited cell came back from the workspace's copy of the points.
    w.answer = nullptr;
    EXPECT_EQ(w.form->OpenWorkspace(wsp), 3);
    TKVRShapeList* back = nullptr;
    for (TKVRShapeList* layer : canvas->ShapeLists)
        if (layer->ShapeType == stPoint) back = layer;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Cell(*back, "SEX", 3).trimmed(), QStringLiteral("M"));
}

// ---- Start folders -------------------------------------------------------------------

// Each kind of save dialog, opened for real: it starts in its folder setting
// when that names a folder, else where the last dialog of its kind saved in
// this run, else in the home folder. The kinds keep their folders apart.
TEST(SaveFiles, SaveDialogsStartInTheirSettingOrTheirLastFolder) {
    Window w;
    TKVRShapeList* layer = new TKVRShapeList();
    layer->Name = QStringLiteral("deer");
    layer->ShapeType = stPoint;
    static_cast<TKVRPointShape*>(layer->NewShape())->SetPointXY(1, 2);
    static_cast<TKVRPointShape*>(layer->NewShape())->SetPointXY(3, 5);
    w.form->CurrentCanvas()->AddShapeList(layer);
    w.dataModule->OnConfirmTableStructure = [](TKVRDataFields*, const QString&) { return false; };
    TProgramSettings& s = ProgramSettings();

    struct Kind {
        const char* name;
        QString* setting;                        // its folder setting, or none
        std::function<void()> open;              // opens the dialog for real
        const char* file;                        // the name chosen in it
    };
    TFormGenericResults results(w.form.get());
    const std::vector<Kind> kinds = {
        {"workspace", &s.WorkspaceFolder, [&] { w.form->SaveWorkspaceMenuItemClick(); }, "set.wsp"},
        {"layer", &s.OverlayFolder,
         [&] {
             TSaveOverlayForm dialog(w.form.get());
             dialog.SetMapCanvas(w.form->CurrentCanvas());
             dialog.show();
             dialog.SaveCoverageAsComboBox->setCurrentIndex(0);
             dialog.OKButtonClick();
         },
         "deer.dxf"},
        {"picture", &s.OpenFolder,
         [&] {
             TSaveFile dialog(w.form.get());
             dialog.SetCanvas(w.form->CurrentCanvas());
             dialog.ExecDialog = [](QDialog&) { return int(QDialog::Rejected); };
             dialog.BitBtnSaveAsGrahicClick();
         },
         "map.bmp"},
        {"table", &s.OpenFolder, [&] { w.dataModule->SaveDataTable(nullptr, layer->Table()); }, "deer.dbf"},
        {"results", nullptr, [&] { results.FrameResults->FrameData->ToolButtonSaveAs->click(); }, "table.txt"},
    };
    const QString home = QDir::homePath();
    const QString set = w.Folder("setting");
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const QString first = w.Folder((std::string(k.name) + "-first").c_str());
        const QString second = w.Folder((std::string(k.name) + "-second").c_str());
        int saved = 0;
        auto run = [&](const QString& setting, const QString& chooseIn) {
            if (k.setting) *k.setting = setting;
            QString started;
            // A new file each time: no question about replacing one.
            const QString file = QStringLiteral("%1/%2-%3").arg(chooseIn).arg(++saved).arg(QString::fromLatin1(k.file));
            AnswerFileDialog(&started, chooseIn.isEmpty() ? QString() : file);
            k.open();
            QApplication::processEvents();
            return started;
        };
        // No setting, nothing saved yet: the home folder.
        EXPECT_EQ(run(QString(), first), home);
        // No setting: where the last one saved.
        EXPECT_EQ(run(QString(), second), first);
        // A cancelled dialog changes nothing.
        EXPECT_EQ(run(QString(), QString()), second);
        EXPECT_EQ(run(w.env.dir.filePath(QStringLiteral("gone")), QString()), second);
        if (k.setting) {
            // The setting comes first.
            EXPECT_EQ(run(set, first), set);
            EXPECT_EQ(run(QString(), QString()), first);
        }
    }
}

// A results window's report Save is a results save: it starts where results
// were last saved, not in the folder of the last picture save, and the next
// results save starts where the report went.
TEST(SaveFiles, ReportSaveStartsWhereResultsWereLastSaved) {
    Window w;
    ProgramPaths::ForgetFolders();
    TKVRShapeList* layer = new TKVRShapeList();
    layer->ShapeType = stPoint;
    static_cast<TKVRPointShape*>(layer->NewShape())->SetPointXY(1, 2);
    w.form->CurrentCanvas()->AddShapeList(layer);
    TFormGenericResults results(w.form.get());
    results.AddLine(QStringLiteral("Home range"));
    const QString tables = w.Folder("tables"), pictures = w.Folder("pictures"), reports = w.Folder("reports");
    QString started;
    AnswerFileDialog(&started, tables + QStringLiteral("/t.txt"));
    results.FrameResults->FrameData->ToolButtonSaveAs->click();
    TSaveFile picture(w.form.get());
    picture.SetCanvas(w.form->CurrentCanvas());
    picture.ExecDialog = [](QDialog&) { return int(QDialog::Rejected); };
    AnswerFileDialog(&started, pictures + QStringLiteral("/map.bmp"));
    picture.BitBtnSaveAsGrahicClick();
    QApplication::processEvents();
    ASSERT_EQ(started, QDir::homePath()) << "the picture save has a folder of its own";

    AnswerFileDialog(&started, reports + QStringLiteral("/report.txt"));
    results.FrameResults->FrameMemo->ButtonSave->click();
    QApplication::processEvents();
    EXPECT_EQ(started, tables);
    EXPECT_TRUE(QFileInfo::exists(reports + QStringLiteral("/report.txt")));
    AnswerFileDialog(&started, QString());
    results.FrameResults->FrameData->ToolButtonSaveAs->click();
    QApplication::processEvents();
    EXPECT_EQ(started, reports);
}

// Each of the main window's open dialogs, opened for real, follows the same
// rule: its folder setting when that names a folder, else the folder of the
// last file a dialog of its kind opened in this run, else the home folder,
// never the folder the program was started from. Opening a workspace leaves
// the workspace folder setting alone.
TEST(SaveFiles, OpenDialogsStartInTheirSettingOrTheirLastFolder) {
    Window w;
    TProgramSettings& s = ProgramSettings();
    // A workspace naming one point layer.
    const QString source = w.Folder("source");
    WritePoints(source + QStringLiteral("/deer.shp"));
    struct Kind {
        const char* name;
        QString* setting;                             // its folder setting
        std::function<void()> open;                   // opens the dialog for real
        std::function<void(const QString&)> make;     // writes a file it can open
        const char* file;
        bool sharesTheKindBefore = false; // the run's folders are forgotten first
    };
    const auto points = [](const QString& file) { WritePoints(file); };
    const std::vector<Kind> kinds = {
        {"data", &s.OpenFolder, [&] { w.form->OpenDataFile1Click(); }, points, "deer.shp"},
        {"vector", &s.OverlayFolder, [&] { w.form->OpenOverlayFile1Click(); }, points, "deer.shp"},
        {"image", &s.OpenFolder, [&] { w.form->OpenImageFile1Click(); },
         [](const QString& file) {
             QImage picture(8, 8, QImage::Format_RGB32);
             picture.fill(Qt::darkGreen);
             ASSERT_TRUE(picture.save(file));
         },
         "map.png"},
        {"workspace", &s.WorkspaceFolder, [&] { w.form->OpenWorkspaceMenuItemClick(); },
         [&](const QString& file) {
             QString error;
             ASSERT_TRUE(WriteWorkspaceFile(file, {QStringLiteral("File=%1/deer.shp,Caption=deer").arg(source)}, error))
                 << error.toStdString();
         },
         "set.wsp"},
        // The data module's own workspace dialog is the same kind of dialog.
        {"data module workspace", &s.WorkspaceFolder,
         [&] {
             w.dataModule->BrowseWorkspace(w.form->CurrentCanvas(), nullptr, nullptr,
                                           [](const TTableDescriptor&, TKVRDataSet*) { return nullptr; });
         },
         [&](const QString& file) {
             QString error;
             ASSERT_TRUE(WriteWorkspaceFile(file, {QStringLiteral("File=%1/deer.shp,Caption=deer").arg(source)}, error))
                 << error.toStdString();
         },
         "set.wsp", true},
    };
    const std::string home = QDir::homePath().toStdString();
    const QString set = w.Folder("open-setting");
    ASSERT_NE(QDir::currentPath().toStdString(), home);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        if (k.sharesTheKindBefore) ProgramPaths::ForgetFolders();
        const QString first = w.Folder((std::string("open-") + k.name + "-first").c_str());
        const QString second = w.Folder((std::string("open-") + k.name + "-second").c_str());
        int opened = 0;
        auto run = [&](const QString& setting, const QString& chooseIn) {
            *k.setting = setting;
            QString file;
            if (!chooseIn.isEmpty()) {
                file = QStringLiteral("%1/%2-%3").arg(chooseIn).arg(++opened).arg(QString::fromLatin1(k.file));
                k.make(file);
            }
            QString started;
            AnswerFileDialog(&started, file);
            k.open();
            QApplication::processEvents();
            // Only a workspace save changes the workspace folder.
            EXPECT_EQ(k.setting->toStdString(), setting.toStdString());
            return started.toStdString();
        };
        // No setting, nothing opened yet: the home folder.
        EXPECT_EQ(run(QString(), first), home);
        // No setting: where the last one opened a file.
        EXPECT_EQ(run(QString(), second), first.toStdString());
        // A cancelled dialog changes nothing, nor does a setting that names no folder.
        EXPECT_EQ(run(QString(), QString()), second.toStdString());
        EXPECT_EQ(run(w.env.dir.filePath(QStringLiteral("gone")), QString()), second.toStdString());
        // The setting comes first.
        EXPECT_EQ(run(set, first), set.toStdString());
        EXPECT_EQ(run(QString(), QString()), first.toStdString());
    }
    EXPECT_TRUE(w.env.reporter->Messages.isEmpty()) << w.env.reporter->Messages.join('\n').toStdString();
}

// ---- Every writer and every target it can not write ---------------------------------------

namespace {

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QMap<QString, QByteArray> Contents(const QString& folder) {
    QMap<QString, QByteArray> out;
    for (const QString& name : Entries(folder)) {
        QFile f(QDir(folder).filePath(name));
        out[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(a folder)");
    }
    return out;
}

constexpr QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kReadOnlyFolder = kReadOnly | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
constexpr QFile::Permissions kOpenFolder = kReadOnlyFolder | QFile::WriteOwner | QFile::WriteUser;

// What the user was shown: every message and every question but the one that
// asks before replacing a shapefile's table.
QStringList Shown(const TRecordingReporter& r) {
    QStringList out = r.Messages;
    for (const QString& q : r.Questions)
        if (!q.contains(QStringLiteral("allready exists"))) out << q;
    return out;
}

} // namespace

// Each format the program writes, through the path its command takes, saved
// (a) into a folder that does not exist, (b) into a write-protected folder,
// (c) under a name a folder has, and (d) over a write-protected file of its own.
// Each save fails with exactly one message that names the file and the reason;
// nothing is left behind (no temporary, no backup), and the old file stays
// byte for byte. A folder or file whose permission bits give no one write
// access counts as write-protected also for the administrator, so the rows run
// the same as root (as the test script may) and as a user. Each row's first
// save of case (d) is a plain save that must work and writes the whole set.
TEST(SaveFiles, EveryWriterRefusesATargetItCanNotWriteWithOneMessageAndLeavesNothing) {
    Window w;
    TDataModuleGlobal& dm = *w.dataModule;
    // A point layer read from a shapefile with a projection file, on the canvas and in the grid.
    const QString data = w.Folder("data");
    {
        TKVRShapeList sites;
        sites.ShapeType = stPoint;
        AddColumn(sites, "NAME", ftString)->SetWidth(12);
        AddColumn(sites, "COUNT", ftInteger)->SetWidth(6);
        const double xy[][2] = {{512000, 4100000}, {512500, 4100800}, {513100, 4100300}};
        int n = 0;
        for (const auto& p : xy) {
            TKVRPointShape* point = AddPoint(sites, p[0], p[1]);
            SetCell(sites, point, "NAME", QStringLiteral("Nest %1").arg(++n));
            SetCell(sites, point, "COUNT", QString::number(n * 4));
        }
        ASSERT_TRUE(ReadProjectionFile(sites.ProjectionSlot(), QStringLiteral(OSTREL_TEST_DATA "/coords/utm11n_esri.prj")));
        sites.ProjectionKnown = true;
        TKVRGISReadWrite writer;
        writer.SetFileType(sftShapeFile);
        writer.ExportFileName = data + QStringLiteral("/sites.shp");
        writer.SetShapeList(&sites);
        ASSERT_TRUE(writer.Write());
        writer.SetShapeList(nullptr);
    }
    TKVRShapeList* layer = w.form->OpenOverlayFile(data + QStringLiteral("/sites.shp"));
    ASSERT_NE(layer, nullptr);
    w.form->AddLayerToWindow(layer);
    ASSERT_TRUE(layer->ProjectionKnown);
    TKVRGISImage* canvas = w.form->CurrentCanvas();

    const auto writeLayer = [&](TKVRShapeFileType type) {
        return [&dm, layer, type](const QString& path) {
            TKVRGISReadWrite& rw = dm.GISReadWrite;
            rw.SetShapeList(layer);
            rw.SetFileType(type);
            rw.ImportFileName = layer->FileName;
            rw.ExportFileName = path;
            const bool ok = rw.Write();
            rw.SetShapeList(nullptr);
            return ok;
        };
    };
    const auto saveTable = [&](const QString& path) { return dm.SaveTableByExtension(layer->Table(), path); };
    TFrameChart chart;
    ASSERT_TRUE(chart.AddSeries(QStringLiteral("Nests"), 0));
    chart.FillSeriesFromList({4, 8, 12}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, chart.GetSeries(0));
    TQueryForm query;
    query.SetSqlText(QStringLiteral("SELECT NAME FROM sites"));
    QTreeWidget habitat;
    habitat.setColumnCount(2);
    habitat.setHeaderLabels({QStringLiteral("Habitat"), QStringLiteral("Used")});
    habitat.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Marsh"), QStringLiteral("7")}));
    TFrameKVRData results;
    results.DataGrid->SetDataFields(layer->Table());

    struct Row {
        const char* name;
        const char* file;
        std::function<bool(const QString&)> save; // the command's own path; false when not saved
        QStringList written = {};                   // the whole set a plain save writes
    };
    const std::vector<Row> rows = {
        {"shapefile", "sites.shp", writeLayer(sftShapeFile),
         {"sites.cpg", "sites.dbf", "sites.prj", "sites.shp", "sites.shx"}},
        {"layer as text", "sites.txt", writeLayer(sftText)},
        {"DXF", "sites.dxf", writeLayer(sftDXF)},
        {"KML", "sites.kml", writeLayer(sftKeyholeXML)},
        {"SVG", "sites.svg", writeLayer(sftSVG)},
        {"table as dBase", "table.dbf", saveTable, {"table.cpg", "table.dbf"}},
        {"table as Excel", "table.xls", saveTable},
        {"table as text", "table.txt", saveTable},
        {"table as HTML", "table.htm", saveTable},
        {"table as shapefile", "table.shp", saveTable, {"table.cpg", "table.dbf", "table.prj", "table.shp", "table.shx"}},
        {"workspace", "maps.wsp", [&](const QString& path) { return w.form->SaveWorkspace(path); }},
        {"query file", "query.vqf", [&](const QString& path) { return query.SaveVisualQuery(path); }},
        {"map as bitmap", "map.bmp", [&](const QString& path) { return canvas->SaveToBitmapFile(path, 120, 90, false); }},
        {"map as JPEG", "map.jpg",
         [&](const QString& path) { return canvas->SaveToJPEGFile(path, 120, false, false, false, 0, 0, 75); }},
        {"map as metafile", "map.emf", [&](const QString& path) { return canvas->SaveToMetafileFile(path); }},
        {"map printed to PDF", "map.pdf",
         [&](const QString& path) {
             QPrinter printer(QPrinter::ScreenResolution);
             printer.setOutputFormat(QPrinter::PdfFormat);
             printer.setOutputFileName(path);
             return TKVRPrinter().PrintMap(printer, QString(), QString(), canvas, layer->GetExtent(), {10, 10, 10, 10});
         }},
        {"chart as bitmap", "chart.bmp", [&](const QString& path) { return chart.SaveChart(path, QSize(160, 100)); }},
        {"chart as metafile", "chart.emf", [&](const QString& path) { return chart.SaveChart(path, QSize(160, 100)); }},
        {"report text", "report.txt",
         [&](const QString& path) {
             QString error;
             if (TextFileFunctions::SaveReportText(QStringLiteral("Nests: 3\n"), path, error)) return true;
             ReportError(error, TMessageKind::mkWarning); // as the report's Save shows it
             return false;
         }},
        {"grid as text", "grid.txt", [&](const QString& path) { return w.form->DataGrid->SaveToTextFile(path); }},
        {"grid as HTML", "grid.htm", [&](const QString& path) { return w.form->DataGrid->SaveToHtmlFile(path); }},
        {"results table as dBase", "results.dbf", [&](const QString& path) { return results.SaveAsDbf(path); },
         {"results.cpg", "results.dbf"}},
        {"habitat sheet", "habitat.txt",
         [&](const QString& path) {
             QString message;
             if (SaveHabitatTable(&habitat, false, path, &message)) return true;
             ReportError(message);
             return false;
         }},
    };

    const QString root = w.Folder("targets");
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString base = QStringLiteral("%1/%2").arg(root).arg(++index);
        ASSERT_TRUE(QDir().mkpath(base));
        const QString file = QString::fromLatin1(row.file);
        const QStringList whole = row.written.isEmpty() ? QStringList{file} : row.written;
        TRecordingReporter& rec = *w.env.reporter;
        // One failed save: exactly one message naming the file and the reason.
        auto refused = [&](const QString& path, const char* reason) {
            rec.Clear();
            EXPECT_FALSE(row.save(path));
            const QStringList shown = Shown(rec);
            ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral("\n----\n")).toStdString();
            EXPECT_TRUE(shown[0].contains(QFileInfo(path).fileName())) << shown[0].toStdString();
            EXPECT_TRUE(shown[0].contains(QLatin1String(reason))) << shown[0].toStdString();
        };

        // (a) A folder that does not exist: it is not made.
        const QString a = base + QStringLiteral("/a");
        QDir().mkpath(a);
        refused(a + QStringLiteral("/nodir/") + file, "No such file or directory");
        EXPECT_TRUE(Entries(a).isEmpty()) << Entries(a).join(' ').toStdString();

        // (b) A write-protected folder.
        const QString b = base + QStringLiteral("/b");
        QDir().mkpath(b);
        QFile::setPermissions(b, kReadOnlyFolder);
        refused(b + QLatin1Char('/') + file, "Permission denied");
        QFile::setPermissions(b, kOpenFolder);
        EXPECT_TRUE(Entries(b).isEmpty()) << Entries(b).join(' ').toStdString();

        // (c) A folder of that name, which keeps what it holds.
        const QString c = base + QStringLiteral("/c");
        QDir().mkpath(c + QLatin1Char('/') + file);
        QFile keep(c + QLatin1Char('/') + file + QStringLiteral("/keep.txt"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("keep");
        keep.close();
        refused(c + QLatin1Char('/') + file, "Is a directory");
        EXPECT_EQ(Entries(c), QStringList{file});
        EXPECT_TRUE(QFile::exists(keep.fileName()));

        // (d) A plain save writes the whole set; made write-protected, the set is
        // refused and stays byte for byte.
        const QString d = base + QStringLiteral("/d");
        QDir().mkpath(d);
        rec.Clear();
        ASSERT_TRUE(row.save(d + QLatin1Char('/') + file)) << rec.Messages.join('\n').toStdString();
        EXPECT_TRUE(Shown(rec).isEmpty()) << Shown(rec).join('\n').toStdString();
        EXPECT_EQ(Entries(d), whole);
        for (const QString& name : Entries(d)) QFile::setPermissions(d + QLatin1Char('/') + name, kReadOnly);
        const QMap<QString, QByteArray> before = Contents(d);
        refused(d + QLatin1Char('/') + file, "Permission denied");
        EXPECT_EQ(Contents(d), before);
        for (const QString& name : Entries(d))
            QFile::setPermissions(d + QLatin1Char('/') + name, kReadOnly | QFile::WriteOwner | QFile::WriteUser);
    }
}

// ---- Every kind of layer saved as a shapefile ---------------------------------------------

namespace {

// A layer as GDAL reads it (ogrinfo -al -ro): its fields in order with their
// types, and per feature the values by field name and the geometry text.
struct TOgrFeature {
    QMap<QString, QString> Values; // by field name in lower case
    QString Geometry;
};
struct TOgrLayer {
    QStringList Fields;
    QMap<QString, QString> Types; // by field name in lower case
    QList<TOgrFeature> Features;
    QString Text;
};

TOgrLayer Ogr(const QString& source, const QStringList& extra = {}) {
    TOgrLayer out;
    QProcess p;
    p.start(QStringLiteral("ogrinfo"), QStringList{QStringLiteral("-al"), QStringLiteral("-ro")} + extra + QStringList{source});
    p.waitForFinished(60000);
    out.Text = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    static const QRegularExpression field(QStringLiteral("^(\\S+): (String|Integer|Integer64|Real|Date|DateTime|Time) \\("));
    static const QRegularExpression value(QStringLiteral("^  (\\S+) \\((\\w+)\\) = (.*)$"));
    static const QRegularExpression geometry(QStringLiteral("^  ((POINT|MULTIPOINT|LINESTRING|MULTILINESTRING|POLYGON|MULTIPOLYGON).*)$"));
    for (const QString& line : out.Text.split(QLatin1Char('\n'))) {
        QRegularExpressionMatch m;
        if (line.startsWith(QLatin1String("OGRFeature("))) {
            out.Features.append(TOgrFeature());
        } else if (out.Features.isEmpty() && (m = field.match(line)).hasMatch()) {
            out.Fields << m.captured(1);
            out.Types[m.captured(1).toLower()] = m.captured(2);
        } else if (!out.Features.isEmpty() && (m = value.match(line)).hasMatch()) {
            out.Features.last().Values[m.captured(1).toLower()] = m.captured(3) == QLatin1String("(null)") ? QString() : m.captured(3);
        } else if (!out.Features.isEmpty() && (m = geometry.match(line)).hasMatch()) {
            out.Features.last().Geometry = m.captured(1);
        }
    }
    return out;
}

// Equal as numbers when both are numbers, as dates when both are dates, else as trimmed texts.
bool SameValue(const QString& a, const QString& b) {
    bool na = false, nb = false;
    const double x = a.trimmed().toDouble(&na), y = b.trimmed().toDouble(&nb);
    if (na && nb) return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
    static const QRegularExpression date(QStringLiteral("^(\\d{4})[-/](\\d{2})[-/](\\d{2})"));
    const auto da = date.match(a.trimmed()), db = date.match(b.trimmed());
    if (da.hasMatch() && db.hasMatch()) return da.captured(0).remove(QRegularExpression("[-/]")) == db.captured(0).remove(QRegularExpression("[-/]"));
    return a.trimmed() == b.trimmed();
}

// The name a column has in a dBase table: ASCII letters upper-cased, blanks as
// "_", other characters dropped, at most ten kept.
QString DbaseName(const QString& name) {
    QString out;
    for (QChar c : name) {
        if (out.size() == 10) break;
        const QChar u = c.toUpper();
        if (c == QLatin1Char(' ')) out += QLatin1Char('_');
        else if ((u >= QLatin1Char('A') && u <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_'))
            out += u;
    }
    return out;
}

// A cell as the shapefile should hold it: a date as yyyy/MM/dd, a number of a
// column with decimals to those decimals, every other value as stored.
QString LayerValue(TKVRDataField* f, TKVRDataRecord* r) {
    const QString raw = r->GetRawValue(f->Index());
    if (raw.isEmpty()) return QString();
    if (f->FieldType() == ftDate) return SerialToDateTime(f->DateTimeOf(raw)).date().toString(QStringLiteral("yyyy/MM/dd"));
    if ((f->FieldType() == ftFloat || f->FieldType() == ftCurrency || f->FieldType() == ftBCD) && f->Decimals > 0)
        return QString::number(f->FloatOf(raw), 'f', f->Decimals);
    return raw;
}

// The saved shapefile holds the layer: one feature per record, the layer's
// visible columns in order, each value, and each point where the layer has it.
void ExpectHoldsTheLayer(const TOgrLayer& saved, TKVRShapeList* layer) {
    std::vector<TKVRDataField*> columns;
    QStringList names;
    for (int i = 0; i < layer->Table()->FieldCount(); ++i)
        if (TKVRDataField* f = layer->Table()->Fields(i); f->Visible) {
            columns.push_back(f);
            names << DbaseName(f->Name());
        }
    ASSERT_EQ(saved.Fields, names) << saved.Text.left(3000).toStdString();
    const auto& view = layer->Records()->ActiveList();
    ASSERT_EQ(saved.Features.size(), qsizetype(view.size())) << saved.Text.left(3000).toStdString();
    for (std::size_t r = 0; r < view.size(); ++r) {
        const TOgrFeature& feature = saved.Features[qsizetype(r)];
        for (TKVRDataField* f : columns) {
            const QString ours = LayerValue(f, view[r]), theirs = feature.Values.value(DbaseName(f->Name()).toLower());
            EXPECT_TRUE(SameValue(ours, theirs)) << "record " << r << ", " << f->Name().toStdString() << ": layer "
                                                 << ours.toStdString() << ", file " << theirs.toStdString();
        }
        if (auto* point = dynamic_cast<TKVRPointShape*>(view[r]->Shape)) {
            const TDoublePoint xy = point->PointXY();
            static const QRegularExpression pointText(QStringLiteral("^POINT \\(([-0-9.e+]+) ([-0-9.e+]+)"));
            const auto m = pointText.match(feature.Geometry);
            ASSERT_TRUE(m.hasMatch()) << feature.Geometry.toStdString();
            EXPECT_TRUE(SameValue(m.captured(1), QString::number(xy.X, 'g', 17))) << feature.Geometry.toStdString();
            EXPECT_TRUE(SameValue(m.captured(2), QString::number(xy.Y, 'g', 17))) << feature.Geometry.toStdString();
        } else if (view[r]->Shape) {
            EXPECT_FALSE(feature.Geometry.isEmpty()) << "record " << r;
        }
    }
}

// The saved shapefile holds the source's rows as GDAL reads the source: every
// source column (by name, ignoring case, cut to ten characters) with its values.
void ExpectHoldsTheSource(const TOgrLayer& saved, const TOgrLayer& source) {
    ASSERT_FALSE(source.Features.isEmpty()) << source.Text.left(2000).toStdString();
    ASSERT_EQ(saved.Features.size(), source.Features.size());
    for (qsizetype r = 0; r < source.Features.size(); ++r)
        for (const QString& name : source.Fields) {
            const QString key = DbaseName(name).toLower();
            ASSERT_TRUE(saved.Types.contains(key)) << name.toStdString() << " is not in " << saved.Fields.join(' ').toStdString();
            const QString a = source.Features[r].Values.value(name.toLower()), b = saved.Features[r].Values.value(key);
            EXPECT_TRUE(SameValue(a, b)) << "row " << r << ", " << name.toStdString() << ": source " << a.toStdString()
                                         << ", saved " << b.toStdString();
        }
}

} // namespace

// Every kind of layer the program makes, saved as a shapefile as File > Save >
// "Currently Selected File" saves it, is read back by GDAL with its ".dbf": the
// layer's rows, columns and values, and, for a layer read from a file or a
// database, the source's values as GDAL reads the source. Sources from GDAL
// (ogr2ogr) where it writes the format; the database through GDAL's SQLite driver.
TEST(SaveFiles, EveryKindOfLayerSavesAsAShapefileWithItsTable) {
    if (QStandardPaths::findExecutable(QStringLiteral("ogrinfo")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ogr2ogr")).isEmpty())
        GTEST_SKIP() << "GDAL's ogrinfo and ogr2ogr are not installed";
    Window w;
    TDataModuleGlobal& dm = *w.dataModule;
    InstallTableToolServices(&dm); // as the program does at start-up
    TKVRGISImage* canvas = w.form->CurrentCanvas();
    const QString src = w.Folder("sources");
    const QString out = w.Folder("saved");
    // Tables open as points on East and North without the File Variables dialog.
    TProgramSettings& settings = ProgramSettings();
    settings.UseStoredVars = true;
    settings.XVariables = QStringLiteral("East");
    settings.YVariables = QStringLiteral("North");
    settings.DateVariable.clear();
    const TLayerBuilder builder = [&](const TTableDescriptor& d, TKVRDataSet* ds) {
        return w.form->BuildLayerFromTable(d.Name, d.FileKind, ds);
    };
    const auto opened = [&](TKVRShapeList* layer) {
        if (layer) w.form->AddLayerToWindow(layer);
        return layer;
    };

    // The sightings, as a comma-separated file GDAL turns into the other formats.
    const QString csv = src + QStringLiteral("/fixes.csv");
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Animal,East,North,Count,Weight\n"
                "elk,512000.5,4100000.25,4,212.75\n"
                "deer,512100,4100100,8,61.5\n"
                "lynx,512200.75,4100200,12,18.125\n");
    }
    const auto gdal = [](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("ogr2ogr"), args);
        p.waitForFinished(60000);
        return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
    };
    // dBase: ogr2ogr -f "ESRI Shapefile" -oo AUTODETECT_TYPE=YES fixes.dbf fixes.csv
    ASSERT_EQ(gdal({"-f", "ESRI Shapefile", "-oo", "AUTODETECT_TYPE=YES", src + "/fixes.dbf", csv}), QString());
    // SQLite: ogr2ogr -f SQLite -oo AUTODETECT_TYPE=YES -nln Fixes fixes.sqlite fixes.csv
    ASSERT_EQ(gdal({"-f", "SQLite", "-oo", "AUTODETECT_TYPE=YES", "-nln", "Fixes", src + "/fixes.sqlite", csv}), QString());
    // Tab-separated text and a workbook (GDAL reads both back as the source).
    {
        QFile f(src + QStringLiteral("/fixes.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Animal\tEast\tNorth\tCount\tWeight\n"
                "elk\t512000.5\t4100000.25\t4\t212.75\n"
                "deer\t512100\t4100100\t8\t61.5\n"
                "lynx\t512200.75\t4100200\t12\t18.125\n");
    }
    {
        auto dbf = Ogr(src + QStringLiteral("/fixes.dbf"));
        ASSERT_EQ(dbf.Features.size(), 3) << dbf.Text.toStdString();
        TKVRDataFields sheet;
        const char* names[] = {"Animal", "East", "North", "Count", "Weight"};
        const std::uint8_t types[] = {ftString, ftFloat, ftFloat, ftInteger, ftFloat};
        for (int i = 0; i < 5; ++i) {
            auto* f = new TKVRDataField(&sheet);
            f->SetName(QString::fromLatin1(names[i]));
            f->SetFieldType(types[i]);
        }
        for (const TOgrFeature& row : dbf.Features) {
            sheet.AppendRecord();
            for (int i = 0; i < 5; ++i)
                sheet.SetCellText(sheet.RecordCount() - 1, i, row.Values.value(QString::fromLatin1(names[i]).toLower()).trimmed());
        }
        QString error;
        ASSERT_TRUE(ExportTableToExcel(src + QStringLiteral("/fixes.xls"), &sheet, error)) << error.toStdString();
    }
    // The database: the whole table through a query file, and the query builder's export of a query.
    TConnectionParams sqlite;
    sqlite.Kind = TDatabaseKind::dkSQLite;
    sqlite.Database = src + QStringLiteral("/fixes.sqlite");
    {
        TVisualQueryFile vqf;
        for (int r = 0; r < kVqfGridRows; ++r) vqf.GridRows.append(QStringList{QString()});
        vqf.ConnectionString = sqlite.ConnectionString();
        vqf.SqlText = QStringLiteral("SELECT * FROM Fixes");
        WriteVisualQueryFile(src + QStringLiteral("/fixes.vqf"), vqf);
    }
    const QString exportSql = QStringLiteral("SELECT animal, east, north, weight FROM Fixes WHERE count > 5");

    // A unit on a pseudo-terminal with two waypoints.
    gpssim::TGpsSimulator unit;
    ASSERT_TRUE(unit.Ok());
    unit.Protocols = {"A010", "A100", "D110"};
    unit.Records = {{35, gpssim::D110({"NEST 1", 45.5, -73.25, "", 0, 0}), {}, {}},
                    {35, gpssim::D110({"TRAP 2", -12.125, 130.5, "", 0, 0}), {}, {}}};

    struct Kind {
        const char* name;
        std::function<TKVRShapeList*()> make; // the layer as the program makes it
        QString source;                       // what GDAL reads as the layer's source, if any
        QStringList sourceOptions = {};
    };
    TKVRShapeList* shapefile = nullptr;
    const std::vector<Kind> kinds = {
        {"shapefile",
         [&] {
             for (const char* ext : {"shp", "shx", "dbf"})
                 QFile::copy(QStringLiteral(OSTREL_TEST_DATA "/formats/gdal/points.%1").arg(QLatin1String(ext)),
                             src + QStringLiteral("/points.%1").arg(QLatin1String(ext)));
             return shapefile = opened(w.form->OpenOverlayFile(src + QStringLiteral("/points.shp")));
         },
         src + QStringLiteral("/points.shp")},
        {"dBase table", [&] { return opened(dm.OpenDataFile(src + QStringLiteral("/fixes.dbf"), canvas, nullptr, nullptr, builder)); },
         src + QStringLiteral("/fixes.dbf")},
        {"text table", [&] { return opened(dm.OpenDataFile(src + QStringLiteral("/fixes.txt"), canvas, nullptr, nullptr, builder)); },
         QStringLiteral("CSV:") + src + QStringLiteral("/fixes.txt"), {"-oo", "AUTODETECT_TYPE=YES"}},
        {"Excel table", [&] { return opened(dm.OpenDataFile(src + QStringLiteral("/fixes.xls"), canvas, nullptr, nullptr, builder)); },
         src + QStringLiteral("/fixes.xls")},
        {"database table", [&] { return opened(dm.OpenDataFile(src + QStringLiteral("/fixes.vqf"), canvas, nullptr, nullptr, builder)); },
         src + QStringLiteral("/fixes.sqlite"), {"-sql", "SELECT * FROM Fixes"}},
        {"query builder export",
         [&] {
             TDatabaseConnection connection;
             QString error;
             EXPECT_TRUE(connection.Open(sqlite, QString(), true, &error)) << error.toStdString();
             TSqlDataSet query(connection.Database());
             query.SetSQL(exportSql);
             return w.form->ApplySQLQuery(nullptr, &query, exportSql);
         },
         src + QStringLiteral("/fixes.sqlite"), {"-sql", exportSql}},
        {"GPS download",
         [&] {
             TFormDownloadFromGPS gps(w.form.get());
             gps.SetTitle(QStringLiteral("Download &Waypoints To :"));
             gps.SetTrackMode(false);
             gps.AttachCanvas(canvas);
             gps.show();
             gps.ComboBoxPort->setEditText(unit.SlavePath());
             gps.SpinEditPortTimeout->setValue(1);
             gps.ComboBoxGPSModel->setCurrentText(QStringLiteral("Garmin"));
             const std::vector<TKVRShapeList*> before = canvas->ShapeLists;
             gps.BitBtnNewShapeClick();
             TKVRShapeList* layer = nullptr;
             for (TKVRShapeList* l : canvas->ShapeLists)
                 if (std::find(before.begin(), before.end(), l) == before.end()) layer = l;
             if (!layer) return layer;
             layer->AnalysisChecked = true; // ticked in the dialog's list
             gps.UpdateDownloadEnabled();
             gps.BitBtnDownload->click();
             EXPECT_TRUE(WaitUntil([&] { return layer->ShapeCount() == 2 && gps.BitBtnDownload->isEnabled(); }, 8000));
             return layer;
         },
         QString()},
        {"minimum convex polygon",
         [&] {
             TMinimumConvexPolygon mcp;
             mcp.PlaceLayer = [canvas](TKVRShapeList* source, TKVRShapeList* layer) { PlaceAfterSource(canvas, source, layer); };
             return mcp.AddMCPLayer(shapefile, 100, 0);
         },
         QString()},
        {"buffer",
         [&] {
             TBufferForm buffers(w.form.get());
             buffers.Frame->AttachCanvas(canvas);
             buffers.show();
             for (TKVRShapeList* l : canvas->ShapeLists) l->AnalysisChecked = l == shapefile;
             buffers.EditCount->setText(QStringLiteral("1"));
             buffers.EditRadius->setText(QStringLiteral("100"));
             EXPECT_TRUE(buffers.Calculate());
             for (TKVRShapeList* l : canvas->ShapeLists)
                 if (l->Name.endsWith(QLatin1String("Buffer 100"))) return l;
             return static_cast<TKVRShapeList*>(nullptr);
         },
         QString()},
        {"drawn points",
         [&] {
             w.answer = [](QDialog& d) {
                 auto* form = dynamic_cast<TNewShapeListForm*>(&d);
                 if (!form) return int(QDialog::Rejected);
                 form->show();
                 form->ToolButtonPoints->click();
                 form->EditXField->setText(QStringLiteral("X"));
                 form->EditYField->setText(QStringLiteral("Y"));
                 form->ButtonAcceptClick();
                 return form->result();
             };
             EXPECT_TRUE(w.form->RunCommand(QStringLiteral("ActionCreateShapesExecute")));
             w.answer = nullptr;
             TKVRShapeList* layer = canvas->ActiveShapeList();
             if (!layer || canvas->Mode() != moNewPoint) return static_cast<TKVRShapeList*>(nullptr);
             for (const QPoint at : {QPoint(200, 150), QPoint(320, 260), QPoint(420, 180)})
                 QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
             return layer;
         },
         QString()},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        w.env.reporter->Clear();
        TKVRShapeList* layer = k.make();
        ASSERT_NE(layer, nullptr) << w.env.reporter->Messages.join('\n').toStdString();
        ASSERT_GT(layer->Records()->RecordCount(), 0);
        const QString saved = QStringLiteral("%1/%2.shp").arg(out, QString::fromLatin1(k.name).replace(' ', '_'));
        ASSERT_TRUE(dm.SaveTableByExtension(layer->Table(), saved)) << w.env.reporter->Messages.join('\n').toStdString();
        // Nothing went wrong on the way ("Transfer complete." is the download's news).
        for (std::size_t i = 0; i < w.env.reporter->Kinds.size(); ++i)
            EXPECT_EQ(w.env.reporter->Kinds[i], TMessageKind::mkInformation) << w.env.reporter->Messages[qsizetype(i)].toStdString();
        ASSERT_TRUE(QFile::exists(QFileInfo(saved).path() + '/' + QFileInfo(saved).completeBaseName() + ".dbf"));
        const TOgrLayer back = Ogr(saved);
        ExpectHoldsTheLayer(back, layer);
        if (!k.source.isEmpty()) ExpectHoldsTheSource(back, Ogr(k.source, k.sourceOptions));
    }
    // The waypoints as the unit sent them.
    const TOgrLayer gps = Ogr(out + QStringLiteral("/GPS_download.shp"));
    ASSERT_EQ(gps.Features.size(), 2);
    EXPECT_EQ(gps.Features[1].Values.value("identifier"), QStringLiteral("TRAP 2"));
    EXPECT_TRUE(SameValue(gps.Features[1].Values.value("lat"), "-12.125"));
    // Garmin units send semicircles: within 1e-7 degrees.
    static const QRegularExpression point(QStringLiteral("^POINT \\(([-0-9.e+]+) ([-0-9.e+]+)"));
    const auto m = point.match(gps.Features[1].Geometry);
    ASSERT_TRUE(m.hasMatch()) << gps.Features[1].Geometry.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), 130.5, 1e-7);
    EXPECT_NEAR(m.captured(2).toDouble(), -12.125, 1e-7);
}

// The query builder's export from a PostgreSQL table saves as a shapefile with
// its table, as it does from SQLite.
TEST(SaveFiles, APostgreSQLQueryExportSavesAsAShapefileWithItsTable) {
    TPgTestDatabase pg;
    OSTREL_REQUIRE_PG(pg);
    if (QStandardPaths::findExecutable(QStringLiteral("ogrinfo")).isEmpty()) GTEST_SKIP() << "GDAL's ogrinfo is not installed";
    {
        TDatabaseConnection writer;
        QString error;
        ASSERT_TRUE(writer.Open(pg.Params(), QString(), false, &error)) << error.toStdString();
        QSqlQuery q(writer.Database());
        ASSERT_TRUE(q.exec("CREATE TABLE fixes (animal TEXT, east DOUBLE PRECISION, north DOUBLE PRECISION, count INTEGER)"));
        ASSERT_TRUE(q.exec("INSERT INTO fixes VALUES ('elk', 512000.5, 4100000.25, 4), ('deer', 512100, 4100100, 8), "
                           "('lynx', 512200.75, 4100200, 12)"));
    }
    Window w;
    InstallTableToolServices(w.dataModule.get());
    TProgramSettings& settings = ProgramSettings();
    settings.UseStoredVars = true;
    settings.XVariables = QStringLiteral("east");
    settings.YVariables = QStringLiteral("north");
    settings.DateVariable.clear();
    TDatabaseConnection connection;
    QString error;
    ASSERT_TRUE(connection.Open(pg.Params(), QString(), true, &error)) << error.toStdString();
    TSqlDataSet query(connection.Database());
    const QString sql = QStringLiteral("SELECT animal, east, north, count FROM fixes WHERE count > 5 ORDER BY count");
    query.SetSQL(sql);
    TKVRShapeList* layer = w.form->ApplySQLQuery(nullptr, &query, sql);
    ASSERT_NE(layer, nullptr) << w.env.reporter->Messages.join('\n').toStdString();
    const QString saved = w.Folder("saved") + QStringLiteral("/pg.shp");
    ASSERT_TRUE(w.dataModule->SaveTableByExtension(layer->Table(), saved)) << w.env.reporter->Messages.join('\n').toStdString();
    const TOgrLayer back = Ogr(saved);
    ExpectHoldsTheLayer(back, layer);
    EXPECT_EQ(back.Fields, (QStringList{"ANIMAL", "EAST", "NORTH", "COUNT"}));
    ASSERT_EQ(back.Features.size(), 2);
    EXPECT_EQ(back.Features[0].Values.value("animal"), QStringLiteral("deer"));
    EXPECT_EQ(back.Features[1].Values.value("count"), QStringLiteral("12"));
    EXPECT_TRUE(back.Features[1].Geometry.startsWith(QStringLiteral("POINT (512200.75 4100200"))) << back.Features[1].Geometry.toStdString();
}

// ---- The question before a table is replaced, and deleted columns -------------------------

namespace {
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A point layer "nests" of two records with an ID, a SECRET and a NAME column,
// on the window's canvas and chosen in its legend.
TKVRShapeList* Nests(Window& w) {
    auto* layer = new TKVRShapeList();
    layer->Name = QStringLiteral("nests");
    layer->ShapeType = stPoint;
    AddColumn(*layer, "ID", ftInteger)->SetWidth(4);
    AddColumn(*layer, "SECRET", ftString)->SetWidth(8);
    AddColumn(*layer, "NAME", ftString)->SetWidth(10);
    const char* names[] = {"Ridge", "Marsh"};
    for (int i = 0; i < 2; ++i) {
        TKVRPointShape* p = AddPoint(*layer, 10 + i, 20 + i);
        SetCell(*layer, p, "ID", QString::number(i + 1));
        SetCell(*layer, p, "SECRET", QStringLiteral("x%1").arg(i));
        SetCell(*layer, p, "NAME", QString::fromLatin1(names[i]));
    }
    w.AddLayer(layer);
    w.SelectInLegend(layer);
    return layer;
}
} // namespace

// File > Save... > "Currently Selected File" as a shapefile whose ".dbf" exists
// asks first: Cancel writes nothing, OK replaces the table and writes the set.
TEST(SaveFiles, SavingAShapefileOverAnExistingTableAsksFirst) {
    Window w;
    Nests(w);
    const QString folder = w.Folder("out");
    const QString dbf = folder + QStringLiteral("/sites.dbf");
    {
        QFile f(dbf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an older table");
    }
    w.dataModule->OnConfirmTableStructure = [](TKVRDataFields*, const QString& ext) { return ext == QLatin1String("shp"); };
    // The Save File dialog: "Currently Selected File", clicked where it is drawn.
    w.answer = [](QDialog& d) {
        auto* save = dynamic_cast<TSaveFile*>(&d);
        if (!save) return int(QDialog::Rejected);
        save->show();
        QTest::mouseClick(save->BitBtnCurrentFile, Qt::LeftButton);
        return save->result();
    };
    const QString question =
        QStringLiteral("Database name sites.dbf allready exists.  Do you want to replace it with this new shape file database?");
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        w.env.reporter->Clear();
        w.env.reporter->Answers = {ok};
        QString started;
        AnswerFileDialog(&started, folder + QStringLiteral("/sites.shp"));
        ASSERT_TRUE(w.form->RunCommand(QStringLiteral("SaveFileToolButtonClick")));
        QApplication::processEvents();
        EXPECT_EQ(w.env.reporter->Questions, QStringList{question});
        EXPECT_TRUE(w.env.reporter->Messages.isEmpty()) << w.env.reporter->Messages.join('\n').toStdString();
        if (!ok) {
            EXPECT_EQ(FileBytes(dbf), QByteArray("an older table"));
            EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("sites.dbf")});
        } else {
            EXPECT_EQ(Entries(folder), (QStringList{"sites.cpg", "sites.dbf", "sites.shp", "sites.shx"}));
            const TOgrLayer back = Ogr(folder + QStringLiteral("/sites.shp"));
            EXPECT_EQ(back.Fields, (QStringList{"ID", "SECRET", "NAME"})) << back.Text.toStdString();
            ASSERT_EQ(back.Features.size(), 2);
            EXPECT_EQ(back.Features[1].Values.value("name"), QStringLiteral("Marsh"));
        }
    }
}

// A column deleted with Grid Properties > Format Field > Delete Field is in no
// format the table is saved in, and no format leaves an empty column where it
// was: the table saved by extension and the grid's own text and HTML exports.
TEST(SaveFiles, ADeletedColumnIsInNoSavedFormat) {
    Window w;
    TKVRShapeList* layer = Nests(w);
    w.answer = [](QDialog& d) {
        auto* fields = dynamic_cast<TFormDBEditFields*>(&d);
        if (!fields) return int(QDialog::Rejected);
        fields->show();
        fields->FrameFieldDefs->SetCurrentRow(1);
        QTest::mouseClick(fields->FrameFieldDefs->ButtonDeleteField, Qt::LeftButton);
        fields->ButtonFinished->click();
        return int(QDialog::Accepted);
    };
    QAction* format = w.form->DataGridPopupMenu->findChild<QAction*>(QStringLiteral("FormatField1Click"));
    ASSERT_TRUE(format);
    format->trigger();
    ASSERT_FALSE(layer->Table()->FieldByName(QStringLiteral("SECRET"))->Shown);
    const QString folder = w.Folder("saved");
    const QStringList kept{QStringLiteral("ID"), QStringLiteral("NAME")};
    for (const char* ext : {"dbf", "xls", "shp"}) {
        SCOPED_TRACE(ext);
        const QString path = QStringLiteral("%1/nests.%2").arg(folder, QLatin1String(ext));
        ASSERT_TRUE(w.dataModule->SaveTableByExtension(layer->Table(), path)) << w.env.reporter->Messages.join('\n').toStdString();
        const TOgrLayer back = Ogr(path);
        EXPECT_EQ(back.Fields, kept) << back.Text.toStdString();
        ASSERT_EQ(back.Features.size(), 2) << back.Text.toStdString();
        EXPECT_EQ(back.Features[0].Values.value("name"), QStringLiteral("Ridge"));
    }
    // Text: the table's save and the grid's export.
    const QString text = folder + QStringLiteral("/nests.txt"), gridText = folder + QStringLiteral("/grid.txt");
    ASSERT_TRUE(w.dataModule->SaveTableByExtension(layer->Table(), text));
    ASSERT_TRUE(w.form->DataGrid->SaveToTextFile(gridText));
    for (const QString& file : {text, gridText})
        EXPECT_TRUE(FileBytes(file).startsWith("ID\tNAME\t\r\n1\tRidge\t\r\n")) << FileBytes(file).toStdString();
    // HTML: two heading cells, and the deleted column nowhere.
    const QString html = folder + QStringLiteral("/nests.htm"), gridHtml = folder + QStringLiteral("/grid.htm");
    ASSERT_TRUE(w.dataModule->SaveTableByExtension(layer->Table(), html));
    ASSERT_TRUE(w.form->DataGrid->SaveToHtmlFile(gridHtml));
    for (const QString& file : {html, gridHtml}) {
        const QString page = QString::fromUtf8(FileBytes(file));
        EXPECT_EQ(page.count(QStringLiteral("class=\"TblHeader\"")), 2) << page.toStdString();
        EXPECT_FALSE(page.contains(QStringLiteral("SECRET")) || page.contains(QStringLiteral("x1"))) << page.toStdString();
    }
}
