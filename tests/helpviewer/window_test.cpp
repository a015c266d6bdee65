// The viewer window: command line, requests of the main program, contents,
// index, links, includes, history, search and placement.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTreeWidget>

#include "helpviewer/HelpProtocol.h"
#include "helpviewer/HelpSettings.h"
#include "helpviewer/ui/HelpBrowser.h"
#include "helpviewer/ui/RynHelpUnit.h"
#include "support/ArchiveWriter.h"
#include "support/ProtocolClient.h"

namespace {
QString Shown(const TFormHelp& w) { return EntryNameOfUrl(w.MainView()->source()); }
QString SelectedText(const TFormHelp& w) {
    const int node = w.SelectedNode();
    return node < 0 ? QString() : w.Contents().Node(node).Text;
}

// Frames split after seven bytes: a request may arrive in pieces.
int Send(const QString& server, const QByteArray& frame) { return SendHelpFrame(server, frame, 7); }
QByteArray Frame(qint32 code, const QByteArray& topic, quint32 declared) { return HelpFrame(code, 4242, topic, declared); }

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = WriteFile(dir, "help.rhf", SampleManual().File());
        OpenHelpSettings()->clear();
    }
    // defaultArchive: the archive the viewer opens when started without
    // arguments (none here unless a test gives one).
    std::unique_ptr<TFormHelp> Window(const QStringList& args, const QString& defaultArchive = QString()) {
        auto w = std::make_unique<TFormHelp>(args);
        w->DefaultArchive = defaultArchive.isEmpty() ? dir.filePath("not-installed.rhf") : defaultArchive;
        w->OnMessage = [this](const QString& text) { messages << text; };
        w->OnOpenExternal = [this](const QUrl& url) { external << url.toString(); };
        w->OnPlaySound = [this](const QString& file) { sounds << file; };
        w->show();
        return w;
    }
    QTemporaryDir dir;
    QString path;
    QStringList messages, external, sounds;
};

TEST_F(WindowTest, CommandLineOpensTheArchiveAndShowsTheTopic) {
    auto w = Window({"\"" + path + "\"", "\"width.htm\""});
    EXPECT_EQ(w->objectName(), "TFormHelp");
    EXPECT_EQ(w->windowTitle(), "Help System");
    EXPECT_TRUE(w->Archive().IsOpen());
    EXPECT_EQ(Shown(*w), "width.htm");
    EXPECT_EQ(SelectedText(*w), "Kernel width");
    EXPECT_EQ(w->ContentsTree()->topLevelItemCount(), 3);
    EXPECT_EQ(w->History().Count(), 2);  // the home page, then the topic
}

TEST_F(WindowTest, CommandLineWithoutArchive) {
    auto empty = Window({});
    EXPECT_FALSE(empty->MainView()->HasActivePage());
    empty->PreviewPage();
    empty->PrintPage();
    EXPECT_EQ(messages, QStringList(2, "No page active.  Left click in a page to activate it for printing."));
    EXPECT_TRUE(empty->HistoryMenu()->menuAction()->isVisible() == false);

    auto missing = Window({dir.filePath("gone.rhf"), "mcp.htm"});
    EXPECT_FALSE(missing->Archive().IsOpen());
    const QString text = missing->MainView()->toPlainText();
    EXPECT_TRUE(text.contains("mcp.htm"));
    EXPECT_TRUE(text.contains("Can not open requested page or file."));
}

TEST_F(WindowTest, StartedWithoutArgumentsShowsTheInstalledHelp) {
    // The installed help is share/ostrel/ostrel.rhf beside the program's bin/.
    EXPECT_EQ(TFormHelp::InstalledArchive(),
              QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/ostrel/ostrel.rhf"));
    auto w = Window({}, path);
    EXPECT_TRUE(w->Archive().IsOpen());
    EXPECT_EQ(w->ContentsTree()->topLevelItemCount(), 3);
    EXPECT_TRUE(w->MainView()->HasActivePage());
    EXPECT_FALSE(w->MainView()->toPlainText().trimmed().isEmpty());
}

TEST_F(WindowTest, OpensFullyOnItsScreen) {
    // A placement stored on a larger screen layout.
    {
        auto settings = OpenHelpSettings();
        settings->setValue("Help Form/Left", "5000");
        settings->setValue("Help Form/Top", "4000");
        settings->setValue("Help Form/Width", "3000");
        settings->setValue("Help Form/Height", "2500");
    }
    auto w = Window({});
    QCoreApplication::processEvents();
    const QRect area = w->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(w->frameGeometry())) << "frame " << w->frameGeometry().x() << "," << w->frameGeometry().y()
                                                   << " " << w->frameGeometry().width() << "x"
                                                   << w->frameGeometry().height();
}

