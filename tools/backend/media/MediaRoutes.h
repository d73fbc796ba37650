// The development backend's media server: serves the demo titles under /media/ the way the
// production media servers do, refusing requests without the play referer, and playlist requests
// without the play key that the backend hands out with it.
#pragma once

#include <cstddef>
#include <string>

namespace httplib {
class Server;
}

struct MediaRoutesConfig {
    std::string mediaDir;        // the folder served as /media/
    std::string requiredReferer; // every media request must carry it as "Referer"; empty: none
    std::string playKey;         // value of the play-key query parameter on playlists; empty: none
    std::string playKeyParam = "key";
    std::string urlPrefix = "/media";
    std::size_t sendChunkSize = 256 * 1024;
};

// The play-key text the backend hands to clients ("?key=VALUE"), which they append verbatim to
// playlist URLs; empty when no key is required. `playKey` must be URL-safe (letters, digits,
// '-', '_', '.').
std::string mediaPlayKeyText(const MediaRoutesConfig& config);

// Adds GET and HEAD of `urlPrefix`/<path> to `server`: byte ranges streamed from the file, 403 for
// a missing or wrong referer, for a playlist (".m3u8") without the play key and for paths that
// leave the folder, 404 for missing files. Clients resolve segment and key URLs relative to the
// playlist and drop its query, so only playlists are asked for the key; a segment URL that
// carries the key anyway is answered the same.
void addMediaRoutes(httplib::Server& server, const MediaRoutesConfig& config);
