// Media routes of the development backend over kit::LocalFileServer's file streaming.
#include "MediaRoutes.h"

#include "kit/net/LocalFileServer.h"

#include <httplib.h>

#include <algorithm>
#include <regex>

namespace {

// Matches the ending in lower case only. The length test must come first, or the subtraction would
// wrap around for short paths.
bool isPlaylist(const std::string& path) {
    static const std::string ext = ".m3u8";
    return path.size() >= ext.size() &&
           path.compare(path.size() - ext.size(), ext.size(), ext) == 0;
}

// Puts a backslash before each special character, as the server reads route patterns as regular
// expressions: "/v1.0" becomes "/v1\.0", whose dot matches only a dot.
std::string escapeRegex(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

} // namespace

std::string mediaPlayKeyText(const MediaRoutesConfig& config) {
    if (config.playKey.empty()) {
        return {};
    }
    return "?" + config.playKeyParam + "=" + config.playKey;
}

void addMediaRoutes(httplib::Server& server, const MediaRoutesConfig& config) {
    const std::string pattern = escapeRegex(config.urlPrefix) + "/(.+)";
    // The handler keeps its own copy of the configuration, so the caller's may go away or change
    // after registration.
    server.Get(pattern, [config](const httplib::Request& req, httplib::Response& res) {
        if (!config.requiredReferer.empty() &&
            req.get_header_value("Referer") != config.requiredReferer) {
            res.status = 403;
            return;
        }
        if (!config.playKey.empty() && isPlaylist(req.path)) {
            // A query may repeat the parameter; one matching value is enough, and none at all
            // gives 403.
            const auto range = req.params.equal_range(config.playKeyParam);
            const bool ok = std::any_of(range.first, range.second, [&](const auto& kv) {
                return kv.second == config.playKey;
            });
            if (!ok) {
                res.status = 403;
                return;
            }
        }
        // Every episode of a demo title has an address of its own, "<media>/ep<N>/…", so that
        // downloads of two episodes are two tasks; all of them serve the title's one copy.
        static const std::regex episode(R"(^/([^/]+)/ep[0-9]+/(.+)$)");
        // The route matched the prefix, so the rest keeps its leading slash:
        // "/media/show/ep3/index.m3u8" becomes "/show/ep3/index.m3u8", then "/show/index.m3u8".
        std::string relative = req.path.substr(config.urlPrefix.size());
        std::smatch parts;
        // The match results point into `relative`, so they must not be used after this assignment.
        if (std::regex_match(relative, parts, episode))
            relative = "/" + parts[1].str() + "/" + parts[2].str();
        // The check follows the rewriting so that it judges the path actually served.
        const auto file = kit::LocalFileServer::confinedPath(config.mediaDir, relative);
        if (!file) {
            res.status = 403;
            return;
        }
        kit::LocalFileServer::serveFile(req, res, *file, config.sendChunkSize);
    });
}
