// ImageCache: images by URL, downloaded over HTTP(S), kept in a memory cache (by byte cost) and a
// disk cache under the caches folder, decoded off the main thread (PNG, JPEG, WebP, animated GIF).
// Completions run on the main thread; a memory hit completes at once, inside load(). Requests for
// a URL already on its way share one download. A request completes whether or not its handle is
// kept; a cancelled one never completes, and a download whose requests are all cancelled is
// aborted (a reused cell cancels its old request). Downloads go through kit::HttpClient: a reply
// past AnimatedImage::kMaxEncodedBytes or past the time-out fails, and so does a picture past
// AnimatedImage's decoded bounds (from the network or the disk); a picture larger than the
// memory limit is delivered but not kept in memory.
#pragma once

#include "kit/ui/AnimatedImage.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace kit::ui {

class ImageCache {
public:
    using Completion = std::function<void(const AnimatedImage& image, const QString& error)>;

    class Request {
    public:
        void cancel() {
            m_cancelled = true;
            if (m_onCancel)
                m_onCancel();
        }
        bool isCancelled() const { return m_cancelled; }
        bool isFinished() const { return m_finished; }

    private:
        friend class ImageCache;
        bool m_cancelled = false;
        bool m_finished = false;
        Completion m_completion;
        std::function<void()> m_onCancel;
    };

    // The application's cache, on disk under AppPaths::caches()/ImageCache.
    static ImageCache& shared();
    explicit ImageCache(const QString& diskFolder);
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    std::shared_ptr<Request> load(const QUrl& url, Completion completion);
    // The image when it is in memory (no disk or network access).
    AnimatedImage cachedImage(const QUrl& url) const;
    // Stores an image for a URL (memory and disk), as if it had been downloaded.
    void store(const QUrl& url, const QByteArray& encoded);

    void setMemoryLimit(qsizetype bytes);
    void clearMemory();
    void clearDisk();
    // Clears the disk cache on a global queue; `done` (optional) runs on the main queue once the
    // files are gone.
    void clearDiskInBackground(std::function<void()> done = {});
    // Bytes the cache holds: the files on disk plus the decoded images in memory.
    qint64 totalBytes() const;
    QString diskPath(const QUrl& url) const;
    int downloadsStarted() const; // for tests: how many network requests were made
    // The deadline of a whole download on kit::Clock (30 s by default), not of one read.
    void setTimeoutMs(int ms);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace kit::ui
