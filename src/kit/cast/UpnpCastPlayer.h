// The player on a UPnP renderer. Every item goes through the casting relay (CastRelay.h), which
// listens on our address of the renderer's interface for the renderer alone; then
// SetAVTransportURI (DIDL-Lite from gupnp-av) and Play. While attached to a connection that is up,
// GetTransportInfo and GetPositionInfo every second give the status and the progress; one poll is
// out at a time, and a tick that finds it still out sends the next one as soon as it is answered.
//
// Whether the renderer answers is judged by time since its last answer: a poll that fails counts
// at once; a poll still out when the renderer has answered no call for kAnswerWithinMs counts
// once (a command waits for a connection behind the polls, and they behind it).
// A slow renderer (answers late by a few seconds) is answering: what it says is shown when it
// comes.
//
// A cast lives from play() until it ends: stop(), the renderer reporting STOPPED or
// NO_MEDIA_PRESENT, the renderer playing an address that is not ours (compared as addresses, see
// upnp::sameAddress), or the renderer no longer answering (UpnpCastConnection::kFailedPollsForLoss
// counted polls in a row). Detaching from the connection, or losing it, does not end a cast: the
// user may leave the play screen with the television paused and play on with its remote much
// later. While the cast lives the player keeps the renderer (its proxies) and polls it on its own,
// without reporting, and holds the relay: a paused renderer asks nothing, yet asks again on play.
// A connection made again to the renderer the cast lives on carries the cast on (same relay, Play
// alone plays on).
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
//
// What resets what, and nothing else does:
// - a change of connection (setConnection) drops every call in flight with its answer: `Calls`
//   is made anew. The cast, its title and its start position go on; a start seek that was out is
//   read back from the next poll and sent again when it did not land.
// - a new title (play) makes `Title` anew: its status, times, transport state, start position.
// - a user's seek (seekTo) drops the start position: the user's position wins.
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
    // A poll out and no answer to any call since this long (or since the poll was sent, when
    // that is later): the renderer does not answer.
    static constexpr std::int64_t kAnswerWithinMs = 5000;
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
    bool castLives() const override { return m_castRenderer && !m_title.foreign; }

    // Polls started and polls whose answers are all in, so far over every connection (tests wait
    // for each to reach the renderer and come back).
    std::uint64_t pollsStarted() const { return m_pollSerial; }
    std::uint64_t pollsEnded() const { return m_pollsEnded; }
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
    // The renderer answered a call: a poll still out is waited for from now.
    void heard();
    // Both answers of the poll are in.
    void pollDone(bool attached, bool ofCast);
    // The renderer polled did not answer (an error, or nothing within kAnswerWithinMs).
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
    bool castEnded() const { return m_item && (!m_castRenderer || m_title.foreign); }
    void reportStatus(unsigned status);
    void reportError(const QString& text);
    UpnpCastConnection* upnpConnection() const;
    // Whether the relay serves the renderer now connected (opened for this connection).
    bool relayServesConnection() const;

    CastConnection* m_connection = nullptr;
    // The relay, held while the cast it serves lives (see above). One per player, and the program
    // has one player: a cast left on a television keeps one relay and one renderer at most, and a
    // title cast on another renderer, or over a new connection, opens it anew (closing the old
    // one).
    CastRelay m_relay;
    std::shared_ptr<UpnpCastReceiver> m_castRenderer; // while the cast lives
    std::shared_ptr<void> m_castUse;                  // keeps its proxies after the search stopped
    int m_castFailedPolls = 0;
    std::optional<CastItem> m_item; // the item cast, until stop()
    std::uint64_t m_relayGeneration = 0;
    bool m_answering = true; // the renderer has not failed a poll or stayed silent since its answer
    unsigned m_status = CastStatusUnknown;
    bool m_statusReported = false;
    std::unique_ptr<RepeatingTimer> m_poll;
    std::uint64_t m_pollSerial = 0; // polls started, over every connection
    std::uint64_t m_pollsEnded = 0;
    std::uint64_t m_itemSerial = 0; // titles played: answers for an earlier one are dropped

    struct StartSeek {
        unsigned target = 0;
        std::int64_t deadlineMs = 0; // kit clock
        int sent = 0;
        static constexpr std::uint64_t kUnanswered = UINT64_MAX;
        // Polls started after this one read the seek back; kUnanswered while its answer is due.
        std::uint64_t readAfterPoll = 0;
    };
    // Of the title on the renderer; made anew by play().
    struct Title {
        QString castUri;                  // the relay URL the renderer was given
        QString trackUri;                 // what the renderer last said it plays
        std::optional<StartSeek> start;   // until reached, given up, or overtaken by the user
        bool foreign = false;             // the renderer plays another sender's item
        bool played = false;              // Play answered for it
        bool wasPlaying = false;          // the renderer reported PLAYING for it
        bool stoppedByUs = false;         // our Stop came after it
        CastProgress progress;            // as the renderer last answered
        CastProgress lastPlayingProgress; // as last seen while the title was loaded
        std::int64_t lastPlayingMs = 0;   // when (kit clock)
        bool advancing = false;           // it was PLAYING then
        QString lastState;
    };
    Title m_title;
    // Of the calls in flight, which go with the connection: made anew by setConnection().
    struct Calls {
        upnp::Ref<GCancellable> cancellable = upnp::Ref<GCancellable>::adopt(g_cancellable_new());
        int pollsPending = 0;
        bool pollFailed = false;
        bool pollCounted = false;  // the poll out was counted as unanswered already
        bool pollAttached = false; // of the poll out
        bool pollOfCast = false;
        bool pollDue = false; // a tick found the poll still out: the next goes at its answer
        // Polls out since the renderer's last answer to any call: from when; kit clock.
        std::optional<std::int64_t> askedSinceMs;
        std::uint64_t startSeekOutFor = 0; // the title (m_itemSerial) of the start seek out
    };
    Calls m_calls;
};

} // namespace kit
