// Tools: the blocking playlist fetch, master-playlist resolution, the play key and referer.
#include "util/Tools.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/HeaderField.h"
#include "kit/core/NestedWait.h"
#include "kit/core/WebAddress.h"
#include "kit/net/HttpClient.h"
#include "util/ToolsHooks.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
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
    // Tag and comment lines ("#…") are never URIs: they neither mark a master playlist nor name
    // the variant. Lines written with CRLF ends lose the "\r".
    QStringList uris;
    for (QString line : playlist->split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        line = line.trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            uris << line;
    }
    const bool master = std::any_of(uris.begin(), uris.end(), [](const QString& line) {
        return line.contains(QLatin1String("index.m3u8"));
    });
    if (!master)
        return url;
    QString variant;
    for (const QString& line : uris)
        if (line.contains(QLatin1String(".m3u8")))
            variant = line;
    // The variant is a reference relative to the playlist's own URL (RFC 3986): an absolute
    // variant stays as it is, and a playlist of any name is replaced rather than kept as a folder.
    const QUrl resolved = QUrl(url).resolved(QUrl(variant));
    if (!kit::isWebAddress(resolved))
        return url;
    const QString text = resolved.toString(QUrl::FullyEncoded);
    if (variant.endsWith(QLatin1String(".m3u8")))
        return text + playKey;
    return text;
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
