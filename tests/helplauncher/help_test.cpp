/*
 * Tests how the program talks to its help viewer: the byte frames of the protocol, and TRynHelp,
 * which starts a viewer process or passes a topic to a running one. The launcher tests use either
 * a stub program, which logs its process id, arguments and frames to a file, or a local server
 * inside the test process. The stub is observed only through that log, so StopStubs has to read
 * the process ids before it deletes the file.
 */
#include "settings/support/StoreFixture.h"

#include "helplauncher/HelpProtocol.h"
#include "helplauncher/RynHelp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <signal.h>
#include <unistd.h>

namespace {

using namespace HelpProtocol;

TEST(HelpProtocolFrames, EncodeAndDecode) {
    // The cases cover an empty topic, the largest sender id, and a topic whose UTF-8 form is
    // longer than its character count.
    const THelpFrame frames[] = {{hrShowTopic, 4242, QStringLiteral("mcp.htm")},
                                 {hrShowSearch, 0, QString()},
                                 {hrShowIndex, ~quint64(0), QStringLiteral("p\u00e4ge with blanks.htm")}};
    for (const THelpFrame& f : frames) {
        const QByteArray bytes = EncodeFrame(f);
        ASSERT_EQ(bytes.size(), HeaderBytes + f.Topic.toUtf8().size());
        // Byte by byte: incomplete until the last byte.
        THelpFrame out;
        // The loop starts at zero bytes, so an empty buffer must also ask for more and not count
        // as a bad frame.
        qsizetype used = 0;
        for (qsizetype n = 0; n < bytes.size(); ++n)
            EXPECT_EQ(DecodeFrame(bytes.left(n), out, used), TDecodeResult::drNeedMore);
        // Bytes after the frame are not read.
        ASSERT_EQ(DecodeFrame(bytes + QByteArray("trailing"), out, used), TDecodeResult::drComplete);
        EXPECT_EQ(used, bytes.size());
        EXPECT_EQ(out.Code, f.Code);
        EXPECT_EQ(out.SenderId, f.SenderId);
        EXPECT_EQ(out.Topic, f.Topic);
    }
    // Little-endian layout.
    const QByteArray bytes = EncodeFrame({2, 0x0102030405060708ull, QStringLiteral("ab")});
    // Four bytes of code, eight of sender id and four of topic length make a 16-byte header,
    // followed by the topic text.
    EXPECT_EQ(bytes.toHex(), QByteArray("02000000" "0807060504030201" "02000000" "6162"));
}

TEST(HelpProtocolFrames, OversizedTopicsAreRefused) {
    const THelpFrame atLimit{0, 1, QString(int(MaxTopicBytes), QLatin1Char('x'))};
    EXPECT_EQ(EncodeFrame(atLimit).size(), HeaderBytes + qsizetype(MaxTopicBytes));
    EXPECT_TRUE(EncodeFrame({0, 1, QString(int(MaxTopicBytes) + 1, QLatin1Char('x'))}).isEmpty());
    // Bytes 12 to 15 hold the topic length, low byte first. Setting 01 00 01 and keeping the last
    // 0 gives 1 + 65536 = 65537. The header alone must be refused, without waiting for the text.
    QByteArray header = EncodeFrame({0, 1, QString()});
    header[12] = char(0x01);
    header[13] = char(0x00);
    header[14] = char(0x01); // 65537 bytes announced
    THelpFrame out;
    qsizetype used = 0;
    EXPECT_EQ(DecodeFrame(header, out, used), TDecodeResult::drInvalid);
    // A refused frame consumes nothing.
    EXPECT_EQ(used, 0);
}

// A viewer inside the test process: records each frame and answers it.
class TInProcessViewer {
public:
    explicit TInProcessViewer(const QString& name) {
        // A socket file left by a process that crashed would make listen fail, so the name is
        // cleared first.
        QLocalServer::removeServer(name);
        listening = server.listen(name);
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                    // A frame may arrive in several pieces, so bytes are collected until one
                    // decodes. The buffer is shared by the connections, which works as long as
                    // clients send one after another.
                    buffer.append(socket->readAll());
                    THelpFrame f;
                    qsizetype used = 0;
                    if (DecodeFrame(buffer, f, used) != TDecodeResult::drComplete) return;
                    buffer.remove(0, used);
                    frames.push_back(f);
                    // The one-byte answer is 0 for a frame without a topic and 1 for one with a
                    // topic.
                    const char answer = f.Topic.isEmpty() ? 0 : 1;
                    socket->write(&answer, 1);
                    socket->disconnectFromServer();
                });
                // A pending connection is a child of the server and would otherwise stay until the
                // server is destroyed.
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QLocalServer server;
    bool listening = false;
    QByteArray buffer;
    // Decoded frames in order of arrival, so back() is the latest request.
    std::vector<THelpFrame> frames;
};

