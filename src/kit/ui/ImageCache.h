// ImageCache: images by URL, downloaded over HTTP(S), kept in a memory cache (by byte cost) and a
// disk cache under the caches folder, decoded off the main thread on a pool of its own in the
// raster kinds DecodeJudge judges (PNG, JPEG, WebP, animated GIF and Qt's other raster readers; any
// other kind, a vector picture above all, fails unread, logged once), pictures judged long on a
// lane of their own beside it, and the disk cache read on a path of its own that no decode holds.
// Completions run on the main thread; a memory hit completes at once, inside load(). Requests for a
// URL already on its way share one download. A request completes whether or not its handle is kept;
// a cancelled one never completes, and a download whose requests are all cancelled is aborted (a
// reused cell cancels its old request). Downloads go through a kit::HttpClient of the pictures'
// own, so that slow pictures never hold the connections of API requests: a reply past
// AnimatedImage::kMaxEncodedBytes or past the time-out fails, redirects are followed (a few hops,
// http and https only, never from https to http) inside those bounds, and a picture past
// AnimatedImage's decoded bounds fails (from the network or the disk); a picture larger than the
// memory limit is delivered but not kept in memory. A request may name the pixel box the picture is
// drawn in and how it is drawn there: the picture is then decoded and kept at no more than that,
// cropped to what the box shows (see AnimatedImage::decode), one memory entry per URL, box and way
// of drawing.
//
// The cache owns one budget for the decoded pictures of the whole program: those it keeps and
// those views show, which views report by holding them (hold()). When a picture needs room, the
// pictures no view holds go first, then those of views off screen (asked to let go, they ask
// again when shown); an animated picture that still does not fit plays the frames that do (its
// first one at least), so the total never grows past the budget for animation.
#pragma once

