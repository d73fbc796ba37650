// Name lookups that never get an answer, through the download client; run it inside
// tests/support/silent-resolver-netns.sh, whose resolver is the UDP socket this binds.
//   lookup_in_silence
// Prints three lines: "total MS" (a fetch with a 1 s total deadline), "head MS" (a segment with
// a 1 s head deadline), "cancel MS" (from a cancel made once the lookup is under way until the
// fetch returned).
#include "download/MediaHttpClient.h"
#include "support/SilentResolver.h"

#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long long msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

using testsupport::SilentResolver;

} // namespace

int main() {
    SilentResolver resolver;
    const QString url = QStringLiteral("http://media.example.test/seg0.ts");
    MediaHttpClient client;
    QByteArray body;

    MediaHttpClient::setFetchDeadlineMs(1000);
    auto start = Clock::now();
    client.get(url, {}, &body);
    std::printf("total %lld\n", msBetween(start, Clock::now()));
    MediaHttpClient::setFetchDeadlineMs(60000);

    MediaHttpClient::setRequestTimeoutMs(1000);
    start = Clock::now();
    client.download(url, {}, QDir::temp().filePath(QStringLiteral("lookup_in_silence.ts")), {});
    std::printf("head %lld\n", msBetween(start, Clock::now()));
    MediaHttpClient::setRequestTimeoutMs(40000);

    MediaHttpClient::Cancel cancel;
    std::atomic<Clock::time_point::rep> cancelledAt{0};
    const int seen = resolver.queries();
    std::thread canceller([&] {
        resolver.waitPast(seen);
        cancelledAt = Clock::now().time_since_epoch().count();
        cancel.cancel();
    });
    client.get(url, {}, &body, &cancel);
    const auto returned = Clock::now();
    canceller.join();
    std::printf("cancel %lld\n",
                msBetween(Clock::time_point(Clock::duration(cancelledAt.load())), returned));
    std::fflush(stdout);
    // The resolver's threads may still wait on the silent server: leave without joining them.
    std::_Exit(0);
}