TEST_F(WindowTest, DamagedArchiveShowsTheErrorPage) {
    QByteArray bytes = SampleManual().File();
    bytes.truncate(bytes.size() / 2);
    auto w = Window({WriteFile(dir, "bad.rhf", bytes)});
    EXPECT_FALSE(w->Archive().IsOpen());
    EXPECT_TRUE(w->MainView()->toPlainText().contains("Help error with: " + dir.filePath("bad.rhf")));
}

TEST_F(WindowTest, RequestsOfTheMainProgram) {
    auto w = Window({path});
    const QString name = QStringLiteral("rynhelp-test-%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(w->StartServer(name));
    w->LeftTabs()->setCurrentIndex(TFormHelp::ltSearch);

    EXPECT_EQ(Send(name, Frame(2, "mcp.htm", 7)), 1);  // a topic wins over the code
    EXPECT_EQ(Shown(*w), "mcp.htm");
    EXPECT_EQ(w->LeftTabs()->currentIndex(), TFormHelp::ltLegend);

    EXPECT_EQ(Send(name, Frame(1, "", 0)), 0);
    EXPECT_EQ(w->LeftTabs()->currentIndex(), TFormHelp::ltIndex);
    EXPECT_TRUE(w->IndexLoaded());
    EXPECT_EQ(Shown(*w), "mcp.htm");

    EXPECT_EQ(Send(name, Frame(2, "", 0)), 0);
    EXPECT_EQ(w->LeftTabs()->currentIndex(), TFormHelp::ltSearch);
    EXPECT_EQ(Send(name, Frame(0, "", 0)), 0);
    EXPECT_EQ(w->LeftTabs()->currentIndex(), TFormHelp::ltSearch);

    EXPECT_EQ(Send(name, Frame(0, "unlisted.htm", 12)), 1);  // shown (empty) all the same
    EXPECT_EQ(Shown(*w), "unlisted.htm");
    EXPECT_EQ(Send(name, Frame(0, QByteArray(10, 'x'), THelpServer::MaxTopicLength + 1)), -1);
    EXPECT_EQ(Send(name, Frame(0, QString::fromUtf8("k\xc3\xa9rnel.htm").toUtf8(), 11)), 1);
    EXPECT_EQ(Shown(*w), QString::fromUtf8("k\xc3\xa9rnel.htm"));
}

TEST_F(WindowTest, ProgramAnswersFromItsCommandLine) {
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString user = QStringLiteral("rynhelp-test-user-%1").arg(QCoreApplication::applicationPid());
    env.insert("USER", user);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(OSTREL_BIN_DIR "/rynhelp"), {path, "kernel.htm"});
    ASSERT_TRUE(viewer.waitForStarted(10000));
    const QString name = QStringLiteral("TFormHelp-Help System-") + user;
    QLocalSocket socket;
    QElapsedTimer timer;
    timer.start();
    do {
        socket.connectToServer(name);
    } while (!socket.waitForConnected(200) && timer.elapsed() < 20000);
    ASSERT_EQ(socket.state(), QLocalSocket::ConnectedState);
    socket.write(Frame(0, "mcp.htm", 7));
    ASSERT_TRUE(socket.waitForReadyRead(10000));
    EXPECT_EQ(socket.read(1), QByteArray(1, '\1'));
    viewer.kill();
    viewer.waitForFinished(5000);
}

TEST_F(WindowTest, ContentsFollowThePageButNotTheSearch) {
    auto w = Window({path});
    EXPECT_EQ(SelectedText(*w), "Welcome");
    w->GoToTopic("tests.htm");
    EXPECT_EQ(SelectedText(*w), "Tests");
    w->GoToTopic("rynindex");  // its title is "-": the selection stays
    EXPECT_EQ(SelectedText(*w), "Tests");

    w->SearchTextEdit()->setText("kernel");
    w->RunSearch();
    EXPECT_EQ(w->SearchResultTitles(), QStringList({"Kernel", "Minimum convex polygon", "Hidden page"}));
    EXPECT_EQ(SelectedText(*w), "Tests");
    w->ResultCountEdit()->setValue(1);
    w->ModeButton(smAllWords)->setChecked(true);
    w->SearchTextEdit()->setText("home width");
    w->RunSearch();
    EXPECT_EQ(w->SearchResultTitles(), QStringList({"Kernel width"}));
}

