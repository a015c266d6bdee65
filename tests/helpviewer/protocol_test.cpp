// The viewer's server for requests of the main program, on its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "helpviewer/HelpProtocol.h"
#include "support/ProtocolClient.h"

namespace {
struct Request {
    int code;
    quint64 sender;
    QString topic;
};

QString UniqueName(const char* what) {
    return QStringLiteral("rynhelp-protocol-%1-%2").arg(what).arg(QCoreApplication::applicationPid());
}

TEST(HelpProtocol, ServerNameFollowsTheUser) {
    const QByteArray saved = qgetenv("USER");
    qputenv("USER", "alice");
    EXPECT_EQ(THelpServer::ServerName(), "TFormHelp-Help System-alice");
    qunsetenv("USER");
    EXPECT_EQ(THelpServer::ServerName(), "TFormHelp-Help System-user");
    qputenv("USER", saved);
}

TEST(HelpProtocol, FramesAndAnswers) {
    THelpServer server;
    std::vector<Request> seen;
    server.OnRequest = [&seen](int code, quint64 sender, const QString& topic) {
        seen.push_back({code, sender, topic});
        return !topic.isEmpty();
    };
    const QString name = UniqueName("frames");
    ASSERT_TRUE(server.Listen(name));

    EXPECT_EQ(SendHelpFrame(name, HelpFrame(0, 77, "mcp.htm")), 1);
    EXPECT_EQ(SendHelpFrame(name, HelpFrame(1, 78, "")), 0);
    EXPECT_EQ(SendHelpFrame(name, HelpFrame(2, 79, QString::fromUtf8("\xc3\xa9t\xc3\xa9.htm").toUtf8())), 1);
    EXPECT_EQ(SendHelpFrame(name, HelpFrame(0, 80, "a.htm") + "trailing bytes"), 1);
    const QByteArray oversized = HelpFrame(0, 81, "", THelpServer::MaxTopicLength + 1);
    EXPECT_EQ(SendHelpFrame(name, oversized + QByteArray(100, 'x')), -1);  // refused, closed
    EXPECT_EQ(SendHelpFrame(name, HelpFrame(0, 82, "ab").left(17)), -1);       // incomplete, no answer

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].code, 0);
    EXPECT_EQ(seen[0].sender, 77u);
    EXPECT_EQ(seen[0].topic, "mcp.htm");
    EXPECT_EQ(seen[1].code, 1);
    EXPECT_EQ(seen[1].topic, "");
    EXPECT_EQ(seen[2].topic, QString::fromUtf8("\xc3\xa9t\xc3\xa9.htm"));
    EXPECT_EQ(seen[3].topic, "a.htm");
}

TEST(HelpProtocol, StaleSocketIsReplacedButALiveViewerIsNot) {
    const QString name = UniqueName("stale");
    const QString path = QDir(QDir::tempPath()).filePath(name);
    // A socket file left behind by a viewer that is gone.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    ASSERT_LT(size_t(native.size()), sizeof(address.sun_path));
    memcpy(address.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    THelpServer first;
    first.OnRequest = [](int, quint64, const QString&) { return true; };
    ASSERT_TRUE(first.Listen(name));
    THelpServer second;
    EXPECT_FALSE(second.Listen(name));
    EXPECT_EQ(SendHelpFrame(name, HelpFrame(0, 1, "x.htm")), 1);  // still the first viewer
}
// The archive argument of the command line: a quote followed by a blank cuts
// everything up to that blank, then every quote left goes.
TEST(HelpProtocol, ArchiveArgumentLosesItsQuotes) {
    const struct {
        const char* argument;
        const char* path;
    } cases[] = {
        {"/help/ostrel.rhf", "/help/ostrel.rhf"},
        {"\"/help/ostrel.rhf\"", "/help/ostrel.rhf"},
        {"\"/opt/my programs/rynhelp\" \"/help/ostrel.rhf\"", "/help/ostrel.rhf"},
        {"\"/opt/rynhelp\" /my help/ostrel.rhf", "/my help/ostrel.rhf"},
        {"/my \"odd\"help/a.rhf", "/my oddhelp/a.rhf"},    // no quote before a blank: quotes go
        {"/my \"odd\" help/a.rhf", "help/a.rhf"},
        {"a\" b\" c", "b c"},                             // only up to the first quote and blank
        {"\"\"", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ArchivePathArgument(c.argument), c.path) << c.argument;
}
}  // namespace
