// The visual query builder and its WHERE window, driven offscreen (and under Xvfb
// by data_queryform_xvfb): connect, drop tables, join, design, build, test,
// export, save and reopen; hostile .vqf files run nothing.
#include "settings/ProgramIniFile.h"
#include "controls/RadioGroup.h"
#include "data/ui/SQLDBQueryWhereForm.h"
#include "data/ui/SQLQueryForm.h"
#include "model/ErrorReporter.h"
#include "support/PgTestServer.h"
#include "support/QueryFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {
// Records messages for the lifetime of the guard, then restores the previous reporter. Reporter is
// a view into an object owned elsewhere, taken before the move; read it only while the guard
// lives.
struct TReporterGuard {
    TRecordingReporter* Reporter;
    std::unique_ptr<TErrorReporter> Previous;
    TReporterGuard() {
        auto r = std::make_unique<TRecordingReporter>();
        Reporter = r.get();
        Previous = SetErrorReporter(std::move(r));
    }
    ~TReporterGuard() { SetErrorReporter(std::move(Previous)); }
};

// Answers connection questions without a window, so a test is not held up by a modal prompt: any
// server is confirmed, and the password question gets an answer that is not to be remembered.
class TYesPrompt : public TConnectionPrompt {
public:
    bool ConfirmServer(const TConnectionParams&) override {
        ++Confirmed;
        return true;
    }
    std::optional<QString> AskPassword(const TConnectionParams&, bool& remember) override {
        remember = false;
        ++Asked;
        return QString();
    }
    int Confirmed = 0;
    int Asked = 0;
};

// Arranges for action to run on the next modal window. It must be called before the code that
// opens the window, because that code blocks; the timer then fires inside the window's own event
// loop and looks every 10 ms.
void OnNextModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before the action runs, since clicks in the action may process events and
            // would let the timer fire again on the same window. deleteLater is used because the
            // timer is still delivering its signal.
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
}

// The payload is the bare table name in UTF-8, as HandleDrop expects it for a table.
std::unique_ptr<QMimeData> TableDrag(const QString& table) {
    auto data = std::make_unique<QMimeData>();
    data->setData(kQueryTableMime, table.toUtf8());
    return data;
}

// Drags field of panel source onto field of panel target, as the mouse would.
bool DragField(TQueryForm& form, int source, const QString& field, int target, const QString& onto) {
    QMimeData data;
    // A field drag carries the source panel's number, a line break and the field name, so panel 1
    // with PlotID gives "1", a line break and "PlotID". The target is known only from the list and
    // the point of the drop, here the middle of the named item. A field missing from the target
    // list counts as a refused drop.
    data.setData(kQueryFieldMime, (QString::number(source) + '\n' + field).toUtf8());
    TQueryCheckListBox* list = form.Panel(target)->List;
    const QList<QListWidgetItem*> items = list->findItems(onto, Qt::MatchExactly);
    if (items.isEmpty()) return false;
    return form.HandleDrop(&data, list, list->visualItemRect(items.first()).center());
}

// A mouse click on the field's tick box, where the list draws it.
void Check(TQueryForm& form, int panel, const QString& field) {
    // Works through a real click instead of setCheckState, so the box must be drawn and must
    // react. The click toggles, so the field has to be unticked beforehand. A failed ASSERT leaves
    // only this helper and not the calling test.
    TQueryCheckListBox* list = form.Panel(panel)->List;
    auto items = list->findItems(field, Qt::MatchExactly);
    ASSERT_FALSE(items.isEmpty()) << field.toStdString();
    // initStyleOption is protected in the delegate; the using line opens it, so the option can be
    // filled with the item's own data. Without that the style would not know that the row has a
    // tick box.
    struct Probe : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    } probe;
    const QModelIndex index = list->indexFromItem(items.first());
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualRect(index);
    option.widget = list;
    probe.initStyleOption(&option, index);
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    ASSERT_TRUE(box.isValid() && !box.isEmpty()) << field.toStdString() << " shows no tick box";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    ASSERT_EQ(items.first()->checkState(), Qt::Checked) << field.toStdString();
}

