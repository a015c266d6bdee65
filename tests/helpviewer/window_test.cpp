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
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QApplication>
#include <QHelpEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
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

// Where the first character of a link is drawn in a view's viewport.
QPoint LinkPoint(THelpBrowser* view, const QString& href) {
    // Looks through the pieces of text with one format and takes the first whose link is href. The
    // cursor rectangles before and behind its first character give the point: at 40 and 48 the x
    // is 44. It depends on the layout and on how far the view is scrolled, so it should be taken
    // right before use.
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref() != href) continue;
            QTextCursor c(view->document());
            c.setPosition(it.fragment().position());
            const QRect left = view->cursorRect(c);
            c.setPosition(it.fragment().position() + 1);
            const QRect right = view->cursorRect(c);
            return QPoint((left.left() + right.left()) / 2, left.center().y());
        }
    // The negative point tells the caller that the document has no such link.
    return {-1, -1};
}
void ClickLink(THelpBrowser* view, const QString& href) {
    const QPoint at = LinkPoint(view, href);
    // A link that is not found ends ClickLink here, before a click at a meaningless place. The
    // failure is recorded, but the calling test goes on.
    ASSERT_GE(at.x(), 0) << href.toStdString();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}
QString SelectedText(const TFormHelp& w) {
    // A negative node means that nothing is selected, which gives an empty text.
    const int node = w.SelectedNode();
    return node < 0 ? QString() : w.Contents().Node(node).Text;
}

// Frames split after seven bytes: a request may arrive in pieces.
int Send(const QString& server, const QByteArray& frame) { return SendHelpFrame(server, frame, 7); }
// The declared length is given apart from the topic so that a test can announce a wrong one. It
// counts bytes, not characters.
QByteArray Frame(qint32 code, const QByteArray& topic, quint32 declared) { return HelpFrame(code, 4242, topic, declared); }

// Every test gets its own archive, empty settings and a way to make windows whose messages,
// external links, sounds and input fields end in lists instead of on the desktop. The hooks write
// to members of the fixture, so a window must not outlive its test; the tests hold theirs as local
// variables.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = WriteFile(dir, "help.rhf", SampleManual().File());
        // A placement or a moved archive stored by an earlier test would otherwise change how the
        // next window opens.
        OpenHelpSettings()->clear();
    }
    // defaultArchive: the archive the viewer opens when started without
    // arguments (none here unless a test gives one).
    std::unique_ptr<TFormHelp> Window(const QStringList& args, const QString& defaultArchive = QString()) {
        auto w = std::make_unique<TFormHelp>(args);
        // Without a path of its own the test gets one where no file exists, so that help installed
        // on the machine cannot open by accident. This and the hooks are set before show(), to be
        // in place when the window appears.
        w->DefaultArchive = defaultArchive.isEmpty() ? dir.filePath("not-installed.rhf") : defaultArchive;
        w->OnMessage = [this](const QString& text) { messages << text; };
        w->OnOpenExternal = [this](const QUrl& url) { external << url.toString(); };
        w->OnPlaySound = [this](const QString& file) { sounds << file; };
        // Stands in for the user typing into a field. The name of the control is noted in every
        // case; then the next text waiting in edits becomes the value. With none waiting the
        // answer is false and the value stays as it was.
        w->OnEditControl = [this](const THelpFormControl& control, QString& value) {
            edited << control.Name;
            if (edits.isEmpty()) return false;
            value = edits.takeFirst();
            return true;
        };
        w->show();
        return w;
    }
    QTemporaryDir dir;
    QString path;
    QStringList messages, external, sounds, edits, edited;
};

TEST_F(WindowTest, CommandLineOpensTheArchiveAndShowsTheTopic) {
    // The quotes around the archive have to be dropped before the file is opened.
    auto w = Window({"\"" + path + "\"", "width.htm"});
    EXPECT_EQ(w->objectName(), "TFormHelp");
    EXPECT_EQ(w->windowTitle(), "Help System");
    EXPECT_TRUE(w->Archive().IsOpen());
    EXPECT_EQ(Shown(*w), "width.htm");
    EXPECT_EQ(SelectedText(*w), "Kernel width");
    // The three items are the rows of level 0. The hidden page of level "x" and the rows with an
    // empty level do not show up here.
    EXPECT_EQ(w->ContentsTree()->topLevelItemCount(), 3);
    EXPECT_EQ(w->History().Count(), 2);  // the home page, then the topic
}

