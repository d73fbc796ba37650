// Name lookups that never get an answer (a namespace whose name server reads queries and answers
// none) stay inside the relay's fetch deadline, and a receiver that hangs up or the relay's
// closing frees the fetch at once: the lookup's thread is left to finish on its own rather than
// waited for.
#include <gtest/gtest.h>

#include <QProcess>

#include <cstdio>

namespace {

TEST(CastRelayNameLookup, ASilentResolverEndsWithTheDeadlineTheHangUpAndTheClose) {
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(SILENT_RESOLVER_NETNS), {QStringLiteral(RELAY_IN_SILENCE_PATH)});
    ASSERT_TRUE(helper.waitForStarted(5000));
    ASSERT_TRUE(helper.waitForFinished(60000));
    if (helper.exitCode() == 77)
        GTEST_SKIP()
            << "needs root and network namespaces (tests/support/silent-resolver-netns.sh)";
    ASSERT_EQ(helper.exitCode(), 0);
    const QByteArray out = helper.readAllStandardOutput();
    std::printf("%s", out.constData());
    long long closeReturned = -1, closeReleased = -1, deadline = -1, deadlineReleased = -1,
              hangUpReleased = -1;
    int status = 0;
    ASSERT_EQ(std::sscanf(out.constData(), "close %lld %lld deadline %lld %d %lld hangup %lld",
                          &closeReturned, &closeReleased, &deadline, &status, &deadlineReleased,
                          &hangUpReleased),
              6)
        << out.toStdString();
    // A released fetch of -1 was still held 2 s on; before, each waited out the resolver (10 s).
    EXPECT_EQ(status, 504);
    // Quiet, the 504 comes under 10 ms after the deadline; a second past it is a margin of 100x.
    EXPECT_LT(deadline, 2000) << "a 1 s fetch deadline";
    EXPECT_GE(deadlineReleased, 0) << "the fetch still held after its 504";
    // About 6 ms quiet; a second is still short of the resolver's 10 s.
    EXPECT_LT(deadlineReleased, 1000) << "from the 504 to the fetch's room free again";
    // Quiet, the hang-up and the close free the fetch in 2 to 10 ms; held, it would wait for the
    // 1 s deadline or the resolver's 10 s. 400 ms is a margin of 40x and stays below the deadline.
    EXPECT_GE(hangUpReleased, 0);
    EXPECT_LT(hangUpReleased, 400) << "from the receiver's hang-up to the fetch's end";
    EXPECT_LT(closeReturned, 400);
    EXPECT_GE(closeReleased, 0);
    EXPECT_LT(closeReleased, 400) << "from close() to the fetch's thread free again";
}

} // namespace
