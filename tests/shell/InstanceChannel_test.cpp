// The running instance's socket: a second channel of the same home finds the first answering and
// leaves its file alone; a file left by an instance that died is taken over; one message per
// connection; a connection that never finishes its message is closed after the time-out on the
// kit clock; oversized and malformed messages are dropped, and a sender refuses a message longer
// than the channel takes; only a socket at the path is ever taken over.
#include "shell/InstanceChannel.h"
#include "shell/InstanceMessageReader.h"

#include "support/VirtualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace {

constexpr auto Delivered = InstanceChannel::SendResult::Delivered;
constexpr auto NoInstance = InstanceChannel::SendResult::NoInstance;
constexpr auto TooLarge = InstanceChannel::SendResult::TooLarge;

class InstanceChannelTest : public ::testing::Test {
protected:
    QString path() const { return InstanceChannel::socketPath(dir.path()); }

    // Serves the main loop until `done` holds or ten seconds of real time have passed.
    static bool pumpUntil(const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    static void pump() {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    InstanceChannel::Handler recorder() {
        return [this](const QJsonObject& message) { received.push_back(message); };
    }

    QTemporaryDir dir;
    testsupport::ScopedVirtualClock clock;
    std::vector<QJsonObject> received;
};

TEST_F(InstanceChannelTest, ASecondChannelOfTheSameHomeFindsTheFirstAnswering) {
    InstanceChannel first(recorder());
    ASSERT_EQ(first.listen(path()), InstanceChannel::ListenResult::Listening);
    InstanceChannel second({});
    EXPECT_EQ(second.listen(path()), InstanceChannel::ListenResult::InstanceAnswers);
    EXPECT_TRUE(QFileInfo::exists(path()));
    EXPECT_TRUE(InstanceChannel::instanceAnswers(path()));
    // The first still has the socket: the second start's link reaches it.
    EXPECT_EQ(InstanceChannel::send(path(), {{"open_url", "qevideo://video?vodId=5"}}), Delivered);
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].value("open_url").toString(), "qevideo://video?vodId=5");
    // A plain start hands over an empty message.
    EXPECT_EQ(InstanceChannel::send(path(), {}), Delivered);
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 2; }));
    EXPECT_TRUE(received[1].isEmpty());
}

TEST_F(InstanceChannelTest, AFileLeftByAnInstanceThatDiedIsTakenOver) {
    // A socket file nobody listens at, as a crash leaves it.
    const QByteArray file = path().toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, file.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path()));
    EXPECT_FALSE(InstanceChannel::instanceAnswers(path()));
    EXPECT_EQ(InstanceChannel::send(path(), {{"open_url", "x"}}), NoInstance);

    InstanceChannel channel(recorder());
    ASSERT_EQ(channel.listen(path()), InstanceChannel::ListenResult::Listening);
    EXPECT_EQ(InstanceChannel::send(path(), {{"open_url", "qevideo://video?vodId=7"}}), Delivered);
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].value("open_url").toString(), "qevideo://video?vodId=7");
}