TEST_F(WindowTest, CommandLineWithoutArchive) {
    auto empty = Window({});
    EXPECT_FALSE(empty->MainView()->HasActivePage());
    empty->showMaximized();
    empty->PreviewPage();  // the message, and the window back in its normal state
    EXPECT_FALSE(empty->isMaximized());
    empty->PrintPage();
    // The same message is expected twice, once from the preview and once from printing.
    EXPECT_EQ(messages, QStringList(2, "No page active.  Left click in a page to activate it for printing."));
    EXPECT_TRUE(empty->HistoryMenu()->menuAction()->isVisible() == false);

    // The archive does not exist, but the window still opens. Its page names the topic asked for
    // and carries the error text, and no message box takes part.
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
    // With no arguments the default archive is opened and its home page shown, without a topic
    // being asked for.
    auto w = Window({}, path);
    EXPECT_TRUE(w->Archive().IsOpen());
    EXPECT_EQ(w->ContentsTree()->topLevelItemCount(), 3);
    EXPECT_TRUE(w->MainView()->HasActivePage());
    EXPECT_FALSE(w->MainView()->toPlainText().trimmed().isEmpty());
}

TEST_F(WindowTest, OpensFullyOnItsScreen) {
    // A placement stored on a larger screen layout.
    {
        // Position and size are both too large, so moving the window alone would not be enough: it
        // must shrink as well.
        auto settings = OpenHelpSettings();
        settings->setValue("Help Form/Left", "5000");
        settings->setValue("Help Form/Top", "4000");
        settings->setValue("Help Form/Width", "3000");
        settings->setValue("Help Form/Height", "2500");
    }
    auto w = Window({});
    // Lets pending events run, so that the geometry read next is the settled one.
    QCoreApplication::processEvents();
    const QRect area = w->screen()->availableGeometry();
    // The frame includes the title bar and the borders, which must also be within the usable area
    // of the screen.
    EXPECT_TRUE(area.contains(w->frameGeometry())) << "frame " << w->frameGeometry().x() << "," << w->frameGeometry().y()
                                                   << " " << w->frameGeometry().width() << "x"
                                                   << w->frameGeometry().height();
}

TEST_F(WindowTest, DamagedArchiveShowsTheErrorPage) {
    QByteArray bytes = SampleManual().File();
    // Half of the file still has a whole header, but the compressed data breaks off. The reader
    // has to notice this, and the window must then stay without an archive instead of showing part
    // of one.
    bytes.truncate(bytes.size() / 2);
    auto w = Window({WriteFile(dir, "bad.rhf", bytes)});
    EXPECT_FALSE(w->Archive().IsOpen());
    EXPECT_TRUE(w->MainView()->toPlainText().contains("Help error with: " + dir.filePath("bad.rhf")));
}