TEST_F(WindowTest, IndexLinks) {
    auto w = Window({path});
    w->LeftTabs()->setCurrentIndex(TFormHelp::ltIndex);
    ASSERT_TRUE(w->IndexLoaded());
    EXPECT_TRUE(w->IndexView()->toPlainText().contains("Kernel"));
    w->HandleIndexLink("Kernel");  // no target: a title shown in the main view
    EXPECT_EQ(Shown(*w), "kernel.htm");
    w->HandleIndexLink("Tests");   // aimed at "mainframe": the index view shows it
    EXPECT_EQ(Shown(*w), "kernel.htm");
    EXPECT_TRUE(w->IndexView()->toPlainText().contains("statistics home"));
}

TEST_F(WindowTest, LinksOfThePageView) {
    auto w = Window({path});
    w->HandleMainLink("mcp.htm?query=1");
    EXPECT_EQ(Shown(*w), "mcp.htm");
    EXPECT_TRUE(w->MainView()->toPlainText().contains("Included note"));  // the include, from the archive

    w->HandleMainLink("run.exe first second");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("run.exe"));
    EXPECT_EQ(Shown(*w), "mcp.htm");

    w->HandleMainLink("https://example.org/a");
    w->HandleMainLink("http://example.org/b");
    w->HandleMainLink("mailto:x@example.org");
    EXPECT_EQ(external, QStringList({"https://example.org/a", "http://example.org/b", "mailto:x@example.org"}));
    w->HandleMainLink("ding.wav");
    EXPECT_EQ(sounds, QStringList({"ding.wav"}));

    w->HandleMainLink("welcome.htm#top");
    EXPECT_EQ(Shown(*w), "welcome.htm");
    const QVariant picture = w->MainView()->loadResource(QTextDocument::ImageResource, QUrl("rynhelp:/logo.png"));
    EXPECT_EQ(picture.value<QImage>().size(), QSize(8, 6));
}

TEST_F(WindowTest, SearchFormOfAPage) {
    auto w = Window({path});
    w->HandleMainLink("rynsearch:form?SearchText=kernel&DisplayCount=2&radiobutton=Any%20Words&checkbox=");
    EXPECT_EQ(w->SearchResultTitles(), QStringList({"Kernel", "Minimum convex polygon"}));
    EXPECT_EQ(w->LeftTabs()->currentIndex(), TFormHelp::ltSearch);
    w->HandleMainLink("rynsearch:form?SearchText=kernel&DisplayCount=x&radiobutton=Any%20Words");
    EXPECT_EQ(messages, QStringList({"'x' is not a valid integer value"}));
}

TEST_F(WindowTest, HistoryKeepsSixPages) {
    auto w = Window({path});
    for (const char* page : {"mcp.htm", "kernel.htm", "width.htm", "tests.htm", "hidden.htm", "mcp.htm", "kernel.htm"})
        w->GoToTopic(page);
    EXPECT_EQ(w->History().Count(), 6);
    EXPECT_EQ(w->History().Entry(0).Name, "kernel.htm");
    w->GoBack();
    EXPECT_EQ(Shown(*w), "mcp.htm");
    EXPECT_EQ(w->History().Entry(5).Title, "Kernel");
    w->GoForward();
    EXPECT_EQ(Shown(*w), "kernel.htm");
    w->GoToHistory(1);
    EXPECT_EQ(Shown(*w), "width.htm");
    w->GoToTopic("welcome.htm");  // drops the entries after the current one
    EXPECT_EQ(w->History().Count(), 3);
    EXPECT_TRUE(w->HistoryMenu()->menuAction()->isVisible());
}

TEST_F(WindowTest, PlacementIsStoredAndRestored) {
    {
        auto settings = OpenHelpSettings();
        settings->setValue("Help Form/Windows State", "2");
        settings->setValue("Help Form/Width", "900");
    }
    int height = 0;
    {
        auto w = Window({});
        EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
        w->showNormal();
        w->resize(300, 500);
        EXPECT_EQ(w->width(), 450);
        height = w->height();
    }
    const THelpPlacement stored = ReadPlacement();
    EXPECT_EQ(stored.WindowsState, 0);
    EXPECT_EQ(stored.Width, 450);
    EXPECT_EQ(stored.Height, height);

    StoreMovedArchive("help.rhf", path);
    auto w = Window({});
    EXPECT_EQ(w->LocateArchive(dir.filePath("elsewhere/help.rhf")), path);
}

TEST_F(WindowTest, CategoryDocumentReadsThroughTheWindow) {
    auto w = Window({path});
    const int node = w->Contents().FindText("Statistics");
    const QString doc = w->CategoryDocument(node, false).join("\n");
    EXPECT_TRUE(doc.contains("<b>Tests</b>"));
    EXPECT_FALSE(doc.contains("Kernel"));
}
}  // namespace
