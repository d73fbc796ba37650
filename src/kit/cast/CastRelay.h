// The casting relay: a receiver is handed only a URL, which it fetches with its own headers, so a
// media server that checks the referer would refuse it. Every cast item therefore goes through
// this small HTTP server, which fetches upstream with the item's header fields and hands the
// receiver the bytes. It is no open proxy: each path names an upstream URL the relay itself
// wrote, under a random token new for each connection, and only the receiver's address is
// answered. Playlists are rewritten so that their segments, keys and maps come through it too;
// the play key and the referer never reach the receiver.
//
// It closes on close(), when destroyed, when the application quits, and after two minutes unused.
// Threads: open(), close(), addItem() on the main thread; requests are answered on the server's
// own worker threads, each upstream body streamed by a thread of its own.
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

namespace httplib {
class Server;
}

namespace kit {

class OneShot;

class CastRelay {
public:
    struct Options {
        // Worker threads; a receiver keeps one or two connections open at a time.
        std::size_t threadCount = 4;
        // An idle keep-alive connection is closed after this long.
        int keepAliveSeconds = 2;
        // Closed when no request came for this long (on the kit clock).
        std::int64_t idleCloseMs = 2 * 60 * 1000;
    };
    using Headers = QList<QPair<QString, QString>>;

    CastRelay();
    explicit CastRelay(Options options);
    ~CastRelay(); // closes

    CastRelay(const CastRelay&) = delete;
    CastRelay& operator=(const CastRelay&) = delete;

    // Listens on `bindAddress` (an IPv4 address of ours) on a free port, answering only requests
    // from `clientAddress`, under a new random token; every earlier path is forgotten. Closes a
    // running relay first. False when the address cannot be bound.
    bool open(const QString& bindAddress, const QString& clientAddress);
    // Returns promptly; open connections are cut.
    void close();
    bool isOpen() const;
    int port() const;
    QString token() const;

    // The relay URL that serves `url` (http or https) fetched with `headers`; empty when the relay
    // is closed or the URL is of another scheme. The same URL and headers give the same path.
    QString addItem(const QUrl& url, const Headers& headers);

    // The content type announced for a relayed URL, from its extension.
    static QString contentTypeFor(const QUrl& url);
    // Rewrites an HLS playlist fetched from `base`: every URI line and every URI="…" attribute is
    // resolved against `base` and replaced by `mapUrl`'s answer. Lines end in "\n".
    static QByteArray rewritePlaylist(const QByteArray& text, const QUrl& base,
                                      const std::function<QString(const QUrl&)>& mapUrl);

    struct State; // shared with the server's handlers

private:
    void armIdleTimer(std::int64_t delayMs);
    void idleCheck();

    Options m_options;
    std::shared_ptr<State> m_state;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_listenEnded;
    std::shared_ptr<OneShot> m_idle;
    std::unique_ptr<QObject> m_quitWatch; // closes the relay when the application quits
    QString m_bind;
    int m_port = 0;
};

} // namespace kit
