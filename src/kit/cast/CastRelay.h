// The casting relay: a receiver is handed only a URL, which it fetches with its own headers, so a
// media server that checks the referer would refuse it. Every cast item therefore goes through
// this small HTTP server, which fetches upstream with the item's header fields and hands the
// receiver the bytes. It is no open proxy: each path names an upstream URL the relay itself
// wrote, under a random token new for each connection, and only the receiver's address is
// answered. Playlists are rewritten so that their segments, keys and maps come through it too;
// the play key and the referer never reach the receiver.
//
// It closes on close(), when destroyed, when the application quits, and two minutes after its
// last use: while a request is answered (a long file streamed included) or fetched it stays, and
// so it does while its owner holds it (the cast it serves is alive, paused included: a paused
// receiver asks nothing, yet asks again when it plays on). A streamed body the upstream ends
// early goes on from the byte it reached, asked again with a range.
// Threads: open(), close(), addItem() on the main thread; the server's worker threads only start
// upstream fetches and never wait for one: each fetch runs on a thread of its own (a bounded
// number per relay), gives the receiver its answer when the upstream head arrives (a playlist
// once it is whole and rewritten) and hands the body to the server's loop, pausing while the
// receiver does not read, so a receiver that pauses or leaves holds no worker.
#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class QHostAddress;

namespace kit {

class OneShot;
class ReadOnlyHttpServer;

class CastRelay {
public:
    struct Options {
        // Worker threads; a receiver keeps one or two connections open at a time.
        std::size_t threadCount = 4;
        // An idle keep-alive connection is closed after this long.
        int keepAliveSeconds = 2;
        // Closed this long (on the kit clock) after the last answer or fetch in flight ended, or
        // after hold(false), whichever came last.
        std::int64_t idleCloseMs = 2 * 60 * 1000;
        // The receiver must have sent its request line and header fields this long after it
        // connects (or starts a further request); a slow one is dropped.
        int headDeadlineMs = 5000;
        // The request line and header fields together; a longer head gets 431.
        std::size_t headLimit = 16 * 1024;
        // An upstream answer's head, and a playlist's whole body, must have come this long
        // after the receiver asked, redirects, connecting and TLS included; a slower server is
        // cut off and the receiver answered 504 (an upstream head over 64 KB, a redirect's
        // included, gets 502). Streamed bodies have no such deadline: a receiver may pause, or
        // play a long title.
        int fetchDeadlineMs = 30 * 1000;
        // A streamed body that comes slower than this on average over `stallWindowMs` is cut
        // (the receiver's connection with it). Time the receiver holds it up by not reading does
        // not count.
        std::int64_t stallMinBytesPerSecond = 1024;
        int stallWindowMs = 30 * 1000;
        // Upstream fetches in flight at once (each holds a thread until its body ended); a
        // request past it is answered 503 at once.
        std::size_t maxFetches = 16;
        // Which addresses are this machine's; isThisMachine() when empty (tests name others).
        std::function<bool(const QHostAddress&)> isThisMachine;
    };
    using Headers = QList<QPair<QString, QString>>;

    CastRelay();
    explicit CastRelay(Options options);
    ~CastRelay(); // closes

    CastRelay(const CastRelay&) = delete;
    CastRelay& operator=(const CastRelay&) = delete;

    // Listens on `bindAddress` (an IPv4 address of ours) on a free port, under a new random token;
    // every earlier path is forgotten. Connections from any other address than `clientAddress`
    // are closed as they are accepted, unread. Closes a running relay first. False when the
    // address cannot be bound.
    bool open(const QString& bindAddress, const QString& clientAddress);
    // Returns at once, whatever the upstream servers do: fetches are cancelled without waiting
    // on them; open connections are cut.
    void close();
    bool isOpen() const;
    // Answers still being sent and upstream fetches in flight: the idle clock runs only at none,
    // and only while the relay is not held.
    int inUse() const;
    // Held, the relay does not close for idleness; released, its idle time counts from then. An
    // open() starts unheld. On the main thread.
    void hold(bool held);
    bool isHeld() const { return m_held; }
    int port() const;
    QString token() const;

    // The relay URL that serves `url` (http or https) fetched with `headers`; empty when the relay
    // is closed or the URL is of another scheme. The same URL and headers give the same path.
    // Addresses its playlists name are relayed too, and redirects are followed (a few hops),
    // except to this machine's addresses (loopback, link-local, its interfaces') unless they have
    // the scheme, host and port of an item's own URL; the headers go only to the items' own
    // hosts. A playlist naming more than 20,000 addresses is refused, and only the addresses of
    // the latest playlists fetched (and those in use) are remembered, within a bound in entries
    // and in bytes; an item's header fields are kept once however many addresses it names.
    QString addItem(const QUrl& url, const Headers& headers);

    // Loopback, link-local, unspecified, multicast or broadcast, or an address of one of this
    // machine's interfaces (read at most once a second).
    static bool isThisMachine(const QHostAddress& address);

    // The content type announced for a relayed URL, from its extension.
    static QString contentTypeFor(const QUrl& url);
    // Rewrites an HLS playlist fetched from `base`: every URI line and every URI="…" attribute is
    // resolved against `base` and replaced by `mapUrl`'s answer. Lines end in "\n". Once
    // `stopped` says so (asked line by line) it ends early with an empty result.
    static QByteArray rewritePlaylist(const QByteArray& text, const QUrl& base,
                                      const std::function<QString(const QUrl&)>& mapUrl,
                                      const std::function<bool()>& stopped = {});

    struct State; // shared with the server's handlers

private:
    void armIdleTimer(std::int64_t delayMs);
    void idleCheck();

    Options m_options;
    std::shared_ptr<State> m_state;
    std::unique_ptr<ReadOnlyHttpServer> m_server;
    std::shared_ptr<OneShot> m_idle;
    std::unique_ptr<QObject> m_quitWatch; // closes the relay when the application quits
    QString m_bind;
    int m_port = 0;
    bool m_held = false;
};

} // namespace kit
