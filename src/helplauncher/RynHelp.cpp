/*
 * Shows a help topic by sending it to a running viewer or by starting the viewer program. ShowHelp
 * works on Topic: with RunOnce it first tries SendTopicToViewer; without it, or when that fails,
 * it calls StartViewer, and if nothing could be started it turns to LocateViewerProgram. Waiting
 * for the viewer runs events, so ShowHelp can be entered again meanwhile; m_busy and m_havePending
 * exist for such calls.
 */
#include "helplauncher/RynHelp.h"

#include "helplauncher/HelpProtocol.h"
#include "settings/ProgramIniFile.h"
#include "settings/ProgramPaths.h"
#include "model/ErrorReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {
const char* const DefaultViewer = "rynhelp";

// Clears a flag when the scope ends, however it ends.
struct TBusyGuard {
    bool& flag;
    explicit TBusyGuard(bool& f) : flag(f) { flag = true; }
    ~TBusyGuard() { flag = false; }
};

// isFile is needed because directories are often executable too.
bool IsRunnable(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}
} // namespace

TRynHelp::TRynHelp() : ServerName(HelpProtocol::ServerName()) {}

QString TRynHelp::DefaultHelpFile() {
    return QDir(ProgramPaths::ProgramDataDir()).absoluteFilePath(ProgramPaths::ExecutableBaseName() + QStringLiteral(".rhf"));
}

QString TRynHelp::GetHelpFile() {
    // The default is stored, so HelpFile() returns it too from then on.
    if (m_helpFile.trimmed().isEmpty()) m_helpFile = DefaultHelpFile();
    return m_helpFile;
}

QString TRynHelp::TimedOutText() { return QStringLiteral("Process timed out.  Try to connect again later."); }

QString TRynHelp::NotFoundQuestion() {
    return QStringLiteral("The help program could not be found.  Do you want locate it now?");
}

QString TRynHelp::CannotStartText(const QString& program) {
    return QStringLiteral("The help program %1 could not be started.").arg(QDir::toNativeSeparators(program));
}

QString TRynHelp::FileLocationKey() {
    const QString exe = QCoreApplication::instance() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                                     : ProgramPaths::ExecutableBaseName();
    return QStringLiteral("\\Software\\RYN Help\\") + exe + QStringLiteral("\\FileLocation");
}

void TRynHelp::Tell(const QString& text) {
    if (OnMessage) OnMessage(text);
    else ReportError(text, TMessageKind::mkInformation);
}

QStringList TRynHelp::ViewerArguments() {
    QStringList args;
    const QString file = GetHelpFile();
    if (!file.isEmpty()) args << file;
    if (!Topic.isEmpty()) args << Topic;
    return args;
}

QString TRynHelp::ResolveViewerProgram(const QString& program, const QString& programDir,
                                       const QStringList& searchPath) {
    if (program.isEmpty()) return {};
    // A separator makes it a path: "bin/rynhelp" is tested as given, relative to the current
    // directory, and not searched for; "rynhelp" goes on to the program's folder and the search
    // path.
    if (program.contains(QLatin1Char('/')) || program.contains(QDir::separator()))
        return IsRunnable(program) ? QFileInfo(program).absoluteFilePath() : QString();
    if (!programDir.isEmpty()) {
        const QString beside = QDir(programDir).absoluteFilePath(program);
        if (IsRunnable(beside)) return beside;
    }
    // findExecutable would search the system PATH when given an empty list, so an empty searchPath
    // is answered here.
    return searchPath.isEmpty() ? QString() : QStandardPaths::findExecutable(program, searchPath);
}

bool TRynHelp::FindViewerWindow() {
    HelpProtocol::THelpFrame probe; // show-topic with no topic: asks the viewer for nothing
    probe.SenderId = quint64(QCoreApplication::applicationPid());
    // Any value counts, even -1 for no answer: the accepted connection alone shows that a viewer
    // listens.
    return HelpProtocol::SendFrame(ServerName, probe, 2000).has_value();
}

bool TRynHelp::SendTopicToViewer() {
    HelpProtocol::THelpFrame frame;
    frame.Code = HelpProtocol::hrShowTopic;
    frame.SenderId = quint64(QCoreApplication::applicationPid());
    frame.Topic = Topic;
    // The viewer restores and raises its window when the message arrives; the answer is not needed.
    return HelpProtocol::SendFrame(ServerName, frame, ReadyTimeoutMs).has_value();
}

bool TRynHelp::WaitUntilReady() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ReadyTimeoutMs) {
        if (FindViewerWindow()) return true;
        // The pause is cut to the time left: at 9950 of 10000 ms it is 50, not 100.
        const int pause = int(std::min<qint64>(100, ReadyTimeoutMs - clock.elapsed()));
        if (pause <= 0) break;
        if (QCoreApplication::instance()) {
            QEventLoop loop;
            QTimer::singleShot(pause, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents); // the window stays painted
        }
    }
    return false;
}

TRynHelp::TStart TRynHelp::StartViewer(const QString& program) {
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const QStringList path = qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    const QString resolved = ResolveViewerProgram(program, appDir, path);
    if (resolved.isEmpty()) return TStart::tsNotStarted;
    // Arguments go to the program as they are: blanks and quotes need no quoting.
    qint64 pid = 0;
    if (!QProcess::startDetached(resolved, ViewerArguments(), QString(), &pid)) return TStart::tsNotStarted;
    // A viewer that is slow to answer still counts as started, so the caller does not go looking
    // for another program.
    if (!WaitUntilReady()) Tell(TimedOutText());
    return TStart::tsStarted;
}

void TRynHelp::ShowHelp() {
    // ShowTopic has already stored the new Topic by now, so only the flag is needed here.
    if (m_busy) {
        // A request while a viewer is being started: it goes to that viewer when it is ready.
        m_havePending = true;
        return;
    }
    // Also covers the early return below; a flag left set would turn every later ShowHelp away.
    TBusyGuard guard(m_busy);
    m_havePending = false;
    // Kept for the comparison below: if "a.htm" is being started and ShowTopic("b.htm") comes in,
    // Topic ends as "b.htm", differs and is sent; a repeat of "a.htm" is not. Several such calls
    // leave only the last topic.
    const QString shownTopic = Topic;
    if (ViewerProgram.isEmpty()) ViewerProgram = QString::fromLatin1(DefaultViewer);
    if (RunOnce && SendTopicToViewer()) return;
    if (StartViewer(ViewerProgram) == TStart::tsNotStarted) LocateViewerProgram();
    if (m_havePending && Topic != shownTopic) SendTopicToViewer();
    m_havePending = false;
}

void TRynHelp::ShowTopic(const QString& topic) {
    Topic = topic;
    ShowHelp();
}

void TRynHelp::LocateViewerProgram() {
    QString program;
    std::optional<QString> recorded;
    if (ProgramIniFileExists()) {
        const QString key = FileLocationKey();
        recorded = ProgramIniFile().ReadRootString(key, QString());
    }
    if (recorded) {
        if (!QFileInfo::exists(*recorded)) return;
        program = *recorded;
    } else {
        if (!OnLocateViewer) return;
        program = OnLocateViewer();
        if (program.isEmpty()) return; // the user declined
    }
    // One more try with the found program; a second failure is reported, not retried.
    ViewerProgram = program;
    // ViewerProgram is already replaced, so the next ShowHelp starts from the located program, not
    // the default name.
    if (StartViewer(program) == TStart::tsNotStarted) Tell(CannotStartText(program));
}
