// The player on a UPnP renderer. Every item goes through the casting relay (CastRelay.h), which
// listens on our address of the renderer's interface for the renderer alone; then
// SetAVTransportURI (DIDL-Lite from gupnp-av) and Play. While attached to a connection that is up,
// GetTransportInfo and GetPositionInfo every second give the status and the progress.
//
// A cast lives from play() until it ends: stop(), the renderer reporting STOPPED or
// NO_MEDIA_PRESENT, the renderer playing an address that is not ours (compared as addresses, see
// upnp::sameAddress), or the renderer no longer answering (UpnpCastConnection::kFailedPollsForLoss
// polls in a row; a poll still unanswered at the next one counts as failed). Detaching from the
// connection, or losing it, does not end a cast: the user may leave the play screen with the
// television paused and play on with its remote much later. While the cast lives the player keeps
// the renderer (its proxies) and polls it on its own, without reporting, and holds the relay: a
// paused renderer asks nothing, yet asks again on play.
//
// What is reported follows the renderer, as long as a connection is attached (up or lost): the
// renderer's state and times while it has our item loaded; our item paused at the last position
// it showed when it stops answering, or stops without our Stop (ended when that was near the
// end); our item stopped at that position when it plays another sender's item. Once our cast
// ended, pause() and seekTo() send nothing, and resume() casts the item again from there.
//
// A renderer may answer PLAYING while it still loads the item and ignore a seek until then: an
// item's start position is sought once the renderer answers a position or a duration, read back
// from the positions it answers next, and sought again until it is reached or kStartSeekMs passed.
#pragma once

#include "kit/cast/CastRelay.h"
#include "kit/cast/CastSender.h"
#include "kit/cast/UpnpSupport.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kit {

class RepeatingTimer;
class UpnpCastConnection;
class UpnpCastReceiver;

class UpnpCastPlayer final : public CastPlayer {
public:
    static constexpr std::int64_t kPollIntervalMs = 1000;
    // Stopped within this many seconds of the end, without our Stop: played to its end.
    static constexpr unsigned kEndSlackSeconds = 3;
    // How long after Play the start position is sought again while the renderer is not there.
    static constexpr std::int64_t kStartSeekMs = 10'000;
    // Within this many seconds before it, or kStartAheadSeconds past it, the start was reached.
    static constexpr unsigned kStartSlackSeconds = 2;
    static constexpr unsigned kStartAheadSeconds = 10;
    // A TrackURI longer than this is not one of ours.
    static constexpr qsizetype kMaxTrackUri = 4096;

    // `relayOptions` are the relay's (tests shorten its idle limit).
    explicit UpnpCastPlayer(CastRelay::Options relayOptions = {});
    ~UpnpCastPlayer() override; // closes the relay

    void setConnection(CastConnection* connection) override;
    void play(const CastItem& item) override;
    void stop() override;
    void pause() override;
    void resume() override;
    void seekTo(unsigned seconds) override;
    void setVolume(int volume) override;
    bool receiverAnswers() const override { return m_answering; }

    // The relay that serves the current item (tests read its state).
    const CastRelay& relay() const { return m_relay; }
    // The DIDL-Lite text for one resource.
    static QString didlFor(const QString& url, const QString& contentType);
    // The status a transport state gives, by the rules above.
    static unsigned statusFor(const QString& transportState, bool played, bool stoppedByUs,
                              bool nearEnd);

private:
    using Apply = std::function<void(const upnp::ActionResult&)>;
    // Sends one action on the attached renderer; a fault goes to the delegate as an error.
    void send(bool rendering, GUPnPServiceProxyAction* action, Apply then = {});
    void startPolling();
    void poll();
    // `attached`: the answers came from the connection's renderer;
    // `ofCast`: from the renderer the live cast plays on.
    void pollAnswered(bool ok, bool attached, bool ofCast);
    // The renderer polled did not answer (an error, or nothing within a polling period).
    void noAnswer(bool attached, bool ofCast);
    // The start position: sought, read back, sought again (see above).
    void followStart(bool canSeek);
    void seekStart();
    // Our item as last seen, for the bar once the renderer no longer shows it.
    CastProgress ourProgress() const;
    // Reports `status` and `progress` while a connection is attached.
    void show(unsigned status, const CastProgress& progress);
    // The cast ended: the relay closes after its idle limit, the renderer is let go.
    void endCast();
    // Where the title was last seen while it was loaded (a renderer that stopped reports 0), or
    // its start while that is being sought.
    unsigned lastPosition() const;
    // Our cast ended while our item is still the one on the bar: nothing goes to the renderer
    // until it is cast again.
    bool castEnded() const { return m_item && (!m_castRenderer || m_foreign); }
    void reportStatus(unsigned status);
    void reportError(const QString& text);
    UpnpCastConnection* upnpConnection() const;
    // Whether the relay serves the renderer now connected (opened for this connection).
    bool relayServesConnection() const;

    CastConnection* m_connection = nullptr;
    // The relay, held while the cast it serves lives (see above). One per player, and the program
    // has one player: a cast left on a television keeps one relay and one renderer at most, and a
    // cast on another renderer, or over a new connection, opens it anew (closing the old one).
    CastRelay m_relay;
    std::shared_ptr<UpnpCastReceiver> m_castRenderer; // while the cast lives
    std::shared_ptr<void> m_castUse;                  // keeps its proxies after the search stopped
    QString m_castUri;                                // the relay URL the renderer was given
    QString m_trackUri;                               // what the renderer last said it plays
    int m_castFailedPolls = 0;
    struct StartSeek {
        unsigned target = 0;
        std::int64_t deadlineMs = 0; // kit clock
        bool inFlight = false;
        int sent = 0;
        std::uint64_t answeredBeforePoll = 0; // polls started after this one read it back
    };
    std::optional<StartSeek> m_start; // until reached, given up, or overtaken by the user
    bool m_foreign = false;           // the renderer plays another sender's item
    bool m_answering = true;          // the renderer answered the last poll
    std::optional<CastItem> m_item;   // the item cast, until stop()
    std::uint64_t m_relayGeneration = 0;
    upnp::Ref<GCancellable> m_cancellable; // every call in flight, cancelled when detached
    std::unique_ptr<RepeatingTimer> m_poll;
    int m_pollsPending = 0;
    bool m_pollFailed = false;
    bool m_pollOverdue = false;  // the poll out was counted as unanswered already
    bool m_pollAttached = false; // of the poll out
    bool m_pollOfCast = false;
    std::uint64_t m_pollSerial = 0; // polls started
    std::uint64_t m_itemSerial = 0;
    bool m_played = false;      // Play answered for the current item
    bool m_wasPlaying = false;  // the renderer reported PLAYING for it
    bool m_stoppedByUs = false; // our Stop came after it
    unsigned m_status = CastStatusUnknown;
    bool m_statusReported = false;
    CastProgress m_progress;
    CastProgress m_lastPlayingProgress; // as last seen while the title was loaded
    std::int64_t m_lastPlayingMs = 0;   // when (kit clock)
    bool m_advancing = false;           // it was PLAYING then
    QString m_lastState;
};

} // namespace kit
