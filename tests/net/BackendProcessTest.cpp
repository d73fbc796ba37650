// The velmora-backend executable: prints its port first, answers the client, logs each request.
#include "NetFixture.h"

#include <QElapsedTimer>
#include <QProcess>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The backend, run from a thread of its own (see support/OwnThread.h for why): the thread starts
// it, hands over its first line, and when told stops it and keeps its exit code and log.
class BackendChild {
public:
    explicit BackendChild(const QString& binary) : m_thread([this, binary] { run(binary); }) {}
    ~BackendChild() {
        stop();
        m_thread.join();
    }

    QString firstLine() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_started; });
        return m_firstLine;
    }
    void stop() {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_cv.notify_all();
    }
    // Waits until the process has ended; whether it ended within its time.
    bool waitEnded() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_ended; });
        return m_finished;
    }
    int exitCode() {
        std::lock_guard lock(m_mutex);
        return m_exitCode;
    }
    QString log() {
        std::lock_guard lock(m_mutex);
        return m_log;
    }

private:
    void run(const QString& binary) {
        QProcess process;
        process.start(binary, {"--port", "0"});
        QString line;
        if (process.waitForStarted(5000)) {
            QElapsedTimer waited;
            waited.start();
            while (!process.canReadLine() && waited.elapsed() < 20000)
                process.waitForReadyRead(100);
            if (process.canReadLine())
                line = QString::fromUtf8(process.readLine()).trimmed();
        }
        std::unique_lock lock(m_mutex);
        m_started = true;
        m_firstLine = line;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_stop; });
        lock.unlock();
        process.terminate();
        const bool finished = process.waitForFinished(5000);
        if (!finished)
            process.kill();
        lock.lock();
        m_finished = finished;
        m_exitCode = process.exitCode();
        m_log = QString::fromUtf8(process.readAllStandardError());
        m_ended = true;
        m_cv.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_started = false;
    QString m_firstLine;
    bool m_stop = false;
    bool m_ended = false;
    bool m_finished = false;
    int m_exitCode = -1;
    QString m_log;
    std::thread m_thread; // last: it starts once the members above exist
};

} // namespace

TEST(BackendProcessTest, PrintsItsPortAndAnswersTheClient) {
    const QString binary = QStringLiteral(VELMORA_BACKEND_BINARY);
    ASSERT_TRUE(QFile::exists(binary)) << binary.toStdString();
    BackendChild process(binary);
    const int port = process.firstLine().toInt();
    ASSERT_GT(port, 0);

    auto context = std::make_shared<FakeContext>();
    context->hosts = QJsonArray{QStringLiteral("http://127.0.0.1:%1").arg(port)};
    RequestContext::setCurrent(context);
    QZRequestManager::resetShared();
    Outcome out;
    QZRequestManager::manger().getSearchThinkWords("长河", out.onSuccess(), out.onFailed());
    ASSERT_TRUE(kit::waitUntil([&] { return out.done(); }, 20000));
    EXPECT_EQ(out.reply.value("code").toInt(), 200);
    EXPECT_TRUE(out.reply.value("data").toObject().value("list").toArray().contains("长河落日"));

    process.stop();
    ASSERT_TRUE(process.waitEnded());
    EXPECT_EQ(process.exitCode(), 0);
    const QString log = process.log();
    EXPECT_TRUE(log.contains(QStringLiteral(R"(POST /App/Index/backThinkVod [{"words":"长河"}])")))
        << log.toStdString();
    QZRequestManager::resetShared();
    RequestContext::setCurrent(nullptr);
}
