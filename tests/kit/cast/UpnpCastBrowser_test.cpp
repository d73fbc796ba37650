// Discovery on the named interfaces only, and renderers' descriptions taken as LAN input: devices
// hosted by the test itself (GUPnP root devices) on the test network's link.
#include "CastTestNet.h"
#include "CoreShare.h"
#include "FakeDevices.h"
#include "support/ResidentGrowth.h"
#include "support/VirtualClock.h"

#include "kit/cast/UpnpCastConnection.h"
#include "kit/cast/UpnpCastSender.h"
#include "kit/core/Settings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

using namespace kit;
using cast_test::CoreShare;
using cast_test::Recorder;
using cast_test::runQuietlyUntil;
using cast_test::spinUntil;

namespace {

class UpnpCastBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (cast_test::netInterface().isEmpty())
            GTEST_SKIP() << "needs the test network namespace: run through "
                            "tests/support/cast-netns.sh as root";
        browser.setDelegate(&rec);
    }
    void TearDown() override {
        browser.stopSearch();
        Settings::standard().remove(QStringLiteral("cast.interfaces"));
    }

    // Hosts a renderer description on the test link; the control URLs are `controlUrl` (relative
    // to the description unless absolute).
    void host(const QString& friendlyName, const QString& controlUrl) {
        const QString file = QStringLiteral("d%1.xml").arg(devices.size());
        QFile f(dir.filePath(file));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        const QString service = QStringLiteral(
            "<service><serviceType>urn:schemas-upnp-org:service:%1:1</serviceType>"
            "<serviceId>urn:upnp-org:serviceId:%1</serviceId><SCPDURL>/%1.xml</SCPDURL>"
            "<controlURL>%2</controlURL><eventSubURL>/%1/event</eventSubURL></service>");
        f.write(QStringLiteral(
                    "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
                    "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
                    "<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>"
                    "<friendlyName>%1</friendlyName><manufacturer>Test</manufacturer>"
                    "<modelName>Test</modelName><UDN>uuid:%2</UDN><serviceList>%3%4</serviceList>"
                    "</device></root>")
                    .arg(friendlyName.toHtmlEscaped(),
                         QUuid::createUuid().toString(QUuid::WithoutBraces),
                         service.arg(QStringLiteral("AVTransport"), controlUrl),
                         service.arg(QStringLiteral("RenderingControl"), controlUrl))
                    .toUtf8());
        f.close();
        if (!context) {
            GInetAddress* addr =
                g_inet_address_new_from_string(cast_test::netAddress().toLatin1().constData());
            context = upnp::Ref<GUPnPContext>::adopt(
                gupnp_context_new_full(cast_test::netInterface().toUtf8().constData(), addr, 0,
                                       GSSDP_UDA_VERSION_1_0, nullptr));
            g_object_unref(addr);
            ASSERT_TRUE(context);
        }
        GError* error = nullptr;
        GUPnPRootDevice* device = gupnp_root_device_new(context.get(), file.toUtf8().constData(),
                                                        dir.path().toUtf8().constData(), &error);
        ASSERT_NE(device, nullptr) << (error ? error->message : "");
        gupnp_root_device_set_available(device, TRUE);
        devices.push_back(upnp::Ref<GUPnPRootDevice>::adopt(device));
    }

    // Searches the test link until `count` renderers are listed (and reported, on `clock` when
    // the test runs on one).
    void searchUntilListed(std::size_t count, testsupport::VirtualClock* clock = nullptr) {
        Settings::standard().setValue(QStringLiteral("cast.interfaces"),
                                      QJsonArray{cast_test::netInterface()});
        browser.startSearch();
        ASSERT_TRUE(reported([&] { return rec.found.size() == count; }, clock))
            << "listed " << rec.found.size();
    }
    // `count` devices announced every 0.3 s for a minute; the first moves and says byebye when
    // told.
    static cast_test::FakeDevices::Options announcedOften(int count) {
        cast_test::FakeDevices::Options options;
        options.count = count;
        options.announceEveryMs = 300;
        options.lifetimeMs = 60000;
        options.movingDevice = 0;
        return options;
    }
    // Waits until `done`; on a virtual clock, moves it on to each report held for the changes
    // close before it.
    static bool reported(const std::function<bool()>& done, testsupport::VirtualClock* clock) {
        if (!clock)
            return spinUntil(done, 15000);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!spinUntil(done, 100)) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            clock->advance(UpnpCastBrowser::kReportEveryMs);
        }
        return true;
    }

    QTemporaryDir dir;
    Recorder rec;
    UpnpCastBrowser browser;
    upnp::Ref<GUPnPContext> context;
    std::vector<upnp::Ref<GUPnPRootDevice>> devices;
};

