// The main window's data frame: its filter and sort buttons run the window's
// "Filter Shapes" and "Sort Shapes" commands, its record counter and new rows,
// and the grid preferences after a restart.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/shell/MainFormUnit.h"
#include "app/support/SettingsGuard.h"
#include "app/ui/PreferencesForm.h"
#include "data/ui/CloseFilesUnit.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/EZFilterUnit.h"
#include "data/ui/SortFormUnit.h"
#include "data/ui/TableToolsUnit.h"
#include "display/KVRDataGridModel.h"
#include "display/ChartModel.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/ChartsFloatingUnit.h"
#include "display/ui/FrameDataGrid.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRDataGrid.h"
#include "display/ui/KVRLegend.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "model/support/geometry_fixtures.h"
#include "settings/ProgramIniFile.h"
#include "support/PopupProbe.h"
#include "support/ShellWindow.h"

using namespace geofix;

namespace {

using FrameEnv = TShellEnv;

// A main window shown offscreen on the given store; dialogs go to `answer`
// (Rejected when unset).
struct Shown : TShownWindow {
    explicit Shown(TRYNRegIniFile& store) : TShownWindow(store, false) {}
    void ShowDataPage() {
        form->DataPageControl->setCurrentWidget(form->DataPage);
        QApplication::processEvents();
    }
    QString Counter() const {
        return form->DataFrame->EditCurrentRecord->text() + QStringLiteral(" of ") +
               form->DataFrame->EditRecordCount->text();
    }
};

TKVRShapeList* Points(const QString& name, int count) {
    auto* l = new TKVRShapeList();
    l->Name = name;
    l->ShapeType = stPoint;
    for (int i = 0; i < count; ++i) AddPoint(*l, 100 + i, 100 + 2 * i);
    l->RecalcExtent();
    return l;
}

TKVRShapeList* Fields(const QString& name) {
    auto* l = new TKVRShapeList();
    l->Name = name;
    l->ShapeType = stPolygon;
    AddPolygon(*l, {Box(0, 0, 400, 400)});
    AddPolygon(*l, {Box(450, 0, 900, 400)});
    l->RecalcExtent();
    return l;
}

QStringList Items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

} // namespace

// ---- Filter and sort buttons --------------------------------------------------------

