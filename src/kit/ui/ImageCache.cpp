// ImageCache: memory LRU, disk files named by the URL's hash, shared downloads.
#include "kit/ui/ImageCache.h"

#include "kit/core/AppPaths.h"
#include "kit/core/AtomicFile.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/WebAddress.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/DecodeDevice.h"
#include "kit/ui/DecodeJudge.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkReply>
#include <QPointer>
#include <QScreen>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kit::ui {

namespace {

// A memory entry's key: the URL alone for the whole picture, with the box (and how it is drawn in
// it) for a smaller one.
QString memoryKey(const QString& url, QSize box, BoxFit fit) {
    if (box.isEmpty())
        return url;
    const char* how = fit == BoxFit::Fill      ? "f"
                      : fit == BoxFit::Fit     ? "t"
                      : fit == BoxFit::Stretch ? "s"
                                               : "";
    return url + QLatin1Char('\n') + QString::number(box.width()) + QLatin1Char('x') +
           QString::number(box.height()) + QLatin1String(how);
}

// The pictures' own client: its connections are not the API's, so a picture trickling from a
// host never makes an API request to that host wait for a connection.
kit::HttpClient& pictureClient() {
    static auto* client = new kit::HttpClient; // lives for the process, as the shared one does
    return *client;
}

using Shape = std::pair<QSize, BoxFit>;

// Frames are decoded on the decode threads and freed later on the main thread, and the allocator
// keeps what is freed in the arena of the thread that allocated it. Blocks past a fixed size (a
// frame of a poster) are mapped of their own and so go back to the system when freed (the policy
// the program sets at its start, kit/core/AllocatorPolicy.h); smaller frames are given back by
// trimming every arena once a good part of the budget was let go.
constexpr qint64 kTrimAfterFreeing = 32 * 1024 * 1024;

// Called on the main thread as pictures are dropped; the trim runs at the next turn, once the
// views that let go of them have dropped their frames too. `now` trims whatever was dropped (the
// user cleared the cache: what it held goes back at once, however little).
void freedFrames(qint64 bytes, bool now = false) {
#ifdef __GLIBC__
    static qint64 freed = 0;
    static bool queued = false;
    freed += bytes;
    const bool due = freed >= kTrimAfterFreeing || (now && freed > 0);
    if (!due || queued)
        return;
    queued = true;
    kit::onMain([] {
        freed = 0;
        queued = false;
        malloc_trim(0);
    });
#else
    Q_UNUSED(bytes);
    Q_UNUSED(now);
#endif
}

std::atomic<double> heldScale{0};

// What a decode keeps once done: every frame at the size held, cropped to what the box shows (an
// animated picture is decoded a frame at a time on its canvas, but only the held frames stay).
qint64 keptBytes(const DecodeJudgement& judged, const Shape& shape) {
    const QSize kept =
        AnimatedImage::visiblePart(judged.canvas, judged.held, shape.first, shape.second).size();
    return std::min(judged.heldBytes, qint64(kept.width()) * kept.height() * 4 * judged.frames);
}

// A stored picture's bytes, or none when it cannot be read or is past the encoded bound.
QByteArray readPictureFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > AnimatedImage::kMaxEncodedBytes)
        return {};
    return file.read(AnimatedImage::kMaxEncodedBytes);
}

} // namespace

// The decoded bytes of the program against the budget: read by decodes on their own threads
// (each takes a share before it starts), written on the main thread as pictures are kept.
struct ImageCache::DecodeBudget {
    mutable std::mutex mutex;
    qint64 limit = kDecodedBudget;
    qint64 used = 0;     // pictures held by views or kept by the cache
    qint64 reserved = 0; // shares of decodes running or waiting to be kept

    // A decode starting now, judged to hold `judged` bytes: `frames` is what it may take in
    // frames (what the budget has left, at most one picture's bound), `counted` what counts as
    // used until unreserve(). Only the judged bytes are counted, not the whole share: a poster
    // that holds a few hundred KiB must not count as a picture's bound while it decodes, or a
    // few decodes at once would push every picture out of the budget.
    struct Share {
        qint64 frames = 0;
        qint64 counted = 0;
    };
    Share reserve(qint64 judged) {
        std::lock_guard lock(mutex);
        Share share;
        share.frames =
            std::clamp<qint64>(limit - used - reserved, 0, AnimatedImage::kMaxDecodedBytes);
        share.counted = std::clamp<qint64>(judged, 0, share.frames);
        reserved += share.counted;
        return share;
    }
    void unreserve(const Share& share) {
        std::lock_guard lock(mutex);
        reserved -= share.counted;
    }
    void add(qint64 bytes) {
        std::lock_guard lock(mutex);
        used += bytes;
    }
    qint64 room() const {
        std::lock_guard lock(mutex);
        return limit - used - reserved;
    }
};

