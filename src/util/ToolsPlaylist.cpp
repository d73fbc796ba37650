// Tools: the blocking playlist fetch, master-playlist resolution, the play key and referer.
#include "util/Tools.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/HeaderField.h"
#include "kit/core/NestedWait.h"
#include "kit/net/HttpClient.h"
#include "util/ToolsHooks.h"

#include <QStringDecoder>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace {

std::optional<QString> decodeUtf8(const QByteArray& body) {
    if (body.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Starts the GET on the main thread (the HTTP client lives there).
void startFetch(const QString& url, std::function<void(std::optional<QString>)> completion) {
    kit::HttpOptions options;
    options.parseJson = false;
    options.timeoutMs = 60'000;
    options = Tools::addRefererWithRequest(std::move(options));
    auto done =
        std::make_shared<std::function<void(std::optional<QString>)>>(std::move(completion));
    kit::HttpClient::shared().get(
        QUrl(url), options,
        [done](const kit::HttpResponse& response) { (*done)(decodeUtf8(response.body)); },
        [done](const kit::HttpError&) { (*done)(std::nullopt); });
}

} // namespace

std::optional<QString> Tools::getM3U8WithUrl(const QString& url) {
    struct Result {
        std::mutex mutex;
        std::optional<QString> text;
        std::atomic<bool> ended{false};
    };
    auto result = std::make_shared<Result>();
    auto finish = [result](std::optional<QString> text) {
        {
            std::lock_guard lock(result->mutex);
            result->text = std::move(text);
        }
        result->ended = true;
    };
    if (kit::isMainThread())
        startFetch(url, finish);
    else
        kit::mainQueue().async([url, finish] { startFetch(url, finish); });
    // Keeps serving the calling thread's events (timers, queued work, other replies) meanwhile.
    kit::waitUntil([&] { return result->ended.load(); }, -1);
    std::lock_guard lock(result->mutex);
    return result->text;
}

void Tools::getM3U8WithUrl(const QString& url,
                           std::function<void(std::optional<QString>)> completion) {
    kit::onMain([url, completion = std::move(completion)]() mutable {
        startFetch(url, std::move(completion));
    });
}

QString Tools::resolveMasterPlaylist(const QString& url, const std::optional<QString>& playlist,
                                     const QString& playKey) {
    if (!playlist)
        return url;
    QStringList lines = playlist->split('\n');
    // Playlists written with CRLF line ends would otherwise keep "\r" on the variant line,
    // which then neither ends with ".m3u8" nor makes a usable URL.
    for (QString& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    bool master = false;
    for (const QString& line : lines) {
        if (!line.startsWith('#') && line.contains(QLatin1String("index.m3u8"))) {
            master = true;
            break;
        }
    }
    if (!master)
        return url;
    QString variant;
    for (const QString& line : lines)
        if (line.contains(QLatin1String(".m3u8")))
            variant = line;
    const qsizetype query = url.indexOf('?');
    QString base = query < 0 ? url : url.left(query);
    base.remove(QLatin1String("/index.m3u8"));
    if (variant.endsWith(QLatin1String(".m3u8")))
        return base + '/' + variant + playKey;
    return base + '/' + variant;
}

QString Tools::resolveMasterPlaylist(const QString& url) {
    return resolveMasterPlaylist(url, getM3U8WithUrl(url), ToolsHooks::current()->nowSecret());
}

QString Tools::appendPlayKey(const QString& url) {
    return url + ToolsHooks::current()->nowSecret();
}

kit::HttpOptions Tools::addRefererWithRequest(kit::HttpOptions request) {
    const QByteArray referer = ToolsHooks::current()->playRef().toUtf8();
    if (referer.isEmpty() || !kit::isSafeHeaderValue(referer))
        return request;
    for (auto& [name, value] : request.headers) {
        if (name.compare("referer", Qt::CaseInsensitive) == 0) {
            // Added to the value already there, as a header list, never replacing it.
            value = value.isEmpty() ? referer : value + ',' + referer;
            return request;
        }
    }
    request.headers.emplace_back("referer", referer);
    return request;
}

QJsonObject Tools::getRefererDic() {
    const QString referer = ToolsHooks::current()->playRef();
    if (referer.isEmpty() || !kit::isSafeHeaderValue(referer))
        return {};
    return QJsonObject{{"referer", referer}};
}