// The frame's buttons open the window's commands: the sort on the layer chosen
// in the legend (whatever the grid shows), refused without one; the filter over
// every layer of the canvas with the window's help. The canvas is drawn again
// after either. The program registers the frame's own one-layer dialogs at start,
// as here; the window must not open those.
TEST(DataFrame, FilterAndSortButtonsRunTheShapeCommands) {
    FrameEnv env;
    TDataModuleGlobal dataModule;
    RegisterTableToolDialogs();
    Shown w(*env.store);
    TKVRShapeList* deer = w.AddLayer(Points(QStringLiteral("deer"), 5));
    AddColumn(*deer, "SEX", ftString);
    TKVRShapeList* fields = w.AddLayer(Fields(QStringLiteral("fields")));
    AddColumn(*fields, "HABITAT", ftString);
    w.form->BindLayerToGrid(deer);
    w.ShowDataPage();
    TFrameKVRData* frame = w.form->DataFrame;
    ASSERT_TRUE(frame->ToolButtonSort->isEnabled());
    ASSERT_TRUE(frame->ToolButtonFilter->isEnabled());
    // A dialog the window did not hand to ExecDialog would block: close it.
    auto closeStray = [] {
        QTimer::singleShot(0, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
    };

    QStringList opened;
    QStringList sortColumns, filterLayers;
    bool filterHelp = false;
    QImage drawnDuring;
    w.answer = [&](QDialog& d) {
        opened << QString::fromLatin1(d.metaObject()->className());
        if (auto* sort = dynamic_cast<TSortForm*>(&d)) sortColumns = Items(sort->ListViewAvailable);
        if (auto* filter = dynamic_cast<TFormEZFilter*>(&d)) {
            d.show();
            for (int i = 0; i < filter->ComboBoxLayers->count(); ++i) filterLayers << filter->ComboBoxLayers->itemText(i);
            filterHelp = bool(filter->RYNOnHelp) && filter->ButtonHelp->isVisibleTo(filter);
            d.hide();
        }
        // Hidden while the dialog is open: only a drawing afterwards shows it.
        fields->Visible = !fields->Visible;
        drawnDuring = w.form->CurrentCanvas()->BackBitmap().copy();
        return int(QDialog::Rejected);
    };

    // Without a layer chosen in the legend the sort is refused.
    w.SelectInLegend(nullptr);
    env.reporter->Clear();
    closeStray();
    QTest::mouseClick(frame->ToolButtonSort, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(env.reporter->Messages, QStringList{QStringLiteral("No Shape Selected.")});
    EXPECT_TRUE(opened.isEmpty()) << opened.join(' ').toStdString();

    // The legend's layer, not the grid's.
    w.SelectInLegend(fields);
    closeStray();
    QTest::mouseClick(frame->ToolButtonSort, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(opened, QStringList{QStringLiteral("TSortForm")});
    EXPECT_TRUE(sortColumns.contains(QStringLiteral("HABITAT"))) << sortColumns.join(' ').toStdString();
    EXPECT_FALSE(sortColumns.contains(QStringLiteral("SEX")));
    EXPECT_NE(w.form->CurrentCanvas()->BackBitmap(), drawnDuring) << "the canvas is drawn after the sort";

    // Every layer of the canvas, with help.
    closeStray();
    QTest::mouseClick(frame->ToolButtonFilter, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(opened, (QStringList{QStringLiteral("TSortForm"), QStringLiteral("TFormEZFilter")}));
    EXPECT_EQ(filterLayers.size(), 2) << filterLayers.join(' ').toStdString();
    EXPECT_TRUE(filterLayers.contains(QStringLiteral("deer")) && filterLayers.contains(QStringLiteral("fields")));
    EXPECT_TRUE(filterHelp);
    EXPECT_NE(w.form->CurrentCanvas()->BackBitmap(), drawnDuring) << "the canvas is drawn after the filter";

    // The buttons follow their commands: an empty canvas refuses the filter.
    delete deer;
    delete fields;
    env.reporter->Clear();
    closeStray();
    QTest::mouseClick(frame->ToolButtonFilter, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(env.reporter->Messages, QStringList{QStringLiteral("You must first open or create a file.")});
    EXPECT_EQ(opened.size(), 2);
}

// ---- Toolbar ---------------------------------------------------------------------------

// At the main window's default size the Data page is as narrow as the legend
// pane (200 pixels), far too narrow for the frame's toolbar. Every command of
// the bar stays reachable: its button is on the bar or its entry is in the
// bar's overflow menu, and choosing it there, with the mouse, runs it.
TEST(DataFrame, EveryToolbarCommandIsReachableAtTheDefaultPaneWidth) {
    FrameEnv env;
    TDataModuleGlobal dataModule;
    RegisterTableToolDialogs();
    Shown w(*env.store);
    TKVRShapeList* deer = Points(QStringLiteral("deer"), 3);
    AddColumn(*deer, "SEX", ftString);
    const char* sexes[] = {"F", "M", "X"};
    for (int i = 0; i < 3; ++i) SetCell(*deer, deer->ShapeAt(i), "SEX", QString::fromLatin1(sexes[i]));
    w.AddLayer(deer);
    w.form->BindLayerToGrid(deer);
    w.SelectInLegend(deer);
    w.ShowDataPage();
    TFrameKVRData* frame = w.form->DataFrame;
    TKVRDataGrid* grid = frame->DataGrid;
    QToolBar* bar = frame->ToolBar;
    auto* overflow = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(overflow, nullptr);

    const auto onBar = [&](QAction* a) {
        QWidget* b = bar->widgetForAction(a);
        return b && b->isVisible() && bar->rect().contains(b->geometry());
    };
    const auto inOverflow = [&](QAction* a) {
        return overflow->isVisible() && overflow->menu() && overflow->menu()->actions().contains(a);
    };
    // Chooses the command: its button, or its entry in the overflow menu.
    const auto choose = [&](QAction* a) {
        if (onBar(a)) {
            QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
        } else {
            QTimer::singleShot(50, [a] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_NE(menu, nullptr) << "the overflow menu is open";
                const QRect at = menu->actionGeometry(a);
                ASSERT_TRUE(at.isValid()) << a->text().toStdString() << " is in the open menu";
                QTest::mouseClick(menu, Qt::LeftButton, {}, at.center());
            });
            QTest::mouseClick(overflow, Qt::LeftButton);
        }
        QApplication::processEvents();
    };

    // Dialogs the commands open: those of the window's commands through its
    // ExecDialog, the frame's own modal ones closed as they show.
    QStringList opened;
    w.answer = [&](QDialog& d) {
        opened << QString::fromLatin1(d.metaObject()->className());
        return int(QDialog::Rejected);
    };
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened << QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    watcher.start(20);
    const auto openedLast = [&](const char* className) {
        return !opened.isEmpty() && opened.last() == QString::fromLatin1(className);
    };
    const auto topLevelShown = [](const char* className) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->metaObject()->className() == QByteArray(className)) return true;
        return false;
    };
    TKVRDataGridModel* model = grid->GridModel();
    int sexColumn = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->FieldAt(c) && model->FieldAt(c)->Name() == QStringLiteral("SEX")) sexColumn = c;
    ASSERT_GE(sexColumn, 0);
    const auto selectSex = [&](int row) {
        grid->selectionModel()->setCurrentIndex(model->index(row, sexColumn), QItemSelectionModel::ClearAndSelect);
    };
    // The cell under the column name the grid copies.
    const auto copied = [] { return QApplication::clipboard()->text().trimmed().section(QLatin1Char('\n'), -1).trimmed(); };
    QAction* dataFile = w.form->LegendPopupMenu->findChild<QAction*>(QStringLiteral("DataFile1Click"));
    ASSERT_NE(dataFile, nullptr);
    int savesRun = 0;
    QObject::connect(dataFile, &QAction::triggered, [&] { ++savesRun; });
    int gridMenuShown = 0;
    QObject::connect(w.form->DataGridPopupMenu, &QMenu::aboutToShow, [&] {
        ++gridMenuShown;
        QTimer::singleShot(0, [] {
            while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
    });
    QAction* gridMenu = nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() == w.form->DataGridPopupMenu) gridMenu = a;
    ASSERT_NE(gridMenu, nullptr);

    // Every command the bar offers is on it or in its overflow.
    QStringList offered;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        offered << a->text();
        EXPECT_TRUE(onBar(a) || inOverflow(a)) << a->text().toStdString() << " cannot be reached";
    }
    EXPECT_EQ(offered, (QStringList{"Copy", "Cut", "Paste", "Undo", "Edit", "Save", "Print", "Search", "Filter",
                                    "Sort", "Chart", "Sum", "Grid", "Grid Menu"}));
    EXPECT_TRUE(overflow->isVisible()) << "the pane is too narrow for the whole bar";

    const struct {
        QAction* command;
        std::function<void()> before;
        std::function<bool()> ran;
    } commands[] = {
        {TFrameKVRData::ToolAction(frame->ToolButtonCopy), [&] { selectSex(0); },
         [&] { return copied() == QStringLiteral("F"); }},
        {TFrameKVRData::ToolAction(frame->ToolButtonCut), [&] { selectSex(1); },
         [&] { return Cell(*deer, "SEX", 1).isEmpty() && copied() == QStringLiteral("M"); }},
        {TFrameKVRData::ToolAction(frame->ToolButtonUndo), [] {}, [&] { return Cell(*deer, "SEX", 1) == QStringLiteral("M"); }},
        {TFrameKVRData::ToolAction(frame->ToolButtonPaste), [&] { selectSex(2); },
         [&] { return Cell(*deer, "SEX", 2) == QStringLiteral("M"); }},
        {TFrameKVRData::ToolAction(frame->ToolButtonEdit), [&] { selectSex(0); },
         [&] {
             const bool editing = grid->IsEditing();
             if (editing) QTest::keyClick(grid->Editor(), Qt::Key_Escape);
             return editing;
         }},
        {TFrameKVRData::ToolAction(frame->ToolButtonSaveAs), [] {}, [&] { return savesRun == 1; }},
        {TFrameKVRData::ToolAction(frame->ToolButtonPrint), [] {}, [&] { return openedLast("QPrintPreviewDialog"); }},
        {TFrameKVRData::ToolAction(frame->ToolButtonSearch), [] {},
         [&] {
             auto* find = w.form->findChild<QDialog*>(QStringLiteral("FindDialog"));
             const bool shown = find && find->isVisible();
             if (find) find->close();
             return shown;
         }},
        {TFrameKVRData::ToolAction(frame->ToolButtonFilter), [] {}, [&] { return openedLast("TFormEZFilter"); }},
        {TFrameKVRData::ToolAction(frame->ToolButtonSort), [] {}, [&] { return openedLast("TSortForm"); }},
        {TFrameKVRData::ToolAction(frame->ToolButtonChart), [&] { selectSex(0); },
         [&] { return topLevelShown("TFormFloatingCharts"); }},
        {TFrameKVRData::ToolAction(frame->ToolButtonSum), [&] { selectSex(0); }, [&] { return openedLast("TFormSelectStats"); }},
        {TFrameKVRData::ToolAction(frame->ToolButtonPreferences), [] {},
         [&] { return openedLast("TUserPreferencesForm"); }},
        {gridMenu, [] {}, [&] { return gridMenuShown == 1; }},
    };
    int viaOverflow = 0;
    for (const auto& c : commands) {
        ASSERT_NE(c.command, nullptr);
        SCOPED_TRACE(c.command->text().toStdString());
        c.before();
        QApplication::processEvents();
        ASSERT_TRUE(c.command->isEnabled());
        ASSERT_TRUE(onBar(c.command) || inOverflow(c.command));
        if (!onBar(c.command)) ++viaOverflow;
        choose(c.command);
        QTest::qWait(100);
        EXPECT_TRUE(c.ran());
    }
    EXPECT_GT(viaOverflow, 0);
    watcher.stop();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != w.form.get()) top->close();
    EXPECT_TRUE(env.reporter->Messages.isEmpty()) << env.reporter->Messages.join('\n').toStdString();
}

