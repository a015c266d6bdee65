// The main window's data frame: its filter and sort buttons run the window's
// "Filter Shapes" and "Sort Shapes" commands, its record counter and new rows,
// and the grid preferences after a restart.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/shell/MainFormUnit.h"
#include "app/support/SettingsGuard.h"
#include "app/ui/PreferencesForm.h"
#include "data/ui/CloseFilesUnit.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/EZFilterUnit.h"
#include "data/ui/SortFormUnit.h"
#include "data/ui/TableToolsUnit.h"
#include "display/KVRDataGridModel.h"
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

// Each way of adding a row to a layer of 300 points makes the new row (the new
// point's) the current row, in view, and the counter says so.
TEST(DataFrame, NewRowIsCurrentAndInView) {
    struct Case {
        const char* name;
        std::function<void(Shown&)> add;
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
        {"grid pop-up Add", popup("AddRowsGridPopupClick")},
        {"grid pop-up Insert", popup("Insertrow1Click")},
        {"Add Record Above", button(&TFrameKVRData::SpeedButtonAddRecord)},
        {"Add Record Below", button(&TFrameKVRData::SpeedButtonInsertRecordBelow)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameEnv env;
        TDataModuleGlobal dataModule;
        Shown w(*env.store);
        TKVRShapeList* deer = w.AddLayer(Points(QStringLiteral("deer"), 300));
        w.SelectInLegend(deer);
        w.form->BindLayerToGrid(deer);
        w.ShowDataPage();
        TKVRDataGrid* grid = w.form->DataGrid;
        ASSERT_EQ(grid->BoundTable(), deer->Table());
        grid->GotoRow(4);
        QApplication::processEvents();
        ASSERT_EQ(grid->TopRow(), 0);
        ASSERT_LT(grid->VisibleRowCount(), 200);

        c.add(w);
        QApplication::processEvents();
        ASSERT_EQ(deer->Records()->RecordCount(), 301);
        TKVRDataRecord* added = deer->Records()->LastRecord();
        EXPECT_EQ(grid->CurrentRecord(), added);
        const int row = grid->DataRow();
        EXPECT_GE(row, grid->TopRow());
        EXPECT_LT(row, grid->TopRow() + grid->VisibleRowCount());
        EXPECT_EQ(w.Counter(), QString::number(row + 1) + QStringLiteral(" of 301"));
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