bool OnRealScreen() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

void KeepShot(QWidget* widget, const QString& name) {
    QApplication::processEvents();
    QImage image;
    // On a real display the picture is taken from the screen at the widget's position, so it shows
    // what the window system displays. Offscreen the widget paints itself into the image.
    if (OnRealScreen()) {
        QTimer::singleShot(200, [] {});
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        image = widget->screen()->grabWindow(0, at.x(), at.y(), widget->width(), widget->height()).toImage();
    } else {
        image = widget->grab().toImage();
    }
    const QString dir = QStringLiteral(OSTREL_BIN_DIR "/../tests/artefacts");
    QDir().mkpath(dir);
    // The two platforms write under different names, so one run does not overwrite the pictures of
    // the other.
    image.save(dir + '/' + name + (OnRealScreen() ? QStringLiteral("_xvfb.png") : QStringLiteral(".png")));
    EXPECT_FALSE(image.isNull());
}
} // namespace

// One long path through the builder, where each stage uses the state left by the one before. The
// SQL built in the middle is the yardstick for the export and for the reopened design.
TEST(QueryForm, DesignsBuildsTestsExportsSavesAndReopens) {
    TReporterGuard guard;
    QTemporaryDir dir;
    const TConnectionParams params = CreateSQLiteQueryFixture(dir);
    TQueryForm form;
    form.resize(900, 650);
    form.show();
    ASSERT_TRUE(form.ConnectDatabase(params, QString()));
    EXPECT_EQ(form.TreeViewTables->topLevelItemCount(), 3);
    EXPECT_FALSE(form.ToolButtonCreateSQL->isEnabled());

    // Two tables dropped on the canvas; Plots.PlotID dragged onto Animals.PlotID.
    ASSERT_TRUE(form.HandleDrop(TableDrag("Plots").get(), form.Canvas, QPoint(20, 20)));
    ASSERT_TRUE(form.HandleDrop(TableDrag("Animals").get(), form.Canvas, QPoint(260, 30)));
    // The tree is where tables come from, not a place to drop them; the refused drop must leave
    // the design at two tables.
    EXPECT_FALSE(form.HandleDrop(TableDrag("Plots").get(), form.TreeViewTables, QPoint(0, 0)));
    ASSERT_EQ(form.Design().Tables.size(), 2);
    const int plots = form.Design().Tables[0].Id;
    const int animals = form.Design().Tables[1].Id;
    EXPECT_EQ(form.Panel(animals)->pos(), QPoint(260, 30));
    EXPECT_EQ(form.Panel(plots)->Caption->text(), "Plots");
    EXPECT_TRUE(form.ToolButtonCreateSQL->isEnabled());
    EXPECT_FALSE(DragField(form, plots, "PlotID", plots, "Habitat")); // not onto its own list
    ASSERT_TRUE(DragField(form, plots, "PlotID", animals, "PlotID"));
    auto plotId = form.Panel(animals)->List->findItems("PlotID", Qt::MatchExactly).first();
    // Joined fields are bold at both ends and coloured by role: red where the drag ended, blue
    // where it began.
    EXPECT_TRUE(plotId->font().bold());
    EXPECT_EQ(plotId->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(form.Panel(plots)->List->findItems("PlotID", Qt::MatchExactly).first()->foreground().color(), QColor(Qt::blue));

    Check(form, plots, "Habitat");
    Check(form, animals, "Sex");
    Check(form, animals, "Age");
    ASSERT_EQ(form.Design().Columns.size(), 3);
    // One column of headings plus one for each ticked field, in the order of ticking: Habitat is
    // column 1, Sex 2, Age 3.
    EXPECT_EQ(form.StringGridFields->columnCount(), 4);
    EXPECT_EQ(form.StringGridFields->item(0, 2)->text(), "Sex");
    EXPECT_EQ(form.StringGridFields->item(3, 3)->text(), "Integer");
    // SetGridValue takes the column first and then the row, while item() takes the row first. So
    // "Average" set at 3, 5 is read back as AVG from item(5, 3).
    form.SetGridValue(1, 4, "Descending");
    form.SetGridValue(1, 6, "Grouped");
    form.SetGridValue(2, 6, "Grouped");
    form.SetGridValue(3, 5, "Average");
    EXPECT_EQ(form.StringGridFields->item(5, 3)->text(), "AVG");

    // The WHERE window for Sex: F or M picked from the listed values.
    OnNextModal([](QWidget* w) {
        auto* where = qobject_cast<TFormSQLQueryWhere*>(w);
        ASSERT_NE(where, nullptr);
        EXPECT_EQ(where->windowTitle(), "Where Clause For Field: b.Sex");
        where->BitBtnGetFieldValues->click();
        ASSERT_EQ(where->ValuesModel->rowCount(), 3); // (null), F, M
        where->ListBoxDBFieldValues->setCurrentIndex(where->ValuesModel->index(1, 0));
        where->BitBtnAddField->click();
        where->ListBoxDBFieldValues->setCurrentIndex(where->ValuesModel->index(2, 0));
        where->RadioGroupAndOr->SetItemIndex(1);
        where->BitBtnAddField->click();
        // The connecting word is a line of its own between the two conditions, and none stands
        // before the first.
        EXPECT_EQ(where->Lines(), (QStringList{"(b.Sex='F')", "OR", "(b.Sex='M')"}));
        where->ButtonClose->click();
    });
    // Blocks until the WHERE window closes, which is why the action was arranged beforehand. The 2
    // is the grid column of Sex; in the list of columns, counted from zero, it is entry 1.
    form.EditWhere(2);
    EXPECT_EQ(form.Design().Columns[1].Where, "AND (b.Sex='F') OR (b.Sex='M')");

    form.ToolButtonCreateSQLClick();
    // The stored condition is put in brackets after its AND. AND binds tighter than OR, so without
    // them the rows with Sex M would escape the join and pair with every plot.
    const QString sql =
        "SELECT a.Habitat, b.Sex, AVG(b.Age)\nFROM Animals b, Plots a\nWHERE (b.PlotID=a.PlotID)\n"
        "AND ((b.Sex='F') OR (b.Sex='M'))\nGROUP BY a.Habitat, b.Sex\nORDER BY a.Habitat DESC";
    EXPECT_EQ(form.SqlText(), sql);
    EXPECT_TRUE(form.ToolButtonRunQuery->isEnabled());
    ASSERT_TRUE(form.ToolButtonRunQueryClick()) << guard.Reporter->Messages.join('\n').toStdString();
    EXPECT_EQ(form.Pages->currentIndex(), 2);
    ASSERT_EQ(form.ResultModel->rowCount(), 4);
    // The rows are sorted by Habitat descending, so Meadow comes first.
    EXPECT_EQ(form.ResultModel->RawValue(0, 0).toString(), "Meadow");
    EXPECT_TRUE(form.ButtonExport->isEnabled());

    // Export hands over the statement and the open connection.
    QString exported;
    QString connectionString;
    int rows = -1;
    // The handler receives a data set that is not yet open, together with the statement and the
    // connection. It opens the set, counts and closes it within the call. rows starts at -1, so a
    // handler that is not called fails the check afterwards.
    form.OnApplySQL = [&](QObject*, TSqlDataSet* set, const QString& text, const QString& conn, TQueryTableType type,
                          QSqlDatabase db) {
        exported = text;
        connectionString = conn;
        EXPECT_EQ(type, qttOther);
        EXPECT_TRUE(db.isOpen());
        ASSERT_TRUE(set->Open()) << set->LastError().toStdString();
        rows = set->RecordCount();
        set->Close();
    };
    form.ButtonExport->click();
    EXPECT_EQ(exported, sql);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(connectionString, params.ConnectionString());

    KeepShot(&form, "querybuilder_joined");

    // Save, then reopen in a new window.
    const QString file = dir.filePath("design.vqf");
    ASSERT_TRUE(form.SaveVisualQuery(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_TRUE(bytes.contains("\"CONNECTION_STRING=Driver=SQLITE;Database=")) << bytes.toStdString();
    // The link is written once, with the table that was the target of the drag, and names the
    // other end by table and alias. The line ends are CR LF and part of the format being checked.
    EXPECT_TRUE(bytes.contains(",LINKS=1\r\n\"PARENTFIELD=PlotID\",\"CHILDFIELD=PlotID\",\"LINKTYPE=0\",\"LINKEDTABLE=Plots\",\"LINKEDALIAS=a\""));

    TQueryForm again;
    again.resize(900, 650);
    ASSERT_TRUE(again.OpenVisualQuery(file)) << guard.Reporter->Messages.join('\n').toStdString();
    EXPECT_EQ(again.Design().Tables.size(), 2);
    EXPECT_EQ(again.Panel(again.Design().Tables[1].Id)->pos(), QPoint(260, 30));
    EXPECT_EQ(again.Design().ToFile({}, {}).GridRows, form.Design().ToFile({}, {}).GridRows);
    // The file keeps the statement on one line, so a reopened query shows spaces where the line
    // breaks were. Building it again from the restored design must give the original text exactly,
    // which shows that nothing in the design was lost.
    EXPECT_EQ(again.SqlText(), sql.split('\n').join(' '));
    again.ToolButtonCreateSQLClick();
    EXPECT_EQ(again.SqlText(), sql);
    EXPECT_TRUE(guard.Reporter->Messages.isEmpty()) << guard.Reporter->Messages.join('\n').toStdString();
}

// A join is recorded at both of its tables, so undoing or closing on one side has to clean up the
// other as well. Animals is joined to both neighbours to show that only the affected join goes.
TEST(QueryForm, CloseTableAndUndoAllJoinsKeepBothListsConsistent) {
    TReporterGuard guard;
    QTemporaryDir dir;
    TQueryForm form;
    ASSERT_TRUE(form.ConnectDatabase(CreateSQLiteQueryFixture(dir), QString()));
    const int plots = form.OpenTableAt("Plots", QPoint(10, 10));
    const int animals = form.OpenTableAt("Animals", QPoint(200, 10));
    const int sites = form.OpenTableAt("Study Sites", QPoint(400, 10));
    ASSERT_GE(sites, 0);
    ASSERT_TRUE(DragField(form, plots, "PlotID", animals, "PlotID"));
    ASSERT_TRUE(DragField(form, sites, "PlotID", animals, "PlotID"));
    Check(form, animals, "Sex");
    form.UndoAllJoins(plots);
    EXPECT_TRUE(form.Design().Table(plots)->Links.isEmpty());
    ASSERT_EQ(form.Design().Table(animals)->Links.size(), 1);
    EXPECT_EQ(form.Design().Table(animals)->Links[0].OtherPanel, sites);
    // The marking must go with the last join of the field, not just the entry in the design.
    EXPECT_FALSE(form.Panel(plots)->List->findItems("PlotID", Qt::MatchExactly).first()->font().bold());
    form.CloseTable(animals);
    EXPECT_EQ(form.Panel(animals), nullptr);
    EXPECT_TRUE(form.Design().Table(sites)->Links.isEmpty());
    EXPECT_FALSE(form.Panel(sites)->List->findItems("PlotID", Qt::MatchExactly).first()->font().bold());
    // Sex belonged to Animals, so its column goes with the table. The grid then falls back to two
    // columns, the headings and an empty one.
    EXPECT_TRUE(form.Design().Columns.isEmpty());
    EXPECT_EQ(form.StringGridFields->columnCount(), 2);
    form.CloseTable(plots);
    form.CloseTable(sites);
    EXPECT_EQ(form.Design().TableCount, 0);
    EXPECT_FALSE(form.ToolButtonSaveVisualSQL->isEnabled());
    EXPECT_FALSE(form.ToolButtonCreateSQL->isEnabled());
}

namespace {
// Runs the same checks on whichever database the caller supplies. The row count is read through a
// connection separate from the form's, so it reflects the database itself and not the form's view
// of it.
void CheckHostileVqf(const TConnectionParams& params, QSqlDatabase check) {
    const int before = RowCount(check, "\"Animals\"");
    QTemporaryDir dir;
    // The three cases differ in kind: a plain change, a change hidden behind a harmless SELECT,
    // and an insertion. A test that looked only at the first word would let the second one
    // through.
    for (const char* sql : {" DELETE FROM Animals", " SELECT 1; DROP TABLE Animals", " INSERT INTO Animals (\"AnimalID\") VALUES (7)"}) {
        SCOPED_TRACE(sql);
        TVisualQueryFile vqf;
        for (int r = 0; r < kVqfGridRows; ++r) vqf.GridRows << QStringList{QString(), QString()};
        // The password is planted so that the file saved at the end can be searched for it.
        vqf.ConnectionString = params.ConnectionString() + ";Password=fromfile";
        vqf.Tables << TVqfTable{QString(), "Animals", "a", 10, 10, {"Sex"}, {}};
        vqf.SqlText = sql;
        const QString file = dir.filePath("hostile.vqf");
        WriteVisualQueryFile(file, vqf);
        TReporterGuard guard;
        TYesPrompt prompt;
        // The prompt is passed in so that opening the file cannot stop at a question.
        TQueryForm form(nullptr, nullptr, &prompt);
        ASSERT_TRUE(form.OpenVisualQuery(file)) << guard.Reporter->Messages.join('\n').toStdString();
        // The statement is shown as it stands in the file, less the leading blank, so the user can
        // read what was refused.
        EXPECT_EQ(form.SqlText(), QString(sql).mid(1));
        EXPECT_EQ(RowCount(check, "\"Animals\""), before); // opening ran nothing
        EXPECT_FALSE(form.ToolButtonRunQueryClick());
        // The guard is new for each statement, so exactly one message means that opening was
        // silent and the run was refused once.
        ASSERT_EQ(guard.Reporter->Messages.size(), 1);
        EXPECT_TRUE(guard.Reporter->Messages[0].contains("Only a single SELECT"));
        EXPECT_EQ(RowCount(check, "\"Animals\""), before);
        // Saved again, the file holds no password.
        ASSERT_TRUE(form.SaveVisualQuery(file));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("fromfile"));
    }
    // A broken file says so and opens nothing.
    TReporterGuard guard;
    TQueryForm form;
    const QString broken = dir.filePath("broken.vqf");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\"\"\r\n\"Table\"\r\n");
    f.close();
    EXPECT_FALSE(form.OpenVisualQuery(broken));
    ASSERT_EQ(guard.Reporter->Messages.size(), 1);
    // Only the fixed beginning is compared, with its two blanks after the colon; the cause that
    // follows is left open.
    EXPECT_TRUE(guard.Reporter->Messages[0].startsWith("Undetermined error :  "));
}
} // namespace

TEST(QueryForm, HostileFilesRunNothingOnSQLite) {
    QTemporaryDir dir;
    const TConnectionParams params = CreateSQLiteQueryFixture(dir);
    // Opened on the same parameters as the form will use, so both look at one database.
    TDatabaseConnection check;
    ASSERT_TRUE(check.Open(params, QString(), true));
    CheckHostileVqf(params, check.Database());
}

TEST(QueryForm, HostileFilesRunNothingOnPostgreSQL) {
    TPgTestDatabase pg;
    OSTREL_REQUIRE_PG(pg);
    {
        // The writer lives in a block of its own and is gone before the checking connection opens,
        // so the tables are in place and no connection is left over from setting them up.
        TDatabaseConnection writer;
        ASSERT_TRUE(writer.Open(pg.Params(), QString(), false));
        CreateQueryFixture(writer.Database(), true);
    }
    TDatabaseConnection check;
    ASSERT_TRUE(check.Open(pg.Params(), QString(), true));
    CheckHostileVqf(pg.Params(), check.Database());
}