// ---- Record counter and new rows ------------------------------------------------------

// Shapefiles opened from the File menu: the counter counts the rows of the
// layer the grid shows, follows rows deleted from the grid, and reads "0 of 0"
// once that layer is closed and the grid shows only its empty row.
TEST(DataFrame, RecordCounterFollowsTheShownRows) {
    FrameEnv env;
    TDataModuleGlobal dataModule;
    Shown w(*env.store);
    const QString gdal = QStringLiteral(OSTREL_SOURCE_DIR "/tests/data/formats/gdal/");
    w.form->ChooseOpenFiles = [&](const QString&, const QString&, const QString&, bool) {
        return QStringList{gdal + QStringLiteral("points.shp"), gdal + QStringLiteral("polygons.shp")};
    };
    w.form->OpenOverlayFile1Click();
    ASSERT_EQ(w.form->CurrentCanvas()->LayerCount(), 2);
    w.ShowDataPage();
    TKVRDataGrid* grid = w.form->DataGrid;
    TKVRShapeList* shown = nullptr;
    for (TKVRShapeList* layer : w.form->CurrentCanvas()->ShapeLists)
        if (grid->BoundTable() == layer->Table()) shown = layer;
    ASSERT_NE(shown, nullptr);
    const int records = shown->Records()->RecordCount();
    ASSERT_GT(records, 1);
    const QString count = QString::number(records);
    EXPECT_EQ(w.Counter(), QStringLiteral("1 of ") + count);
    QTest::mouseClick(w.form->DataFrame->SpeedButtonLast, Qt::LeftButton);
    EXPECT_EQ(w.Counter(), count + QStringLiteral(" of ") + count);

    // A row deleted from the grid's pop-up.
    grid->GotoRow(0);
    QAction* remove = w.form->DataGridPopupMenu->findChild<QAction*>(QStringLiteral("DeleteRowsGridPopupClick"));
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    QApplication::processEvents();
    ASSERT_EQ(shown->Records()->RecordCount(), records - 1);
    EXPECT_EQ(w.form->DataFrame->EditRecordCount->text(), QString::number(records - 1)) << w.Counter().toStdString();

    // The shown layer closed: the grid keeps one empty row, which is no record.
    w.answer = [shown](QDialog& d) {
        if (auto* close = dynamic_cast<TCloseFiles*>(&d)) {
            for (int i = 0; i < close->CheckListBox->count(); ++i)
                if (close->CheckListBox->item(i)->text() == shown->Name) close->CheckListBox->item(i)->setCheckState(Qt::Checked);
            close->ButtonClose->click();
        }
        return int(QDialog::Accepted);
    };
    env.reporter->Answers = {true}; // close it although it changed
    w.form->CloseFiles1Click();
    QApplication::processEvents();
    ASSERT_EQ(w.form->CurrentCanvas()->LayerCount(), 1);
    EXPECT_EQ(w.Counter(), QStringLiteral("0 of 0"));
}