#include "kit/core/DispatchQueue.h"
#include "kit/ui/AnimatedImage.h"

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace kit::ui {

class ImageCache {
    struct State;
    struct DecodeBudget;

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
        QSize m_box;
        BoxFit m_fit = BoxFit::Cover;
        Completion m_completion;
        std::function<void()> m_onCancel;
    };

    // A view's claim on a picture it shows, counted in the budget while it lives; the view lets go
    // by dropping it.
    class Hold {
    public:
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        friend class ImageCache;
        Hold() = default;
        std::weak_ptr<State> m_state;
        QString m_key;
        std::function<bool()> m_onScreen;
        std::function<void()> m_release;
    };

    // The application's cache, on disk under AppPaths::caches()/ImageCache.
    static ImageCache& shared();
    explicit ImageCache(const QString& diskFolder);
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Redirects a picture download follows.
    static constexpr int kMaxRedirects = 5;
    // Pictures read from the disk cache and decoded at once, by every cache: each decode may take
    // up to AnimatedImage's decoded bound while it runs, and a thread's allocator keeps its arena
    // afterwards, so the threads are few whatever the number of pictures waiting.
    static constexpr int kDecodeThreads = 2;
    // Pictures whose decode is long (past kLightDecodeWork), on a lane of their own beside.
    static constexpr int kSlowDecodeThreads = 2;
    // Reads from the disk cache, which every picture's fetch waits on, on a path of their own:
    // no decode, however long, holds them.
    static constexpr int kDiskReadThreads = 2;
    static kit::ConcurrentQueue& decodeQueue();
    static kit::ConcurrentQueue& slowDecodeQueue();
    static kit::ConcurrentQueue& diskReadQueue();
    // The pixel box for a picture drawn in `points` on a screen of `scale` pixels per point,
    // each side rounded up to a step (16, 24, 32, 48, 64, 96, ...), so that views of nearly one
    // size share one decode.
    static QSize pixelBox(const QSizeF& points, double scale);
    // Pixels per point pictures are held at: the screen's, and at least the phone's 2, at which
    // the window's screenshots are drawn too, unless the program sets the window's own ratio
    // (setScreenScale), so that what it draws is held at the size drawn.
    static double screenScale();
    // Holds pictures asked for from now on at `scale` pixels per point (0: the default above).
    static void setScreenScale(double scale);
    // The box for a picture drawn in `points` on this screen (empty when `points` is).
    static QSize screenBox(const QSizeF& points) { return pixelBox(points, screenScale()); }
    // The same for a picture drawn in aspect fill: the box keeps the aspect of `points` (to a
    // pixel, rounded up), as the part of the picture it keeps has the box's aspect.
    static QSize fillBox(const QSizeF& points, double scale);
    static QSize screenFillBox(const QSizeF& points) { return fillBox(points, screenScale()); }
    // The box a view asks for while it has no size yet (a picture never drawn then costs little);
    // it asks again once it has a size.
    static QSize unsizedBox() { return screenBox(QSizeF(128, 128)); }

    // The whole picture.
    std::shared_ptr<Request> load(const QUrl& url, Completion completion);
    // The picture held at no more than `box` pixels (the whole picture when the box is empty).
    std::shared_ptr<Request> load(const QUrl& url, QSize box, Completion completion);
    // The same, kept as `fit` draws it in the box (only the visible part for BoxFit::Fill).
    std::shared_ptr<Request> load(const QUrl& url, QSize box, BoxFit fit, Completion completion);
    // A picture of the program's own (a file it wrote, never an address from a reply): read off
    // the main thread each time it is asked for (the file may have been written again), then
    // decoded, kept and delivered as load() does, in the same budget.
    std::shared_ptr<Request> loadFile(const QString& path, QSize box, BoxFit fit,
                                      Completion completion);
    // Counts `image`, delivered by load() for url, box and fit, in the budget while the hold
    // lives. When room is short the cache asks `onScreen`; a view off screen then has `release`
    // called, and must drop the hold and the image's frames there (without `release` the picture
    // is counted and never asked back).
    std::shared_ptr<Hold> hold(const QUrl& url, QSize box, BoxFit fit, const AnimatedImage& image,
                               std::function<bool()> onScreen, std::function<void()> release);
    // The image when it is in memory, whole or for any box (no disk or network access).
    AnimatedImage cachedImage(const QUrl& url) const;
    // Stores an image for a URL (memory and disk), as if it had been downloaded: room is made for
    // it in the budget first, and an animated one keeps the frames that fit.
    void store(const QUrl& url, const QByteArray& encoded);

    // The most decoded pictures views and the cache hold in all, by default.
    static constexpr qint64 kDecodedBudget = 256 * 1024 * 1024;
    void setDecodedBudget(qint64 bytes);
    // Decoded bytes held now, by views and the cache together.
    qint64 decodedBytes() const;
    // The most the cache keeps of pictures no view holds (64 MiB by default).
    void setMemoryLimit(qsizetype bytes);
    void clearDisk();
    // Clears the disk cache on a global queue; `done` (optional) runs on the main queue once the
    // files are gone.
    void clearDiskInBackground(std::function<void()> done = {});
    // Drops the pictures no view holds; those views hold stay counted until they let go.
    void clearMemory();
    // Bytes the cache keeps for reuse: the files on disk and the decoded pictures no view holds
    // (what views hold is theirs while they show it, and is not freed by a clear).
    qint64 totalBytes() const;
    QString diskPath(const QUrl& url) const;
    int downloadsStarted() const; // for tests: how many network requests were made
    // The deadline of a whole download on kit::Clock (30 s by default), not of one read.
    void setTimeoutMs(int ms);

private:
    // Decodes `bytes` for every box the requests waiting on `url` ask for, off the main thread,
    // and delivers each box's picture to its requests. Bytes from the network are written to the
    // disk cache once a box decodes. When nothing decodes, `failed` runs instead (on the main
    // thread) if given: the caller has another source; otherwise the requests fail.
    static void decodeAndDeliver(std::weak_ptr<State> state, QString url, QByteArray bytes,
                                 bool fromNetwork, std::function<void()> failed);
    std::shared_ptr<State> m_state;
};

} // namespace kit::ui
