// A client of the viewer's request server for the tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// One request frame; declared replaces the topic length in the header.
QByteArray HelpFrame(qint32 code, quint64 sender, const QByteArray& topic, std::optional<quint32> declared = std::nullopt);

// Sends bytes (in two pieces when split > 0) while letting this thread's events
// run, so a server in the same process can answer. The answer byte, -1 when the
// connection ended without one, -2 when no server answered.
int SendHelpFrame(const QString& server, const QByteArray& bytes, int split = 0);
