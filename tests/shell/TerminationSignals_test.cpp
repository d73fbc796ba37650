// The termination signals: the first asks for the clean stop; when that stop hangs, the second
// ends the program. Run in a child copy of this binary, whose stop never ends.
#include "shell/TerminationSignals.h"

#include "support/OwnThread.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The child: a program whose clean stop hangs. Runs only under the test below.
TEST(TerminationSignalsChild, StopThatHangs) {
    // Only the parent test sets this variable, so a plain run of the whole binary skips the test
    // instead of hanging in it.
    if (qEnvironmentVariableIsEmpty("VELMORA_HANGING_STOP_CHILD"))
        GTEST_SKIP() << "runs only as the child of ASecondSignalEndsAProgramWhoseStopHangs";
    TerminationSignals termination([] {
        std::printf("stopping\n");
        // Stdout is a pipe here and so fully buffered; unflushed, the line would never reach the
        // parent, since the stop does not return.
        std::fflush(stdout);
        for (;;)
            ::pause();
    });
    // Printed once the object above exists, so that the parent sends no signal before then.
    std::printf("ready\n");
    std::fflush(stdout);
    QCoreApplication::exec();
}

TEST(TerminationSignals, ASecondSignalEndsAProgramWhoseStopHangs) {
    struct Case {
        const char* name;
        int first;
        int second;
    };
    const Case cases[] = {
        {"Ctrl+C twice", SIGINT, SIGINT},
        {"a logout, then Ctrl+C", SIGTERM, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool stopping = false;
        bool finished = false;
        QProcess::ExitStatus status = QProcess::NormalExit;
        int code = 0;
        testsupport::onOwnThread([&, c] {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("VELMORA_HANGING_STOP_CHILD", "1");
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(),
                        {"--gtest_filter=TerminationSignalsChild.StopThatHangs"});
            QByteArray output;
            // Output accumulates across calls, as a line may arrive split or together with the
            // next. The 10 s limit restarts with each chunk read.
            const auto waitForLine = [&](const QByteArray& line) {
                while (!output.contains(line) && child.waitForReadyRead(10000))
                    output += child.readAllStandardOutput();
                return output.contains(line);
            };
            if (waitForLine("ready\n")) {
                ::kill(pid_t(child.processId()), c.first);
                // Waiting here puts the second signal inside the hung stop; two SIGINTs sent back
                // to back could merge into one.
                stopping = waitForLine("stopping\n");
                ::kill(pid_t(child.processId()), c.second);
                finished = child.waitForFinished(10000);
                status = child.exitStatus();
                code = child.exitCode();
            }
            // Cleans up a child that never got ready or outlived both signals; finished stays
            // false, so the test still fails.
            if (!finished) {
                child.kill();
                child.waitForFinished(5000);
            }
        });
        EXPECT_TRUE(stopping);
        ASSERT_TRUE(finished);
        EXPECT_EQ(status, QProcess::CrashExit);
        // For a crashed child on Unix, QProcess gives the signal number as the exit code: SIGTERM
        // then SIGINT must yield 2, not 15.
        EXPECT_EQ(code, c.second);
    }
}

} // namespace
