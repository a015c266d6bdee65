/*
 * Runs the update check end to end: pages with "ost-" meta tags are put on a local server, a
 * TWebFileInfo is pointed at them, and the outcome is read from its values, its callbacks or the
 * recorded messages. The order within a test matters: serve the page, set the home address, queue
 * the answers to coming questions in messages->Answers, then start the check. The fixture's info
 * object keeps its state through a test, so later runs clear or reset what they measure. The last
 * test works through the reminder dialog and its store instead.
 */
#include "support/LocalHttpServer.h"
#include "settings/support/StoreFixture.h"

#include "app/ui/DesktopLinks.h"
#include "app/ui/UpdatesUnit.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>
#include <QTest>
#include <QTemporaryDir>
#include <QFile>

namespace {

// The extra text lands before the closing head tag and brings its own line ends, so each further
// tag stands on a line of its own.
QByteArray Page(const QByteArray& version, const QByteArray& extra = QByteArray()) {
    return "<html><head>\n<META HTTP-EQUIV=\"ost-version\" CONTENT=\"" + version + "\">\n" + extra + "</head></html>";
}

class UpdateCheck : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        info.InfoTags = TWfiTags::ReminderTags();
        // In simple string mode runs of digits compare as numbers and a trailing letter counts as
        // later, so 1.03.3 and 1.04b are newer than this and 1.03.2 would not be.
        info.CurrentVersion = QStringLiteral("1.03.2a");
        info.VersionFormat = TWfiVersionFormat::wfivSimpleString;
        info.TimeoutMs = 5000;
    }
    void Serve(const QByteArray& path, const QByteArray& body) {
        // Serving the same path again replaces the earlier reply.
        TLocalHttpReply r;
        r.Body = body;
        server.Serve(path, r);
    }
    // Declared before info, so the server is still there while info is destroyed.
    TLocalHttpServer server;
    TWebFileInfo info;
};

TEST_F(UpdateCheck, PageRedirectsAndErrors) {
    Serve("/update.htm", Page("1.04b", "<META HTTP-EQUIV=\"ost-download\" CONTENT=\"http://Example.org/Ostrel-1.04B.tar.gz\">\n"));
    EXPECT_FALSE(info.SetHomeURL(QStringLiteral("ftp://example.org/x")));
    ASSERT_TRUE(info.SetHomeURL(server.Url(QStringLiteral("/update.htm"))));
    ASSERT_TRUE(info.CheckForUpdate());
    // The version comes back in upper case, while the file name from the download address keeps
    // its spelling.
    EXPECT_EQ(info.Values().ProductVersion, QStringLiteral("1.04B"));
    EXPECT_EQ(info.DownloadFileName(), QStringLiteral("Ostrel-1.04B.tar.gz"));
    EXPECT_TRUE(info.IsNewerVersion());
    EXPECT_TRUE(info.CheckFailureText().isEmpty());

    // The redirect tag, an HTTP redirect, a loop of redirect tags and a 404.
    Serve("/first.htm", "<META HTTP-EQUIV=\"ost-redirect\" CONTENT=\"/moved\">\n");
    server.Redirect("/moved", "/final.htm", 301);
    Serve("/final.htm", Page("1.03.3"));
    ASSERT_TRUE(info.SetHomeURL(server.Url(QStringLiteral("/first.htm"))));
    EXPECT_TRUE(info.CheckForUpdate());
    EXPECT_EQ(info.Values().ProductVersion, QStringLiteral("1.03.3"));

    Serve("/a.htm", "<META HTTP-EQUIV=\"ost-redirect\" CONTENT=\"/b.htm\">\n");
    Serve("/b.htm", "<META HTTP-EQUIV=\"ost-redirect\" CONTENT=\"/a.htm\">\n");
    ASSERT_TRUE(info.SetHomeURL(server.Url(QStringLiteral("/a.htm"))));
    // Requests grows through the whole test, so only the difference counts: /a.htm, then /b.htm,
    // and the step back to /a.htm is not fetched.
    const qsizetype before = server.Requests.size();
    EXPECT_FALSE(info.CheckForUpdate());
    EXPECT_EQ(server.Requests.size() - before, 2); // each address once
    EXPECT_TRUE(info.CheckFailureText().startsWith(QStringLiteral("Could not retrieve version information")));

    // The failed checks above may have left messages, and exactly one is expected below.
    messages->Clear();
    // This path has no route, so the server answers it with 404.
    ASSERT_TRUE(info.SetHomeURL(server.Url(QStringLiteral("/gone.htm"))));
    EXPECT_FALSE(info.CheckForUpdate());
    ASSERT_EQ(messages->Messages.size(), 1);
    EXPECT_TRUE(messages->Messages[0].startsWith(QStringLiteral("Error retrieving update information.\rException: ")));
    EXPECT_TRUE(messages->Messages[0].contains(QLatin1String("404")));
}

