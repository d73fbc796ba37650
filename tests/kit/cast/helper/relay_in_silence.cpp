// Name lookups that never get an answer, through the casting relay's fetch; run it inside
// tests/support/silent-resolver-netns.sh, whose name server is the UDP socket this binds.
//   relay_in_silence
// The relay allows one fetch in flight, so a prompt item is refused (503) for as long as a fetch
// still holds its room. Prints three lines:
//   "close RETURN_MS RELEASED_MS": close() during a lookup; when the fetch's thread was free again
//   "deadline MS STATUS RELEASED_MS": a 1 s fetch deadline: when the receiver had its answer, its
//     status, and how long after it a prompt item was served
//   "hangup RELEASED_MS": from a receiver hanging up during a lookup until a prompt item was served
// A RELEASED_MS of -1: not within 2 s.
#include "RelayPeers.h"
#include "support/RawHttpClient.h"
#include "support/SilentResolver.h"

#include "kit/cast/CastFetchThreads.h"
#include "kit/cast/CastRelay.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::RawHttpClient;

constexpr int kDeadlineMs = 1000;
constexpr int kGiveUpMs = 2000; // a release later than this is printed as -1

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

using testsupport::SilentResolver;

// The status of the relay's answer to GET `path` (0: none within `waitMs`); the connection is
// left open in `receiver`.
int statusOf(RawHttpClient& receiver, const std::string& path, int waitMs) {
    if (!receiver.send("GET " + path + " HTTP/1.1\r\nHost: tv\r\n\r\n"))
        return 0;
    const std::string answer = receiver.readAnswer(waitMs);
    return answer.size() >= 12 ? std::atoi(answer.substr(9, 3).c_str()) : 0;
}

// Milliseconds from `start` until the relay serves `prompt` (200, not 503), or -1.
long long servedAgain(const kit::CastRelay& relay, const std::string& prompt,
                      Clock::time_point start) {
    while (msSince(start) < kGiveUpMs) {
        RawHttpClient receiver(relay.port());
        if (statusOf(receiver, prompt, kGiveUpMs) == 200)
            return msSince(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

std::set<std::string> threadIds() {
    std::set<std::string> out;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                out.insert(e->d_name);
        ::closedir(d);
    }
    return out;
}

// Jobs given to the relay's fetch threads that report the thread they run on and then keep it,
// so that each further job runs on a thread that was idle before, or on a new one.
struct Probes {
    std::mutex mutex;
    std::condition_variable ran;
    std::string lastThread;
    int count = 0;

    // Whether the next job ran on a thread that existed before it was given: a fetch thread
    // free again (the process has no other idle fetch thread).
    bool runsOnAnIdleThread() {
        const std::set<std::string> before = threadIds();
        std::unique_lock lock(mutex);
        const int seen = count;
        lock.unlock();
        kit::fetchers().run([this] {
            std::unique_lock held(mutex);
            lastThread = std::to_string(::gettid());
            ++count;
            ran.notify_all();
            ran.wait(held, [] { return false; }); // holds its thread until the process ends
        });
        lock.lock();
        ran.wait(lock, [&] { return count > seen; });
        return before.count(lastThread) > 0;
    }
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!qEnvironmentVariableIsSet("VELMORA_HOME"))
        qputenv("VELMORA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    SilentResolver resolver;
    relay_test::PlainUpstream media([](const std::string&) {
        return relay_test::PlainUpstream::Answer{200, "video/mp2t", "segment", ""};
    });

    kit::CastRelay::Options o;
    o.fetchDeadlineMs = kDeadlineMs;
    o.maxFetches = 1;
    o.isThisMachine = [](const QHostAddress& a) {
        return a.isEqual(QHostAddress(QStringLiteral("127.0.0.1")),
                         QHostAddress::TolerantConversion);
    };
    kit::CastRelay relay(o);
    const auto add = [&](const std::string& url) {
        return QUrl(relay.addItem(QUrl(QString::fromStdString(url)), {})).path().toStdString();
    };
    const auto open = [&] {
        if (!relay.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"))) {
            std::fprintf(stderr, "relay_in_silence: the relay cannot listen\n");
            std::exit(2);
        }
    };
    const std::string unresolvable = "http://media.example.test/seg0.ts";

    // First, while the process has no fetch thread yet: the one this fetch takes is the only one.
    open();
    {
        RawHttpClient receiver(relay.port());
        const int seen = resolver.queries();
        if (!receiver.send("GET " + add(unresolvable) + " HTTP/1.1\r\nHost: tv\r\n\r\n"))
            return 2;
        resolver.waitPast(seen);
        const auto start = Clock::now();
        relay.close();
        const long long returned = msSince(start);
        auto* probes = new Probes; // its jobs hold their threads to the end: never destroyed
        long long released = -1;
        while (msSince(start) < kGiveUpMs) {
            if (probes->runsOnAnIdleThread()) {
                released = msSince(start);
                break;
            }
            // Each probe that found no idle thread keeps a new one: look often only at first.
            std::this_thread::sleep_for(std::chrono::milliseconds(msSince(start) < 200 ? 2 : 50));
        }
        std::printf("close %lld %lld\n", returned, released);
    }

    open();
    const std::string prompt = add(media.url("/seg.ts"));
    {
        RawHttpClient receiver(relay.port());
        const auto start = Clock::now();
        const int status = statusOf(receiver, add(unresolvable), 15000);
        const long long answered = msSince(start);
        std::printf("deadline %lld %d %lld\n", answered, status,
                    servedAgain(relay, prompt, Clock::now()));
    }
    {
        auto receiver = std::make_unique<RawHttpClient>(relay.port());
        const int seen = resolver.queries();
        if (!receiver->send("GET " + add(unresolvable) + " HTTP/1.1\r\nHost: tv\r\n\r\n"))
            return 2;
        resolver.waitPast(seen);
        const auto start = Clock::now();
        receiver.reset(); // hangs up
        std::printf("hangup %lld\n", servedAgain(relay, prompt, start));
    }
    std::fflush(stdout);
    // The resolver's threads may still wait on the silent server, and the probes hold theirs:
    // leave without joining them.
    std::_Exit(0);
}
