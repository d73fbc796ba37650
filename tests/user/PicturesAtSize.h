// Measures for screens whose pictures the local backend serves from a folder of the test's (huge
// ones in place of the demo's): which pictures the screen fetched and whether they have arrived,
// the end of the decodes queued so far, and how sharply a view draws its picture compared with
// the same stripes held at exactly the pixels it is drawn in.
#pragma once

#include "BackendServer.h"
#include "StaticPictures.h"

#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Window.h"
#include "support/PictureKinds.h"
#include "support/Pixels.h"
#include "support/ResidentGrowth.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <latch>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>

namespace picturetest {

using testsupport::kMiB;

// Vertical stripes at 400 x 400, so that any blur in drawing shows at every edge; and the same
// stripes as a photo of 4000 x 3999 pixels (64 MB held whole) of a few kilobytes.
inline QImage smallStripes() {
    return testsupport::stripes({400, 400}, 40);
}
inline QByteArray hugePhoto() {
    return testsupport::encodedAs(
        smallStripes().scaled(4000, 3999, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
        testsupport::PictureKind::TruecolourPng);
}

// Growth of resident memory allowed over the demo's pictures. Under AddressSanitizer freed
// blocks stay resident a while (its quarantine), the downloaded bytes and decode buffers among
// them.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kGrowthBound = 40 * kMiB;
#else
constexpr qint64 kGrowthBound = 10 * kMiB;
#endif

// Growth of resident memory from now, the memory the allocator kept free handed back first: what
// ran before (an earlier showing's pictures) does not hide what is measured.
struct Trimmed {
    Trimmed() { malloc_trim(0); }
};
struct Growth : Trimmed, testsupport::ResidentGrowth {};

// The backend's /static/ folder in a temporary folder: a file put there replaces the demo's
// picture of that name; the pictures fetched from it are recorded.
class ServedPictures {
public:
    ServedPictures() : m_served(std::make_shared<Served>()) {}

    // Options for a backend that serves from this folder and records what it serves.
    backend::BackendOptions options() const {
        backend::BackendOptions o;
        o.mediaDir = m_folder.path();
        o.extraRoutes = [served = m_served](httplib::Server& server) {
            server.set_logger([served](const httplib::Request& req, const httplib::Response&) {
                if (req.path.rfind("/static/", 0) != 0)
                    return;
                std::lock_guard lock(served->mutex);
                served->paths.insert(req.path);
            });
        };
        return o;
    }

    // `bytes` served as /static/`path` from now on.
    void put(const QString& path, const QByteArray& bytes) const {
        const QString file = m_folder.path() + "/static/" + path;
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
    }

    // The demo's own pictures of these paths, served from the folder as replacements will be.
    void putDemo(std::span<const char* const> paths) const {
        for (const char* path : paths)
            put(path, backend::staticPicture(QStringLiteral("/static/") + path, {})->bytes);
    }
    void putEach(std::span<const char* const> paths, const QByteArray& bytes) const {
        for (const char* path : paths)
            put(path, bytes);
    }

    std::set<std::string> served() const {
        std::lock_guard lock(m_served->mutex);
        return m_served->paths;
    }
    void forget() const {
        std::lock_guard lock(m_served->mutex);
        m_served->paths.clear();
    }

    // Every picture fetched from `baseUrl`, and every picture a view under `root` (hidden or
    // not) shows from it, has been fetched and decoded once (the cache stores a download on disk
    // once it decodes).
    bool arrived(kit::ui::View& root, const QString& baseUrl) const {
        std::set<std::string> paths = served();
        const std::size_t fetched = paths.size();
        collect(root, baseUrl, paths);
        if (paths.size() != fetched)
            return false;
        for (const auto& path : paths)
            if (!QFile::exists(kit::ui::ImageCache::shared().diskPath(
                    QUrl(baseUrl + QString::fromStdString(path)))))
                return false;
        return !paths.empty();
    }

private:
    static void collect(kit::ui::View& view, const QString& baseUrl, std::set<std::string>& out) {
        if (auto* image = dynamic_cast<kit::ui::ImageView*>(&view)) {
            const QString url = image->imageURL().toString();
            if (url.startsWith(baseUrl + "/static/"))
                out.insert(url.mid(baseUrl.size()).toStdString());
        }
        for (const auto& child : view.subviews())
            collect(*child, baseUrl, out);
    }

    struct Served {
        std::mutex mutex;
        std::set<std::string> paths;
    };
    QTemporaryDir m_folder;
    std::shared_ptr<Served> m_served;
};

// Runs the event loop (a shown window lays itself out when it paints) until `done`, 60 s pass (real
// decodes and transfers, slow under a sanitizer on a loaded machine, not timed behaviour) or
// resident memory grew by 1 GiB: a fault that eats memory fails the test instead of the machine.
inline bool waitWithin(const std::function<bool()>& done, const Growth& growth) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (done())
            return true;
        if (t.elapsed() > 60'000 || growth.now() > 1024 * kMiB)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Waits until the picture decodes queued so far have ended: one block per decode thread, each
// waiting for the others, runs only once every earlier block has left the pool; the lane of slow
// pictures (which the first lane hands them to) after the first. Then delivers what they handed
// to the main thread (which may ask for more: run it again).
inline bool decodesEnded(const Growth& growth) {
    const auto drained = [&](kit::ConcurrentQueue& queue, int n) {
        auto met = std::make_shared<std::latch>(n);
        auto arrived = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < n; ++i)
            queue.async([met, arrived] {
                ++*arrived;
                met->arrive_and_wait();
            });
        return waitWithin([&] { return *arrived == n; }, growth);
    };
    const bool ended =
        drained(kit::ui::ImageCache::decodeQueue(), kit::ui::ImageCache::kDecodeThreads) &&
        drained(kit::ui::ImageCache::slowDecodeQueue(), kit::ui::ImageCache::kSlowDecodeThreads);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return ended;
}

// Runs the loop until `shown` holds and every picture under `root` has arrived, then until the
// decodes have ended (views laid out meanwhile ask again at their size); each of `paths` must have
// been asked for.
inline void expectArrived(const ServedPictures& pictures, kit::ui::View& root,
                          const QString& baseUrl, std::span<const char* const> paths,
                          const std::function<bool()>& shown, const Growth& growth) {
    const bool arrived =
        waitWithin([&] { return shown() && pictures.arrived(root, baseUrl); }, growth);
    std::string served;
    for (const auto& path : pictures.served())
        served += path + " ";
    EXPECT_TRUE(arrived) << "served: " << served << "; resident memory up " << growth.now() / kMiB
                         << " MiB";
    EXPECT_TRUE(decodesEnded(growth));
    EXPECT_TRUE(decodesEnded(growth));
    for (const char* path : paths)
        EXPECT_TRUE(pictures.served().count(std::string("/static/") + path))
            << path << " not asked for";
}

// The mean difference (0 to 255 a channel) between `view` as the window draws it now and as it
// draws the same stripes held at exactly the pixels it covers (`show` puts a picture in the
// view). A picture held smaller than it is drawn smears every edge (about 13 at half the
// pixels); one held at the box it asked for and drawn from a little above it differs by the
// filter's rounding (about 3).
inline double differenceFromExact(kit::ui::Window& window, kit::ui::View& view,
                                  const std::function<void(const QImage&)>& show) {
    window.view()->layoutIfNeeded();
    const QImage drawn = window.renderImage(2);
    const QRect at = pixels::frameOf(view, drawn);
    if (at.width() < 20 || at.height() < 20)
        return 255;
    QImage exact =
        smallStripes().scaled(at.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    exact.setDevicePixelRatio(2);
    show(exact);
    window.view()->layoutIfNeeded();
    const QImage reference = window.renderImage(2);
    return testsupport::meanDifference(drawn.copy(at), reference.copy(at));
}

} // namespace picturetest
