// A stand-in help viewer for the launcher tests. It appends what it sees to the
// file named by OSTREL_STUB_LOG: "pid <pid>", "arg <argument>" per argument, then
// "frame <code> <topic>" per message. With OSTREL_STUB_MODE=silent it never opens
// its server (a viewer that does not become ready). It ends after 30 seconds.
#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "helplauncher/HelpProtocol.h"

namespace {
void Log(const QString& line) {
    QFile f(qEnvironmentVariable("OSTREL_STUB_LOG"));
    if (f.open(QIODevice::Append)) f.write((line + QLatin1Char('\n')).toUtf8());
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    Log(QStringLiteral("pid %1").arg(QCoreApplication::applicationPid()));
    for (const QString& a : app.arguments().mid(1)) Log(QStringLiteral("arg ") + a);
    if (qEnvironmentVariable("OSTREL_STUB_MODE") == QLatin1String("silent")) return app.exec();

    QLocalServer server;
    const QString name = HelpProtocol::ServerName();
    if (!server.listen(name)) {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500)) {
            Log(QStringLiteral("busy"));
            return 0;
        }
        QLocalServer::removeServer(name); // left behind by a viewer that was killed
        if (!server.listen(name)) return 1;
    }
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
                buffer->append(socket->readAll());
                HelpProtocol::THelpFrame frame;
                qsizetype used = 0;
                const auto result = HelpProtocol::DecodeFrame(*buffer, frame, used);
                if (result == HelpProtocol::TDecodeResult::drNeedMore) return;
                if (result == HelpProtocol::TDecodeResult::drComplete)
                    Log(QStringLiteral("frame %1 %2").arg(frame.Code).arg(frame.Topic));
                const char answer = result == HelpProtocol::TDecodeResult::drComplete && !frame.Topic.isEmpty() ? 1 : 0;
                socket->write(&answer, 1);
                socket->flush();
                socket->disconnectFromServer();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return app.exec();
}
