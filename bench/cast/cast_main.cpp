// Casting through the relay against casting directly, with gmediarender on the test link:
// 1. time from connect() to the renderer PLAYING the 6 s HLS title, through the sender (relay,
//    referer-checking server) and directly (SetAVTransportURI with the URL of a server without the
//    check); medians of N, ratio (goal: at most 1.2);
// 2. throughput of a 2 MB segment through the relay and fetched directly; ratio (goal: at least
//    0.8). The renderer's state is read back to back, so the sender's one-second poll does
//    not blur the times.
#include "CastTestNet.h"
#include "kit/cast/UpnpCastConnection.h"
#include "kit/cast/UpnpCastPlayer.h"
#include "kit/cast/UpnpCastSender.h"
#include "support/HlsFixture.h"
#include "support/TestMediaServer.h"

#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <vector>

using namespace kit;

namespace {

// Used both as the checking server's requirement and as the header of the item that is cast, so
// the two agree. The direct path hands the renderer a bare URL with no place for this header,
// hence its separate server.
const char* kReferer = "https://velmora.test/bench";

// Averages the two middle values for an even count: 1, 2, 3, 4 gives 2.5. The vector must not be
// empty, as n / 2 - 1 would wrap around; the callers pass at least one run, or 30 rates.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Sends an action and spins until its answer; returns the transport state for GetTransportInfo.
QString call(GUPnPServiceProxy* proxy, GUPnPServiceProxyAction* action, bool readState = false) {
    bool done = false;
    QString state;
    // The answer comes through the event loop that spinUntil runs below. An action that fails also
    // sets done, so the wait ends at once and the returned state is empty, which matches no state
    // a caller waits for.
    upnp::callAction(proxy, action, nullptr, [&](const upnp::ActionResult& r) {
        if (!r.error.isEmpty())
            std::fprintf(stderr, "action failed: %s\n", qPrintable(r.error));
        if (r.error.isEmpty() && readState) {
            char* s = nullptr;
            // The string is handed over to the caller, hence g_free. If none is delivered, s stays
            // null and the state becomes an empty string.
            gupnp_service_proxy_action_get_result(r.action, nullptr, "CurrentTransportState",
                                                  G_TYPE_STRING, &s, nullptr);
            state = QString::fromUtf8(s);
            g_free(s);
        }
        done = true;
    });
    cast_test::spinUntil([&] { return done; }, 10000);
    return state;
}

QString stateOf(const UpnpCastReceiver& r) {
    // The arguments are variadic triples of name, type and value ended by nullptr. Each value must
    // have exactly the type its GType announces, so the instance is 0u and not 0.
    return call(
        r.transport.get(),
        gupnp_service_proxy_action_new("GetTransportInfo", "InstanceID", G_TYPE_UINT, 0u, nullptr),
        true);
}

// Each check is a complete GetTransportInfo exchange, and the next is sent only after the last was
// answered. A change of state is therefore noticed within about one round trip. Returns false when
// the state has not come up within 20 seconds.
bool waitState(const UpnpCastReceiver& r, const char* want) {
    return cast_test::spinUntil(
        [&] {
            if (stateOf(r) == QLatin1String(want))
                return true;
            return false;
        },
        20000);
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // Text that is not a number reads as 0 and is raised to 1, so the medians always have a
    // sample.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir home;
    if (!cast_test::benchOnTestLink(home.path()))
        return 1;
    const std::string address = cast_test::netAddress().toStdString();

    cast_test::Renderer renderer(QStringLiteral("Bench renderer"));
    if (!renderer.started()) {
        std::fprintf(stderr, "renderer did not start\n%s\n", qPrintable(renderer.log()));
        return 1;
    }
    cast_test::Recorder rec;
    UpnpCastBrowser browser;
    browser.setDelegate(&rec);
    browser.startSearch();
    // Devices are reported to the delegate while the loop spins. The result of the wait is not
    // needed, because the lookup below tells whether the renderer was found.
    cast_test::spinUntil([&] { return rec.named(QStringLiteral("Bench renderer")) != nullptr; },
                         20000);
    const auto receiver = rec.named(QStringLiteral("Bench renderer"));
    if (!receiver) {
        std::fprintf(stderr, "renderer not found\n");
        return 1;
    }
    // A reference into the object that receiver holds, so receiver has to stay in scope as long as
    // r is used. A receiver of another type would throw std::bad_cast here.
    const auto& r = dynamic_cast<const UpnpCastReceiver&>(*receiver);

    const auto& fixture = testsupport::HlsFixture::plain();
    // Both servers offer the same folder at the same address and differ only in the referer check,
    // so both paths play the same media.
    testsupport::TestMediaServer checking(testsupport::HlsFixture::root(), address);
    checking.setRequiredReferer(kReferer);
    testsupport::TestMediaServer open(testsupport::HlsFixture::root(), address);

    std::vector<double> relayed, direct;
    for (int i = 0; i < runs; ++i) {
        // The two paths take turns within each run, so a slow change in the machine's load falls
        // on both and not on one of the medians.
        for (const bool viaRelay : {true, false}) {
            UpnpCastConnection connection;
            UpnpCastPlayer player;
            connection.setDelegate(&rec);
            player.setDelegate(&rec);
            connection.setReceiver(receiver);
            QElapsedTimer t;
            t.start();
            // The recorder lives through all the runs and its counter keeps growing. Waiting for a
            // value above zero would succeed at once from the second pass on.
            const int before = rec.connected;
            // The direct path connects too, although its actions go straight to the service proxy,
            // so both times contain the same connection step.
            connection.connect();
            cast_test::spinUntil([&] { return rec.connected > before; }, 20000);
            if (viaRelay) {
                player.setConnection(&connection);
                CastItem item;
                item.url = QString::fromStdString(checking.url(fixture.urlPath()));
                item.headerFields = {{QStringLiteral("Referer"), QString::fromLatin1(kReferer)}};
                // Only statuses added after this point count; a loading report from an earlier run
                // would end the wait too soon. It is kept as an index because an iterator could
                // become invalid when the container grows.
                const std::size_t reports = rec.statuses.size();
                player.play(item);
                // As on the direct path, the renderer is asked for its state once Play is
                // answered (the player reports loading then): polls sent alongside the
                // actions would only queue behind them.
                cast_test::spinUntil(
                    [&] {
                        return std::find(rec.statuses.begin() + static_cast<long>(reports),
                                         rec.statuses.end(),
                                         CastStatusLoading) != rec.statuses.end();
                    },
                    20000);
            } else {
                const std::string url = open.url(fixture.urlPath());
                // The URL and the metadata are named locals because the action receives bare
                // pointers into them.
                const QByteArray didl =
                    UpnpCastPlayer::didlFor(QString::fromStdString(url),
                                            QStringLiteral("application/vnd.apple.mpegurl"))
                        .toUtf8();
                // call() returns after the answer, so the renderer has accepted the address before
                // Play is sent.
                call(r.transport.get(),
                     gupnp_service_proxy_action_new("SetAVTransportURI", "InstanceID", G_TYPE_UINT,
                                                    0u, "CurrentURI", G_TYPE_STRING, url.c_str(),
                                                    "CurrentURIMetaData", G_TYPE_STRING,
                                                    didl.constData(), nullptr));
                call(r.transport.get(),
                     gupnp_service_proxy_action_new("Play", "InstanceID", G_TYPE_UINT, 0u, "Speed",
                                                    G_TYPE_STRING, "1", nullptr));
            }
            // The clock has been running since before connect(), and is read as soon as the
            // renderer reports PLAYING.
            if (!waitState(r, "PLAYING")) {
                std::fprintf(stderr, "never played (%s): %s\n", viaRelay ? "relay" : "direct",
                             qPrintable(stateOf(r)));
                return 1;
            }
            (viaRelay ? relayed : direct).push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            // Stopping and waiting keeps the runs apart: if the renderer were still PLAYING this
            // item, the next waitState would succeed before the new one had started.
            call(r.transport.get(),
                 gupnp_service_proxy_action_new("Stop", "InstanceID", G_TYPE_UINT, 0u, nullptr));
            waitState(r, "STOPPED");
            // gmediarender has been seen to crash when the next item follows a stop at once.
            cast_test::spinUntil([] { return false; }, 300);
            player.setConnection(nullptr);
        }
    }
    const double mr = median(relayed), md = median(direct);
    std::printf("connect to playing, median of %d: relay %.1f ms, direct %.1f ms, ratio %.2f "
                "(goal <= 1.2)\n",
                runs, mr, md, mr / md);

    // Throughput of one 2 MB segment.
    QTemporaryDir dir;
    {
        // The inner scope closes the file, and so flushes it, before the server below is asked for
        // it.
        std::ofstream f((dir.path() + QStringLiteral("/big.ts")).toStdString(), std::ios::binary);
        std::string block(2 * 1024 * 1024, '\0');
        // Fills the block with varied bytes instead of one repeated value. The product is computed
        // first, then bits 24 to 31 are kept: i = 1 gives 0x9E3779B1 and the byte 0x9E, i = 2
        // gives 0x13C6EF362 and the byte 0x3C.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 2654435761u >> 24);
        f << block;
    }
    testsupport::TestMediaServer big(dir.path().toStdString(), address);
    CastRelay relay;
    relay.open(QString::fromStdString(address), QString::fromStdString(address));
    // No header fields are passed, since this server asks for no referer.
    const QString relayUrl = relay.addItem(QUrl(QString::fromStdString(big.url("/big.ts"))), {});
    // Fetches the segment 30 times and returns the median rate. Get blocks this thread and no
    // event loop runs meanwhile, so the relay and the server have to answer without it. One failed
    // or short answer makes the whole result -1, which would show up as a negative figure in the
    // printed line.
    auto rate = [&](int port, const std::string& path) {
        httplib::Client c(address, port);
        std::vector<double> mbps;
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer t;
            t.start();
            auto res = c.Get(path.c_str());
            const double s = static_cast<double>(t.nsecsElapsed()) / 1e9;
            if (!res || res->body.size() != 2 * 1024 * 1024)
                return -1.0;
            // The segment's 2 MB over the seconds taken: 10 ms gives 200 MB/s.
            mbps.push_back(2.0 / s);
        }
        return median(mbps);
    };
    // Only the path of the relay's URL is used, because rate() connects by address and port.
    const double viaRelay = rate(relay.port(), QUrl(relayUrl).path().toStdString());
    const double straight = rate(big.port(), "/big.ts");
    std::printf("2 MB segment, median of 30: relay %.0f MB/s, direct %.0f MB/s, ratio %.2f "
                "(goal >= 0.8)\n",
                viaRelay, straight, viaRelay / straight);
    return 0;
}
