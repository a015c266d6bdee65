// The visual SQL builder's Export through the main window: the query's rows on
// a real SQLite file become a point layer of the current canvas after the File
// Variables dialog, which offers the result's columns.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/ShellWindow.h"
#include "app/shell/MainFormUnit.h"
#include "data/DatabaseConnection.h"
#include "data/DatabasePaths.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/FileVariablesUnit.h"
#include "data/ui/SQLQueryForm.h"
#include "data/ui/TableToolsUnit.h"
#include "display/ui/GISImage.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/FileParameters.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

#include <QSqlQuery>

namespace {

using SqlEnv = TShellEnv;

// Six sightings, one of them a fox; the query keeps the other five.
TConnectionParams Sightings(const QTemporaryDir& dir) {
    TConnectionParams p;
    p.Kind = TDatabaseKind::dkSQLite;
    p.Database = QDir(dir.path()).filePath(QStringLiteral("sightings.sqlite"));
    QFile file(p.Database); // a connection opens existing files only
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TDatabaseConnection writer;
    QString error;
    EXPECT_TRUE(writer.Open(p, QString(), false, &error)) << error.toStdString();
    QSqlQuery q(writer.Database());
    EXPECT_TRUE(q.exec("CREATE TABLE Fixes (Animal TEXT, East REAL, North REAL, Seen DATE, Photo BLOB)"));
    EXPECT_TRUE(q.exec("INSERT INTO Fixes VALUES ('elk', 512000.5, 4100000, '2024-05-01', NULL), "
                       "('elk', 512100, 4100100.25, '2024-05-02', NULL), ('fox', 1, 2, '2024-05-03', NULL), "
                       "('deer', 512200, 4100200, '2024-05-04', NULL), ('deer', 512300, 4100300, NULL, NULL), "
                       "('lynx', 512400.75, 4100400, '2024-05-06', NULL)"));
    return p;
}

// Runs fn on the next modal window that opens while the timer lives.
std::unique_ptr<QTimer> OnNextModal(std::function<void(QWidget*)> fn) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QObject::connect(timer.get(), &QTimer::timeout, [t = timer.get(), fn] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            t->stop();
            fn(w);
        }
    });
    timer->start();
    return timer;
}

QStringList Items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// The builder the main window opened, shown, connected to the database and
// with the statement run as "Test" runs it; nullptr for any other dialog.
TQueryForm* TestedQuery(QDialog& d, const TConnectionParams& params, const QString& sql) {
    auto* builder = dynamic_cast<TQueryForm*>(&d);
    if (!builder) return nullptr;
    builder->show();
    EXPECT_TRUE(builder->ConnectDatabase(params, QString()));
    builder->SetSqlText(sql);
    EXPECT_TRUE(builder->ToolButtonRunQueryClick());
    return builder;
}

} // namespace

