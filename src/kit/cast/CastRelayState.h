// The casting relay's state shared by its sources, private to them: the access checks and the
// path table (CastRelay.cpp) and the upstream fetches (CastRelayFetch.cpp).
#pragma once

#include "kit/cast/CastRelay.h"
#include "kit/net/ReadOnlyHttpServer.h"

#include <httplib.h>

#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kit {

struct CastUpstream; // one upstream response (CastRelayFetch.cpp)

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
        bool own = false; // the cast item itself, not an address a playlist named
        std::map<Key, int>::iterator key; // its url, kept only there
        std::list<int>::iterator place;   // in `recent`, unless own
        std::size_t bytes = 0;            // what it costs the table, counted in `recentBytes`
    };
    // What a request is served from, copied out of the table: a served entry may leave the
    // table while its answer goes on.
    struct Item {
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
    std::int64_t fetchDeadlineMs = 0;
    int next = 0;
    std::atomic<std::int64_t> lastUse{0};
    std::atomic<int> inFlight{0};

    QString pathFor(const QUrl& url, const std::shared_ptr<const HeaderSet>& headers, bool own);
    QString addItem(const QUrl& url, const Headers& headers);
    void handle(const HttpRequestHead& req, HttpReply& res);
    // Whether an address a playlist names may be fetched, judged from the address alone.
    bool mayFetch(const QUrl& url);
    // For an address a playlist named: the address its host resolves to, or nothing when it is
    // this machine's (or does not resolve).
    std::optional<std::string> resolvedElsewhere(const QUrl& url);
    // The item's header fields for an address a playlist named: only for the items' own hosts.
    std::shared_ptr<const HeaderSet> headersFor(const QUrl& url,
                                                const std::shared_ptr<const HeaderSet>& item);
    // Fetches in progress, so that closing ends them instead of waiting for their servers.
    std::mutex liveMutex;
    std::vector<std::weak_ptr<CastUpstream>> live;
    bool closing = false;
    void watch(const std::shared_ptr<CastUpstream>& up);
    void cancelAll();
    // Whether `url` may be fetched: the item's own URL (`item`) and origins wherever they are,
    // any other address only when it is not this machine's; `pinned` then holds the address a
    // name was checked at, which the fetch must use.
    bool mayConnect(const QUrl& url, bool item, std::optional<std::string>& pinned);
    // One upstream request of a relayed one, redirects being further hops.
    struct Hop {
        QUrl url;
        std::optional<std::string> pinned;
        httplib::Headers headers;
        std::int64_t deadline = 0; // kit clock, for the whole relayed request
    };
    void serveBody(const HttpRequestHead& req, HttpReply& res, const Item& item);
    // Answer `res` from the hop's upstream answer; a redirect's target instead, `res` untouched.
    std::optional<QUrl> serveHead(const Hop& hop, HttpReply& res);
    std::optional<QUrl> serveGet(const Hop& hop, const Item& item, bool playlistByName,
                                 HttpReply& res);
    // CastUpstream connections are kept alive and reused: a new connection per segment costs more
    // than the segment's bytes on a fast network.
    std::shared_ptr<httplib::Client> clientFor(const QUrl& url,
                                               const std::optional<std::string>& pinned);
    std::shared_ptr<httplib::Client> newClient(const QString& origin) const;
    void giveBack(const QUrl& url, std::shared_ptr<httplib::Client> client);
    std::mutex poolMutex;
    std::multimap<QString, std::shared_ptr<httplib::Client>> idleClients;
    // The fields that may go upstream of `fields`.
    static httplib::Headers upstreamHeaders(const Headers& fields);
};

} // namespace kit
