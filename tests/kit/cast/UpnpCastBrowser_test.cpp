// Discovery on the named interfaces only, and renderers' descriptions taken as LAN input: devices
// hosted by the test itself (GUPnP root devices) on the test network's link.
#include "CastTestNet.h"
#include "FakeDevices.h"

#include "kit/cast/UpnpCastSender.h"
#include "kit/core/Settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

using namespace kit;
using cast_test::Recorder;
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
    ASSERT_TRUE(spinUntil([&] { return !rec.browserErrors.isEmpty(); }, 2000));
    EXPECT_TRUE(rec.browserErrors.front().contains(QStringLiteral("vcast1")));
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
    // The off-subnet device was announced first; give its description time to be read too.
    spinUntil([] { return false; }, 1500);
    ASSERT_EQ(rec.found.size(), 1u);
    EXPECT_EQ(rec.found.front()->displayName(), longName.left(64));
}

// CPU time of the program, the fake devices' thread left out, over `ms` of real time.
double coreShareOver(const cast_test::FakeDevices& devices, int ms) {
    const double before = cast_test::processCpuSeconds() - devices.threadCpuSeconds();
    // Only the program's own events wake the loop meanwhile.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    const double after = cast_test::processCpuSeconds() - devices.threadCpuSeconds();
    return (after - before) / (ms / 1000.0);
}

TEST_F(UpnpCastBrowserTest, AFloodOfDevicesFillsABoundedListAndStopsWithThePicker) {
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
    ASSERT_TRUE(spinUntil([&] { return rec.found.size() >= UpnpCastBrowser::kMaxDevices; }, 15000))
        << "listed " << rec.found.size();

    // Full: the announcements keep coming, nothing more is fetched and the core stays quiet.
    spinUntil([] { return false; }, 500);
    const int served = devices.descriptionsServed();
    const double open = coreShareOver(devices, 2000);
    EXPECT_EQ(rec.found.size(), UpnpCastBrowser::kMaxDevices);
    EXPECT_LE(served, int(UpnpCastBrowser::kMaxDevices) + UpnpCastBrowser::kMaxFetches);
    EXPECT_EQ(devices.descriptionsServed(), served);
    EXPECT_LT(open, 0.10);

    // The picker closes; the list it shows still holds the receivers.
    browser.stopSearch();
    spinUntil([] { return false; }, 2000);
    const double closed = coreShareOver(devices, 2000);
    EXPECT_LT(closed, 0.03);
    EXPECT_EQ(devices.descriptionsServed(), served);
    EXPECT_EQ(rec.found.size(), UpnpCastBrowser::kMaxDevices);
    EXPECT_LT(peak.bytes(), std::int64_t(100) << 20);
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
