// What devices that come and go cost the program while the device list is open, in one run on the
// test link: its share of a core with no flood, while one device says ssdp:alive and ssdp:byebye in
// turn (500 messages a second), and while a crowd of 1,000 devices does the same at the same rate
// (each of them alive, then byebye, every 4 s). The crowd should cost what its messages cost: goal
// within 10 points of a core of the one device. Also printed: the crowd's description fetches
// against the bound on renderers not heard of lately (twice the budget over the time).
#include "CastTestNet.h"
#include "CoreShare.h"
#include "FakeDevices.h"

#include "kit/cast/UpnpCastSender.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace kit;

namespace {

constexpr int kPerSecond = 500;

// Times the calling thread went to sleep and was woken (its voluntary context switches).
long wakeups() {
    std::ifstream in("/proc/thread-self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(24));
    return 0;
}

struct Phase {
    double share = -1;           // of a core; negative when the phase failed
    double wakeupsPerSecond = 0; // of the main thread
    int crowdDescriptions = 0;
    int bound = 0;
};

// One search with `options`' devices listed (the regular ones), then the flood (none when
// floodMessages is 0: an open search for `seconds`).
Phase measure(cast_test::FakeDevices::Options options, int seconds) {
    Phase out;
    cast_test::FakeDevices devices(options);
    if (!devices.started()) {
        std::fprintf(stderr, "fake devices did not start\n");
        return out;
    }
    cast_test::Recorder rec;
    UpnpCastBrowser browser;
    browser.setDelegate(&rec);
    browser.startSearch();
    if (!cast_test::spinUntil([&] { return rec.found.size() == std::size_t(options.count); },
                              20000)) {
        std::fprintf(stderr, "listed %zu of %d\n", rec.found.size(), options.count);
        return out;
    }
    const auto start = std::chrono::steady_clock::now();
    const cast_test::CoreShare share(devices);
    const long wokenBefore = wakeups();
    if (options.floodMessages > 0) {
        devices.flood();
        cast_test::runQuietlyUntil([&] { return devices.floodDone(); }, 4 * seconds * 1000);
        // The program's work on the last messages belongs in the share.
        cast_test::runQuietlyUntil([] { return false; }, 500);
    } else {
        cast_test::runQuietlyUntil([] { return false; }, seconds * 1000);
    }
    out.share = share.share();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.wakeupsPerSecond = double(wakeups() - wokenBefore) / elapsed;
    int regular = 0;
    for (int i = 0; i < options.count; ++i)
        regular += devices.descriptionsOf(i);
    out.crowdDescriptions = devices.descriptionsServed() - regular;
    out.bound = 2 * (UpnpCastBrowser::kNewRenderersAtOnce +
                     int(std::ceil(UpnpCastBrowser::kNewRenderersPerSecond * elapsed)));
    return out;
}

cast_test::FakeDevices::Options flapping(int seconds) {
    cast_test::FakeDevices::Options options;
    options.lifetimeMs = (5 * seconds + 30) * 1000;
    options.floodByebyes = true;
    options.floodPerSecond = kPerSecond;
    options.floodMessages = seconds * kPerSecond;
    return options;
}

// Only the devices, for picker_flapping.sh, which measures the program itself: a television,
// beside it the flapping device or the crowd ("one" or "crowd"); the flood starts once the
// television has been announced twice, and "flooding" and "done" are printed at its start and end.
int devicesOnly(const std::string& kind, int seconds) {
    cast_test::FakeDevices::Options options = flapping(seconds);
    if (kind == "one") {
        options.count = 2;
        options.floodDevice = 1;
    } else {
        options.count = 1;
        options.floodCrowd = 1000;
    }
    cast_test::FakeDevices devices(options);
    if (!devices.started()) {
        std::fprintf(stderr, "fake devices did not start\n");
        return 1;
    }
    cast_test::runQuietlyUntil([&] { return devices.announcementsOf(0) >= 2; }, 20000);
    std::printf("flooding\n");
    std::fflush(stdout);
    devices.flood();
    cast_test::runQuietlyUntil([&] { return devices.floodDone(); }, 4 * seconds * 1000);
    std::printf("done\n");
    std::fflush(stdout);
    return devices.floodDone() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc > 3 && std::string(argv[1]) == "--devices-only")
        return devicesOnly(argv[2], std::max(1, std::atoi(argv[3])));
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    QTemporaryDir home;
    if (!cast_test::benchOnTestLink(home.path()))
        return 1;

    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    // On a loaded machine the process waits for a processor and handles the messages in
    // batches, which hides what each wake-up costs: the wake-ups a second tell how batched it was.
    std::printf("load average %.1f on %u processors\n", load, std::thread::hardware_concurrency());
    bool ok = true;
    for (int run = 0; run < runs; ++run) {
        cast_test::FakeDevices::Options quiet;
        quiet.lifetimeMs = (seconds + 30) * 1000;
        quiet.floodMessages = 0;
        const Phase idle = measure(quiet, std::min(seconds, 10));

        // The flapping device beside a television.
        cast_test::FakeDevices::Options one = flapping(seconds);
        one.count = 2;
        one.floodDevice = 0;
        const Phase single = measure(one, seconds);

        // The crowd beside a television.
        cast_test::FakeDevices::Options crowd = flapping(seconds);
        crowd.count = 1;
        crowd.floodCrowd = 1000;
        const Phase many = measure(crowd, seconds);

        if (idle.share < 0 || single.share < 0 || many.share < 0) {
            ok = false;
            continue;
        }
        const double points = (many.share - single.share) * 100;
        std::printf("run %d: %d s at %d messages/s: idle %.1f %% of a core, one device flapping "
                    "%.1f %%, 1,000 devices flapping %.1f %% (%+.1f points, goal at most +10); "
                    "%d descriptions of the crowd (bound %d); the main thread woken %.0f, %.0f "
                    "and %.0f times a second\n",
                    run + 1, seconds, kPerSecond, idle.share * 100, single.share * 100,
                    many.share * 100, points, many.crowdDescriptions, many.bound,
                    idle.wakeupsPerSecond, single.wakeupsPerSecond, many.wakeupsPerSecond);
        std::fflush(stdout);
        ok = ok && points <= 10 && many.crowdDescriptions <= many.bound;
    }
    return ok ? 0 : 1;
}
