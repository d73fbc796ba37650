// The home tab and its category pages against the local backend serving every title's poster as a
// 4000 x 3999 PNG of a few kilobytes: pictures are held at the size they are drawn, so the pages
// take about what they take with the demo's posters, and the posters are still drawn sharp.
#include "BrowseFixture.h"

#include "browse/HomeViewController.h"
#include "browse/SearchNavBarView.h"
#include "kit/ui/Button.h"
#include "kit/ui/SegmentTitleBar.h"
#include "support/HeavyPictures.h"
#include "support/LogLines.h"
#include "support/PictureKinds.h"
#include "support/ResidentGrowth.h"
#include "support/WaitFor.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <map>
#include <ostream>
#include <set>
#include <string>

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;
using testsupport::kMiB;
using testsupport::ResidentGrowth;

// Vertical stripes four pixels wide in two colours: any blur in drawing shows at every edge.
QImage stripes(QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < size.width(); ++x) {
        const QColor c = (x / 4) % 2 ? QColor(20, 40, 160) : QColor(250, 220, 60);
        for (int y = 0; y < size.height(); ++y)
            img.setPixelColor(x, y, c);
    }
    return img;
}

QByteArray pngOf(const QImage& image) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

class HomePostersTest : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        // The posters come from this folder once it holds them, else the demo's are drawn.
        backend::BackendOptions options;
        options.mediaDir = m_media.path();
        restartServer(options);
        backend::Fault noActivity;
        noActivity.kind = backend::Fault::Kind::Body;
        noActivity.body = server->encryptedReply("[]");
        server->setFault("/App/Index/activity0115", noActivity);
    }

    // Serves `png` as every title's poster from now on.
    void servePosters(const QByteArray& png) {
        const QString folder = m_media.path() + "/static/cover";
        QDir().mkpath(folder);
        for (const QJsonValue& title : demoTitles()) {
            const QString name = QFileInfo(title["vod_pic"].toString()).fileName();
            QFile out(folder + "/" + name);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(png);
        }
    }

    // The poster views of a page that are on screen (with `folder`, its pictures from there).
    std::vector<std::shared_ptr<ImageView>> postersOn(View& root,
                                                      const QString& folder = "/static/cover/") {
        std::vector<std::shared_ptr<ImageView>> out;
        collectPosters(root, out, folder);
        return out;
    }
    void collectPosters(View& v, std::vector<std::shared_ptr<ImageView>>& out,
                        const QString& folder) {
        if (v.isHidden())
            return;
        if (auto* image = dynamic_cast<ImageView*>(&v);
            image && image->imageURL().path().startsWith(folder)) {
            const QRectF onScreen = v.convertRectTo(v.bounds(), nullptr);
            if (onScreen.intersects(window->view()->bounds()))
                out.push_back(std::static_pointer_cast<ImageView>(image->sharedFromThis()));
        }
        for (const auto& child : v.subviews())
            collectPosters(*child, out, folder);
    }

    // Runs the event loop (laying out as the window would) until `done`, 90 s pass (network I/O
    // and decodes, not timed behaviour: a page of panoramas decodes in about 10 s on a quiet
    // machine, so this is over 4 times that with every CPU busy) or resident memory grew by
    // 1 GiB: a fault that eats memory fails the test instead of the machine.
    bool waitWithin(const std::function<bool()>& done, const ResidentGrowth& growth) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 90'000 && growth.now() < 1024 * kMiB) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            window->view()->layoutIfNeeded();
            m_mostThreads = std::max(m_mostThreads, threadCount());
        }
        return done();
    }

    // A fresh window's home tab over an empty image cache, once it lists its pages (null when it
    // did not).
    HomeViewController* freshHome(const ResidentGrowth& growth) {
        ImageCache::shared().clearMemory();
        ImageCache::shared().clearDisk();
        makeWindow();
        showShell();
        auto* tab =
            dynamic_cast<HomeViewController*>(selectedNav().viewControllers().front().get());
        return tab && waitWithin([&] { return tab->segmentView() != nullptr; }, growth) ? tab
                                                                                        : nullptr;
    }

    // Threads of this process now.
    static int threadCount() {
        return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    }
    int m_mostThreads = 0;

    // The size in points a poster shows of a picture of `points`: in aspect fill only the part
    // its bounds show is kept.
    static QSizeF shownPart(const ImageView& poster, QSizeF points) {
        const QSizeF b = poster.bounds().size();
        if (poster.contentMode() != ContentMode::ScaleAspectFill || b.isEmpty())
            return points;
        const double f = std::max(b.width() / points.width(), b.height() / points.height());
        return {std::min(points.width(), b.width() / f), std::min(points.height(), b.height() / f)};
    }

    // A fresh shell's home tab, then each of its pages in turn, each until every poster on
    // screen shows a picture of `points`; the posters seen, or -1 when that did not happen.
    int visitEveryPage(QSizeF points, const ResidentGrowth& growth) {
        // A fresh window first: the pictures the last one's views held are let go, so the clear
        // drops them too (a clear keeps what views still hold).
        makeWindow();
        ImageCache::shared().clearMemory();
        ImageCache::shared().clearDisk();
        showShell();
        auto* tab =
            dynamic_cast<HomeViewController*>(selectedNav().viewControllers().front().get());
        if (!tab || !waitWithin([&] { return tab->segmentView() != nullptr; }, growth))
            return -1;
        int seen = 0;
        const int pages = int(tab->segmentView()->titles().size());
        for (int i = 0; i < pages; ++i) {
            tapView(*tab->segmentView()->titleLabelAt(i));
            HomeChildViewController& page = *tab->childVcArray()[std::size_t(i)];
            if (!waitWithin([&] { return !page.dataArray().empty(); }, growth))
                return -1;
            settle();
            std::vector<std::shared_ptr<ImageView>> posters;
            const bool shown = waitWithin(
                [&] {
                    posters = postersOn(*page.view());
                    for (const auto& p : posters) {
                        const QSizeF s = p->sizeThatFits({});
                        // Held smaller, a picture keeps its size in points within a held pixel
                        // (the whole picture's, or the part aspect fill shows).
                        const double pixel = 1.0 / p->image().devicePixelRatio();
                        const auto near = [&](QSizeF want) {
                            return std::abs(s.width() - want.width()) <=
                                       want.width() / 200 + pixel &&
                                   std::abs(s.height() - want.height()) <=
                                       want.height() / 200 + pixel;
                        };
                        if (!near(shownPart(*p, points)) && !near(points))
                            return false;
                    }
                    return !posters.empty();
                },
                growth);
            if (!shown) {
                ADD_FAILURE() << "page " << i << " did not show its posters; resident memory up "
                              << growth.now() / kMiB << " MiB";
                return -1;
            }
            seen += int(posters.size());
        }
        return seen;
    }

    // How the first poster on screen in the last home tab is drawn now, against the same view
    // drawing `small` (the mean difference, 0 to 255); `shot` names a screenshot of it first.
    void expectDrawnAs(const QImage& small, const QString& shot = {}) {
        auto* tab =
            dynamic_cast<HomeViewController*>(selectedNav().viewControllers().front().get());
        ASSERT_NE(tab, nullptr);
        const auto shown = postersOn(*tab->childVcArray().back()->view());
        ASSERT_FALSE(shown.empty());
        ImageView& poster = *shown.front();
        settle();
        const QImage drawn = window->renderImage(2);
        const QRect at = pixels::frameOf(poster, drawn);
        ASSERT_GT(at.width(), 100);
        if (!shot.isEmpty())
            browseScreenshot(shot);
        poster.setImage(small);
        settle();
        const QImage reference = window->renderImage(2);
        // Both are scaled to the drawn size from a little above it; only the filter's rounding
        // differs (about 6 of 255 here, up to 8.1 where aspect fill crops the two at part-pixel
        // offsets of their own), while stripes three pixels wide drawn from a picture held too
        // small are smeared across every edge.
        EXPECT_LT(testsupport::meanDifference(drawn.copy(at), reference.copy(at)), 10.0);
    }

    QTemporaryDir m_media;
};

