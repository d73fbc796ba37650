// The casting sender over UPnP/DLNA (GUPnP on Qt's glib loop): a control point for media renderers
// on each interface the setting "cast.interfaces" names, and nowhere else. With no interface named
// the device list stays empty and nothing is sent. A renderer is listed only when its description
// and both control URLs (AVTransport, RenderingControl) lie in the subnet of the interface where it
// was found. The list holds at most kMaxDevices renderers and at most kMaxFetches descriptions are
// fetched at once per interface; of at most kMaxKnown renderers per interface, and only of each
// renderer's first USN and description address, are announcements heeded; a renderer that said
// byebye (or whose announcement ran out) may come back once within kLeftMemoryMs; one that leaves
// again in that time is not heeded until kLeftMemoryMs after its last byebye, so that its
// description is fetched at most twice while it comes and goes; renderers not remembered so are
// heeded within a budget per second; what a renderer may send is bounded by upnp::TransferGuard.
// The list is reported at once when it changes after a quiet while, else at most once per
// kReportEveryMs. Stopping the search stops browsing and fetching at once; a renderer a
// connection still uses keeps its interface's context until that use ends.
#pragma once

#include "kit/cast/CastRelay.h"
#include "kit/cast/CastSender.h"
#include "kit/cast/UpnpSupport.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

class OneShot;

// A renderer as found on one interface.
class UpnpCastReceiver final : public CastReceiver,
                               public std::enable_shared_from_this<UpnpCastReceiver> {
public:
    QString displayName() const override { return name; }
    QString identity() const override { return udn; }

    // Held by a connection while it connects or is connected: the renderer then keeps its
    // proxies (and its interface's context) after the search that found it stopped.
    using Use = std::shared_ptr<void>;
    Use use();
    // The search that found it stopped: its proxies go once no use holds them.
    void retire();
    // False once retired and released.
    bool available() const { return transport && rendering; }

    QString name; // plain text, at most 64 characters
    QString udn;
    QString address; // the renderer's IPv4 address (its description's host)
    upnp::InterfaceAddress iface;
    upnp::Ref<GUPnPControlPoint> controlPoint; // keeps byebye messages coming while connected
    upnp::Ref<GUPnPServiceProxy> transport;
    upnp::Ref<GUPnPServiceProxy> rendering;

private:
    void release();
    int m_users = 0;
    bool m_retired = false;
};

class UpnpCastBrowser final : public CastBrowser {
public:
    // A home has a handful of televisions; a flood of announcements must not grow the list.
    static constexpr std::size_t kMaxDevices = 64;
    static constexpr int kMaxFetches = 4;
    // Renderers whose announcements are heeded at all (listed, waiting for a fetch, or whose
    // description failed), per interface; of each, only the first USN and locations GSSDP stored.
    static constexpr std::size_t kMaxKnown = 256;
    // A renderer GSSDP dropped is remembered this long (on the kit clock). Its first return is
    // heeded (a device that starts says byebye before its first alive); if it leaves again
    // meanwhile, whatever it announces is dropped until this long after its last byebye: one
    // that says byebye and alive in turn is not fetched again at each alive. At most kMaxKnown
    // are remembered per interface, the oldest forgotten first.
    static constexpr std::int64_t kLeftMemoryMs = 30'000;
    // Renderers that memory does not hold (never heard of, or forgotten for room) whose
    // announcements are heeded: this many at once (a home's devices answering a search), then
    // this many a second (on the kit clock), so that a crowd that comes and goes, too many to
    // remember, is not fetched again at each alive. Where GSSDP has no usable message signal,
    // the budget is not applied (what GSSDP stored unheeded would not be announced again).
    static constexpr int kNewRenderersAtOnce = 32;
    static constexpr double kNewRenderersPerSecond = 4;
    // Each report redraws the device list, and with it the window: a crowd that comes and goes
    // would change the list many times a second. A change is reported at once when the last
    // report is this long ago (on the kit clock), else with the others of that while at its end.
    static constexpr std::int64_t kReportEveryMs = 250;

    UpnpCastBrowser();
    ~UpnpCastBrowser() override;

    // Reads "cast.interfaces" (an array of names, or one text with names split by commas or
    // spaces) each time.
    void startSearch() override;
    void stopSearch() override;

    // The interfaces that have a UPnP context now.
    QStringList contextInterfaces() const;
    // Renderers listed now, whether reported yet or not.
    std::size_t listed() const { return m_found.size(); }
    // Announcements held back until there is room for their fetch, over all interfaces.
    std::size_t waitingAnnouncements() const;
    // The interface names of the setting.
    static QStringList configuredInterfaces();
    // A friendly name as shown: control characters become spaces, at most 64 characters.
    static QString cleanName(const QString& name);
    // Whether announcements are filtered before GSSDP stores them: GSSDP's message signal has the
    // expected shape (checked once; logged once when it has not) and it is not disabled.
    static bool messageFilterUsable();
    // For tests: run searches started from now on as if GSSDP had no usable message signal.
    static void disableMessageFilter(bool disabled);

    struct Search; // one context and control point
    struct Filter; // what of the LAN's announcements GSSDP gets to see

private:
    void deviceAvailable(Search& search, GUPnPDeviceProxy* proxy);
    void deviceUnavailable(GUPnPDeviceProxy* proxy);
    // Whether one more description may be fetched now.
    bool hasRoom(const Search& search) const;
    // Lets held-back announcements through while there is room.
    void admitDeferred();
    // The list changed: reported now or at the end of the while (kReportEveryMs).
    void report();
    void reportNow();

    std::shared_ptr<int> m_life = std::make_shared<int>(0); // callbacks posted hold it weakly
    std::optional<std::int64_t> m_reportedAt;               // kit clock; none since the search
    std::shared_ptr<OneShot> m_pendingReport;
    std::vector<std::unique_ptr<Search>> m_searches;
    std::vector<std::shared_ptr<UpnpCastReceiver>> m_found;
};

class UpnpCastSender final : public CastSender {
public:
    // `relayOptions` go to every player made (tests shorten the relay's idle limit).
    explicit UpnpCastSender(CastRelay::Options relayOptions = {})
        : m_relayOptions(std::move(relayOptions)) {}
    std::unique_ptr<CastBrowser> createBrowser() override;
    std::unique_ptr<CastConnection> createConnection() override;
    std::unique_ptr<CastPlayer> createPlayer() override;

private:
    CastRelay::Options m_relayOptions;
};

} // namespace kit