TEST_F(UpdateCheck, ReadMeOnlyAsPageOrText) {
    Serve("/readme.html", "<h1>What is new</h1><p>Faster <b>kernels</b></p>");
    // The server adds no content type, so only the address and the bytes can show that this is not
    // a page.
    Serve("/setup.exe", "MZ...");
    QStringList shown;
    // Stands in for the read-me window; a refused read-me leaves the list empty.
    info.OnShowReadMe = [&](const QString& title, const QString& text, bool html) {
        shown << title + (html ? QStringLiteral(" html: ") : QStringLiteral(" text: ")) + text;
    };
    Serve("/u1.htm", Page("2.0", "<META HTTP-EQUIV=\"ost-readhtml\" CONTENT=\"" +
                                     server.Url(QStringLiteral("/setup.exe")).toUtf8() + "\">\n"));
    ASSERT_TRUE(info.SetHomeURL(server.Url(QStringLiteral("/u1.htm"))));
    EXPECT_FALSE(info.ShowReadMe(false));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(messages->Messages.last().contains(QLatin1String("is not a web page or a text file")));

    Serve("/u2.htm", Page("2.0", "<META HTTP-EQUIV=\"ost-readhtml\" CONTENT=\"" +
                                     server.Url(QStringLiteral("/readme.html")).toUtf8() + "\">\n"));
    ASSERT_TRUE(info.SetHomeURL(server.Url(QStringLiteral("/u2.htm"))));
    // With true, ShowReadMe asks before it shows anything, so the yes has to be queued first. The
    // call with false above needed no answer.
    messages->Answers.push_back(true);
    EXPECT_TRUE(info.ShowReadMe(true));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("readme.html html: <h1>What is new</h1><p>Faster <b>kernels</b></p>"));
    EXPECT_TRUE(messages->Questions.last().startsWith(QStringLiteral("Current version is 1.03.2a.\rVersion 2.0 is available.")));
}

TEST_F(UpdateCheck, ReadMeDownloadProgressAndCancel) {
    // A read-me sent in eight blocks, the total announced: the texts follow the
    // bytes and the bar only rises, to 100.
    TLocalHttpReply slow;
    // The 7 are the characters of the two tags, 3 and 4, which makes the body exactly 32768 bytes:
    // eight blocks of 4096.
    slow.Body = "<p>" + QByteArray(32768 - 7, 'r') + "</p>";
    slow.ChunkSize = 4096;
    slow.ChunkDelayMs = 40;
    server.Serve("/slow.html", slow);
    Serve("/u.htm", Page("2.0", "<META HTTP-EQUIV=\"ost-readhtml\" CONTENT=\"" +
                                    server.Url(QStringLiteral("/slow.html")).toUtf8() + "\">\n"));
    ASSERT_TRUE(info.SetHomeURL(server.Url(QStringLiteral("/u.htm"))));
    QStringList texts;
    QList<int> bars;
    QString caption, title;
    info.OnDownloadProgress = [&](qint64, qint64) {
        // The window exists only while the transfer runs, so its texts are copied here for the
        // checks after the call.
        TWebDlProgress* w = info.ProgressWindow();
        ASSERT_TRUE(w);
        caption = w->CaptionLabel->text();
        title = w->windowTitle();
        texts << w->ProgressLabel->text();
        bars << w->ProgressBar->value();
    };
    bool shown = false;
    // The size check shows that all blocks were joined before the read-me was handed over.
    info.OnShowReadMe = [&](const QString&, const QString& text, bool) { shown = text.size() == 32768; };
    EXPECT_TRUE(info.ShowReadMe(false));
    EXPECT_TRUE(shown);
    EXPECT_EQ(title, QStringLiteral("Download Progress"));
    EXPECT_EQ(caption, QStringLiteral("Downloading ReadMe"));
    // Eight blocks are sent, but the network may merge some of them, so only a minimum is asked
    // for.
    ASSERT_GE(texts.size(), 3) << "the blocks arrive one by one";
    EXPECT_EQ(texts.last(), QStringLiteral("32,768 of 32,768 bytes received."));
    for (const QString& t : texts) EXPECT_TRUE(t.endsWith(QLatin1String(" of 32,768 bytes received."))) << t.toStdString();
    EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
    // After one block the bar stands near 12, from 4096 of 32768; a first value of 100 would mean
    // that no progress was seen at all.
    EXPECT_LT(bars.first(), 100);
    EXPECT_EQ(bars.last(), 100);
    EXPECT_FALSE(info.ProgressWindow());

    // "&Cancel" after the first block ends the transfer: no read-me, no error box,
    // and the window is gone.
    slow.Body = QByteArray(400000, 'r');
    slow.ChunkSize = 4096;
    slow.ChunkDelayMs = 50;
    server.Serve("/slow.html", slow);
    info.ClearActive();
    shown = false;
    messages->Clear();
    int blocks = 0;
    info.OnDownloadProgress = [&](qint64, qint64) {
        // The click comes from inside the progress callback, so it hits a running transfer. The
        // counter then shows that no further progress call followed.
        if (++blocks == 1) info.ProgressWindow()->CancelButton->click();
    };
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(info.ShowReadMe(false));
    EXPECT_LT(timer.elapsed(), 4000) << "not waiting for the whole answer (about 5 s)";
    EXPECT_TRUE(info.DownloadCancelled());
    EXPECT_EQ(blocks, 1);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(messages->Messages.isEmpty()) << messages->Messages.join('\n').toStdString();
    EXPECT_FALSE(info.ProgressWindow());
}

