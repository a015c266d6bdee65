// The program's own help: a page for every topic the program's dialogs name, and
// the archive the build packs from docs/help, read by the viewer.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>
#include <set>

#include "helpviewer/HelpArchive.h"
#include "helpviewer/HelpPack.h"
#include "helpviewer/HelpText.h"
#include "helpviewer/ui/HelpBrowser.h"
#include "helpviewer/ui/RynHelpUnit.h"

namespace {
// The first row of the table naming file (case-insensitive), -1 when none.
int RowOf(const THelpStringList& c, const QString& file) {
    for (int row = 0; row < c.RowCount(); ++row)
        if (c.RowFile(row).compare(file, Qt::CaseInsensitive) == 0) return row;
    return -1;
}

const QString kSource = QStringLiteral(OSTREL_SOURCE_DIR);
const QString kPages = kSource + QStringLiteral("/docs/help");
const QString kArchive = QStringLiteral(OSTREL_DATA_DIR "/ostrel.rhf");

// The help topics named in the program's sources: quoted file names ending in
// ".htm", comments left out. The viewer's own sources name no topics of the
// program, and "Error.htm" is the archive's error page.
std::set<QString> TopicsNamedInSources() {
    static const QRegularExpression comments(QStringLiteral("//[^\n]*|/\\*.*?\\*/"),
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression topic(QStringLiteral("\"([A-Za-z0-9_.\\-]+\\.htm)\""));
    std::set<QString> topics;
    for (QDirIterator it(kSource + "/src", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (path.contains("/src/helpviewer/")) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll()).replace(comments, QString());
        for (auto m = topic.globalMatch(text); m.hasNext();) {
            const QString name = m.next().captured(1);
            if (name != "Error.htm") topics.insert(name);
        }
    }
    return topics;
}

TEST(ProgramHelp, EveryTopicNamedInTheSourcesHasAPage) {
    const std::set<QString> topics = TopicsNamedInSources();
    ASSERT_TRUE(topics.count("preferences.htm"));
    THelpArchive archive;
    QString error;
    ASSERT_TRUE(archive.OpenArchive(kArchive, &error)) << error.toStdString();
    for (const QString& topic : topics) {
        EXPECT_TRUE(QFile::exists(kPages + "/" + topic)) << "no page docs/help/" << topic.toStdString();
        EXPECT_FALSE(archive.ReadEntry(topic).isEmpty()) << topic.toStdString() << " is not in the built archive";
    }
}

TEST(ProgramHelp, BuiltArchiveHoldsEveryPageTheContentsAndTheIndex) {
    THelpArchive archive;
    QString error;
    ASSERT_TRUE(archive.OpenArchive(kArchive, &error)) << error.toStdString();
    const THelpStringList& c = archive.Contents();
    EXPECT_EQ(archive.HomePage(), "index.htm");

    // Every file of the folder is in the archive with the bytes the packer makes of it.
    for (QDirIterator it(kPages, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString name = QDir(kPages).relativeFilePath(it.next());
        if (name == "README.md" || name == "contents.txt") continue;
        EXPECT_TRUE(c.HasFile(name)) << name.toStdString();
        if (name.endsWith(".htm")) {
            const QString text = helptext::FromAnsi(archive.ReadEntry(name));
            EXPECT_FALSE(helppack::PageTitle(text).isEmpty()) << name.toStdString();
        }
    }
    // The contents tree: a page under a heading.
    const int row = RowOf(c, "preferences.htm");
    ASSERT_GE(row, 0);
    EXPECT_EQ(c.RowLevel(row), 1);
    EXPECT_EQ(c.RowTitle(row), "Program preferences");

    // Every link of the index names a page by its title.
    const QString index = helptext::FromAnsi(archive.ReadEntry("rynindex"));
    static const QRegularExpression href("href=\"([^\"]*)\"");
    int links = 0;
    for (auto it = href.globalMatch(index); it.hasNext(); ++links) {
        const QString title = it.next().captured(1).replace("&amp;", "&");
        EXPECT_FALSE(c.FileOfTitle(title).isEmpty()) << title.toStdString();
    }
    EXPECT_GE(links, 3);
}

TEST(ProgramHelp, ViewerShowsTheBuiltArchive) {
    TFormHelp w({kArchive, "preferences.htm"});
    w.show();
    ASSERT_TRUE(w.Archive().IsOpen());
    EXPECT_EQ(EntryNameOfUrl(w.MainView()->source()), "preferences.htm");
    EXPECT_TRUE(w.MainView()->toPlainText().contains("Program Default Properties"));
    const int node = w.SelectedNode();
    ASSERT_GE(node, 0);
    EXPECT_EQ(w.Contents().Node(node).Text, "Program preferences");
    EXPECT_EQ(w.ContentsTree()->topLevelItem(0)->text(0), "Welcome to Ostrel");

    w.LeftTabs()->setCurrentIndex(TFormHelp::ltIndex);
    ASSERT_TRUE(w.IndexLoaded());
    EXPECT_TRUE(w.IndexView()->toPlainText().contains("Using help"));
    w.HandleIndexLink("Using help");
    EXPECT_EQ(EntryNameOfUrl(w.MainView()->source()), "help.htm");
}
}  // namespace
