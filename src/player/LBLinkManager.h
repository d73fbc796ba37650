// LBLinkManager: the one casting glue of the process. The play screen, the player view and the
// two device lists drive the casting sender through it: it owns the sender's browser,
// connection and receiver player (each made on first need, then kept and reused), builds the
// cast item from an episode URL (play key, master playlist resolved, referer, start 0) and turns
// the sender's reports into LBLinkManagerDelegate calls and VazAvaVud::mediaIslinking.
//
// The delegate and playerUrl belong to whoever set them last.
//
// Threads: main thread only; the sender reports there too.
#pragma once

#include "kit/cast/CastSender.h"
#include "kit/core/WeakReference.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kit {
class OneShot;
}

// Every operation does nothing by default, as an owner that does not answer it.
class LBLinkManagerDelegate : public kit::WeaklyReferable {
public:
    virtual ~LBLinkManagerDelegate() = default;
    // The receivers found so far, in the sender's order; each report replaces the last.
    virtual void linkManagerSearchServices(const std::vector<kit::CastReceiverPtr>&) {}
    // Connected, casting started; the receiver's display name.
    virtual void linkManagerLinkSuccess(const QString& /*name*/) {}
    virtual void linkManagerPlayOnError(const kit::CastError&) {}
    virtual void linkManagPlayStatus(unsigned /*status*/) {}
    virtual void linkManagerPlayProgressInfo(const kit::CastProgress&) {}
};

class LBLinkManager final : private kit::CastBrowserDelegate,
                            private kit::CastConnectionDelegate,
                            private kit::CastPlayerDelegate {
public:
    // A connection that has not answered after this long counts as failed.
    static constexpr std::int64_t kConnectTimeoutMs = 10'000;
    // Shown when connecting fails or times out.
    static QString connectFailedText();

    static LBLinkManager& manager();

    // The sender whose objects the manager makes; the UPnP sender unless one is installed
    // (tests install a fake). Installing drops the objects already made.
    static void installSender(std::shared_ptr<kit::CastSender> sender);
    // Forgets the objects, the delegate, the URL and every pending step (tests).
    static void resetForTesting();

    LBLinkManagerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(LBLinkManagerDelegate* delegate) { m_delegate = delegate; }
    QString playerUrl() const { return m_playerUrl; }
    void setPlayerUrl(const QString& url) { m_playerUrl = url; }

    // The sender's objects, null until first made.
    kit::CastBrowser* lelinkBrowser() const { return m_browser.get(); }
    kit::CastConnection* lelinkConnection() const { return m_connection.get(); }
    kit::CastPlayer* lbPlayer() const { return m_player.get(); }
    kit::CastReceiverPtr lelinkService() const { return m_service; }
    const std::vector<kit::CastReceiverPtr>& linkServices() const { return m_linkServices; }
    const kit::CastProgress& progressInfo() const { return m_progress; }

    void searchLinkBrower();
    // Connects to `receiver`; on success the search stops and playerUrl is cast. A failure, or
    // no answer within kConnectTimeoutMs, takes the progress indicator down and shows
    // connectFailedText() once, whichever of the sender and the guard notices first; nothing else
    // changes.
    void connectionLBLinkWithService(const kit::CastReceiverPtr& receiver);
    // Casts playerUrl on the connected receiver (sent on connection).
    void begeinLink();
    // Stops the receiver and casts `url` (an episode URL without the play key); playerUrl stays.
    void changeLinkPlayUrl(const QString& url);
    // The bar's commands (pauseLinkPlay, startLinkPlay, seekTo, setVolume) go one way: sent at
    // once while connected; when the connection was ended (取消 in a device list, the bar's back)
    // while our cast lives on the receiver, they connect to that receiver again and are then sent,
    // in order. When that fails (the same failure and time-out as connectionLBLinkWithService()),
    // the delegate hears the last status again and a sending error (a play only the status).
    void pauseLinkPlay();
    // Plays on. When the receiver no longer answers (the television switched off and on, say),
    // searches for the same receiver, connects to it and plays on from where the cast was.
    void startLinkPlay();
    // The user leaves casting without stopping it: the search and the connection end, the player
    // is detached (it reports nothing until cast again), and the receiver plays on (or stays
    // paused) for as long as its cast lives.
    void leave();
    // Seeks to `fraction` of the last reported duration, in whole seconds (0 before any report,
    // for a negative product, or for a fraction that is not a number).
    void seekTo(double fraction);
    void setVolume(int volume);
    // Stops the receiver, disconnects, stops searching.
    void stop();
    // `url` (already carrying the play key) resolved to its variant; blocks until the playlist
    // arrives. Casting itself resolves without blocking.
    static QString parsUrlStr(const QString& url);
    // The seconds seekTo(fraction) goes to for `duration`.
    static unsigned seekSeconds(double fraction, unsigned duration);

private:
    LBLinkManager() = default;
    kit::CastSender& sender();
    // Sends the item for `url` once its playlist is resolved; a newer item or a stop drops it.
    void castItemForUrl(const QString& url);
    void connectFailed();
    void connectTo(const kit::CastReceiverPtr& receiver);
    // While a resume waits for its receiver: connects once the search lists it again.
    void connectIfListed(const std::vector<kit::CastReceiverPtr>& receivers);
    using Command = std::function<void(kit::CastPlayer&)>;
    // Sends `command` now, or once connected again to the receiver of the live cast (see above).
    void send(Command command, bool play = false);
    // Drops the commands waiting for a connection; returns whether there were any.
    bool dropPending();

    void castBrowserFound(const std::vector<kit::CastReceiverPtr>& receivers) override;
    void castBrowserError(const kit::CastError& error) override;
    void castConnected(const kit::CastReceiverPtr& receiver) override;
    void castDisconnected(const kit::CastReceiverPtr& receiver) override;
    void castConnectionError(const kit::CastError& error) override;
    void castPlayerStatus(unsigned status) override;
    void castPlayerProgress(const kit::CastProgress& progress) override;
    void castPlayerError(const kit::CastError& error) override;

    std::shared_ptr<kit::CastSender> m_sender;
    std::unique_ptr<kit::CastBrowser> m_browser;
    std::unique_ptr<kit::CastConnection> m_connection;
    std::unique_ptr<kit::CastPlayer> m_player;
    kit::CastReceiverPtr m_service;
    std::vector<kit::CastReceiverPtr> m_linkServices;
    kit::CastProgress m_progress;
    QString m_playerUrl;
    kit::WeakReference<LBLinkManagerDelegate> m_delegate;
    std::shared_ptr<kit::OneShot> m_connectTimeout; // set while a connection attempt is open
    std::uint64_t m_itemGeneration = 0;
    enum class Resume { None, Searching, Connecting };
    Resume m_resume = Resume::None;             // commands that have to reach their receiver again
    std::vector<Command> m_pending;             // sent, in order, once connected
    bool m_pendingPlayOnly = true;              // whether they are all plays
    unsigned m_status = kit::CastStatusUnknown; // as last reported
};