// The download page handed to a desktop that cannot open it: the desktop's
// words are reported, and the check still counts as having found the update
// (the dialog never says "No new update available." for it).
TEST_F(UpdateCheck, ADownloadPageTheDesktopCannotOpenIsReported) {
    QTemporaryDir bin;
    const QString opener = bin.filePath(QStringLiteral("xdg-open"));
    QFile f(opener);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    // Closed before use: the text must be on disk, and Linux refuses to execute a file that is
    // still open for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    DesktopOpenerProgram() = opener;
    // The opener is shared by the whole program, so it is cleared by a destructor, which also runs
    // when a failed ASSERT leaves the test early.
    struct Restore {
        ~Restore() { DesktopOpenerProgram().clear(); }
    } restore;
    Serve("/u.htm", Page("1.10", "<META HTTP-EQUIV=\"ost-download\" CONTENT=\"http://example.org/get/Ostrel.tar.gz\">\n"));
    info.Options = wfioDisplayUI;
    ASSERT_TRUE(info.SetHomeURL(server.Url(QStringLiteral("/u.htm"))));
    // 1.10 is newer than 1.9 because the parts compare as numbers, 10 against 9.
    info.CurrentVersion = QStringLiteral("1.9");
    messages->Answers.push_back(true);
    EXPECT_TRUE(info.CheckAndDownload());
    // The opener is a process of its own and its failure may arrive after CheckAndDownload has
    // returned, so events are processed for up to 10 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages->Messages.isEmpty(); }, 10000));
    EXPECT_EQ(messages->Messages,
              QStringList{QStringLiteral("The web page http://example.org/get/Ostrel.tar.gz could not be opened.\n"
                                         "xdg-open: no method available for opening 'http://example.org/get/Ostrel.tar.gz'")});
}

TEST_F(UpdateCheck, DownloadYesOpensTheAddressAndRunsNothing) {
    QList<QUrl> opened;
    // Takes the place of the desktop and reports success, so the test starts no browser.
    info.OnOpenUrl = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    Serve("/u.htm", Page("1.10", "<META HTTP-EQUIV=\"ost-download\" CONTENT=\"http://example.org/get/Ostrel.tar.gz\">\n"));
    info.Options = wfioDisplayUI;
    ASSERT_TRUE(info.SetHomeURL(server.Url(QStringLiteral("/u.htm"))));
    info.CurrentVersion = QStringLiteral("1.9");
    messages->Answers.push_back(true);
    EXPECT_TRUE(info.CheckAndDownload());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://example.org/get/Ostrel.tar.gz")));
    EXPECT_TRUE(messages->Questions.last().endsWith(QStringLiteral("Download the update?")));

    info.ClearActive();
    // Now equal to the offered version, and equal does not count as newer. No answer is queued, as
    // no question may come.
    info.CurrentVersion = QStringLiteral("1.10");
    EXPECT_FALSE(info.CheckAndDownload()); // not newer: nothing asked
}

TEST_F(UpdateCheck, ReminderNeverAndAdvanced) {
    TFormUpdateReminder form(*store);
    EXPECT_EQ(form.LastCheckText(), QStringLiteral("never"));
    // The exact text depends on today's date, so the test only rules out "never".
    EXPECT_NE(form.NextReminderText(), QStringLiteral("never")); // default every 3 months
    // Entry 5 is the choice that switches the reminder off.
    form.Interval()->setCurrentIndex(5);
    EXPECT_EQ(form.NextReminderText(), QStringLiteral("never"));
    form.AdvancedButton()->click();
    EXPECT_EQ(form.AdvancedButton()->text(), QStringLiteral("Advanced <<"));
    form.accept();
    // The fallback of -1 would show a key that accept() had not written.
    EXPECT_EQ(store->ReadInteger(QStringLiteral("Updates"), QStringLiteral("Update Reminder"), -1), 5);
    EXPECT_EQ(form.WebFileInfo().HomeURL(), TFormUpdateReminder::DefaultHomeUrl);

    // A successful check is shown as the last check.
    Serve("/u.htm", Page("1.03.2a"));
    // Written before the second dialog is built, because the dialog takes the address and the
    // interval from the store.
    store->WriteString(QStringLiteral("Updates"), QStringLiteral("Update Page"), server.Url(QStringLiteral("/u.htm")));
    TFormUpdateReminder again(*store);
    EXPECT_EQ(again.Interval()->currentIndex(), 5);
    messages->Clear();
    again.CheckNow();
    EXPECT_EQ(messages->Messages, QStringList{QStringLiteral("No new update available.")});
    // A check that finds nothing new still counts as a completed check.
    EXPECT_NE(again.LastCheckText(), QStringLiteral("never"));
}

} // namespace