// Each way of adding a row, on a layer of 300 points and on one of 300
// polygons: the new record stands at the row asked for (the end, the
// selection's top row, the current row or the one below it) and is the
// current row, in view, as the counter says. A point layer's new row is a new
// point; a polygon layer's is a record without a shape.
TEST(DataFrame, NewRowIsCurrentAndInView) {
    struct Case {
        const char* name;
        std::function<void(Shown&)> add;
        int row; // where the new record stands, the current row being 4; -1: the end
    };
    auto popup = [](const char* item) {
        return [item](Shown& w) {
            QAction* a = w.form->DataGridPopupMenu->findChild<QAction*>(QString::fromLatin1(item));
            ASSERT_NE(a, nullptr) << item;
            a->trigger();
        };
    };
    auto button = [](QToolButton* TFrameKVRData::*member) {
        return [member](Shown& w) { QTest::mouseClick(w.form->DataFrame->*member, Qt::LeftButton); };
    };
    const std::vector<Case> cases = {
        {"grid pop-up Add", popup("AddRowsGridPopupClick"), -1},
        {"grid pop-up Insert", popup("Insertrow1Click"), 4},
        {"Add Record Above", button(&TFrameKVRData::SpeedButtonAddRecord), 4},
        {"Add Record Below", button(&TFrameKVRData::SpeedButtonInsertRecordBelow), 5},
    };
    for (const TKVRShapeType type : {stPoint, stPolygon})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (type == stPoint ? " (points)" : " (polygons)"));
            FrameEnv env;
            TDataModuleGlobal dataModule;
            Shown w(*env.store);
            TKVRShapeList* layer = nullptr;
            if (type == stPoint) {
                layer = Points(QStringLiteral("deer"), 300);
            } else {
                layer = new TKVRShapeList();
                layer->Name = QStringLiteral("plots");
                layer->ShapeType = stPolygon;
                for (int i = 0; i < 300; ++i) AddPolygon(*layer, {Box(i, 0, i + 1, 1)});
                layer->RecalcExtent();
            }
            w.AddLayer(layer);
            w.SelectInLegend(layer);
            w.form->BindLayerToGrid(layer);
            w.ShowDataPage();
            TKVRDataGrid* grid = w.form->DataGrid;
            ASSERT_EQ(grid->BoundTable(), layer->Table());
            const std::vector<TKVRDataRecord*> old = layer->Records()->ActiveList();
            grid->GotoRow(4);
            QApplication::processEvents();
            ASSERT_EQ(grid->TopRow(), 0);
            ASSERT_LT(grid->VisibleRowCount(), 200);

            c.add(w);
            QApplication::processEvents();
            ASSERT_EQ(layer->Records()->RecordCount(), 301);
            const int expected = c.row < 0 ? 300 : c.row;
            TKVRDataRecord* added = layer->Records()->GetRecord(expected);
            EXPECT_EQ(std::count(old.begin(), old.end(), added), 0) << "the new record stands at row " << expected;
            EXPECT_EQ(added->Shape != nullptr, type == stPoint);
            EXPECT_TRUE(layer->Modified);
            EXPECT_EQ(grid->CurrentRecord(), added);
            const int row = grid->DataRow();
            EXPECT_GE(row, grid->TopRow());
            EXPECT_LT(row, grid->TopRow() + grid->VisibleRowCount());
            EXPECT_EQ(w.Counter(), QString::number(row + 1) + QStringLiteral(" of 301"));
            EXPECT_TRUE(env.reporter->Messages.isEmpty()) << env.reporter->Messages.join('\n').toStdString();
        }
}

