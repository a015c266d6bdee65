// Saving tables by extension, and the dBase save that never leaves a half-written file.
#include "data/TableSave.h"
#include "data/KVRDbf.h"
#include "model/DataFields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TableSave, ExtensionPicksTheWriter) {
    struct Case {
        const char* name;
        const char* filter;
        const char* resolved;
        TTableSaveFormat format;
    } cases[] = {
        {"/d/t.dbf", "dbf", "/d/t.dbf", TTableSaveFormat::Dbase},
        {"/d/T.XLS", "dbf", "/d/T.XLS", TTableSaveFormat::Excel},
        {"/d/t", "txt", "/d/t.txt", TTableSaveFormat::Text},
        {"/d/t", "shp", "/d/t.shp", TTableSaveFormat::Shapefile},
        {"/d/t.htm", "dbf", "/d/t.htm", TTableSaveFormat::Html},
        {"/d/t.csv", "dbf", "/d/t.csv", TTableSaveFormat::Refused},
    };
    for (const Case& c : cases) {
        TTableSaveFormat f;
        EXPECT_EQ(ResolveTableSaveName(QString::fromUtf8(c.name), QString::fromUtf8(c.filter), f),
                  QString::fromUtf8(c.resolved));
        EXPECT_EQ(f, c.format) << c.name;
    }
}

TEST(TableSave, DbaseReplacesTheTargetWholeOrNotAtAll) {
    QTemporaryDir dir;
    TKVRDataFields t;
    auto* f = new TKVRDataField(&t);
    f->SetName(QStringLiteral("NAME"));
    t.AppendRecord();
    t.SetCellText(0, 0, QStringLiteral("Ridge"));
    const QString path = dir.filePath(QStringLiteral("t.dbf"));
    QString error;
    ASSERT_TRUE(SaveTableAsDbase(&t, path, error)) << error.toStdString();
    TKVRDataFields back;
    TKVRDbf dbf;
    dbf.SetDataFields(&back);
    dbf.Open(path);
    EXPECT_EQ(dbf.RecordCount(), 1);
    dbf.Close();
    EXPECT_FALSE(SaveTableAsDbase(&t, QString(), error));
    EXPECT_EQ(error, QStringLiteral("File name not available."));
    EXPECT_FALSE(SaveTableAsDbase(&t, dir.filePath(QStringLiteral("t.csv")), error));
    EXPECT_EQ(error, TableSaveRefusedMessage());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("t.csv"))));
    // A target that cannot be replaced (a folder of that name, even for root)
    // stays as it was, and no temporary is left.
    const QString blocked = dir.filePath(QStringLiteral("blocked.dbf"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("blocked.dbf")));
    QFile inside(blocked + QStringLiteral("/keep"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("keep");
    inside.close();
    EXPECT_FALSE(SaveTableAsDbase(&t, blocked, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFile::exists(blocked + QStringLiteral("/keep")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("t.cpg"), QStringLiteral("t.dbf")}));
    // A folder that does not exist: the reason, naming the file (this freed its
    // own file set and then read the reason from it).
    const QString nowhere = dir.filePath(QStringLiteral("nodir/x.dbf"));
    EXPECT_FALSE(SaveTableAsDbase(&t, nowhere, error));
    EXPECT_EQ(error, QStringLiteral("Can not create \"%1\": No such file or directory").arg(QDir::toNativeSeparators(nowhere)));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nodir"))));
}