TEST_F(InstanceChannelTest, OneMessagePerConnectionAndUnfinishedOnesAreClosed) {
    InstanceChannel channel(recorder(), 2000);
    ASSERT_EQ(channel.listen(path()), InstanceChannel::ListenResult::Listening);

    // Two lines on one connection: the first is the message, the connection then closes.
    QLocalSocket twice;
    twice.connectToServer(path());
    ASSERT_TRUE(twice.waitForConnected(1000));
    twice.write("{\"open_url\":\"first\"}\n{\"open_url\":\"second\"}\n");
    twice.flush();
    ASSERT_TRUE(pumpUntil([&] { return twice.state() == QLocalSocket::UnconnectedState; }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].value("open_url").toString(), "first");

    // A message that never ends: closed when the time-out has run out on the kit clock.
    const std::size_t timersBefore = clock.clock.pendingCount();
    QLocalSocket unfinished;
    unfinished.connectToServer(path());
    ASSERT_TRUE(unfinished.waitForConnected(1000));
    unfinished.write("{\"open_url\":\"never");
    unfinished.flush();
    // The channel took the connection once its time-out is on the clock.
    ASSERT_TRUE(pumpUntil([&] { return clock.clock.pendingCount() > timersBefore; }));
    clock.clock.advance(1999);
    pump(); // a fixed wait: the connection must stay open
    EXPECT_EQ(unfinished.state(), QLocalSocket::ConnectedState);
    clock.clock.advance(1);
    EXPECT_TRUE(pumpUntil([&] { return unfinished.state() == QLocalSocket::UnconnectedState; }));

    // Larger than 64 KiB without an end, and a line that is not a JSON object: dropped.
    QLocalSocket oversized;
    oversized.connectToServer(path());
    ASSERT_TRUE(oversized.waitForConnected(1000));
    oversized.write(QByteArray(70 * 1024, 'a'));
    oversized.flush();
    EXPECT_TRUE(pumpUntil([&] { return oversized.state() == QLocalSocket::UnconnectedState; }));
    QLocalSocket malformed;
    malformed.connectToServer(path());
    ASSERT_TRUE(malformed.waitForConnected(1000));
    malformed.write("[1, 2]\n");
    malformed.flush();
    EXPECT_TRUE(pumpUntil([&] { return malformed.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(received.size(), 1u);
}

// The bound counts the whole line, the message's wrapper included: a line of exactly the bound
// arrives; one byte more is refused by the sender, which says so, and nothing reaches the handler.
TEST_F(InstanceChannelTest, TheSenderRefusesALineLongerThanTheChannelTakes) {
    InstanceChannel channel(recorder());
    ASSERT_EQ(channel.listen(path()), InstanceChannel::ListenResult::Listening);
    const qsizetype wrapper = InstanceChannel::line({{"push", QJsonObject{{"a", ""}}}}).size();
    const auto message = [&](qsizetype lineSize) {
        return QJsonObject{
            {"push", QJsonObject{{"a", QString(lineSize - wrapper, QLatin1Char('x'))}}}};
    };
    const qsizetype bound = InstanceMessageReader::kMaxMessage;
    ASSERT_EQ(InstanceChannel::line(message(bound)).size(), bound);

    EXPECT_EQ(InstanceChannel::send(path(), message(bound + 1)), TooLarge);
    EXPECT_EQ(InstanceChannel::send(path(), message(bound)), Delivered);
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], message(bound));
    pump(); // a fixed wait: no second message may come
    EXPECT_EQ(received.size(), 1u);
}

// A folder, a file or a link at the socket's path is not an instance that died: it stays, and
// listening says so. A path too long for a socket address only fails the listening.
TEST_F(InstanceChannelTest, OnlyASocketIsTakenOver) {
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
    };
    const Case cases[] = {
        {"folder", [](const QString& p) { return QDir().mkpath(p + "/inside"); }},
        {"file",
         [](const QString& p) {
             QFile f(p);
             return f.open(QIODevice::WriteOnly) && f.write("mine") == 4;
         }},
        {"dangling link", [](const QString& p) { return QFile::link(p + ".gone", p); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString at = InstanceChannel::socketPath(dir.filePath(QString::number(n++)));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(at).absolutePath()));
        ASSERT_TRUE(c.make(at));
        InstanceChannel channel(recorder());
        EXPECT_EQ(channel.listen(at), InstanceChannel::ListenResult::NotASocket);
        EXPECT_TRUE(QFileInfo(at).isSymLink() || QFileInfo::exists(at));
        EXPECT_EQ(InstanceChannel::send(at, {{"open_url", "x"}}), NoInstance);
    }
    EXPECT_TRUE(QFileInfo::exists(InstanceChannel::socketPath(dir.filePath("0")) + "/inside"));

    const QString longRoot = dir.filePath(QString(120, QLatin1Char('h')));
    ASSERT_TRUE(QDir().mkpath(longRoot));
    InstanceChannel channel(recorder());
    EXPECT_EQ(channel.listen(InstanceChannel::socketPath(longRoot)),
              InstanceChannel::ListenResult::Failed);
}

} // namespace