// With a filter on, none of them adds a record (it would not pass the filter
// and never show): each says why.
TEST(DataFrame, NoRowIsAddedUnderAFilterAndEachWaySaysWhy) {
    FrameEnv env;
    TDataModuleGlobal dataModule;
    Shown w(*env.store);
    TKVRShapeList* layer = w.AddLayer(Points(QStringLiteral("deer"), 10));
    AddColumn(*layer, "AGE", ftInteger);
    for (int i = 0; i < 10; ++i) SetCell(*layer, layer->ShapeAt(i), "AGE", QString::number(i));
    w.SelectInLegend(layer);
    layer->Records()->Filter = QStringLiteral("AGE > 4");
    layer->Records()->SetFiltered(true);
    w.form->DataGrid->SetDataFields(nullptr);
    w.form->BindLayerToGrid(layer);
    w.ShowDataPage();
    w.form->DataGrid->GotoRow(1);
    auto popup = [&w](const char* item) { w.form->DataGridPopupMenu->findChild<QAction*>(QString::fromLatin1(item))->trigger(); };
    popup("AddRowsGridPopupClick");
    popup("Insertrow1Click");
    QTest::mouseClick(w.form->DataFrame->SpeedButtonAddRecord, Qt::LeftButton);
    QTest::mouseClick(w.form->DataFrame->SpeedButtonInsertRecordBelow, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(layer->Records()->AllCount(), 10);
    ASSERT_EQ(env.reporter->Messages.size(), 4);
    for (const QString& m : env.reporter->Messages)
        EXPECT_TRUE(m.startsWith(QStringLiteral("A record can not be added while a filter is on"))) << m.toStdString();
}

// ---- Grid menu and quick chart --------------------------------------------------------

// A click on the frame's "Grid Menu" button opens the grid pop-up at once.
TEST(DataFrame, AClickOnGridMenuOpensTheMenu) {
    FrameEnv env;
    TDataModuleGlobal dataModule;
    Shown w(*env.store);
    // A data pane wide enough for the whole toolbar.
    w.form->resize(1600, 700);
    w.form->Splitter1->setSizes({1000, 600});
    w.ShowDataPage();
    QAction* more = w.form->DataFrame->ToolBar->findChild<QAction*>(QStringLiteral("GridMenuAction"));
    ASSERT_NE(more, nullptr);
    auto* button = qobject_cast<QToolButton*>(w.form->DataFrame->ToolBar->widgetForAction(more));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    const QList<QStringList> menus = MenusOpenedBy([button] { QTest::mouseClick(button, Qt::LeftButton); });
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus.first(), MenuItems(w.form->DataGridPopupMenu));
}

