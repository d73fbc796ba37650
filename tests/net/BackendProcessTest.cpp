// The velmora-backend executable: prints its port first, answers the client, logs each request.
#include "NetFixture.h"

#include <QProcess>

TEST(BackendProcessTest, PrintsItsPortAndAnswersTheClient) {
    const QString binary = QStringLiteral(VELMORA_BACKEND_BINARY);
    ASSERT_TRUE(QFile::exists(binary)) << binary.toStdString();
    QProcess process;
    process.start(binary, {"--port", "0"});
    ASSERT_TRUE(process.waitForStarted(5000));
    ASSERT_TRUE(kit::waitUntil([&] { return process.canReadLine(); }, 5000));
    const int port = process.readLine().trimmed().toInt();
    ASSERT_GT(port, 0);

    auto context = std::make_shared<FakeContext>();
    context->hosts = QJsonArray{QStringLiteral("http://127.0.0.1:%1").arg(port)};
    RequestContext::setCurrent(context);
    QZRequestManager::resetShared();
    Outcome out;
    QZRequestManager::manger().getSearchThinkWords("长河", out.onSuccess(), out.onFailed());
    ASSERT_TRUE(kit::waitUntil([&] { return out.done(); }, 5000));
    EXPECT_EQ(out.reply.value("code").toInt(), 200);
    EXPECT_TRUE(out.reply.value("data").toObject().value("list").toArray().contains("长河落日"));

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString log = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral(R"(POST /App/Index/backThinkVod [{"words":"长河"}])")))
        << log.toStdString();
    QZRequestManager::resetShared();
    RequestContext::setCurrent(nullptr);
}