// A table row's name as a test name: its letters and digits.
std::string rowName(const char* text) {
    std::string name;
    for (const char* p = text; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}

// A picture kind whose decoder allocates differently, served for every poster.
struct PosterKind {
    const char* name;
    testsupport::PictureKind kind;
    QSize size;
    bool grey;
};

std::ostream& operator<<(std::ostream& out, const PosterKind& k) {
    return out << k.name;
}

class HomePosterKindsTest : public HomePostersTest,
                            public ::testing::WithParamInterface<PosterKind> {};

// Posters of every common kind whose decoder allocates differently, at 4000 x 3999 (and a tiny
// grey 16-bit PNG of 5700 x 5700): decoded a few at a time, each within the decoded bound, so a
// tour of the home's pages takes a few hundred MB at most over the demo's posters, and the
// posters are still drawn sharp. Each kind runs in a process of its own, measured from the same
// start as the demo's posters.
TEST_P(HomePosterKindsTest, StayWithinTheBoundAndAreDrawnSharp) {
    const PosterKind& c = GetParam();
    const QSizeF demoPoster(246, 380);
    qint64 demoGrowth = 0;
    {
        ResidentGrowth growth;
        ASSERT_GT(visitEveryPage(demoPoster, growth), 0);
        demoGrowth = growth.peak();
    }
    QImage small = stripes(QSize(400, 400));
    if (c.grey)
        small = small.convertToFormat(QImage::Format_Grayscale8);
    {
        const QByteArray poster = testsupport::encodedAs(
            small.scaled(c.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), c.kind);
        ASSERT_FALSE(poster.isEmpty());
        servePosters(poster);
    }
    const int threadsBefore = threadCount();
    m_mostThreads = threadsBefore;
    ResidentGrowth growth;
    const int posters = visitEveryPage(QSizeF(c.size), growth);
    ASSERT_GT(posters, 20);
    EXPECT_LT(growth.peak() - demoGrowth, 300 * kMiB)
        << posters << " posters; demo posters " << demoGrowth / kMiB << " MiB, " << c.name << " "
        << growth.peak() / kMiB << " MiB";
    // The decode pool's threads (both lanes), the disk reads', Qt's pool for scaling pictures
    // (one a core at most: a busy machine keeps more of them at work at once) and a few more of
    // Qt's own (the network, name lookups). One thread a picture would pass this by far.
    EXPECT_LE(m_mostThreads - threadsBefore,
              ImageCache::kDecodeThreads + ImageCache::kSlowDecodeThreads +
                  ImageCache::kDiskReadThreads + QThread::idealThreadCount() + 4)
        << m_mostThreads - threadsBefore << " threads more during the tour";

    expectDrawnAs(small,
                  QStringLiteral("home-posters-") + QString::fromLatin1(c.name).replace(' ', '-'));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HomePosterKindsTest,
    ::testing::Values(
        PosterKind{
            "progressive JPEG", testsupport::PictureKind::ProgressiveJpeg, {4000, 3999}, false},
        PosterKind{"palette PNG", testsupport::PictureKind::PalettePng, {4000, 3999}, false},
        PosterKind{"16-bit grey PNG", testsupport::PictureKind::Grey16Png, {4000, 3999}, true},
        PosterKind{"16-bit grey PNG of 5700 x 5700",
                   testsupport::PictureKind::Grey16Png,
                   {5700, 5700},
                   true},
        PosterKind{"16-bit colour PNG", testsupport::PictureKind::Rgb16Png, {4000, 3999}, false},
        PosterKind{"interlaced PNG", testsupport::PictureKind::InterlacedPng, {4000, 3999}, false},
        PosterKind{"GIF", testsupport::PictureKind::Gif, {4000, 3999}, false},
        PosterKind{"WebP", testsupport::PictureKind::WebP, {4000, 3999}, false}),
    [](const ::testing::TestParamInfo<PosterKind>& row) { return rowName(row.param.name); });

TEST_F(HomePostersTest, HugePostersTakeAboutWhatTheDemosTakeAndAreDrawnSharp) {
    // The demo's posters first (this also brings in what any first showing loads).
    const QSizeF demoPoster(246, 380);
    qint64 demoGrowth = 0;
    {
        ResidentGrowth growth;
        ASSERT_GT(visitEveryPage(demoPoster, growth), 0);
        demoGrowth = growth.peak();
    }

    // The same pages with every poster 4000 x 3999: 64 MB each if held whole.
    const QImage small = stripes(QSize(400, 400));
    {
        const QByteArray huge =
            pngOf(small.scaled(4000, 3999, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        ASSERT_LT(huge.size(), 2 * kMiB);
        servePosters(huge);
    }
    ResidentGrowth growth;
    const int posters = visitEveryPage(QSizeF(4000, 3999), growth);
    ASSERT_GT(posters, 20);
    EXPECT_LT(growth.peak() - demoGrowth, 300 * kMiB)
        << posters << " posters; demo posters " << demoGrowth / kMiB << " MiB, huge "
        << growth.peak() / kMiB << " MiB";

    // A poster on screen is drawn as the small picture of the same stripes is by the same view.
    expectDrawnAs(small);
}

// Animated posters over the home's pages, every poster the same GIF: the decoded frames of the
// whole program stay within one budget whatever each picture takes, and animated posters on
// screen still move.
struct AnimatedPoster {
    const char* name;
    QSize screen;
    int frames;
    bool onePixelFrames; // each frame one pixel of the screen (a tiny file of many frames)
};

std::ostream& operator<<(std::ostream& out, const AnimatedPoster& p) {
    return out << p.name;
}

class HomeAnimatedPostersTest : public HomePostersTest,
                                public ::testing::WithParamInterface<AnimatedPoster> {};

TEST_P(HomeAnimatedPostersTest, ShareOneBudgetAndStillMove) {
    const AnimatedPoster& c = GetParam();
    const QSizeF demoPoster(246, 380);
    qint64 demoGrowth = 0;
    {
        ResidentGrowth growth;
        ASSERT_GT(visitEveryPage(demoPoster, growth), 0);
        demoGrowth = growth.peak();
    }
    const QSize screen = c.screen;
    const QByteArray gif = testsupport::animatedGif(
        screen, c.frames, QColor(250, 220, 60), QColor(20, 40, 160),
        [&](int i) {
            if (c.onePixelFrames)
                return QRect(i % screen.width(), i / screen.width() % screen.height(), 1, 1);
            // The whole screen first, then a square that moves across it.
            return i == 0 ? QRect(QPoint(), screen)
                          : QRect((i * 7) % (screen.width() - 24),
                                  (i * 11) % (screen.height() - 24), 24, 24);
        },
        [](int i, int x, int) { return i % 2 == 1 || (x / 8) % 2 == 1; });
    ASSERT_LT(gif.size(), 200 * 1024);
    servePosters(gif);

    ResidentGrowth growth;
    const int posters = visitEveryPage(QSizeF(screen), growth);
    ASSERT_GT(posters, 20);
    RecordProperty("peak_over_demo_mib", int((growth.peak() - demoGrowth) / kMiB));
    EXPECT_LT(growth.peak() - demoGrowth, 300 * kMiB)
        << posters << " posters; demo posters " << demoGrowth / kMiB << " MiB, " << c.name << " "
        << growth.peak() / kMiB << " MiB; decoded now "
        << ImageCache::shared().decodedBytes() / kMiB << " MiB";

    // The posters of the last page that play move on as time passes.
    auto* tab = dynamic_cast<HomeViewController*>(selectedNav().viewControllers().front().get());
    ASSERT_NE(tab, nullptr);
    std::vector<std::pair<std::shared_ptr<ImageView>, int>> playing;
    for (const auto& p : postersOn(*tab->childVcArray().back()->view()))
        if (p->isAnimating())
            playing.emplace_back(p, p->currentFrame());
    ASSERT_FALSE(playing.empty()) << "no poster on screen plays";
    advance(350);
    for (const auto& [p, frame] : playing)
        EXPECT_NE(p->currentFrame(), frame);
    playing.clear();

    // Once the views are gone and the cache is cleared, the memory goes back to the system,
    // though the frames were decoded on the decode threads and are freed on this one (kept in
    // those threads' arenas, some 80 MiB stayed).
    const qint64 peak = growth.peak();
    makeWindow();
    ImageCache::shared().clearMemory();
    const auto givenBack = [&] { return growth.now() < 32 * kMiB; };
    waitWithin(givenBack, growth);
    EXPECT_TRUE(givenBack()) << "resident still up " << growth.now() / kMiB << " MiB of its peak "
                             << peak / kMiB << " MiB; decoded now "
                             << ImageCache::shared().decodedBytes() / kMiB << " MiB";
}

INSTANTIATE_TEST_SUITE_P(
    Gifs, HomeAnimatedPostersTest,
    ::testing::Values(AnimatedPoster{"1990 one-pixel frames on 90 x 90", {90, 90}, 1990, true},
                      AnimatedPoster{"100 frames of 300 x 400", {300, 400}, 100, false}),
    [](const ::testing::TestParamInfo<AnimatedPoster>& row) { return rowName(row.param.name); });

// The two heavy posters the home's first page shows among its first three.
struct FirstHeavyPosters {
    const char* name;
    QByteArray (*first)();
    QByteArray (*second)();
};

std::ostream& operator<<(std::ostream& out, const FirstHeavyPosters& p) {
    return out << p.name;
}

class HomeHeavyPostersTest : public HomePostersTest,
                             public ::testing::WithParamInterface<FirstHeavyPosters> {};

// Posters heavy to decode (a document of 200,000 circles, a 20000 x 20000 PNG, and an 8000 x 8000
// PNG within the bounds that takes a second or so) among the demo's: the home's first page shows
// two of the heaviest (the circles; or a dashed path and a JPEG of 60,000 scans, each once judged
// light, 48 and 20 s of decoding), then on the films' page, while those decode or after they are
// refused, each normal poster shows within 15 s of its view appearing, as heavy pictures are
// refused or decoded on a lane of their own and no decode holds the disk reads of the others.
TEST_P(HomeHeavyPostersTest, NormalPostersShowBesideHeavyOnes) {
    const QByteArray heavy[] = {
        testsupport::circlesSvg(200'000, {600, 900}),
        testsupport::blackPng({20000, 20000}),
        testsupport::blackPng({8000, 8000}),
    };
    const QByteArray firstHeavy[] = {GetParam().first(), GetParam().second()};
    // The films' page shows titles 1001 to 1007 in a row: the even ones keep the demo's posters.
    // The home's first page shows 1004, 1012 and 1020.
    const QSet<QString> normalTitles{"1002", "1004", "1006"};
    const QStringList firstPageHeavy{"1012", "1020"};
    const QString folder = m_media.path() + "/static/cover";
    QDir().mkpath(folder);
    QSet<QString> heavyNames;
    const QJsonArray titles = demoTitles();
    for (int i = 0; i < titles.size(); ++i) {
        const QString id = titles[i]["vod_id"].toString();
        if (normalTitles.contains(id))
            continue;
        const QString name = QFileInfo(titles[i]["vod_pic"].toString()).fileName();
        QFile out(folder + "/" + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const qsizetype first = firstPageHeavy.indexOf(id);
        out.write(first >= 0 ? firstHeavy[first] : heavy[i % 3]);
        heavyNames.insert(name);
    }
    const ResidentGrowth growth;
    HomeViewController* tab = freshHome(growth);
    ASSERT_NE(tab, nullptr);
    HomeChildViewController& first = *tab->childVcArray().front();
    ASSERT_TRUE(waitWithin(
        [&] {
            const auto shown = postersOn(*first.view());
            return std::any_of(shown.begin(), shown.end(),
                               [](const auto& p) { return !p->animatedImage().isNull(); });
        },
        growth));
    // The first page's heavy posters are refused at once, or decoding: up to 5 s for this
    // process to spend a second on them (a program that refuses them spends nothing, and goes
    // on after the 5 s).
    const auto cpuMs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
    };
    const qint64 cpuBefore = cpuMs();
    testsupport::waitFor([&] { return cpuMs() - cpuBefore > 1000; }, 5000);

    // The films' page: heavy and normal posters in turn.
    tapView(*tab->segmentView()->titleLabelAt(1));
    HomeChildViewController& page = *tab->childVcArray()[1];
    ASSERT_TRUE(waitWithin([&] { return !page.dataArray().empty(); }, growth));

    // When each normal poster's view was first seen on screen, and when its picture showed.
    QElapsedTimer clock;
    clock.start();
    std::map<ImageView*, std::pair<qint64, qint64>> normal;
    std::set<ImageView*> heavyShown;
    const auto allShown = [&] {
        for (const auto& p : postersOn(*page.view())) {
            if (heavyNames.contains(QFileInfo(p->imageURL().path()).fileName())) {
                heavyShown.insert(p.get());
                continue;
            }
            auto [at, fresh] = normal.try_emplace(p.get(), clock.elapsed(), -1);
            if (at->second.second < 0 && !p->animatedImage().isNull())
                at->second.second = clock.elapsed();
        }
        return normal.size() >= 2 && !heavyShown.empty() &&
               std::all_of(normal.begin(), normal.end(),
                           [](const auto& n) { return n.second.second >= 0; });
    };
    ASSERT_TRUE(waitWithin(allShown, growth))
        << normal.size() << " normal posters seen, " << heavyShown.size() << " heavy";
    RecordProperty("heavy_posters_on_screen", int(heavyShown.size()));
    browseScreenshot("home-posters-beside-heavy");
    qint64 slowest = 0;
    for (const auto& [view, times] : normal)
        slowest = std::max(slowest, times.second - times.first);
    RecordProperty("slowest_normal_poster_ms", int(slowest));
    // A normal poster shows 0.05 to 0.15 s after its view appears on a quiet machine, and took up
    // to 5.8 s with twice the CPUs' count of tests and a sanitizer run beside a busy machine; one
    // queued behind the heavy decodes waited over 90 s. 15 s keeps 2.5 times the busy figure and
    // stays 6 times short of the fault.
    constexpr qint64 kNormalPosterWithinMs = 15000;
    for (const auto& [view, times] : normal)
        EXPECT_LT(times.second - times.first, kNormalPosterWithinMs)
            << view->imageURL().toString().toStdString() << " seen at " << times.first << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    FirstPage, HomeHeavyPostersTest,
    ::testing::Values(FirstHeavyPosters{"circles",
                                        [] {
                                            return testsupport::circlesSvg(200'000, {600, 900});
                                        },
                                        [] {
                                            return testsupport::circlesSvg(200'000, {600, 900});
                                        }},
                      FirstHeavyPosters{
                          "dashed path and many scans",
                          [] {
                              return testsupport::dashedPathSvg(14'000, {256, 396});
                          },
                          [] {
                              return testsupport::progressiveJpegOfScans({2048, 2048}, 60'000);
                          }}),
    [](const ::testing::TestParamInfo<FirstHeavyPosters>& row) { return rowName(row.param.name); });

// Covers 1001 to 1012 served as icons (ICO and CUR) whose directory lists 256 x 256 and whose one
// entry holds a PNG of 4000 x 4000 at 16 bits (or of 5700 x 5700 at 8): each was decoded whole on
// the lane of light pictures, 2 to 4 s and over 120 MB apiece, and the home's ordinary posters
// waited behind them. Each is refused from its entry's header, with one line however often the
// program starts, and keeps its placeholder; the ordinary posters are drawn, and a start takes no
// more of this process's CPU than one with ordinary posters alone (CPU time, not wall time: the
// figure holds with every CPU busy, and each decode of an icon adds seconds to it).
TEST_F(HomePostersTest, IconsHoldingHugePicturesAreRefusedAndTheOthersDrawn) {
    const auto cpuMs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
    };
    testsupport::LogLines log;
    const auto refusals = [&](const QUrl& url) {
        return log.lines().filter("refused").filter(url.toString()).size();
    };
    QSet<QString> iconNames, drawnNames;
    // A fresh window's home over an empty cache, until each poster on its first page on screen is
    // drawn, or (an icon) refused or drawn: the CPU time that took (-1 when it did not happen),
    // and the icons seen.
    std::set<QUrl> iconsSeen, drawnSeen;
    const auto start = [&]() -> qint64 {
        // A window of its own first: the pictures the last one's views held are let go, so the
        // clear drops them too.
        makeWindow();
        const ResidentGrowth growth;
        const qint64 before = cpuMs();
        HomeViewController* tab = freshHome(growth);
        if (!tab)
            return -1;
        HomeChildViewController& first = *tab->childVcArray().front();
        const bool settled = waitWithin(
            [&] {
                const auto shown = postersOn(*first.view());
                bool all = shown.size() >= 3;
                for (const auto& p : shown) {
                    const bool drawn = !p->animatedImage().isNull();
                    if (iconNames.contains(QFileInfo(p->imageURL().path()).fileName()))
                        all = all && (drawn || refusals(p->imageURL()) > 0);
                    else
                        all = all && drawn;
                }
                return all;
            },
            growth);
        if (!settled)
            return -1;
        const qint64 spent = cpuMs() - before;
        for (const auto& p : postersOn(*first.view())) {
            const QString name = QFileInfo(p->imageURL().path()).fileName();
            if (!iconNames.contains(name))
                continue;
            if (drawnNames.contains(name)) {
                EXPECT_FALSE(p->animatedImage().isNull()) << name.toStdString();
                drawnSeen.insert(p->imageURL());
                continue;
            }
            iconsSeen.insert(p->imageURL());
            EXPECT_TRUE(p->animatedImage().isNull()) << p->imageURL().toString().toStdString();
        }
        return spent;
    };
    const qint64 ordinaryMs = start();
    ASSERT_GE(ordinaryMs, 0);

    // Beside them, PNGs whose decoder inflates far more than their pixels: ten compressed text
    // chunks of 7.99 MB each (drawn, its text never read; in an icon, refused), and image data
    // going on for 1 GB past the rows (refused). Each took seconds and hundreds of MB.
    const QByteArray tenTexts = testsupport::pngWithText(testsupport::blackPng({16, 16}, 8, 6),
                                                         "zTXt", 10, 7'990'000);
    const QByteArray icons[] = {
        testsupport::iconHolding(testsupport::blackPng({4000, 4000}, 16, 6), {0, 0}),
        testsupport::iconHolding(testsupport::blackPng({4000, 4000}, 16, 6), {0, 0}, true),
        testsupport::iconHolding(testsupport::blackPng({5700, 5700}, 8, 6), {0, 0}),
        testsupport::iconHolding(tenTexts, {16, 16}),
        tenTexts,
        testsupport::blackPng({16, 16}, 8, 2, 1'000'000'000),
        testsupport::blackPng({2000, 2000}, 8, 6, 1'000'000'000),
    };
    constexpr int kDrawn = 4; // the one drawn
    const QString folder = m_media.path() + "/static/cover";
    QDir().mkpath(folder);
    for (const QJsonValue& title : demoTitles()) {
        const int id = title["vod_id"].toString().toInt();
        if (id < 1001 || id > 1012)
            continue;
        const QString name = QFileInfo(title["vod_pic"].toString()).fileName();
        QFile out(folder + "/" + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(icons[id % 7]);
        iconNames.insert(name);
        if (id % 7 == kDrawn)
            drawnNames.insert(name);
    }
    ASSERT_EQ(iconNames.size(), 12);
    // The home's first page shows 1004 (an icon holding text) and 1012 (the PNG holding it)
    // among its first three posters, the third an ordinary one. Twice: each start fetches them
    // again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const qint64 iconsMs = start();
        ASSERT_GE(iconsMs, 0);
        RecordProperty("cpu_ms_ordinary", int(ordinaryMs));
        RecordProperty(round ? "cpu_ms_icons_again" : "cpu_ms_icons", int(iconsMs));
        EXPECT_LT(iconsMs, ordinaryMs + 2000)
            << "ordinary posters alone: " << ordinaryMs << " ms of CPU";
    }
    browseScreenshot("home-icon-posters-refused");
    EXPECT_GE(iconsSeen.size(), 1u);
    EXPECT_GE(drawnSeen.size(), 1u);
    for (const QUrl& url : iconsSeen)
        EXPECT_EQ(refusals(url), 1) << url.toString().toStdString() << "\n" << log.joined();
}

// Vector pictures as posters and as a banner, each served under a PNG's or a JPEG's name and
// type: the dashed paths whose numbers are apart by Unicode spaces (U+00A0, U+2003) and the width
// hidden behind a comment before its ':', which once passed as light and took a minute and
// gigabytes to draw, a plain SVG after an XML declaration, and an SVGZ. Each is refused before
// anything parses it (QtSvg would report the reference each names and never defines), with one
// line, and keeps its placeholder; every other poster on screen is drawn, and the bar's buttons
// still draw the program's own SVG icons.
TEST_F(HomePostersTest, VectorPicturesAreRefusedUnreadAndTheOthersDrawn) {
    const auto witnessed = [](QByteArray svg) {
        svg.replace("<svg ", "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" ");
        return svg.replace("</svg>", "<use xlink:href=\"#never-parsed\"/></svg>");
    };
    const QByteArray nbsp = "\xC2\xA0", emSpace = "\xE2\x80\x83";
    const QByteArray plain = witnessed(testsupport::circlesSvg(3, {246, 380}));
    // The home's first page shows 1012 and 1020 among its first three posters, and the banner;
    // the films' page 1001 to 1007.
    const std::map<QString, QByteArray> vectorCovers{
        {"1012", witnessed(testsupport::dashedPathSvg(1'300, {256, 396}, 2, 1, nbsp))}, // 13.5 KB
        {"1020", witnessed(testsupport::dashedPathSvg(580, {256, 396}, 2, 1, " ",
                                                      "stroke-width/**/:5000"))}, // 5 KB
        {"1001", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + plain},
        {"1003", testsupport::gzipped(plain)},
        {"1005", witnessed(testsupport::dashedPathSvg(1'000, {256, 396}, 2, 2, emSpace))},
    };
    const QString folder = m_media.path() + "/static/";
    QDir().mkpath(folder + "cover");
    QDir().mkpath(folder + "banner");
    QSet<QString> vectorNames{"changhe.png"};
    for (const QJsonValue& title : demoTitles()) {
        const auto it = vectorCovers.find(title["vod_id"].toString());
        if (it == vectorCovers.end())
            continue;
        const QString name = QFileInfo(title["vod_pic"].toString()).fileName();
        QFile out(folder + "cover/" + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(it->second);
        vectorNames.insert(name);
    }
    ASSERT_EQ(vectorNames.size(), 6);
    {
        QFile banner(folder + "banner/changhe.png");
        ASSERT_TRUE(banner.open(QIODevice::WriteOnly));
        banner.write(witnessed(testsupport::dashedPathSvg(1'000, {750, 300}, 2, 3, nbsp)));
    }

    testsupport::LogLines log;
    const ResidentGrowth growth;
    HomeViewController* tab = freshHome(growth);
    ASSERT_NE(tab, nullptr);
    const auto refusals = [&](const QUrl& url) {
        return log.lines().filter("refused").filter(url.toString()).size();
    };
    // The posters and banners of a page on screen.
    const auto picturesOn = [&](HomeChildViewController& page) {
        std::vector<std::shared_ptr<ImageView>> shown = postersOn(*page.view());
        for (const auto& banner : postersOn(*page.view(), "/static/banner/"))
            shown.push_back(banner);
        return shown;
    };
    // Until every one is drawn or refused (or, as it was, a vector picture is drawn or parsed).
    const auto settledOn = [&](HomeChildViewController& page) {
        if (log.has("never-parsed"))
            return true;
        const std::vector<std::shared_ptr<ImageView>> shown = picturesOn(page);
        bool all = !shown.empty();
        for (const auto& p : shown) {
            const bool vector = vectorNames.contains(QFileInfo(p->imageURL().path()).fileName());
            if (vector && !p->animatedImage().isNull())
                return true;
            all = all && (vector ? refusals(p->imageURL()) > 0 : !p->animatedImage().isNull());
        }
        return all;
    };
    int vectorsSeen = 0;
    for (const int index : {0, 1}) {
        tapView(*tab->segmentView()->titleLabelAt(index));
        HomeChildViewController& page = *tab->childVcArray()[std::size_t(index)];
        ASSERT_TRUE(waitWithin([&] { return !page.dataArray().empty(); }, growth));
        settle();
        ASSERT_TRUE(waitWithin([&] { return settledOn(page); }, growth));
        settle();
        const QImage shot =
            browseScreenshot(QStringLiteral("home-vector-pictures-refused-%1").arg(index));
        EXPECT_FALSE(log.has("never-parsed")) << log.joined();
        for (const auto& p : picturesOn(page)) {
            const QUrl url = p->imageURL();
            SCOPED_TRACE(url.toString().toStdString());
            if (!vectorNames.contains(QFileInfo(url.path()).fileName())) {
                EXPECT_TRUE(browsetest::showsItsPicture(shot, *p));
                continue;
            }
            ++vectorsSeen;
            EXPECT_TRUE(p->animatedImage().isNull());
            EXPECT_EQ(refusals(url), 1) << log.joined();
        }
        if (index == 0) {
            // The bar's buttons draw the program's SVG icons from its resources.
            SearchNavBarView& bar = page.searchNavView();
            for (kit::ui::Button* button :
                 {&bar.searchBtn(), &bar.siftBtn(), &bar.vipBtn(), &bar.shareBtn()}) {
                if (button->isHidden())
                    continue;
                const QRect at = pixels::frameOf(*button, shot);
                EXPECT_GT(pixels::inkIn(shot, at, shot.pixelColor(at.topLeft())), 20)
                    << "an icon drawn at " << at.x() << "," << at.y();
            }
        }
    }
    EXPECT_GE(vectorsSeen, 4) << "vector pictures on screen";
}

// Bands of five colours 12 pixels wide, across the columns [x0, x0 + width) of a panorama.
QImage panoramaPart(double x0, QSize size) {
    static const QRgb colours[] = {qRgb(250, 220, 60), qRgb(20, 40, 160), qRgb(200, 30, 40),
                                   qRgb(30, 170, 60), qRgb(240, 240, 240)};
    QImage img(size, QImage::Format_RGB888);
    for (int x = 0; x < size.width(); ++x) {
        const QRgb c = colours[int(std::floor((x0 + x) / 12)) % 5];
        for (int y = 0; y < size.height(); ++y)
            img.setPixel(x, y, c);
    }
    return img;
}

// A panorama of 60000 x 1000 as every poster: each card keeps only the part it shows, so the tour
// takes about what the demo's posters take, and each card draws that part sharp.
TEST_F(HomePostersTest, PanoramasKeepOnlyTheirVisiblePartAndAreDrawnSharp) {
    const QSizeF demoPoster(246, 380);
    qint64 demoGrowth = 0;
    {
        ResidentGrowth growth;
        ASSERT_GT(visitEveryPage(demoPoster, growth), 0);
        demoGrowth = growth.peak();
    }
    const QSize panorama(60000, 1000);
    {
        // Every row is the same: one row written a thousand times.
        QImage picture(panorama, QImage::Format_RGB888);
        const QImage row = panoramaPart(0, QSize(panorama.width(), 1));
        for (int y = 0; y < panorama.height(); ++y)
            std::copy_n(row.constScanLine(0), row.bytesPerLine(), picture.scanLine(y));
        const QByteArray png = pngOf(picture);
        ASSERT_LT(png.size(), 2 * kMiB);
        servePosters(png);
    }
    ResidentGrowth growth;
    const int posters = visitEveryPage(QSizeF(panorama), growth);
    ASSERT_GT(posters, 20);
    RecordProperty("peak_over_demo_mib", int((growth.peak() - demoGrowth) / kMiB));
    EXPECT_LT(growth.peak() - demoGrowth, 300 * kMiB)
        << posters << " posters; demo posters " << demoGrowth / kMiB << " MiB, panoramas "
        << growth.peak() / kMiB << " MiB";

    // Each card wholly on screen draws what aspect fill shows of the panorama: its centred part.
    auto* tab = dynamic_cast<HomeViewController*>(selectedNav().viewControllers().front().get());
    ASSERT_NE(tab, nullptr);
    settle();
    const QImage drawn = window->renderImage(2);
    browseScreenshot("home-posters-panorama");
    int compared = 0;
    for (const auto& poster : postersOn(*tab->childVcArray().back()->view())) {
        const QRectF onScreen = poster->convertRectTo(poster->bounds(), nullptr);
        if (!window->view()->bounds().contains(onScreen))
            continue;
        const QRect at = pixels::frameOf(*poster, drawn);
        const QSizeF b = poster->bounds().size();
        const double shownWidth = b.width() * panorama.height() / b.height();
        const QImage visible = panoramaPart((panorama.width() - shownWidth) / 2,
                                            QSize(int(std::ceil(shownWidth)), panorama.height()));
        poster->setImage(visible);
        settle();
        const QImage reference = window->renderImage(2);
        EXPECT_LT(testsupport::meanDifference(drawn.copy(at), reference.copy(at)), 8.0)
            << "card " << compared;
        ++compared;
    }
    EXPECT_GT(compared, 2);
}

} // namespace