struct ImageCache::State {
    QString folder;
    qsizetype limit = 64 * 1024 * 1024; // pictures no view holds
    qsizetype unheld = 0;
    std::shared_ptr<DecodeBudget> budget = std::make_shared<DecodeBudget>();
    int timeoutMs = 30000;
    int downloads = 0;
    struct Entry {
        QString url;
        AnimatedImage image;
        qsizetype cost = 0;
        std::vector<Hold*> holds;
        bool inLru = false;
        std::list<QString>::iterator lruAt;
    };
    // Every picture in memory by key: those views hold, and those kept for later (the LRU).
    std::unordered_map<QString, Entry> entries;
    // Keys of the pictures no view holds, most recent at the front.
    std::list<QString> lru;
    struct Pending {
        std::vector<std::shared_ptr<Request>> waiting; // until done or cancelled
        QPointer<QNetworkReply> reply;
    };
    // By URL: one download serves every box asked for.
    std::unordered_map<QString, Pending> pending;
    // URLs whose pictures were refused before decoding (of a kind never decoded, or past the
    // decode bounds), so that each is logged once however often views ask again (forgotten all
    // together past a bound: a line again, never a table without end).
    std::unordered_set<QString> refusedPictures;
    bool firstRefusal(const QString& url) {
        if (refusedPictures.size() >= 1024)
            refusedPictures.clear();
        return refusedPictures.insert(url).second;
    }

    void toLru(const QString& key, Entry& e) {
        lru.push_front(key);
        e.lruAt = lru.begin();
        e.inLru = true;
        unheld += e.cost;
        trimLru();
    }
    void leaveLru(Entry& e) {
        if (!e.inLru)
            return;
        lru.erase(e.lruAt);
        e.inLru = false;
        unheld -= e.cost;
    }
    void erase(const QString& key) {
        auto it = entries.find(key);
        if (it == entries.end())
            return;
        leaveLru(it->second);
        budget->add(-it->second.cost);
        freedFrames(it->second.cost);
        entries.erase(it);
    }
    void trimLru() {
        while (unheld > limit && !lru.empty())
            erase(lru.back());
    }
    // Drops what no view holds; a held picture stays counted (and can be asked back for room)
    // until its views let go.
    void clear() {
        while (!lru.empty())
            erase(lru.back());
        freedFrames(0, true);
    }

    void remember(const QString& url, const Shape& shape, const AnimatedImage& img) {
        const QString key = memoryKey(url, shape.first, shape.second);
        const qsizetype cost = img.byteCost();
        if (auto it = entries.find(key); it != entries.end()) {
            // Views holding the old pixels keep them until they let go.
            Entry& e = it->second;
            budget->add(cost - e.cost);
            if (e.inLru) {
                unheld += cost - e.cost;
                lru.splice(lru.begin(), lru, e.lruAt);
            }
            e.image = img;
            e.cost = cost;
            trimLru();
            return;
        }
        // A picture the whole cache could not hold is shown but kept only while a view holds it.
        if (cost > limit)
            return;
        Entry& e = entries.emplace(key, Entry{url, img, cost, {}, false, {}}).first->second;
        budget->add(cost);
        toLru(key, e);
    }

    const AnimatedImage* find(const QString& key) {
        auto it = entries.find(key);
        if (it == entries.end())
            return nullptr;
        if (it->second.inLru)
            lru.splice(lru.begin(), lru, it->second.lruAt);
        return &it->second.image;
    }

