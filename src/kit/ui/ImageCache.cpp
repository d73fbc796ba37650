// ImageCache: memory LRU, disk files named by the URL's hash, shared downloads.
#include "kit/ui/ImageCache.h"

#include "kit/core/AppPaths.h"
#include "kit/core/AtomicFile.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/WebAddress.h"
#include "kit/net/HttpClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkReply>
#include <QPointer>

#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kit::ui {

struct ImageCache::State {
    QString folder;
    qsizetype limit = 64 * 1024 * 1024;
    qsizetype used = 0;
    int timeoutMs = 30000;
    int downloads = 0;
    // Memory cache, most recent at the front.
    std::list<std::pair<QString, AnimatedImage>> lru;
    std::unordered_map<QString, std::list<std::pair<QString, AnimatedImage>>::iterator> index;
    struct Pending {
        std::vector<std::shared_ptr<Request>> waiting; // until done or cancelled
        QPointer<QNetworkReply> reply;
    };
    std::unordered_map<QString, Pending> pending;

    void remember(const QString& key, const AnimatedImage& img) {
        if (auto it = index.find(key); it != index.end()) {
            used -= it->second->second.byteCost();
            lru.erase(it->second);
            index.erase(it);
        }
        // A picture the whole cache could not hold is shown but never kept.
        if (img.byteCost() > limit)
            return;
        lru.emplace_front(key, img);
        index[key] = lru.begin();
        used += img.byteCost();
        while (used > limit) {
            used -= lru.back().second.byteCost();
            index.erase(lru.back().first);
            lru.pop_back();
        }
    }

    const AnimatedImage* find(const QString& key) {
        auto it = index.find(key);
        if (it == index.end())
            return nullptr;
        lru.splice(lru.begin(), lru, it->second);
        return &it->second->second;
    }

