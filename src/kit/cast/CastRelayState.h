// The casting relay's state shared by its sources, private to them: the access checks and the
// path table (CastRelay.cpp) and the upstream fetches (CastRelayFetch.cpp).
#pragma once

#include "kit/cast/CastRelay.h"
#include "kit/net/PeerTransfer.h"
#include "kit/net/ReadOnlyHttpServer.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kit {

struct CastUpstream; // one upstream fetch (CastRelayFetch.cpp)

namespace castrelay {

inline constexpr const char* kPlaylistType = "application/vnd.apple.mpegurl";
// A playlist naming more addresses is refused, as the download engine refuses one.
inline constexpr qsizetype kPlaylistEntryLimit = 20000;

bool isPlaylistExt(const QString& ext);
// "scheme://host:port", the port written out.
QString originOf(const QUrl& url);

} // namespace castrelay

struct CastRelay::State : std::enable_shared_from_this<CastRelay::State> {
    // An item's header fields, kept once however many addresses its playlists name.
    struct HeaderSet {
        Headers fields;
        QString text; // the fields one to a line: what tells two sets apart
        std::uint64_t id = 0;
    };
    using Key = std::pair<QString, std::uint64_t>; // (url, header set)
    struct Entry {
        std::shared_ptr<const HeaderSet> headers;
        QString ext;
        bool own = false;                 // the cast item itself, not an address a playlist named
        std::map<Key, int>::iterator key; // its url, kept only there
        std::list<int>::iterator place;   // in `recent`, unless own
        std::size_t bytes = 0;            // what it costs the table, counted in `recentBytes`
    };
    // What a request is served from, copied out of the table: a served entry may leave the
    // table while its answer goes on.
    struct Item {
        int number = 0;
        QUrl url;
        std::shared_ptr<const HeaderSet> headers;
        QString ext;
        bool own = false;
    };
    std::mutex mutex;
    std::string token;
    std::string client;
    std::string origin; // "http://ADDR:PORT"
    QString caFile;
    std::map<int, Entry> entries;
    std::map<Key, int> numbers;
    // The numbers of the entries playlists named, least recently named or served first. The
    // items' own entries are not in it and stay for as long as the relay is open.
    std::list<int> recent;
    std::size_t recentBytes = 0;
    // Playlists being rewritten: their own entries stay while their addresses push others out.
    std::multiset<int> rewriting;
    void touch(Entry& entry);
    // The header sets in use, by their text; a set lives as long as an entry holds it.
    std::map<QString, std::weak_ptr<const HeaderSet>> headerSets;
    std::uint64_t nextHeaderSet = 0;
    std::shared_ptr<const HeaderSet> noHeaders = std::make_shared<const HeaderSet>();
    // The shared set of `fields` (with the mutex held).
    std::shared_ptr<const HeaderSet> headerSetFor(const Headers& fields);
    // The cast items' own origins ("scheme://host:port") and hosts.
    std::set<QString> ownOrigins;
    std::set<QString> ownHosts;
    std::function<bool(const QHostAddress&)> isThisMachine;
    int fetchDeadlineMs = 0;
    std::int64_t stallMinBytesPerSecond = 0;
    int stallWindowMs = 0;
    int next = 0;
    // When a request came or the last answer or fetch in flight ended (on the kit clock).
    std::atomic<std::int64_t> lastUse{0};
    // Answers in flight: from a request's head until its answer's last byte went or its
    // connection closed. The relay closes for idleness only while none is, nor any fetch.
    std::atomic<int> answers{0};

    QString pathFor(const QUrl& url, const std::shared_ptr<const HeaderSet>& headers, bool own);
    QString addItem(const QUrl& url, const Headers& headers);
    void handle(const HttpRequestHead& req, HttpReply& res);
    // Whether an address a playlist names may be fetched, judged from the address alone.
    bool mayFetch(const QUrl& url);
    // Whether a hop to `hopUrl` may connect to `address`: an item's own origin wherever it is,
    // any other only when the address is not this machine's. Judged for every hop (redirects
    // included) before it connects, and for a kept-alive connection before it is reused.
    bool mayConnect(const sockaddr* address, const std::string& hopUrl);
    // The item's header fields for an address a playlist named: only for the items' own hosts.
    std::shared_ptr<const HeaderSet> headersFor(const QUrl& url,
                                                const std::shared_ptr<const HeaderSet>& item);
    // Fetches in progress, so that closing ends them instead of waiting for their servers.
    std::mutex liveMutex;
    std::vector<std::weak_ptr<CastUpstream>> live;
    bool closing = false;
    void watch(const std::shared_ptr<CastUpstream>& up);
    void cancelAll();
    // Answers one relayed request (CastRelayFetch.cpp): its answer is deferred, and `fetch`
    // gives it on a fetch thread.
    void serveBody(const HttpRequestHead& req, HttpReply& res, const Item& item);
    void fetch(const std::shared_ptr<CastUpstream>& up, const std::string& firstUrl,
               const PeerTransfer::Options& options);
    // Upstream fetches in flight (each holds a fetch thread until the bytes it fetched are all
    // in the receiver's connection), and the bound on them.
    std::atomic<std::size_t> fetches{0};
    std::size_t maxFetches = 0;
    // Upstream connections are kept alive and reused: a new connection per segment costs more
    // than the segment's bytes on a fast network.
    std::shared_ptr<PeerConnectionPool> pool = std::make_shared<PeerConnectionPool>();
    // The header lines of `fields` that may go upstream.
    static std::vector<std::string> upstreamFields(const Headers& fields);
};

} // namespace kit