// Gives each test its own folder, user name, copy of the stub viewer and log, with a launcher
// already pointed at them.
class HelpLauncherTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        static int run = 0;
        oldUser = qgetenv("USER");
        // The process id and run number make the user name unique. It is set before ServerName()
        // is called below, and must stay the same until StopStubs has run.
        qputenv("USER", QByteArray("ostreltest-") + QByteArray::number(getpid()) + "-" + QByteArray::number(++run));
        // The blanks in the folder and archive names show whether a path reaches the viewer as one
        // argument.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("viewer dir")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("help files")));
        viewer = dir.filePath(QStringLiteral("viewer dir/rynhelp"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(OSTREL_STUB_VIEWER), viewer));
        // Only a path: no archive file is created here.
        archive = dir.filePath(QStringLiteral("help files/my archive.rhf"));
        logPath = dir.filePath(QStringLiteral("stub.log"));
        qputenv("OSTREL_STUB_LOG", logPath.toLocal8Bit());
        // TearDown leaves this variable alone, so a mode set by an earlier test is cleared here.
        qunsetenv("OSTREL_STUB_MODE");
        help.ViewerProgram = viewer;
        help.SetHelpFile(archive);
        help.ServerName = ServerName();
        help.OnMessage = [this](const QString& text) { told << text; };
    }
    void TearDown() override {
        // This comes before USER is restored, because StopStubs calls ServerName() again.
        StopStubs();
        qputenv("USER", oldUser);
        qunsetenv("OSTREL_STUB_LOG");
        StoreFixture::TearDown();
    }
    // A log that does not exist yet reads as an empty list, which tests take to mean that no
    // viewer was started.
    QStringList Log() const {
        QFile f(logPath);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList LogLines(const QString& prefix) const {
        QStringList out;
        for (const QString& l : Log())
            if (l.startsWith(prefix)) out << l;
        return out;
    }
    // Looks for a whole line, not a prefix, and keeps the event loop running between looks so that
    // sockets and timers in this process still work.
    bool WaitForLog(const QString& line, int ms = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            if (Log().contains(line)) return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            usleep(20000);
        }
        return false;
    }
    // Ends the stand-in viewers this test started, by their process ids.
    void StopStubs() {
        // The number follows the four characters of "pid ". SIGTERM is sent without waiting for
        // the process to end.
        for (const QString& l : LogLines(QStringLiteral("pid "))) ::kill(pid_t(l.mid(4).toLongLong()), SIGTERM);
        QLocalServer::removeServer(ServerName());
        // Without the old log, a test that starts several viewers can count process ids and
        // arguments afresh after each stop.
        QFile::remove(logPath);
    }

    QByteArray oldUser;
    QString viewer, archive, logPath;
    TRynHelp help;
    QStringList told;
};

