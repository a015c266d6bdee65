#pragma once
// The help launcher: hands a topic to a help viewer that is already running, or
// starts the viewer program with the help archive and the topic as its arguments.
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

// A request for help: the object asking and the topic, the file name of a page in
// the help archive ("mcp.htm"). Dialogs publish one as RYNOnHelp.
using TRYNOnHelp = std::function<void(QObject* sender, const QString& fileName)>;

class TRynHelp {
public:
    TRynHelp();

    // Reuse a running viewer instead of starting a new one.
    bool RunOnce = false;
    // The page to show; stays set until the next caller replaces it.
    QString Topic;
    // A path or a bare program name ("rynhelp" when empty), found beside the main
    // program first, then on the PATH.
    QString ViewerProgram;
    // How long a new viewer has to become ready (answer on its server).
    int ReadyTimeoutMs = 10000;
    // The local server a running viewer listens on (HelpProtocol::ServerName()).
    QString ServerName;

    // Asked when the viewer cannot be started and no location is recorded: answers
    // the viewer program the user chose, or an empty text when the user declined.
    std::function<QString()> OnLocateViewer;
    // Tells the user something (default: the program's reporter, as information).
    std::function<void(const QString&)> OnMessage;

    QString HelpFile() const { return m_helpFile; }
    void SetHelpFile(const QString& file) { m_helpFile = file; }
    // The help file; an empty or blank one is first reset to the default.
    QString GetHelpFile();
    // The program's help archive: "<program data folder>/<program name>.rhf".
    static QString DefaultHelpFile();

    // Shows the current topic.
    void ShowHelp();
    // Sets the topic, then ShowHelp.
    void ShowTopic(const QString& topic);
    // True when a viewer is running (accepts a connection on its server).
    bool FindViewerWindow();
    // Hands the topic to a running viewer; true when one took the message.
    bool SendTopicToViewer();
    // Looks for the viewer after it could not be started: the recorded location
    // first, else the user is asked; the found program is tried once.
    void LocateViewerProgram();

    // The arguments a new viewer gets: the archive, then the topic when there is one.
    QStringList ViewerArguments();
    // The program to run for `program`: an existing path as it is; a bare name
    // beside the main program (`programDir`) first, then in `searchPath`. Empty
    // when not found.
    static QString ResolveViewerProgram(const QString& program, const QString& programDir,
                                        const QStringList& searchPath);
    // The registry-style key that may record the viewer's location.
    static QString FileLocationKey();

    static QString TimedOutText();
    static QString NotFoundQuestion();
    static QString CannotStartText(const QString& program);

private:
    enum class TStart { tsStarted, tsNotStarted };
    TStart StartViewer(const QString& program);
    bool WaitUntilReady();
    void Tell(const QString& text);

    QString m_helpFile;
    bool m_busy = false;
    bool m_havePending = false;
};