TEST_F(UpnpCastBrowserTest, SearchesOnlyTheNamedInterfaces) {
    // Nothing named: an empty list at once, and no context anywhere.
    browser.startSearch();
    EXPECT_TRUE(browser.contextInterfaces().isEmpty());
    EXPECT_EQ(rec.foundReports, 1);
    EXPECT_TRUE(rec.found.empty());

    // Loopback and the link's other end exist too, but only the named link gets a context.
    Settings::standard().setValue(QStringLiteral("cast.interfaces"),
                                  QJsonArray{cast_test::netInterface()});
    browser.startSearch();
    EXPECT_EQ(browser.contextInterfaces(), QStringList{cast_test::netInterface()});

    // A name with no IPv4 network is reported, not searched.
    Settings::standard().setValue(QStringLiteral("cast.interfaces"),
                                  QStringLiteral("vcast1, %1").arg(cast_test::netInterface()));
    browser.startSearch();
    EXPECT_EQ(browser.contextInterfaces(), QStringList{cast_test::netInterface()});
    ASSERT_TRUE(spinUntil([&] { return !rec.browserErrors.isEmpty(); }, 15000));
    EXPECT_TRUE(rec.browserErrors.front().contains(QStringLiteral("vcast1")));
}

// A context serves HTTP on the number of the UDP port its search was given, which the system picks
// for UDP alone; a number already taken for TCP on the link (any connection of the program's) is
// no reason to leave the link unsearched and report it as having no network.
TEST_F(UpnpCastBrowserTest, APortTakenForTcpIsNoReasonToLeaveTheLinkUnsearched) {
    cast_test::FakeDevices devices(announcedOften(1));
    ASSERT_TRUE(devices.started());
    // The ports the system hands out in this namespace from now on: three in four of them are
    // taken for TCP on the link.
    const char* range = "/proc/sys/net/ipv4/ip_local_port_range";
    std::string before;
    std::getline(std::ifstream(range), before);
    ASSERT_TRUE(bool(std::ofstream(range) << "40000 40031\n"));
    std::vector<int> taken;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, cast_test::netAddress().toLatin1().constData(), &local.sin_addr);
    for (int port = 40000; port < 40024; ++port) {
        taken.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        local.sin_port = htons(quint16(port));
        ASSERT_EQ(::bind(taken.back(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        ASSERT_EQ(::listen(taken.back(), 1), 0);
    }
    Settings::standard().setValue(QStringLiteral("cast.interfaces"),
                                  QJsonArray{cast_test::netInterface()});
    for (int round = 0; round < 5; ++round) {
        browser.startSearch();
        EXPECT_EQ(browser.contextInterfaces(), QStringList{cast_test::netInterface()})
            << "search " << round;
    }
    EXPECT_TRUE(spinUntil([&] { return rec.found.size() == 1; }, 15000));
    EXPECT_TRUE(rec.browserErrors.isEmpty()) << rec.browserErrors.join(u'\n').toStdString();
    browser.stopSearch();
    for (int fd : taken)
        ::close(fd);
    std::ofstream(range) << before << '\n';
}

TEST_F(UpnpCastBrowserTest, NamesAreCutAndDevicesOffTheSubnetAreNotListed) {
    Settings::standard().setValue(QStringLiteral("cast.interfaces"),
                                  QJsonArray{cast_test::netInterface()});
    const QString longName =
        QString(QStringLiteral("电视")).repeated(20) + QString(QLatin1Char('n')).repeated(160);
    ASSERT_EQ(longName.size(), 200);
    host(QStringLiteral("Elsewhere"), QStringLiteral("http://192.0.2.1:8080/control"));
    host(longName, QStringLiteral("/control"));
    browser.startSearch();
    ASSERT_TRUE(spinUntil([&] { return !rec.found.empty(); }, 15000));
    // The off-subnet device was announced first; give its description time to be read too. A
    // fixed window: it proves that device is not listed, so there is no event to wait for.
    spinUntil([] { return false; }, 1500);
    // The hosted devices say byebye before their first alive, as GSSDP's devices do when they
    // start, and a search may have listed them before that: the renderer is then listed again.
    ASSERT_TRUE(spinUntil([&] { return rec.found.size() == 1u; }, 15000))
        << "listed " << rec.found.size();
    EXPECT_EQ(rec.found.front()->displayName(), longName.left(64));
}

// A bound on a core share measured on a quiet machine, for this machine now: on a loaded one the
// same work takes more processor time (shared caches and cores), so the bound grows with the load
// per processor, up to five times. The faults these tests catch cost a whole core and more, and
// the work done (descriptions fetched, USNs stored, announcements waiting) is asserted beside it.
double underLoad(double quietBound) {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    const double perCpu = load / std::max(1u, std::thread::hardware_concurrency());
    return quietBound * std::clamp(perCpu, 1.0, 5.0);
}

// The bound on the program's core share while messages flood in. Quiet, the share is 1-3 % here
// and 3-6 % under AddressSanitizer; with every CPU busy it has reached 11 % there. A fault costs
// a whole core.
constexpr double kFloodShare = 0.25;

double coreShareOver(const cast_test::FakeDevices& devices, int ms) {
    const CoreShare share(devices);
    runQuietlyUntil([] { return false; }, ms);
    return share.share();
}

// The program's core share while the devices send their flood, to its last message.
double coreShareDuringFlood(cast_test::FakeDevices& devices) {
    const CoreShare share(devices);
    devices.flood();
    EXPECT_TRUE(runQuietlyUntil([&] { return devices.floodDone(); }, 120000))
        << "sent " << devices.floodSent();
    // A fixed window: the program's work on the last messages belongs in the share; nothing in
    // it is asserted to happen.
    runQuietlyUntil([] { return false; }, 500);
    return share.share();
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed blocks in its quarantine, which counts as resident (about 40 MiB
// over the 4,000 messages).
constexpr qint64 kFlatGrowth = 128 * testsupport::kMiB;
#else
constexpr qint64 kFlatGrowth = testsupport::kMiB; // each stored USN costs about 650 bytes
#endif

struct FilterCase {
    const char* name;
    bool messageFilter;   // off: as on a GSSDP without the message signal
    int floodSeconds = 0; // for the tests that send a flood of their own
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

// Tests run with and without the message filter.
class FilterCaseTest : public UpnpCastBrowserTest,
                       public ::testing::WithParamInterface<FilterCase> {
protected:
    void TearDown() override {
        UpnpCastBrowser::disableMessageFilter(false);
        UpnpCastBrowserTest::TearDown();
    }
};

class ManyDevicesTest : public FilterCaseTest {};

TEST_P(ManyDevicesTest, AFloodOfDevicesFillsABoundedListAndStopsWithThePicker) {
    const FilterCase& c = GetParam();
    UpnpCastBrowser::disableMessageFilter(!c.messageFilter);
    // GSSDP 1.6's message signal has the shape the filter reads.
    if (c.messageFilter) {
        EXPECT_TRUE(UpnpCastBrowser::messageFilterUsable());
    }
    cast_test::FakeDevices::Options options;
    // Every device announcing every 5 s, as a flood seen on a real network did.
    options.count = 2000;
    options.announceEveryMs = 5000;
    options.lifetimeMs = 20000;
    cast_test::FakeDevices devices(options);
    ASSERT_TRUE(devices.started());
    Settings::standard().setValue(QStringLiteral("cast.interfaces"),
                                  QJsonArray{cast_test::netInterface()});
    cast_test::PeakGrowth peak;
    browser.startSearch();
    // Renderers never heard of come kNewRenderersAtOnce at once, then kNewRenderersPerSecond: the
    // list is full after about 8 s, whatever the load.
    ASSERT_TRUE(spinUntil([&] { return rec.found.size() >= UpnpCastBrowser::kMaxDevices; }, 30000))
        << "listed " << rec.found.size();

    // Full: the announcements keep coming (all 2,000 of them within 5 s), nothing more is
    // fetched or queued past the bound, and the core stays quiet. A fixed window: fetches still
    // in flight end in it, and the count taken after it must not grow (nothing more happens).
    spinUntil([] { return false; }, 500);
    const int served = devices.descriptionsServed();
    const double open = coreShareOver(devices, 5000);
    EXPECT_EQ(rec.found.size(), UpnpCastBrowser::kMaxDevices);
    EXPECT_LE(served, int(UpnpCastBrowser::kMaxDevices) + UpnpCastBrowser::kMaxFetches);
    EXPECT_EQ(devices.descriptionsServed(), served);
    const std::size_t waiting = browser.waitingAnnouncements();
    EXPECT_LE(waiting, UpnpCastBrowser::kMaxKnown);
    if (c.messageFilter) {
        EXPECT_LT(open, underLoad(kFloodShare));
    }

    // The picker closes; the list it shows still holds the receivers.
    browser.stopSearch();
    // A fixed window: the stop settles before the quiet share is measured, and no description is
    // fetched in it or after (asserted below).
    spinUntil([] { return false; }, 2000);
    const double closed = coreShareOver(devices, 2000);
    EXPECT_LT(closed, underLoad(0.03));
    EXPECT_EQ(devices.descriptionsServed(), served);
    EXPECT_EQ(rec.found.size(), UpnpCastBrowser::kMaxDevices);
    EXPECT_LT(peak.bytes(), std::int64_t(100) << 20);
    std::printf("[ figures  ] %s: %zu waiting, %d descriptions, %.1f %% of a core open, %.1f %% "
                "closed, peak %+.1f MiB\n",
                c.name, waiting, served, open * 100, closed * 100,
                double(peak.bytes()) / testsupport::kMiB);
}

INSTANTIATE_TEST_SUITE_P(, ManyDevicesTest,
                         ::testing::Values(FilterCase{"Filtered", true},
                                           FilterCase{"WithoutTheMessageFilter", false}),
                         [](const auto& row) { return std::string(row.param.name); });

struct OneDeviceCase {
    const char* name;
    bool newLocations; // each new USN with a new description address too
    bool casting;      // a connection keeps the context; the picker closed
};

void PrintTo(const OneDeviceCase& c, std::ostream* os) {
    *os << c.name;
}

class OneDeviceFloodTest : public UpnpCastBrowserTest,
                           public ::testing::WithParamInterface<OneDeviceCase> {};

// A listed device announces 4,000 new USNs under its own UDN: GSSDP stores none of them, its
// description is not fetched again, and the program's core share and memory stay flat.
TEST_P(OneDeviceFloodTest, ANewUsnOfAKnownDeviceIsNeitherStoredNorFetched) {
    const OneDeviceCase& c = GetParam();
    cast_test::FakeDevices::Options options;
    options.count = 2;
    options.lifetimeMs = 90000;
    options.floodDevice = 0;
    options.floodMessages = 4000;
    options.floodPerSecond = 250;
    options.floodLocations = c.newLocations;
    cast_test::FakeDevices devices(options);
    ASSERT_TRUE(devices.started());
    ASSERT_NO_FATAL_FAILURE(searchUntilListed(2));
    UpnpCastConnection connection;
    connection.setDelegate(&rec);
    if (c.casting) {
        connection.setReceiver(rec.named(cast_test::FakeDevices::nameOf(1)));
        connection.connect();
        ASSERT_TRUE(spinUntil([&] { return rec.connected == 1; }, 15000));
        browser.stopSearch();
    }
    // A fixed window: it proves no description is fetched again once both are listed.
    spinUntil([] { return false; }, 500);
    ASSERT_EQ(devices.descriptionsServed(), 2);

    const cast_test::StoredResources stored;
    const testsupport::ResidentGrowth growth;
    const double used = coreShareDuringFlood(devices);

    EXPECT_EQ(stored.count(), 0);
    EXPECT_EQ(devices.descriptionsServed(), 2);
    EXPECT_LT(growth.now(), kFlatGrowth) << growth.now() / testsupport::kMiB << " MiB";
    EXPECT_LT(used, underLoad(kFloodShare));
    if (c.casting) {
        EXPECT_EQ(rec.disconnected, 0);
        EXPECT_TRUE(rec.connectionErrors.isEmpty())
            << rec.connectionErrors.join(u'|').toStdString();
    } else {
        EXPECT_EQ(rec.found.size(), 2u);
    }
    std::printf("[ figures  ] %s: %d stored, %d descriptions, %.1f %% of a core, %+.1f MiB\n",
                c.name, stored.count(), devices.descriptionsServed(), used * 100,
                double(growth.now()) / testsupport::kMiB);
}

INSTANTIATE_TEST_SUITE_P(
    , OneDeviceFloodTest,
    ::testing::Values(OneDeviceCase{"NewUsnsPickerOpen", false, false},
                      OneDeviceCase{"NewUsnsAndLocationsPickerOpen", true, false},
                      OneDeviceCase{"NewUsnsDuringACast", false, true},
                      OneDeviceCase{"NewUsnsAndLocationsDuringACast", true, true}),
    [](const auto& row) { return std::string(row.param.name); });

class ComesAndGoesTest : public FilterCaseTest {};

// A device that says byebye and alive in turn, 500 messages a second (same UDN and USN): its
// description is fetched at most twice in all, the core stays quiet with the picker open, and
// the television beside it stays listed and castable.
TEST_P(ComesAndGoesTest, ADeviceThatComesAndGoesWithoutEndIsFetchedAtMostTwice) {
    const FilterCase& c = GetParam();
    UpnpCastBrowser::disableMessageFilter(!c.messageFilter);
    cast_test::FakeDevices::Options options;
    options.count = 2;
    options.lifetimeMs = 120000;
    options.floodDevice = 0;
    options.floodByebyes = true;
    options.floodPerSecond = 500;
    options.floodMessages = c.floodSeconds * options.floodPerSecond;
    cast_test::FakeDevices devices(options);
    ASSERT_TRUE(devices.started());
    ASSERT_NO_FATAL_FAILURE(searchUntilListed(2));
    ASSERT_EQ(devices.descriptionsOf(0), 1);

    const double used = coreShareDuringFlood(devices);

    EXPECT_LE(devices.descriptionsOf(0), 2);
    EXPECT_EQ(devices.descriptionsOf(1), 1);
    if (c.messageFilter) {
        EXPECT_LT(used, underLoad(kFloodShare));
    }
    const CastReceiverPtr tv = rec.named(cast_test::FakeDevices::nameOf(1));
    ASSERT_NE(tv, nullptr);
    UpnpCastConnection connection;
    connection.setDelegate(&rec);
    connection.setReceiver(tv);
    connection.connect();
    EXPECT_TRUE(spinUntil([&] { return rec.connected == 1; }, 15000));
    std::printf("[ figures  ] %s, %d messages: %d descriptions of the device, %.1f %% of a core\n",
                c.name, devices.floodSent(), devices.descriptionsOf(0), used * 100);
}

// The flood lasts the memory's 30 s where the program runs; without the message filter a shorter
// one shows that what GSSDP stores of a device that left lately is not fetched.
INSTANTIATE_TEST_SUITE_P(, ComesAndGoesTest,
                         ::testing::Values(FilterCase{"Filtered", true, 30},
                                           FilterCase{"WithoutTheMessageFilter", false, 5}),
                         [](const auto& row) { return std::string(row.param.name); });

// A crowd of 1,000 devices, each saying alive and byebye in turn (500 messages a second, the
// picker open), far more than the memory of renderers that left holds: descriptions are fetched
// only within the budget for renderers not heard of lately, whose memory was lost for room or
// never held them, and the television beside them, switched off and on meanwhile, is listed again
// at once and casts. Every device of the crowd comes and goes every 4 s, so 15 s show what 30 s
// would: the memory overflows within the first 2 s.
TEST_F(UpnpCastBrowserTest, ACrowdThatComesAndGoesIsFetchedWithinABudgetAndTheTelevisionStays) {
    constexpr int kSeconds = 15;
    cast_test::FakeDevices::Options options;
    options.count = 1; // the television
    options.announceEveryMs = 500;
    options.lifetimeMs = 120000;
    options.movingDevice = 0; // says byebye when told
    options.floodByebyes = true;
    options.floodCrowd = 1000;
    options.floodPerSecond = 500;
    options.floodMessages = kSeconds * options.floodPerSecond;
    cast_test::FakeDevices devices(options);
    ASSERT_TRUE(devices.started());
    ASSERT_NO_FATAL_FAILURE(searchUntilListed(1));
    const QString name = cast_test::FakeDevices::nameOf(0);
    // Not held: a proxy held keeps GUPnP's copy of its description, which it would use again.
    const std::weak_ptr<CastReceiver> before = rec.named(name);
    ASSERT_EQ(devices.descriptionsServed(), 1);

    const CoreShare share(devices);
    const auto start = std::chrono::steady_clock::now();
    devices.flood();
    // Half way, the television restarts: a byebye, then its next alive.
    ASSERT_TRUE(
        runQuietlyUntil([&] { return devices.floodSent() >= options.floodMessages / 2; }, 120000));
    devices.byebye();
    const auto off = std::chrono::steady_clock::now();
    const auto back = [&] {
        return rec.named(name) != nullptr && rec.named(name) != before.lock();
    };
    ASSERT_TRUE(spinUntil(back, 15000)) << "the television was not listed again";
    const auto backMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - off)
                            .count();
    // Its next alive comes within 0.5 s and is fetched at once: 0.2-0.4 s measured with every CPU
    // busy, so 8 s is far beyond a 4x margin.
    EXPECT_LT(backMs, 8000);
    ASSERT_TRUE(runQuietlyUntil([&] { return devices.floodDone(); }, 120000))
        << "sent " << devices.floodSent();
    // A fixed window: fetches of the last messages belong in the count.
    runQuietlyUntil([] { return false; }, 500);
    const double used = share.share();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Each renderer let in may come back once while remembered: at most twice the budget.
    const int crowd = devices.descriptionsServed() - devices.descriptionsOf(0);
    const int bound = 2 * (UpnpCastBrowser::kNewRenderersAtOnce +
                           int(std::ceil(UpnpCastBrowser::kNewRenderersPerSecond * seconds)));
    EXPECT_LE(crowd, bound);
    UpnpCastConnection connection;
    connection.setDelegate(&rec);
    connection.setReceiver(rec.named(name));
    connection.connect();
    EXPECT_TRUE(spinUntil([&] { return rec.connected == 1; }, 15000));
    std::printf("[ figures  ] %d messages in %.1f s: %d descriptions of the crowd (bound %d), "
                "television listed again %lld ms after its byebye, %.1f %% of a core\n",
                devices.floodSent(), seconds, crowd, bound, static_cast<long long>(backMs),
                used * 100);
}

// A renderer's new description address is not heeded while GSSDP holds the old one; once it says
// byebye it is listed again from its new address at its next alive (a device that starts says
// byebye before its first alive). One that then leaves again comes and goes: it is gone from the
// list, unheeded for a while, then listed again.
TEST_F(UpnpCastBrowserTest, ARendererThatMovesIsListedAgainAfterItsByebyeAndAWhileAfterTheNext) {
    testsupport::ScopedVirtualClock clock;
    cast_test::FakeDevices devices(announcedOften(2));
    ASSERT_TRUE(devices.started());
    ASSERT_NO_FATAL_FAILURE(searchUntilListed(2, &clock.clock));
    const QString name = cast_test::FakeDevices::nameOf(0);
    const CastReceiverPtr before = rec.named(name);
    ASSERT_EQ(devices.descriptionsServed(), 2);

    // Five announcements from the new address have gone out; the first four were heard a while
    // before, so one that the browser heeded would have been fetched by now.
    const int movedFrom = devices.announcementsOf(0);
    devices.move();
    ASSERT_TRUE(spinUntil([&] { return devices.announcementsOf(0) >= movedFrom + 5; }, 15000));
    EXPECT_EQ(devices.descriptionsServed(), 2);
    EXPECT_EQ(rec.named(name), before);

    devices.byebye();
    ASSERT_TRUE(reported([&] { return rec.named(name) != nullptr && rec.named(name) != before; },
                         &clock.clock));
    // Not held: a proxy held keeps GUPnP's copy of its description, which it would use again.
    const std::weak_ptr<CastReceiver> back = rec.named(name);
    EXPECT_EQ(devices.descriptionsServed(), 3);
    EXPECT_EQ(rec.found.size(), 2u);

    devices.byebye();
    ASSERT_TRUE(reported([&] { return rec.named(name) == nullptr; }, &clock.clock));
    // Its next five announcements, which must not be fetched (as above).
    const int goneFrom = devices.announcementsOf(0);
    ASSERT_TRUE(spinUntil([&] { return devices.announcementsOf(0) >= goneFrom + 5; }, 15000));
    EXPECT_EQ(devices.descriptionsServed(), 3);
    EXPECT_EQ(rec.named(name), nullptr);

    clock.clock.advance(UpnpCastBrowser::kLeftMemoryMs);
    ASSERT_TRUE(
        reported([&] { return rec.named(name) != nullptr && rec.named(name) != back.lock(); },
                 &clock.clock));
    EXPECT_EQ(devices.descriptionsServed(), 4);
    EXPECT_EQ(rec.found.size(), 2u);
}

// Every report redraws the device list: changes close together go in one report, at the end of
// the while that the first of them began, with the list as it is then; a change after a quiet
// while, and the first renderer found, are reported at once.
TEST_F(UpnpCastBrowserTest, ChangesCloseTogetherAreReportedOnceWithTheListAsItIsThen) {
    testsupport::ScopedVirtualClock clock;
    cast_test::FakeDevices devices(announcedOften(3));
    ASSERT_TRUE(devices.started());
    Settings::standard().setValue(QStringLiteral("cast.interfaces"),
                                  QJsonArray{cast_test::netInterface()});
    browser.startSearch();
    EXPECT_EQ(rec.foundReports, 1);
    ASSERT_TRUE(spinUntil([&] { return rec.foundReports == 2; }, 15000));
    EXPECT_EQ(rec.found.size(), 1u);

    // The clock stands still: the other two wait for the end of the while.
    ASSERT_TRUE(spinUntil([&] { return browser.listed() == 3; }, 15000));
    EXPECT_EQ(rec.foundReports, 2);
    clock.clock.advance(UpnpCastBrowser::kReportEveryMs - 1);
    EXPECT_EQ(rec.foundReports, 2);
    clock.clock.advance(1);
    EXPECT_EQ(rec.foundReports, 3);
    EXPECT_EQ(rec.found.size(), 3u);

    clock.clock.advance(UpnpCastBrowser::kReportEveryMs);
    devices.byebye();
    ASSERT_TRUE(spinUntil([&] { return rec.found.size() == 2; }, 15000));
    EXPECT_EQ(rec.foundReports, 4);
    EXPECT_EQ(rec.named(cast_test::FakeDevices::nameOf(0)), nullptr);

    // It comes back at its next alive, within the while: a search stopped meanwhile reports
    // nothing of it.
    ASSERT_TRUE(spinUntil([&] { return browser.listed() == 3; }, 15000));
    browser.stopSearch();
    clock.clock.advance(UpnpCastBrowser::kReportEveryMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.foundReports, 4);
}

TEST(UpnpCastBrowserNames, ControlCharactersBecomeSpacesAndLongNamesAreCut) {
    struct Case {
        const char* name;
        QString in;
        QString out;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xBA"); // one character, two UTF-16 units
    const Case cases[] = {
        {"plain", QStringLiteral("Living room"), QStringLiteral("Living room")},
        {"line breaks", QStringLiteral("TV\nroom\r\t1"), QStringLiteral("TV room 1")},
        {"control", QStringLiteral("TV\x01room"), QStringLiteral("TV room")},
        {"64 characters kept", QString(64, QLatin1Char('a')), QString(64, QLatin1Char('a'))},
        {"65 cut", QString(65, QLatin1Char('a')), QString(64, QLatin1Char('a'))},
        {"not inside a pair", emoji.repeated(70), emoji.repeated(64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UpnpCastBrowser::cleanName(c.in), c.out);
    }
}

} // namespace