    QString pathFor(const QString& key) const {
        return folder + '/' +
               QString::fromLatin1(
                   QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
    }
};

namespace {
void finish(const std::shared_ptr<ImageCache::Request>& r, const AnimatedImage& img,
            const QString& error, const ImageCache::Completion& completion) {
    if (r->isCancelled())
        return;
    if (completion)
        completion(img, error);
}
} // namespace

ImageCache& ImageCache::shared() {
    static auto* cache = new ImageCache(kit::AppPaths::caches() + "/ImageCache");
    return *cache;
}

ImageCache::ImageCache(const QString& diskFolder) : m_state(std::make_shared<State>()) {
    m_state->folder = diskFolder;
    QDir().mkpath(diskFolder);
}

ImageCache::~ImageCache() {
    // An abort completes at once and would take its entry out of the table being walked.
    const auto pending = std::exchange(m_state->pending, {});
    for (const auto& [key, p] : pending)
        if (p.reply)
            p.reply->abort();
}

QString ImageCache::diskPath(const QUrl& url) const {
    return m_state->pathFor(url.toString());
}
int ImageCache::downloadsStarted() const {
    return m_state->downloads;
}
void ImageCache::setTimeoutMs(int ms) {
    m_state->timeoutMs = ms;
}

void ImageCache::setMemoryLimit(qsizetype bytes) {
    m_state->limit = bytes;
}

void ImageCache::clearMemory() {
    m_state->lru.clear();
    m_state->index.clear();
    m_state->used = 0;
}

void ImageCache::clearDisk() {
    QDir dir(m_state->folder);
    dir.removeRecursively();
    QDir().mkpath(m_state->folder);
}

void ImageCache::clearDiskInBackground(std::function<void()> done) {
    const QString folder = m_state->folder;
    kit::globalQueue().async([folder, done = std::move(done)] {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (done)
            kit::onMain(done);
    });
}

qint64 ImageCache::totalBytes() const {
    qint64 bytes = m_state->used;
    QDirIterator files(m_state->folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        bytes += files.fileInfo().size();
    }
    return bytes;
}

AnimatedImage ImageCache::cachedImage(const QUrl& url) const {
    const AnimatedImage* img = m_state->find(url.toString());
    return img ? *img : AnimatedImage();
}

void ImageCache::store(const QUrl& url, const QByteArray& encoded) {
    const QString key = url.toString();
    AnimatedImage img = AnimatedImage::decode(encoded);
    if (img.isNull())
        return;
    m_state->remember(key, img);
    kit::writeFileAtomically(m_state->pathFor(key), encoded);
}

std::shared_ptr<ImageCache::Request> ImageCache::load(const QUrl& url, Completion completion) {
    auto request = std::make_shared<Request>();
    request->m_completion = completion;
    const QString key = url.toString();
    // Addresses come from replies: only web ones are fetched, never files or resources.
    if (!kit::isWebAddress(url)) {
        request->m_finished = true;
        kit::onMain([request, completion] {
            finish(request, {}, QStringLiteral("invalid URL"), completion);
        });
        return request;
    }
    if (const AnimatedImage* hit = m_state->find(key)) {
        request->m_finished = true;
        if (completion)
            completion(*hit, QString());
        return request;
    }

    std::shared_ptr<State> state = m_state;
    std::weak_ptr<State> weakState = m_state;
    request->m_onCancel = [weakState, key] {
        auto s = weakState.lock();
        if (!s)
            return;
        auto it = s->pending.find(key);
        if (it == s->pending.end())
            return;
        for (auto& r : it->second.waiting)
            if (!r->isCancelled())
                return;
        if (it->second.reply)
            it->second.reply->abort();
    };
    auto [it, first] = state->pending.try_emplace(key);
    it->second.waiting.push_back(request);
    if (!first)
        return request;

    // Deliver to everyone waiting for `key` and forget the pending entry.
    auto deliver = [weakState, key](const AnimatedImage& img, const QString& error) {
        auto s = weakState.lock();
        if (!s)
            return;
        auto node = s->pending.extract(key);
        if (node.empty())
            return;
        if (!img.isNull())
            s->remember(key, img);
        for (auto& r : node.mapped().waiting)
            if (!r->m_finished) {
                r->m_finished = true;
                finish(r, img, error, r->m_completion);
            }
    };

    auto startDownload = [weakState, key, url, deliver] {
        auto s = weakState.lock();
        if (!s)
            return;
        auto pit = s->pending.find(key);
        if (pit == s->pending.end())
            return;
        bool anyone = false;
        for (auto& r : pit->second.waiting)
            if (!r->isCancelled())
                anyone = true;
        if (!anyone) {
            s->pending.erase(pit);
            return;
        }
        // The kit's client bounds the reply's bytes and gives the whole fetch one deadline, so
        // that a server sending without end, or trickling, cannot hold memory or the fetch.
        kit::HttpOptions options;
        options.timeoutMs = s->timeoutMs;
        options.parseJson = false;
        options.maxReplyBytes = AnimatedImage::kMaxEncodedBytes;
        const QString path = s->pathFor(key);
        ++s->downloads;
        pit->second.reply = kit::HttpClient::shared().get(
            url, options,
            [deliver, path](const kit::HttpResponse& response) {
                const QByteArray data = response.body;
                kit::globalQueue().async([data, path, deliver] {
                    AnimatedImage img = AnimatedImage::decode(data);
                    if (!img.isNull())
                        kit::writeFileAtomically(path, data);
                    kit::onMain([img, deliver] {
                        deliver(img, img.isNull() ? QStringLiteral("not an image") : QString());
                    });
                });
            },
            [deliver](const kit::HttpError& error) {
                deliver({}, error.localizedDescription.isEmpty() ? QStringLiteral("download failed")
                                                                 : error.localizedDescription);
            });
    };

    // Disk first, off the main thread; the network when the disk has nothing usable.
    const QString path = state->pathFor(key);
    kit::globalQueue().async([path, deliver, startDownload] {
        AnimatedImage img;
        if (QFile::exists(path))
            img = AnimatedImage::fromFile(path);
        kit::onMain([img, deliver, startDownload] {
            if (!img.isNull())
                deliver(img, QString());
            else
                startDownload();
        });
    });
    return request;
}

} // namespace kit::ui
