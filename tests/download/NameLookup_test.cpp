// Name lookups that never get an answer (a namespace whose name server reads queries and answers
// none) stay inside the download client's deadlines and cancels: the lookup's thread is left to
// finish on its own rather than waited for.
#include <gtest/gtest.h>

#include "support/OwnThread.h"

#include <QProcess>

#include <cstdio>

namespace {

TEST(NameLookup, ASilentResolverEndsWithTheDeadlineAndTheCancel) {
    // The child starts on a thread of its own (support/OwnThread.h says why).
    QByteArray out;
    bool ended = false;
    int exitCode = -1;
    testsupport::onOwnThread([&out, &ended, &exitCode] {
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(SILENT_RESOLVER_NETNS),
                     {QStringLiteral(LOOKUP_IN_SILENCE_PATH)});
        if (!helper.waitForStarted(5000))
            return;
        // Before the fix each of the three waited out the resolver: 10 s apiece.
        ended = helper.waitForFinished(60000);
        exitCode = helper.exitCode();
        out = helper.readAllStandardOutput();
    });
    ASSERT_TRUE(ended);
    if (exitCode == 77)
        GTEST_SKIP()
            << "needs root and network namespaces (tests/support/silent-resolver-netns.sh)";
    ASSERT_EQ(exitCode, 0);
    std::printf("%s", out.constData());
    long long total = -1, head = -1, cancel = -1;
    ASSERT_EQ(
        std::sscanf(out.constData(), "total %lld head %lld cancel %lld", &total, &head, &cancel), 3)
        << out.toStdString();
    EXPECT_LT(total, 2000) << "a 1 s total deadline";
    EXPECT_LT(head, 2000) << "a 1 s head deadline";
    EXPECT_LT(cancel, 100) << "from the cancel to the return";
}

} // namespace
