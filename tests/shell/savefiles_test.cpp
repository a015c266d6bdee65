// Saving from the main window: a workspace save leaves nothing unsaved of the
// layers it wrote, and each kind of save dialog starts in its folder setting or
// where the last dialog of its kind saved in this run.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/shell/MainFormUnit.h"
#include "app/support/SettingsGuard.h"
#include "data/GISReadWrite.h"
#include "data/WorkspaceFormat.h"
#include "data/ui/CloseFilesUnit.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/SaveOverlay.h"
#include "display/ui/FrameDataGrid.h"
#include "display/ui/GISImage.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SaveFileUnit.h"
#include "homerange/MCP.h"
#include "homerange/ui/HomeRangeDialogSupport.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "model/support/geometry_fixtures.h"
#include "settings/ProgramIniFile.h"
#include "settings/ProgramPaths.h"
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
