// The viewer's end of the help protocol: a local server that takes one request
// a connection from the main program.
//
// Frame, integers little-endian: qint32 code (0 show the topic, 1 the index, 2
// the search page), quint64 sender id, quint32 topic length (at most 65536),
// the topic in UTF-8. The answer is one byte: 1 when a topic was shown, else 0.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

// The archive path of the viewer's command line, from its first argument: when
// it still holds a double quote followed by a blank, everything up to and
// including that blank goes; then every double quote left goes.
QString ArchivePathArgument(const QString& argument);

class THelpServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 MaxTopicLength = 65536;
    static constexpr int HeaderSize = 16;

    explicit THelpServer(QObject* parent = nullptr);
    ~THelpServer() override;

    // "TFormHelp-Help System-" followed by the user name (USER, else "user").
    static QString ServerName();

    // Listens under name. A socket left by a viewer that is gone is removed
    // first; one that a running viewer still answers is left alone (false).
    bool Listen(const QString& name = ServerName());
    QString FullServerName() const;

    // Handles one request; returns whether a topic was shown.
    std::function<bool(int code, quint64 sender, const QString& topic)> OnRequest;

private:
    void Accept();
    void ReadFrom(QLocalSocket* socket);

    QLocalServer* FServer;
};