    // Makes `bytes` of room in the budget: pictures no view holds go first, then those of views
    // off screen (the views let go of them and ask again when shown).
    void makeRoom(qint64 bytes) {
        const auto short_ = [&] { return budget->room() < bytes; };
        while (short_() && !lru.empty())
            erase(lru.back());
        if (!short_())
            return;
        std::vector<std::function<void()>> releases;
        for (const auto& [key, e] : entries)
            for (const Hold* h : e.holds)
                if (h->m_release && h->m_onScreen && !h->m_onScreen())
                    releases.push_back(h->m_release);
        // Each release drops its hold, which puts the picture in the LRU when none is left.
        for (const auto& release : releases)
            release();
        while (short_() && !lru.empty())
            erase(lru.back());
    }

    // An animated picture that does not fit in what the budget has left plays the frames that do
    // (its first one at least); a still picture is kept whole.
    void admit(AnimatedImage& img) {
        const qint64 cost = img.byteCost();
        makeRoom(cost);
        if (img.isAnimated() && cost > budget->room())
            img.keepFramesWithin(std::max<qint64>(0, budget->room()));
    }

    // Fails every request still waiting on `key` with `error`, and forgets the key.
    void failWaiting(const QString& key, const QString& error);

    QString pathFor(const QString& key) const {
        return folder + '/' +
               QString::fromLatin1(
                   QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
    }
};

ImageCache::Hold::~Hold() {
    auto s = m_state.lock();
    if (!s)
        return;
    auto it = s->entries.find(m_key);
    if (it == s->entries.end())
        return;
    auto& holds = it->second.holds;
    const auto at = std::find(holds.begin(), holds.end(), this);
    if (at == holds.end())
        return;
    holds.erase(at);
    if (!holds.empty())
        return;
    if (it->second.cost <= s->limit)
        s->toLru(m_key, it->second);
    else
        s->erase(m_key);
}

namespace {
void finish(const std::shared_ptr<ImageCache::Request>& r, const AnimatedImage& img,
            const QString& error, const ImageCache::Completion& completion) {
    if (r->isCancelled())
        return;
    if (completion)
        completion(img, error);
}
} // namespace

void ImageCache::State::failWaiting(const QString& key, const QString& error) {
    auto node = pending.extract(key);
    if (node.empty())
        return;
    for (auto& r : node.mapped().waiting)
        if (!r->m_finished) {
            r->m_finished = true;
            finish(r, {}, error, r->m_completion);
        }
}

namespace {
// Decodes go through Qt's image readers and plugins, which do not outlive the application
// object: when it ends, blocks not yet started are dropped and the running ones are called off
// (their readers get no more bytes) and waited for, this long at most.
constexpr auto kEndWait = std::chrono::milliseconds(1000);

struct DecodeGate {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    bool closed = false;
};

DecodeGate& decodeGate() {
    static auto* gate = new DecodeGate; // lives for the process
    return *gate;
}

void closeDecodes() {
    auto& gate = decodeGate();
    DecodeDevice::stopAll();
    std::unique_lock lock(gate.mutex);
    gate.closed = true;
    if (gate.idle.wait_for(lock, kEndWait, [&] { return gate.running == 0; }))
        return;
    // A decode past the wait is in a part its reader cannot leave (a picture's last rows being
    // scaled): the teardown that follows would unload the reader's plugin and free what it works
    // with under it. The process ends here instead, as it would a moment later; what the program
    // keeps was written by its termination steps before.
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

void runDecode(std::function<void()> block,
               kit::ConcurrentQueue& queue = ImageCache::decodeQueue()) {
    queue.async([block = std::move(block)] {
        auto& gate = decodeGate();
        {
            std::lock_guard lock(gate.mutex);
            if (gate.closed)
                return;
            ++gate.running;
        }
        block();
        std::lock_guard lock(gate.mutex);
        if (--gate.running == 0)
            gate.idle.notify_all();
    });
}

} // namespace

kit::ConcurrentQueue& ImageCache::decodeQueue() {
    static auto* queue = [] {
        qAddPostRoutine(closeDecodes);
        return new kit::ConcurrentQueue(kDecodeThreads); // lives for the process
    }();
    return *queue;
}

// Pictures whose decode is long (judged from their headers) take turns on a lane of their own,
// so that small pictures are never queued behind them.
kit::ConcurrentQueue& ImageCache::slowDecodeQueue() {
    static auto* queue = new kit::ConcurrentQueue(kSlowDecodeThreads); // lives for the process
    return *queue;
}

// The disk cache's reads: a picture's fetch waits on its read, so no decode may hold one.
kit::ConcurrentQueue& ImageCache::diskReadQueue() {
    static auto* queue = new kit::ConcurrentQueue(kDiskReadThreads); // lives for the process
    return *queue;
}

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
    m_state->trimLru();
}

void ImageCache::setDecodedBudget(qint64 bytes) {
    std::lock_guard lock(m_state->budget->mutex);
    m_state->budget->limit = bytes;
}

qint64 ImageCache::decodedBytes() const {
    std::lock_guard lock(m_state->budget->mutex);
    return m_state->budget->used;
}

void ImageCache::clearMemory() {
    m_state->clear();
}

std::shared_ptr<ImageCache::Hold> ImageCache::hold(const QUrl& url, QSize box, BoxFit fit,
                                                   const AnimatedImage& image,
                                                   std::function<bool()> onScreen,
                                                   std::function<void()> release) {
    const QString key = memoryKey(url.toString(), box, fit);
    auto it = m_state->entries.find(key);
    if (it == m_state->entries.end()) {
        // Delivered but not kept (larger than the memory limit): counted while it is held.
        it = m_state->entries
                 .emplace(key, State::Entry{url.toString(), image, image.byteCost(), {}, false, {}})
                 .first;
        m_state->budget->add(image.byteCost());
    }
    m_state->leaveLru(it->second);
    auto hold = std::shared_ptr<Hold>(new Hold);
    hold->m_state = m_state;
    hold->m_key = key;
    hold->m_onScreen = std::move(onScreen);
    hold->m_release = std::move(release);
    it->second.holds.push_back(hold.get());
    return hold;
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
    qint64 bytes = m_state->unheld;
    QDirIterator files(m_state->folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        bytes += files.fileInfo().size();
    }
    return bytes;
}

QSize ImageCache::pixelBox(const QSizeF& points, double scale) {
    const auto step = [](double pixels) {
        int s = 16;
        while (s < pixels && s < (1 << 20)) {
            if (s + s / 2 >= pixels)
                return s + s / 2;
            s *= 2;
        }
        return s;
    };
    if (points.isEmpty() || scale <= 0)
        return {};
    return {step(points.width() * scale), step(points.height() * scale)};
}

QSize ImageCache::fillBox(const QSizeF& points, double scale) {
    const QSize stepped = pixelBox(points, scale);
    if (stepped.isEmpty())
        return {};
    const double w = points.width() * scale, h = points.height() * scale;
    const double k = std::max(stepped.width() / w, stepped.height() / h);
    return {int(std::ceil(w * k - 1e-6)), int(std::ceil(h * k - 1e-6))};
}

double ImageCache::screenScale() {
    if (const double set = heldScale.load(); set > 0)
        return set;
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return std::max(2.0, screen ? screen->devicePixelRatio() : 1.0);
}

void ImageCache::setScreenScale(double scale) {
    heldScale = std::max(0.0, scale);
}

AnimatedImage ImageCache::cachedImage(const QUrl& url) const {
    const QString key = url.toString();
    if (const AnimatedImage* whole = m_state->find(key))
        return *whole;
    const AnimatedImage* largest = nullptr;
    for (const auto& [k, entry] : m_state->entries)
        if (entry.url == key && (!largest || entry.image.byteCost() > largest->byteCost()))
            largest = &entry.image;
    return largest ? *largest : AnimatedImage();
}

void ImageCache::store(const QUrl& url, const QByteArray& encoded) {
    const QString key = url.toString();
    AnimatedImage img = AnimatedImage::decode(encoded, 1, {}, BoxFit::Cover,
                                              std::max<qint64>(0, m_state->budget->room()));
    if (img.isNull())
        return;
    m_state->admit(img);
    m_state->remember(key, {}, img);
    kit::writeFileAtomically(m_state->pathFor(key), encoded);
}

std::shared_ptr<ImageCache::Request> ImageCache::load(const QUrl& url, Completion completion) {
    return load(url, QSize(), BoxFit::Cover, std::move(completion));
}

std::shared_ptr<ImageCache::Request> ImageCache::load(const QUrl& url, QSize box,
                                                      Completion completion) {
    return load(url, box, BoxFit::Cover, std::move(completion));
}

std::shared_ptr<ImageCache::Request> ImageCache::load(const QUrl& url, QSize box, BoxFit fit,
                                                      Completion completion) {
    auto request = std::make_shared<Request>();
    request->m_completion = completion;
    request->m_box = box;
    request->m_fit = fit;
    const QString key = url.toString();
    // Addresses come from replies: only web ones are fetched, never files or resources.
    if (!kit::isWebAddress(url)) {
        request->m_finished = true;
        kit::onMain([request, completion] {
            finish(request, {}, QStringLiteral("invalid URL"), completion);
        });
        return request;
    }
    const AnimatedImage* hit = m_state->find(memoryKey(key, box, fit));
    // The whole picture already in memory serves a box it is no larger than.
    if (const AnimatedImage* whole = hit || box.isEmpty() ? nullptr : m_state->find(key);
        whole && AnimatedImage::heldSize(whole->first().size(), box, fit) == whole->first().size())
        hit = whole;
    if (hit) {
        request->m_finished = true;
        // A value, not the table's entry: the completion may drop holds, which trims the table.
        const AnimatedImage image = *hit;
        if (completion)
            completion(image, QString());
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

    auto startDownload = [weakState, key, url] {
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
        options.maxRedirects = kMaxRedirects;
        ++s->downloads;
        pit->second.reply = pictureClient().get(
            url, options,
            [weakState, key](const kit::HttpResponse& response) {
                decodeAndDeliver(weakState, key, response.body, true, {});
            },
            [weakState, key](const kit::HttpError& error) {
                if (auto live = weakState.lock())
                    live->failWaiting(key, error.localizedDescription.isEmpty()
                                               ? QStringLiteral("download failed")
                                               : error.localizedDescription);
            });
    };

    // Disk first, off the main thread and beside the decodes; the network when the disk has
    // nothing usable.
    const QString path = state->pathFor(key);
    const auto readDisk = [weakState, key, path, startDownload] {
        const QByteArray bytes = readPictureFile(path);
        kit::onMain([weakState, key, bytes, startDownload] {
            if (bytes.isEmpty())
                startDownload();
            else
                decodeAndDeliver(weakState, key, bytes, false, startDownload);
        });
    };
    runDecode(readDisk, diskReadQueue());
    return request;
}

std::shared_ptr<ImageCache::Request> ImageCache::loadFile(const QString& path, QSize box,
                                                          BoxFit fit, Completion completion) {
    auto request = std::make_shared<Request>();
    request->m_completion = std::move(completion);
    request->m_box = box;
    request->m_fit = fit;
    const QString key = QUrl::fromLocalFile(path).toString();
    auto [it, first] = m_state->pending.try_emplace(key);
    it->second.waiting.push_back(request);
    if (!first)
        return request;
    std::weak_ptr<State> weakState = m_state;
    auto fail = [weakState, key] {
        if (auto live = weakState.lock())
            live->failWaiting(key, QStringLiteral("not an image"));
    };
    kit::globalQueue().async([weakState, key, path, fail] {
        const QByteArray bytes = readPictureFile(path);
        kit::onMain([weakState, key, bytes, fail] {
            if (bytes.isEmpty())
                fail();
            else
                decodeAndDeliver(weakState, key, bytes, false, fail);
        });
    });
    return request;
}

void ImageCache::decodeAndDeliver(std::weak_ptr<State> weakState, QString url, QByteArray bytes,
                                  bool fromNetwork, std::function<void()> failed) {
    auto s = weakState.lock();
    if (!s)
        return;
    auto pit = s->pending.find(url);
    if (pit == s->pending.end())
        return;
    std::vector<Shape> boxes;
    for (const auto& r : pit->second.waiting)
        if (const Shape shape{r->m_box, r->m_fit};
            !r->isCancelled() && !r->m_finished &&
            std::find(boxes.begin(), boxes.end(), shape) == boxes.end())
            boxes.push_back(shape);
    if (boxes.empty()) {
        s->pending.erase(pit);
        return;
    }
    const QString path = s->pathFor(url);
    // Each box decoded as judged for it: the picture's header is read once, for its judgement.
    auto decode = [weakState, url, bytes, fromNetwork, failed, boxes, path, budget = s->budget](
                      qint64 judged, const std::vector<DecodeJudgement>& judgements) {
        const DecodeBudget::Share share = budget->reserve(judged);
        std::vector<AnimatedImage> images;
        bool any = false;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            images.push_back(AnimatedImage::decodeJudged(bytes, judgements[i], 1, boxes[i].first,
                                                         boxes[i].second, share.frames));
            any = any || !images.back().isNull();
        }
        if (any && fromNetwork)
            kit::writeFileAtomically(path, bytes);
        kit::onMain([weakState, url, bytes, fromNetwork, failed, boxes, images, any, budget,
                     share]() mutable {
            budget->unreserve(share);
            auto live = weakState.lock();
            if (!live)
                return;
            if (!any && failed)
                return failed();
            auto entry = live->pending.find(url);
            if (entry == live->pending.end())
                return;
            for (std::size_t i = 0; i < boxes.size(); ++i)
                if (!images[i].isNull()) {
                    live->admit(images[i]);
                    live->remember(url, boxes[i], images[i]);
                }
            // Requests that came with another box while these decoded wait for another round.
            std::vector<std::shared_ptr<Request>> done, later;
            for (auto& r : entry->second.waiting) {
                if (r->m_finished || r->isCancelled())
                    continue;
                const auto at = std::find(boxes.begin(), boxes.end(), Shape{r->m_box, r->m_fit});
                (at == boxes.end() ? later : done).push_back(r);
            }
            if (later.empty())
                live->pending.erase(entry);
            else
                entry->second.waiting = later;
            for (auto& r : done) {
                const auto& img = images[std::size_t(
                    std::find(boxes.begin(), boxes.end(), Shape{r->m_box, r->m_fit}) -
                    boxes.begin())];
                r->m_finished = true;
                finish(r, img, img.isNull() ? QStringLiteral("not an image") : QString(),
                       r->m_completion);
            }
            if (!later.empty())
                decodeAndDeliver(weakState, url, bytes, fromNetwork, failed);
        });
    };
    runDecode([weakState, decode = std::move(decode), url, bytes, fromNetwork, failed, boxes,
               budget = s->budget] {
        qint64 work = 0, held = 0;
        bool logged = false;
        std::vector<DecodeJudgement> judgements;
        for (const Shape& shape : boxes) {
            const DecodeJudgement& judged =
                judgements.emplace_back(judgeDecode(bytes, shape.first, shape.second));
            if (judged.unjudgedKind) {
                // No box decodes a kind never judged (a vector picture): every request waiting on
                // these bytes fails at once. Bytes from the disk are followed by a fetch.
                const QString kind = judged.kind.isEmpty() ? QStringLiteral("no known picture")
                                                           : QString::fromLatin1(judged.kind);
                kit::onMain([weakState, url, kind, fromNetwork, failed] {
                    auto live = weakState.lock();
                    if (live && fromNetwork && live->firstRefusal(url))
                        qWarning().noquote()
                            << QStringLiteral("ImageCache: picture refused, %1 is not a kind "
                                              "decoded here: %2")
                                   .arg(kind, url);
                    if (failed)
                        return failed();
                    if (live)
                        live->failWaiting(url, QStringLiteral("not a picture kind decoded here"));
                });
                return;
            }
            if (judged.allowed) {
                work = std::max(work, judged.work);
                held += keptBytes(judged, shape);
            } else if (fromNetwork && !std::exchange(logged, true)) {
                // A refused box fails at once on this lane (its views keep their placeholders),
                // never behind the slow ones.
                const QString line =
                    QStringLiteral("ImageCache: picture refused (%1), %2: %3")
                        .arg(QString::fromLatin1(judged.kind), judged.refusal, url);
                kit::onMain([weakState, url, line] {
                    if (auto live = weakState.lock(); live && live->firstRefusal(url))
                        qWarning().noquote() << line;
                });
            }
        }
        auto start = [decode, held, work, judgements = std::move(judgements)] {
            if (work > kLightDecodeWork)
                runDecode([decode, held, judgements] { decode(held, judgements); },
                          ImageCache::slowDecodeQueue());
            else
                decode(held, judgements);
        };
        if (budget->room() >= held)
            return start();
        // Room for what this picture holds is made on the main thread, where the views are: a
        // decode then takes what is left.
        kit::onMain([weakState, held, start] {
            if (auto live = weakState.lock())
                live->makeRoom(held);
            runDecode(start);
        });
    });
}

} // namespace kit::ui
