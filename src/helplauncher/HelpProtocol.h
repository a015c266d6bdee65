#pragma once
// The message through which the program hands a topic to a running help viewer.
// The viewer listens on a per-user local server named
// "TFormHelp-Help System-<user>"; a sender connects and writes one frame, all
// integers little-endian:
//   qint32  request code (0 show the topic, 1 show the index, 2 show the search page)
//   quint64 sender id (the sender's process id)
//   quint32 topic length in bytes (at most 65536)
//   the topic in UTF-8, without a terminating zero
// The viewer answers one byte, 1 when it showed a topic, else 0, and closes.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace HelpProtocol {

enum THelpRequest : qint32 { hrShowTopic = 0, hrShowIndex = 1, hrShowSearch = 2 };

constexpr quint32 MaxTopicBytes = 65536;
constexpr qsizetype HeaderBytes = 4 + 8 + 4;

struct THelpFrame {
    qint32 Code = hrShowTopic;
    quint64 SenderId = 0;
    QString Topic;
};

// "TFormHelp-Help System-" followed by the user name (USER, else "user").
QString ServerName();

// The frame's bytes; empty when the topic is longer than MaxTopicBytes in UTF-8.
QByteArray EncodeFrame(const THelpFrame& frame);

enum class TDecodeResult { drNeedMore, drComplete, drInvalid };
// Decodes the frame at the start of `buffer`. Complete: `frame` is filled and
// `consumed` is the frame's size (bytes after it are not looked at). NeedMore: the
// buffer holds only part of a frame. Invalid: the topic length is over the limit.
TDecodeResult DecodeFrame(const QByteArray& buffer, THelpFrame& frame, qsizetype& consumed);

// Connects to the viewer's server, sends the frame and waits for the answer byte,
// at most `timeoutMs`, letting the GUI repaint meanwhile. Empty when no viewer
// accepted the connection (or the topic is too long); else the answer (0 or 1; -1
// when the viewer closed or timed out without answering).
std::optional<int> SendFrame(const QString& serverName, const THelpFrame& frame, int timeoutMs = 10000);

} // namespace HelpProtocol