TEST_F(WindowTest, RequestsOfTheMainProgram) {
    auto w = Window({path});
    const QString name = QStringLiteral("rynhelp-test-%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(w->StartServer(name));
    // Starts on a tab that the first request has to leave; otherwise the switch to the contents
    // could not be seen.
    w->LeftTabs()->setCurrentIndex(TFormHelp::ltSearch);

    // Answers follow the topic: 1 when there is one, 0 when it is empty. Code 2 alone would bring
    // up the search tab, as the request further down shows.
    EXPECT_EQ(Send(name, Frame(2, "mcp.htm", 7)), 1);  // a topic wins over the code
    EXPECT_EQ(Shown(*w), "mcp.htm");
    EXPECT_EQ(w->LeftTabs()->currentIndex(), TFormHelp::ltLegend);

    // Without a topic the code picks the tab, and the page in the main view stays.
    EXPECT_EQ(Send(name, Frame(1, "", 0)), 0);
    EXPECT_EQ(w->LeftTabs()->currentIndex(), TFormHelp::ltIndex);
    EXPECT_TRUE(w->IndexLoaded());
    EXPECT_EQ(Shown(*w), "mcp.htm");

    EXPECT_EQ(Send(name, Frame(2, "", 0)), 0);
    EXPECT_EQ(w->LeftTabs()->currentIndex(), TFormHelp::ltSearch);
    // Code 0 with an empty topic changes nothing, so the search tab of the request before it is
    // still in front.
    EXPECT_EQ(Send(name, Frame(0, "", 0)), 0);
    EXPECT_EQ(w->LeftTabs()->currentIndex(), TFormHelp::ltSearch);

    EXPECT_EQ(Send(name, Frame(0, "unlisted.htm", 12)), 1);  // shown (empty) all the same
    EXPECT_EQ(Shown(*w), "unlisted.htm");
    // The length announced is one above the limit. The connection is closed without an answer, and
    // the next request still gets through.
    EXPECT_EQ(Send(name, Frame(0, QByteArray(10, 'x'), THelpServer::MaxTopicLength + 1)), -1);
    // The name has ten characters but eleven bytes, because the accented letter takes two in
    // UTF-8. The length in the frame is the one in bytes.
    EXPECT_EQ(Send(name, Frame(0, QString::fromUtf8("k\xc3\xa9rnel.htm").toUtf8(), 11)), 1);
    EXPECT_EQ(Shown(*w), QString::fromUtf8("k\xc3\xa9rnel.htm"));
}

TEST_F(WindowTest, ProgramAnswersFromItsCommandLine) {
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The server's name contains the user's name. One made from the process number keeps the test
    // away from a viewer that is really running and from other runs of the test.
    const QString user = QStringLiteral("rynhelp-test-user-%1").arg(QCoreApplication::applicationPid());
    env.insert("USER", user);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Settings and data are sent to the temporary folder, so the user's own files stay untouched
    // and the folder can be looked at in the end.
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(OSTREL_BIN_DIR "/rynhelp"), {path, "kernel.htm"});
    ASSERT_TRUE(viewer.waitForStarted(10000));
    const QString name = QStringLiteral("TFormHelp-Help System-") + user;
    QLocalSocket socket;
    QElapsedTimer timer;
    timer.start();
    // The program needs some time before it listens. A try that fails is repeated, with up to 200
    // milliseconds of waiting each, until 20 seconds have passed.
    do {
        socket.connectToServer(name);
    } while (!socket.waitForConnected(200) && timer.elapsed() < 20000);
    ASSERT_EQ(socket.state(), QLocalSocket::ConnectedState);
    // The frame goes out in one piece and without running events here, since this server lives in
    // another process.
    socket.write(Frame(0, "mcp.htm", 7));
    ASSERT_TRUE(socket.waitForReadyRead(10000));
    EXPECT_EQ(socket.read(1), QByteArray(1, '\1'));
    viewer.kill();
    viewer.waitForFinished(5000);
    // The viewer's crash reports go to its one user data folder.
    EXPECT_EQ(QDir(dir.filePath("data")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Online Help")});
}

TEST_F(WindowTest, ContentsFollowThePageButNotTheSearch) {
    auto w = Window({path});
    EXPECT_EQ(SelectedText(*w), "Welcome");
    // The tree has to follow the page even when the page was not chosen in the tree.
    w->GoToTopic("tests.htm");
    EXPECT_EQ(SelectedText(*w), "Tests");
    w->GoToTopic("rynindex");  // its title is "-": the selection stays
    EXPECT_EQ(SelectedText(*w), "Tests");

    w->SearchTextEdit()->setText("kernel");
    w->RunSearch();
    // The order is that of the scores 4, 3 and 2. The selection in the tree must not move to any
    // of the pages found.
    EXPECT_EQ(w->SearchResultTitles(), QStringList({"Kernel", "Minimum convex polygon", "Hidden page"}));
    EXPECT_EQ(SelectedText(*w), "Tests");
    w->ResultCountEdit()->setValue(1);
    w->ModeButton(smAllWords)->setChecked(true);
    // Only width.htm has both words, so the single result comes from the mode and not just from
    // the limit of one.
    w->SearchTextEdit()->setText("home width");
    w->RunSearch();
    EXPECT_EQ(w->SearchResultTitles(), QStringList({"Kernel width"}));
}

TEST_F(WindowTest, IndexLinks) {
    auto w = Window({path});
    // The index must be loaded by the time its tab is in front. Its links hold titles, which have
    // to be looked up in the contents to find the page.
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
    // What follows the question mark is cut off before the entry is looked up.
    w->HandleMainLink("mcp.htm?query=1");
    EXPECT_EQ(Shown(*w), "mcp.htm");
    EXPECT_TRUE(w->MainView()->toPlainText().contains("Included note"));  // the include, from the archive

    // A link to a program gives one message that names it, and the page stays where it is.
    w->HandleMainLink("run.exe first second");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("run.exe"));
    EXPECT_EQ(Shown(*w), "mcp.htm");

    // Web and mail addresses leave the viewer through the external hook in the order of the
    // clicks, and a sound file goes to its own hook.
    w->HandleMainLink("https://example.org/a");
    w->HandleMainLink("http://example.org/b");
    w->HandleMainLink("mailto:x@example.org");
    EXPECT_EQ(external, QStringList({"https://example.org/a", "http://example.org/b", "mailto:x@example.org"}));
    w->HandleMainLink("ding.wav");
    EXPECT_EQ(sounds, QStringList({"ding.wav"}));

    // The part after # is no part of the entry's name.
    w->HandleMainLink("welcome.htm#top");
    EXPECT_EQ(Shown(*w), "welcome.htm");
    // Pictures are asked for under the viewer's own scheme and read from the archive. The size is
    // that of the picture made in SampleManual.
    const QVariant picture = w->MainView()->loadResource(QTextDocument::ImageResource, QUrl("rynhelp:/logo.png"));
    EXPECT_EQ(picture.value<QImage>().size(), QSize(8, 6));
}

// A page's search form: its fields are typed in, its radio buttons chosen,
// and its submit button runs the search of the Search tab.
TEST_F(WindowTest, SearchFormOfAPage) {
    TArchiveWriter manual = SampleManual();
    manual.Row("0", "Find", "find.htm",
               "<html><body><form><p>Find <input name=SearchText size=10> show <input name=DisplayCount value=2></p>"
               "<p><input type=radio name=radiobutton value=\"Any Words\" checked> any "
               "<input type=radio name=radiobutton value=\"Exact Phrase\"> phrase "
               "<input type=checkbox name=checkbox value=checked> case</p>"
               "<p><input type=submit value=Search></p></form></body></html>");
    auto w = Window({WriteFile(dir, "find.rhf", manual.File()), "find.htm"});
    // The controls are numbered from 0 in the order of the page: 0 is SearchText, 1 DisplayCount,
    // 2 and 3 the radio buttons, 4 the check box and 5 the submit button.
    THelpBrowser* view = w->MainView();
    edits << "kernel";
    ClickLink(view, FormControlHref(0));
    EXPECT_EQ(edited, QStringList({"SearchText"}));
    EXPECT_TRUE(view->toPlainText().contains("kernel"));  // the field shows what was typed
    ClickLink(view, FormControlHref(5));
    // Three pages contain kernel, but the form asks for two, so the hidden page with the lowest
    // score is dropped.
    EXPECT_EQ(w->SearchResultTitles(), QStringList({"Kernel", "Minimum convex polygon"}));
    EXPECT_EQ(w->LeftTabs()->currentIndex(), TFormHelp::ltSearch);
    EXPECT_EQ(w->SearchTextEdit()->text(), "kernel");

    // The exact phrase "kernel home" is on the polygon page only.
    edits << "kernel home";
    ClickLink(view, FormControlHref(0));
    // Choosing this button has to release "Any Words", or the submitted mode would not be the
    // phrase.
    ClickLink(view, FormControlHref(3));
    ClickLink(view, FormControlHref(5));
    EXPECT_EQ(w->SearchResultTitles(), QStringList({"Minimum convex polygon"}));
    EXPECT_TRUE(w->ModeButton(smExactPhrase)->isChecked());

    edits << "x";
    ClickLink(view, FormControlHref(1));
    ClickLink(view, FormControlHref(5));
    // A count that is no number stops the search before it begins: the message appears and the
    // earlier results remain.
    EXPECT_EQ(messages, QStringList({"'x' is not a valid integer value"}));
    EXPECT_EQ(w->SearchResultTitles(), QStringList({"Minimum convex polygon"}));
}

// Check boxes, radio buttons and buttons of a page, clicked in either view,
// change as clicked and tell what their click text asks for.
TEST_F(WindowTest, FormControlsAnswerClicks) {
    TArchiveWriter manual;
    manual.Row("0", "Controls", "controls.htm",
               "<html><body><form><p><input type=checkbox name=Alarm onclick=display> alarm "
               "<input type=radio name=Speed value=slow checked onclick=display> slow "
               "<input type=radio name=Speed value=fast onclick=display> fast "
               "<input type=button value=Press onclick=\"Hello from the page\"> "
               "<input type=checkbox name=Quiet> quiet</p></form></body></html>")
        .Row("", "-", "rynindex",
             "<html><body><p><input type=radio onclick=display> <input type=checkbox name=Index onclick=display>"
             " <a href=\"Controls\">Controls</a></p></body></html>");
    auto w = Window({WriteFile(dir, "controls.rhf", manual.File())});
    THelpBrowser* view = w->MainView();
    // Controls are drawn as characters in the text, which lets the test read their state from the
    // plain text of the view.
    const QChar unticked(0x2610), ticked(0x2611), off(0x25CB), on(0x25C9);
    auto shown = [](THelpBrowser* v) { return v->toPlainText().simplified(); };
    // arg replaces every place with the same number, so %1 fills in both check boxes, which start
    // unticked.
    EXPECT_EQ(shown(view), QString("%1 alarm %2 slow %3 fast Press %1 quiet").arg(unticked).arg(on).arg(off));

    ClickLink(view, FormControlHref(0));
    ClickLink(view, FormControlHref(2));
    ClickLink(view, FormControlHref(4));  // no click text: no message
    ClickLink(view, FormControlHref(3));
    ClickLink(view, FormControlHref(0));
    // The click text "display" reports the name and new state of the control, while any other text
    // is shown as it is. Alarm is clicked twice and so reports both states.
    EXPECT_EQ(messages, QStringList({"Alarm is checked", "Speed is checked", "Hello from the page", "Alarm is unchecked"}));
    // Alarm is back where it began. Choosing fast has released slow, because both carry the name
    // Speed, and Quiet stays ticked although it said nothing.
    EXPECT_EQ(shown(view), QString("%1 alarm %2 slow %3 fast Press %4 quiet").arg(unticked).arg(off).arg(on).arg(ticked));
    EXPECT_EQ(Shown(*w), "controls.htm");  // a control is no link to another page
    // Under the mouse a control stays as drawn and names no address.
    QTest::mouseMove(view->viewport(), LinkPoint(view, FormControlHref(1)));
    EXPECT_TRUE(view->extraSelections().isEmpty());
    EXPECT_TRUE(w->statusBar()->currentMessage().isEmpty());

    messages.clear();
    w->LeftTabs()->setCurrentIndex(TFormHelp::ltIndex);
    // The index view must be laid out before the places of its controls can be measured.
    QCoreApplication::processEvents();
    THelpBrowser* index = w->IndexView();
    ClickLink(index, FormControlHref(0));
    ClickLink(index, FormControlHref(1));
    // The radio button has no name, so its message begins with the blank. The index page numbers
    // its controls from 0 again, apart from those of the main view.
    EXPECT_EQ(messages, QStringList({" is checked", "Index is checked"}));
    EXPECT_TRUE(shown(index).startsWith(QString("%1 %2").arg(on).arg(ticked)));
}

// The link under the mouse turns red in the page view; the index keeps its
// links black.
TEST_F(WindowTest, LinkUnderTheMouseIsRed) {
    auto w = Window({path});
    THelpBrowser* view = w->MainView();
    const QPoint link = LinkPoint(view, "mcp.htm");
    ASSERT_GE(link.x(), 0);
    QTest::mouseMove(view->viewport(), link);
    // The hover colour is laid over the text as a single extra selection; the document itself is
    // not changed.
    ASSERT_EQ(view->extraSelections().size(), 1);
    const QTextEdit::ExtraSelection hover = view->extraSelections().first();
    EXPECT_EQ(hover.cursor.selectedText(), "the polygon page");
    EXPECT_EQ(hover.format.foreground().color(), QColor(Qt::red));
    // The lower right corner holds no link on this short page, so moving there has to take the
    // colour away again.
    QTest::mouseMove(view->viewport(), QPoint(view->viewport()->width() - 5, view->viewport()->height() - 5));
    EXPECT_TRUE(view->extraSelections().isEmpty());

    w->LeftTabs()->setCurrentIndex(TFormHelp::ltIndex);
    QCoreApplication::processEvents();
    THelpBrowser* index = w->IndexView();
    const QPoint entry = LinkPoint(index, "Kernel");
    ASSERT_GE(entry.x(), 0);
    QTest::mouseMove(index->viewport(), entry);
    // Makes sure that the mouse really is over a link. Without this, the empty selection in the
    // next check would prove nothing.
    EXPECT_EQ(index->anchorAt(entry), "Kernel");
    EXPECT_TRUE(index->extraSelections().isEmpty());
}

// Toolbar buttons show their hints only while they show no captions.
TEST_F(WindowTest, ToolbarHintsWithoutCaptions) {
    auto w = Window({});
    // value(0) gives null for a toolbar without actions instead of reading past the end, and the
    // test then stops at the check below.
    QWidget* exit = w->ToolBar()->widgetForAction(w->ToolBar()->actions().value(0));
    ASSERT_TRUE(exit);
    // Sends the tooltip event directly, so there is no waiting for the mouse to rest. A hint left
    // from the call before is hidden first.
    auto hint = [exit] {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, exit->rect().center(), exit->mapToGlobal(exit->rect().center()));
        QApplication::sendEvent(exit, &help);
        return QToolTip::text();
    };
    EXPECT_TRUE(w->CaptionsAction()->isChecked());
    EXPECT_EQ(hint(), "");
    w->CaptionsAction()->trigger();
    EXPECT_EQ(hint(), "Close");
    EXPECT_EQ(qobject_cast<QToolButton*>(exit)->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

// The contents tree has no root lines: a click opens a heading, and a page
// with pages below it opens its branch as it shows.
TEST_F(WindowTest, ContentsTreeOpensAsClicked) {
    auto w = Window({path});
    QTreeWidget* tree = w->ContentsTree();
    EXPECT_FALSE(tree->rootIsDecorated());
    auto item = [tree](const QString& text) {
        // Searches all levels, including closed branches, and gives null when no item has this
        // text.
        return tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    };
    auto click = [tree](QTreeWidgetItem* it) {
        // An item outside the visible part has a rectangle beyond the viewport, and the click
        // would miss it.
        tree->scrollToItem(it);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(it).center());
    };
    QTreeWidgetItem* heading = item("Home range");
    ASSERT_TRUE(heading);
    EXPECT_FALSE(heading->isExpanded());
    // Opening the heading comes first: Kernel lies below it and cannot be clicked while the branch
    // is closed.
    click(heading);
    EXPECT_TRUE(heading->isExpanded());
    QTreeWidgetItem* kernel = item("Kernel");
    ASSERT_TRUE(kernel);
    EXPECT_FALSE(kernel->isExpanded());
    // Kernel has a page and also a child, so one click must do both: show the page and open the
    // branch.
    click(kernel);
    EXPECT_EQ(Shown(*w), "kernel.htm");
    EXPECT_TRUE(kernel->isExpanded());
    click(heading);
    EXPECT_FALSE(heading->isExpanded());
}

// The archive argument keeps only what follows a quote and a blank; the topic
// is taken as it comes.
TEST_F(WindowTest, CommandLineQuoteRule) {
    // The first quote followed by a blank ends the program's path, and everything up to there
    // goes. What is left is the archive in quotes, which are then removed.
    auto w = Window({"\"/opt/ostrel/bin/rynhelp\" \"" + path + "\"", "width.htm"});
    EXPECT_TRUE(w->Archive().IsOpen());
    EXPECT_EQ(Shown(*w), "width.htm");
    auto quoted = Window({path, "\"width.htm\""});
    EXPECT_EQ(Shown(*quoted), "\"width.htm\"");  // no such entry: an empty page
    EXPECT_TRUE(quoted->MainView()->toPlainText().trimmed().isEmpty());
}

TEST_F(WindowTest, HistoryKeepsSixPages) {
    auto w = Window({path});
    for (const char* page : {"mcp.htm", "kernel.htm", "width.htm", "tests.htm", "hidden.htm", "mcp.htm", "kernel.htm"})
        w->GoToTopic(page);
    // With the home page there were eight visits, and the two oldest have dropped out. Entry
    // counts from the newest: kernel, mcp, hidden, tests, width, kernel. A page visited twice
    // keeps both entries.
    EXPECT_EQ(w->History().Count(), 6);
    EXPECT_EQ(w->History().Entry(0).Name, "kernel.htm");
    w->GoBack();
    EXPECT_EQ(Shown(*w), "mcp.htm");
    // Going back moves the current place but leaves the list as it was.
    EXPECT_EQ(w->History().Entry(5).Title, "Kernel");
    w->GoForward();
    EXPECT_EQ(Shown(*w), "kernel.htm");
    // Counts from the oldest entry, unlike Entry: 0 would be the first kernel, 1 is width.
    w->GoToHistory(1);
    EXPECT_EQ(Shown(*w), "width.htm");
    w->GoToTopic("welcome.htm");  // drops the entries after the current one
    // Current was width, with the older kernel behind it. The four newer entries are gone and
    // welcome is added, which makes three.
    EXPECT_EQ(w->History().Count(), 3);
    EXPECT_TRUE(w->HistoryMenu()->menuAction()->isVisible());
}

TEST_F(WindowTest, PlacementIsStoredAndRestored) {
    {
        auto settings = OpenHelpSettings();
        // State 2 stands for maximized; the next window must open that way.
        settings->setValue("Help Form/Windows State", "2");
        settings->setValue("Help Form/Width", "900");
    }
    int height = 0;
    {
        auto w = Window({});
        EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
        w->showNormal();
        // The width asked for is below the smallest allowed, so the window stops at 450. The
        // height is read back from the window instead of being taken as 500.
        w->resize(300, 500);
        EXPECT_EQ(w->width(), 450);
        height = w->height();
    }
    // The window of the inner block is destroyed by now, and its last placement has to be in the
    // settings. State 0 is the normal window.
    const THelpPlacement stored = ReadPlacement();
    EXPECT_EQ(stored.WindowsState, 0);
    EXPECT_EQ(stored.Width, 450);
    EXPECT_EQ(stored.Height, height);

    StoreMovedArchive("help.rhf", path);
    auto w = Window({});
    // There is no file at the path asked for. The place stored under the same file name is used
    // instead.
    EXPECT_EQ(w->LocateArchive(dir.filePath("elsewhere/help.rhf")), path);
}

TEST_F(WindowTest, CategoryDocumentReadsThroughTheWindow) {
    auto w = Window({path});
    const int node = w->Contents().FindText("Statistics");
    // The document is made of the pages below the heading, with their titles in bold. Kernel
    // belongs to the other category and must not appear.
    const QString doc = w->CategoryDocument(node, false).join("\n");
    EXPECT_TRUE(doc.contains("<b>Tests</b>"));
    EXPECT_FALSE(doc.contains("Kernel"));
}
}  // namespace