// "&Quick Chart" makes a new "Chart" window at each use, with a bar series for
// each number column of the selection (none for a true/false column) and no
// bar for an empty cell.
TEST(DataFrame, QuickChartMakesANewWindowAtEachUse) {
    FrameEnv env;
    TDataModuleGlobal dataModule;
    Shown w(*env.store);
    TKVRShapeList* layer = w.AddLayer(Points(QStringLiteral("deer"), 3));
    AddColumn(*layer, "NAME", ftString);
    AddColumn(*layer, "WEIGHT", ftFloat);
    AddColumn(*layer, "ADULT", ftBoolean);
    const char* names[] = {"Ann", "Bo", "Cy"};
    for (int i = 0; i < 3; ++i) {
        SetCell(*layer, layer->ShapeAt(i), "NAME", QString::fromLatin1(names[i]));
        if (i != 1) SetCell(*layer, layer->ShapeAt(i), "WEIGHT", QString::number(60 + i));
        SetCell(*layer, layer->ShapeAt(i), "ADULT", QStringLiteral("True"));
    }
    w.SelectInLegend(layer);
    w.form->DataGrid->SetDataFields(nullptr);
    w.form->BindLayerToGrid(layer);
    TKVRDataGridModel* model = w.form->DataGrid->GridModel();
    const int first = model->ColumnOf(layer->Table()->FieldByName(QStringLiteral("NAME")));
    const int last = model->ColumnOf(layer->Table()->FieldByName(QStringLiteral("ADULT")));
    ASSERT_LT(first, last);
    w.form->DataGrid->SelectRect({first, 0, last, 2});
    QAction* quick = w.form->DataGridPopupMenu->findChild<QAction*>(QStringLiteral("ChartsGridPopupClick"));
    quick->trigger();
    quick->trigger();
    QApplication::processEvents();
    std::vector<TFormFloatingCharts*> windows;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* chart = qobject_cast<TFormFloatingCharts*>(top); chart && chart->isVisible()) windows.push_back(chart);
    ASSERT_EQ(windows.size(), 2u);
    for (TFormFloatingCharts* window : windows) {
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Chart"));
        TChart* chart = window->Frame()->Chart();
        ASSERT_EQ(chart->SeriesCount(), 1);
        const TChartSeries* weight = window->Frame()->GetSeries(0);
        EXPECT_EQ(weight->Title, QStringLiteral("WEIGHT"));
        EXPECT_EQ(weight->Labels, (std::vector<QString>{"Ann", "Bo", "Cy"}));
        ASSERT_EQ(weight->Count(), 3);
        EXPECT_TRUE(weight->IsNull(1));
        EXPECT_DOUBLE_EQ(weight->YValues[2], 62.0);
        window->close();
    }
}