TEST_F(HelpLauncherTest, WithoutARunningViewerOneIsStartedWithArchiveAndTopic) {
    // Four rounds, each with no viewer running: RunOnce must make no difference then.
    for (bool runOnce : {false, true}) {
        for (const QString& topic : {QString(), QStringLiteral("page one.htm")}) {
            SCOPED_TRACE((QStringLiteral("RunOnce %1, topic '%2'").arg(runOnce).arg(topic)).toStdString());
            help.RunOnce = runOnce;
            help.ShowTopic(topic);
            // ShowHelp returns once the viewer answers on its server.
            EXPECT_TRUE(Log().contains(QStringLiteral("frame 0 ")));
            // The archive is the first argument, and an empty topic adds no second one.
            QStringList expected{QStringLiteral("arg ") + archive};
            if (!topic.isEmpty()) expected << QStringLiteral("arg ") + topic;
            EXPECT_EQ(LogLines(QStringLiteral("arg ")), expected);
            EXPECT_EQ(LogLines(QStringLiteral("pid ")).size(), 1);
            EXPECT_TRUE(told.isEmpty());
            StopStubs();
        }
    }
}

TEST_F(HelpLauncherTest, ARunningViewerGetsTheTopicOnlyWhenRunOnce) {
    TInProcessViewer running(ServerName());
    ASSERT_TRUE(running.listening);
    help.RunOnce = true;
    for (const QString& topic : {QStringLiteral("mcp.htm"), QString()}) {
        help.ShowTopic(topic);
        ASSERT_FALSE(running.frames.empty());
        EXPECT_EQ(running.frames.back().Code, hrShowTopic);
        EXPECT_EQ(running.frames.back().Topic, topic);
        EXPECT_EQ(running.frames.back().SenderId, quint64(QCoreApplication::applicationPid()));
    }
    // One frame per request: a viewer that is already running gets no extra frame ahead of the
    // topic.
    EXPECT_EQ(running.frames.size(), 2u);
    EXPECT_TRUE(Log().isEmpty()); // no process was started

    // The in-process viewer still answers on the server name, so ShowTopic can return before the
    // new process has logged its arguments. The log is therefore polled.
    help.RunOnce = false;
    help.ShowTopic(QStringLiteral("kernel.htm"));
    EXPECT_TRUE(WaitForLog(QStringLiteral("arg kernel.htm")));
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(HelpLauncherTest, AViewerThatNeverBecomesReadyIsReported) {
    qputenv("OSTREL_STUB_MODE", "silent");
    // A short limit, since the test has to sit through the whole timeout.
    help.ReadyTimeoutMs = 300;
    help.ShowTopic(QStringLiteral("mcp.htm"));
    EXPECT_EQ(told, QStringList{TRynHelp::TimedOutText()});
    EXPECT_TRUE(WaitForLog(QStringLiteral("arg mcp.htm")));
    // The timeout does not lead to a second start.
    EXPECT_EQ(LogLines(QStringLiteral("pid ")).size(), 1);
}

TEST_F(HelpLauncherTest, AMissingViewerIsLocatedOnceAndTriedOnce) {
    int asked = 0;
    QString answer;
    // The callback returns answer by reference, so each step below changes the outcome by
    // assigning to it; an empty string means the user declined.
    help.OnLocateViewer = [&] {
        ++asked;
        return answer;
    };
    // Declined: nothing started, nothing said.
    help.ViewerProgram = QStringLiteral("no-such-help-viewer");
    help.ShowTopic(QStringLiteral("mcp.htm"));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(told.isEmpty());

    // A chosen file that cannot run: tried once, then reported.
    answer = archive;
    // Creates an empty file without execute permission, so it exists but cannot be started.
    QFile(archive).open(QIODevice::WriteOnly);
    help.ViewerProgram = QStringLiteral("no-such-help-viewer");
    // ShowHelp takes no topic and uses the one kept from the earlier ShowTopic, which is why
    // mcp.htm is expected in the log below.
    help.ShowHelp();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(told, QStringList{TRynHelp::CannotStartText(archive)});

    // The chosen viewer is kept for later requests.
    answer = viewer;
    help.ViewerProgram = QStringLiteral("no-such-help-viewer");
    help.ShowHelp();
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(help.ViewerProgram, viewer);
    EXPECT_TRUE(Log().contains(QStringLiteral("arg mcp.htm")));
    StopStubs();

    // A recorded location is used without asking.
    const QString key = TRynHelp::FileLocationKey();
    ASSERT_TRUE(key.startsWith(QStringLiteral("\\Software\\RYN Help\\")));
    // The location lives outside the program's own key: write it through a store rooted there.
    TRYNRegIniFile root(FilePath(), key.mid(10)); // "\Software\" + "RYN Help\<exe>\FileLocation"
    root.WriteString(QString(), QString(), viewer);
    help.ViewerProgram = QStringLiteral("no-such-help-viewer");
    help.ShowHelp();
    // The count stays at 3, so the recorded path was used before the callback was reached.
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(Log().contains(QStringLiteral("arg mcp.htm")));
}

TEST_F(HelpLauncherTest, ARequestDuringTheStartGoesToTheSameViewer) {
    help.RunOnce = true;
    // The timer fires in the event loop that the first ShowTopic runs while it waits for its
    // viewer, so the second call is nested inside the first.
    QTimer::singleShot(0, [this] { help.ShowTopic(QStringLiteral("second.htm")); });
    help.ShowTopic(QStringLiteral("first.htm"));
    // One process with only the first topic as argument; the second topic arrives as a frame
    // instead of starting another viewer.
    EXPECT_EQ(LogLines(QStringLiteral("pid ")).size(), 1);
    EXPECT_EQ(LogLines(QStringLiteral("arg ")), (QStringList{QStringLiteral("arg ") + archive, QStringLiteral("arg first.htm")}));
    EXPECT_TRUE(WaitForLog(QStringLiteral("frame 0 second.htm")));
}

TEST(HelpLauncher, TheViewerIsFoundBesideTheProgramFirstThenOnThePath) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("program dir"));
    QDir(dir.path()).mkpath(QStringLiteral("on path"));
    const QString beside = dir.filePath(QStringLiteral("program dir/rynhelp"));
    const QString onPath = dir.filePath(QStringLiteral("on path/rynhelp"));
    const QString plain = dir.filePath(QStringLiteral("on path/notes"));
    // Opening for writing creates both files empty; only onPath is then made executable, and
    // nothing lies beside the program yet.
    for (const QString& f : {onPath, plain}) QFile(f).open(QIODevice::WriteOnly);
    QFile(onPath).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString programDir = dir.filePath(QStringLiteral("program dir"));
    const QStringList path{dir.filePath(QStringLiteral("on path"))};
    EXPECT_EQ(TRynHelp::ResolveViewerProgram(QStringLiteral("rynhelp"), programDir, path), onPath);
    QFile::copy(onPath, beside);
    QFile(beside).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The same call as before now gives the other file, because the copy beside the program
    // exists.
    EXPECT_EQ(TRynHelp::ResolveViewerProgram(QStringLiteral("rynhelp"), programDir, path), beside);
    // A full path needs neither the program folder nor the search path.
    EXPECT_EQ(TRynHelp::ResolveViewerProgram(onPath, QString(), {}), onPath);
    EXPECT_TRUE(TRynHelp::ResolveViewerProgram(plain, programDir, path).isEmpty()); // not executable
    EXPECT_TRUE(TRynHelp::ResolveViewerProgram(QStringLiteral("absent"), programDir, path).isEmpty());
}

TEST(HelpLauncher, TheHelpFileFallsBackToTheProgramArchive) {
    TRynHelp help;
    // A name of blanks counts as no name at all.
    help.SetHelpFile(QStringLiteral("   "));
    EXPECT_EQ(help.GetHelpFile(), TRynHelp::DefaultHelpFile());
    EXPECT_TRUE(help.GetHelpFile().endsWith(QStringLiteral(".rhf")));
    help.Topic = QStringLiteral("mcp.htm");
    EXPECT_EQ(help.ViewerArguments(), (QStringList{TRynHelp::DefaultHelpFile(), QStringLiteral("mcp.htm")}));
}

} // namespace