TEST(SqlExport, TheBuildersExportBecomesAPointLayerOfTheQueryRows) {
    SqlEnv env;
    QTemporaryDir dir;
    const TConnectionParams params = Sightings(dir);
    TMainForm form(*env.store);
    TDataModuleGlobal dataModule;
    InstallTableToolServices(&dataModule);
    QStringList xList, yList, dateList;
    std::unique_ptr<QTimer> answer;
    form.ExecDialog = [&](QDialog& d) {
        TQueryForm* builder = TestedQuery(d, params, QStringLiteral("SELECT Animal, East, North, Seen, Photo\nFROM Fixes\nWHERE Animal <> 'fox'"));
        if (!builder) return int(QDialog::Rejected);
        EXPECT_TRUE(builder->ButtonExport->isEnabled());
        answer = OnNextModal([&](QWidget* w) {
            auto* vars = qobject_cast<TFileVariablesForm*>(w);
            if (!vars) {
                w->close();
                return;
            }
            xList = Items(vars->ComboBoxX);
            yList = Items(vars->ComboBoxY);
            dateList = Items(vars->ComboBoxDate);
            vars->ComboBoxX->setCurrentIndex(vars->ComboBoxX->findText(QStringLiteral("East")));
            vars->ComboBoxY->setCurrentIndex(vars->ComboBoxY->findText(QStringLiteral("North")));
            QTest::mouseClick(vars->ButtonApply, Qt::LeftButton);
            if (vars->isVisible()) vars->ButtonCancel->click(); // refused: no layer
        });
        QTest::mouseClick(builder->ButtonExport, Qt::LeftButton);
        return int(QDialog::Rejected);
    };
    form.show();
    ASSERT_TRUE(form.FormShow());
    ASSERT_TRUE(form.RunCommand(QStringLiteral("ToolButtonQueryBuilderClick")));
    // Text and numbers for the coordinates, text, numbers and dates for the date;
    // the picture column in neither.
    EXPECT_EQ(xList, (QStringList{"Animal", "East", "North", "Seen"}));
    EXPECT_EQ(yList, xList);
    EXPECT_EQ(dateList, xList);
    TKVRGISImage* canvas = form.CurrentCanvas();
    ASSERT_EQ(canvas->LayerCount(), 1) << env.reporter->Messages.join('\n').toStdString();
    TKVRShapeList* layer = canvas->GetShapeList(0);
    EXPECT_TRUE(layer->Name.startsWith(QStringLiteral("UnNamedSQL_")));
    EXPECT_EQ(layer->ShapeType, stPoint);
    // sqlite3 sightings.sqlite "SELECT count(*) FROM Fixes WHERE Animal <> 'fox'" gives 5.
    ASSERT_EQ(layer->ShapeCount(), 5);
    auto* first = dynamic_cast<TKVRPointShape*>(layer->Shapes(0));
    auto* last = dynamic_cast<TKVRPointShape*>(layer->Shapes(4));
    ASSERT_TRUE(first && last);
    EXPECT_DOUBLE_EQ(first->PointXY().X, 512000.5);
    EXPECT_DOUBLE_EQ(first->PointXY().Y, 4100000.0);
    EXPECT_DOUBLE_EQ(last->PointXY().X, 512400.75);
    EXPECT_EQ(layer->Table()->RecordCount(), 5);
    EXPECT_EQ(layer->FileParameters().Variables().XVariable, QStringLiteral("East"));
    EXPECT_TRUE(env.reporter->Messages.isEmpty()) << env.reporter->Messages.join('\n').toStdString();
    // The builder and its connection are gone; closing the layer leaves nothing dangling.
    form.CloseLayer(layer);
    EXPECT_EQ(canvas->LayerCount(), 0);
}

TEST(SqlExport, AQueryWithoutRowsSaysSoAndMakesNoLayer) {
    SqlEnv env;
    QTemporaryDir dir;
    const TConnectionParams params = Sightings(dir);
    TMainForm form(*env.store);
    TDataModuleGlobal dataModule;
    InstallTableToolServices(&dataModule);
    bool variablesShown = false;
    std::unique_ptr<QTimer> answer;
    form.ExecDialog = [&](QDialog& d) {
        TQueryForm* builder = TestedQuery(d, params, QStringLiteral("SELECT * FROM Fixes WHERE Animal = 'wolf'"));
        if (!builder) return int(QDialog::Rejected);
        answer = OnNextModal([&](QWidget* w) {
            variablesShown = qobject_cast<TFileVariablesForm*>(w) != nullptr;
            w->close();
        });
        builder->ButtonExport->click();
        return int(QDialog::Rejected);
    };
    form.show();
    ASSERT_TRUE(form.FormShow());
    ASSERT_TRUE(form.RunCommand(QStringLiteral("ToolButtonQueryBuilderClick")));
    EXPECT_FALSE(variablesShown);
    EXPECT_EQ(form.CurrentCanvas()->LayerCount(), 0);
    EXPECT_EQ(env.reporter->Messages, QStringList{QStringLiteral("The query returned no rows.")});
}