// ---- Grid preferences after a restart -------------------------------------------------

// Preferences changed, the program closed and started again on the same
// settings: the grid shows what the preferences dialog shows.
TEST(DataFrame, GridAndPreferencesAgreeAfterARestart) {
    FrameEnv env;
    TDataModuleGlobal dataModule;
    env.store->WriteBool(QStringLiteral("CloseQuery"), QStringLiteral("Skip Close Query"), true);
    {
        Shown first(*env.store);
        first.answer = [](QDialog& d) {
            auto* prefs = dynamic_cast<TUserPreferencesForm*>(&d);
            if (!prefs) return int(QDialog::Rejected);
            prefs->show();
            prefs->SpinDigits->setValue(4);
            prefs->SpinPrecision->setValue(9);
            prefs->CheckFlatGrid->setChecked(false);
            prefs->CheckColorEvenRows->setChecked(false);
            prefs->CheckShowNavigator->setChecked(false);
            prefs->ButtonApply->click();
            return prefs->result();
        };
        ASSERT_TRUE(first.form->RunCommand(QStringLiteral("Preferences1Click")));
        ASSERT_EQ(first.form->DataGrid->DecimalDigits, 4);
        ASSERT_TRUE(first.form->close());
    }
    // A new run starts from the built-in values.
    ProgramSettings() = TProgramSettings{};
    Shown second(*env.store);
    struct Seen {
        int digits = -1, precision = -1;
        bool flat = false, evenRows = false, navigator = false;
        TColorRef evenColor = 0;
    } dialog;
    second.answer = [&](QDialog& d) {
        auto* prefs = dynamic_cast<TUserPreferencesForm*>(&d);
        if (!prefs) return int(QDialog::Rejected);
        prefs->show();
        dialog = {prefs->SpinDigits->value(), prefs->SpinPrecision->value(), prefs->CheckFlatGrid->isChecked(),
                  prefs->CheckColorEvenRows->isChecked(), prefs->CheckShowNavigator->isChecked(),
                  prefs->ButtonEvenRowColor->Color()};
        prefs->hide();
        return int(QDialog::Rejected);
    };
    ASSERT_TRUE(second.form->RunCommand(QStringLiteral("Preferences1Click")));
    EXPECT_EQ(dialog.digits, 4) << "stored";
    EXPECT_EQ(dialog.precision, 9) << "stored";
    TKVRDataGrid* grid = second.form->DataGrid;
    EXPECT_EQ(grid->DecimalDigits, dialog.digits);
    EXPECT_EQ(grid->FloatPrecision, dialog.precision);
    EXPECT_EQ(grid->Flat(), dialog.flat);
    EXPECT_EQ(grid->ColorEvenRows(), dialog.evenRows);
    EXPECT_EQ(grid->ColorEven(), dialog.evenColor);
    EXPECT_EQ(second.form->DataFrame->RecordNavigator->isVisibleTo(second.form->DataFrame), dialog.navigator);
}
