// The image cache against a media server on 127.0.0.1 serving pictures whose decode is heavy:
// headers read as their decoders read them (a stray byte before a JPEG's frame header, a JPEG the
// reader decodes at an eighth of a huge canvas, and every seed of the judge's fuzz target), and
// pictures whose decode takes long, or icons holding huge pictures, which never keep small pictures
// waiting.
#include "kit/ui/AnimatedImage.h"
#include "kit/ui/DecodeJudge.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/Resources.h"
#include "support/HeavyPictures.h"
#include "support/LogLines.h"
#include "support/PictureKinds.h"
#include "support/ResidentGrowth.h"
#include "support/TestMediaServer.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using kit::ui::AnimatedImage;
using kit::ui::ImageCache;
using testsupport::kMiB;
using testsupport::ResidentGrowth;

// Pictures served from a folder of their own, and a cache of its own.
struct HeavyPictureServer {
    QTemporaryDir dir;
    std::optional<testsupport::TestMediaServer> server;
    std::unique_ptr<ImageCache> cache;

    HeavyPictureServer() {
        QDir().mkpath(dir.filePath("www"));
        server.emplace(dir.filePath("www").toStdString());
        cache = std::make_unique<ImageCache>(dir.filePath("cache"));
    }
    QUrl serve(const QString& name, const QByteArray& bytes) {
        QFile out(dir.filePath("www/" + name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl(QString::fromStdString(server->url("/" + name.toStdString())));
    }
};

// Runs the event loop until `done`, `seconds` pass (network I/O and decoding, not timed
// behaviour) or resident memory grew by 1 GiB.
bool waitFor(const std::function<bool()>& done, const ResidentGrowth& growth, int seconds = 30) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < seconds * 1000 && growth.now() < 1024 * kMiB)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A poster's box: 246 x 380 points at two pixels a point.
QSize posterBox() {
    return ImageCache::pixelBox(QSizeF(246, 380), 2);
}

} // namespace

// Each picture through the cache for a poster's box is refused, or decoded taking no more than
// the decoded bound, as the judge says: among them the shapes whose decoders once allocated past
// the judgement (a progressive JPEG behind a stray byte, whose coefficients went uncounted; a
// baseline JPEG of 45000 x 45000, decoded at an eighth before scaling), pictures whose work was
// judged on the wrong thing (an SVG of one path drawn in tiny dashes, judged on its tags; a
// progressive JPEG of tens of thousands of scans, judged on its pixels), the fuzz target's seeds,
// and the program's own icons: from an address they are vector pictures like any other, and are
// refused; from the program's resources they are still drawn.
TEST(DecodeBounds, PicturesAreRefusedOrDecodedWithinTheBoundAsTheJudgeSays) {
    // What becomes of a picture: refused, decoded, or (a fuzz seed, often damaged past its
    // header) never decoded where the judge refuses.
    enum class Outcome { Refused, Decoded, NotPastTheJudge };
    struct Case {
        std::string name;
        QByteArray bytes;
        Outcome outcome;
    };
    std::vector<Case> cases;
    const QImage small = testsupport::stripes({64, 64}, 4);
    const QByteArray progressive =
        testsupport::encodedAs(small.convertToFormat(QImage::Format_Grayscale8),
                               testsupport::PictureKind::ProgressiveJpeg);
    const QByteArray baseline =
        testsupport::encodedAs(small, testsupport::PictureKind::BaselineJpeg);
    cases.push_back({"progressive grey JPEG of 15000 x 15000 behind a stray byte",
                     testsupport::jpegAnnouncing(progressive, {15000, 15000}, 1),
                     Outcome::Refused});
    cases.push_back({"progressive grey JPEG of 8000 x 8000 behind a stray byte",
                     testsupport::jpegAnnouncing(progressive, {8000, 8000}, 1), Outcome::Refused});
    cases.push_back({"progressive grey JPEG of 8000 x 8000 behind fill bytes",
                     [&] {
                         QByteArray b = testsupport::jpegAnnouncing(progressive, {8000, 8000});
                         const qsizetype at = b.indexOf("\xFF\xC2");
                         b.insert(at, QByteArray("\xFF\xFF\xFF", 3));
                         return b;
                     }(),
                     Outcome::Refused});
    cases.push_back({"baseline JPEG of 45000 x 45000",
                     testsupport::jpegAnnouncing(baseline, {45000, 45000}), Outcome::Refused});
    cases.push_back({"baseline JPEG of 8000 x 8000",
                     testsupport::jpegAnnouncing(baseline, {8000, 8000}), Outcome::Decoded});
    // One path of random segments in dashes of 0.3 at a poster's size: 2 s and 39 MB for 6 KB,
    // 48 s and 708 MB for 124 KB, each once judged light. No vector picture is decoded from an
    // address, however light.
    cases.push_back({"SVG of a dashed path of 700 segments (6 KB)",
                     testsupport::dashedPathSvg(700, {256, 396}), Outcome::Refused});
    cases.push_back({"SVG of a dashed path of 14000 segments (124 KB)",
                     testsupport::dashedPathSvg(14'000, {256, 396}), Outcome::Refused});
    cases.push_back({"SVG of a dashed path of 20 segments",
                     testsupport::dashedPathSvg(20, {256, 396}), Outcome::Refused});
    // One DC scan and many AC scans of a grey 2048 x 2048 picture: 8 s for 20,000 scans, 20 s for
    // 60,000 (1 MB), each once judged at its pixels alone. Ten scans decode at once, as does the
    // same picture as Qt writes it progressive.
    cases.push_back({"progressive JPEG of 60000 scans (1 MB)",
                     testsupport::progressiveJpegOfScans({2048, 2048}, 60'000), Outcome::Refused});
    cases.push_back({"progressive JPEG of 20000 scans",
                     testsupport::progressiveJpegOfScans({2048, 2048}, 20'000), Outcome::Refused});
    cases.push_back({"progressive JPEG of 10 scans",
                     testsupport::progressiveJpegOfScans({2048, 2048}, 10), Outcome::Decoded});
    cases.push_back({"progressive JPEG of 2048 x 2048 as Qt writes it",
                     testsupport::encodedAs(testsupport::stripes({2048, 2048}, 4),
                                            testsupport::PictureKind::ProgressiveJpeg),
                     Outcome::Decoded});
    const QDir seeds(QStringLiteral(VELMORA_TEST_SOURCE_DIR) + "/fuzz/corpus/fuzz_picture_judge");
    for (const QString& name : seeds.entryList(QDir::Files)) {
        QFile in(seeds.filePath(name));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        cases.push_back({"seed " + name.toStdString(), in.readAll(), Outcome::NotPastTheJudge});
    }
    const QDir icons(QStringLiteral(VELMORA_TEST_SOURCE_DIR) + "/resources/images");
    for (const QString& name : icons.entryList({"*.svg"}, QDir::Files)) {
        QFile in(icons.filePath(name));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        cases.push_back({"icon " + name.toStdString(), in.readAll(), Outcome::Refused});
        EXPECT_FALSE(kit::ui::Resources::image(name, 2).isNull()) << name.toStdString();
    }
    ASSERT_GT(cases.size(), 10u);

    HeavyPictureServer pictures;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        ASSERT_LT(c.bytes.size(), 2 * kMiB) << "a small file";
        const QUrl url = pictures.serve(QStringLiteral("p%1").arg(i), c.bytes);
        ResidentGrowth growth;
        std::optional<bool> decoded;
        pictures.cache->load(url, posterBox(), [&](const AnimatedImage& image, const QString&) {
            decoded = !image.isNull();
        });
        ASSERT_TRUE(waitFor([&] { return decoded.has_value(); }, growth));
        // The bound, a band of rows and the allocator's slack (and AddressSanitizer's quarantine).
#if defined(__SANITIZE_ADDRESS__)
        constexpr qint64 kSlack = 96 * kMiB;
#else
        constexpr qint64 kSlack = 16 * kMiB;
#endif
        EXPECT_LT(growth.peak(), AnimatedImage::kMaxDecodedBytes + kSlack)
            << "up " << growth.peak() / kMiB << " MiB";
        const bool allowed = kit::ui::judgeDecode(c.bytes, posterBox()).allowed;
        if (c.outcome == Outcome::NotPastTheJudge)
            EXPECT_TRUE(allowed || !*decoded);
        else
            EXPECT_EQ(*decoded, c.outcome == Outcome::Decoded);
    }
}

// Pictures that take long to decode, asked for first, never keep small ones waiting: every small
// picture is shown while a slow one is still decoding. Pictures past the work bounds (an SVG of
// 200,000 translucent circles, an RGB PNG of 20000 x 20000) are refused from their documents and
// headers, without decoding.
TEST(DecodeBounds, SlowPicturesNeverHoldSmallOnes) {
    HeavyPictureServer pictures;
    ResidentGrowth growth;
    // Within the bounds, about a second of decoding each.
    const QByteArray slowPng = testsupport::blackPng({8000, 8000});
    std::vector<QUrl> slow;
    for (int i = 0; i < 4; ++i)
        slow.push_back(pictures.serve(QStringLiteral("slow%1.png").arg(i), slowPng));
    const QUrl circles =
        pictures.serve("circles.svg", testsupport::circlesSvg(200'000, {600, 900}));
    const QUrl huge = pictures.serve("huge.png", testsupport::blackPng({20000, 20000}));
    std::vector<QUrl> small;
    for (int i = 0; i < 8; ++i)
        small.push_back(
            pictures.serve(QStringLiteral("small%1.png").arg(i),
                           testsupport::encodedAs(testsupport::stripes({200, 300}, 4 + i),
                                                  testsupport::PictureKind::TruecolourPng)));

    enum class Kind { Slow, Small, Refused };
    std::map<QString, bool> done; // by URL: shown or not
    int slowDone = 0, smallDone = 0, slowDoneWhenSmallDone = -1;
    const auto load = [&](const QUrl& url, Kind kind) {
        pictures.cache->load(url, posterBox(),
                             [&, url, kind](const AnimatedImage& image, const QString&) {
                                 done[url.toString()] = !image.isNull();
                                 if (kind == Kind::Slow)
                                     ++slowDone;
                                 else if (kind == Kind::Small && ++smallDone == int(small.size()))
                                     slowDoneWhenSmallDone = slowDone;
                             });
    };
    for (const QUrl& url : slow)
        load(url, Kind::Slow);
    load(circles, Kind::Refused);
    load(huge, Kind::Refused);
    // The small ones come once the slow ones are on their way.
    ASSERT_TRUE(waitFor([&] { return pictures.server->requestCount() >= 6; }, growth));
    for (const QUrl& url : small)
        load(url, Kind::Small);
    ASSERT_TRUE(waitFor([&] { return smallDone == int(small.size()); }, growth))
        << smallDone << " small pictures shown, " << slowDone << " slow ones";
    EXPECT_LT(slowDoneWhenSmallDone, int(slow.size()))
        << "every slow picture was decoded before the small ones were shown";
    for (const QUrl& url : small)
        EXPECT_TRUE(done[url.toString()]) << url.toString().toStdString();
    ASSERT_TRUE(waitFor(
        [&] { return done.count(circles.toString()) && done.count(huge.toString()); }, growth));
    EXPECT_FALSE(done[circles.toString()]);
    EXPECT_FALSE(done[huge.toString()]);
    ASSERT_TRUE(waitFor([&] { return slowDone == int(slow.size()); }, growth));
    for (const QUrl& url : slow)
        EXPECT_TRUE(done[url.toString()]) << url.toString().toStdString();
}

// Icons (ICO and CUR) whose directory lists 256 x 256 and whose one entry holds a PNG of 4000 x
// 4000 at 16 bits a channel (or of 5700 x 5700 at 8), as a hostile server serves them for covers:
// each was decoded whole on the lane of light pictures, 2 to 4 s and over 120 MB apiece, and the
// ordinary pictures asked for after them waited. Each is refused from its entry's header, logged
// once however often it is asked for, and the ordinary pictures show for no more of this process's
// CPU than they take alone (CPU time, not wall time: the figure holds with every CPU busy, and each
// decode of an icon adds seconds to it).
TEST(DecodeBounds, IconsHoldingHugePicturesNeverHoldOrdinaryOnes) {
    HeavyPictureServer pictures;
    testsupport::LogLines log;
    const QByteArray icons[] = {
        testsupport::iconHolding(testsupport::blackPng({4000, 4000}, 16, 6), {0, 0}),
        testsupport::iconHolding(testsupport::blackPng({4000, 4000}, 16, 6), {0, 0}, true),
        testsupport::iconHolding(testsupport::blackPng({5700, 5700}, 8, 6), {0, 0}),
    };
    std::vector<QUrl> iconUrls;
    for (int i = 0; i < 6; ++i)
        iconUrls.push_back(pictures.serve(QStringLiteral("icon%1.png").arg(i), icons[i % 3]));
    // Two sets of the same ordinary pictures at addresses of their own.
    const auto ordinarySet = [&](const QString& set) {
        std::vector<QUrl> urls;
        for (int i = 0; i < 6; ++i)
            urls.push_back(
                pictures.serve(QStringLiteral("%1%2.png").arg(set).arg(i),
                               testsupport::encodedAs(testsupport::stripes({400, 600}, 4 + i),
                                                      testsupport::PictureKind::TruecolourPng)));
        return urls;
    };
    const auto cpuMs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
    };
    std::map<QString, bool> done; // by URL: shown or not
    const auto load = [&](const QUrl& url) {
        pictures.cache->load(url, posterBox(),
                             [&, url](const AnimatedImage& image, const QString&) {
                                 done[url.toString()] = !image.isNull();
                             });
    };
    const auto allDone = [&](const std::vector<QUrl>& urls) {
        return std::all_of(urls.begin(), urls.end(),
                           [&](const QUrl& url) { return done.count(url.toString()) > 0; });
    };
    // The CPU time until `urls` are each shown or refused, every one asked for after `before`.
    const auto cpuUntilDone = [&](const std::vector<QUrl>& before, const std::vector<QUrl>& urls) {
        const ResidentGrowth growth;
        const qint64 start = cpuMs();
        for (const QUrl& url : before)
            load(url);
        for (const QUrl& url : urls)
            load(url);
        EXPECT_TRUE(waitFor([&] { return allDone(before) && allDone(urls); }, growth));
        EXPECT_LT(growth.peak(), 64 * kMiB) << "up " << growth.peak() / kMiB << " MiB";
        return cpuMs() - start;
    };

    const qint64 aloneMs = cpuUntilDone({}, ordinarySet("alone"));
    const std::vector<QUrl> beside = ordinarySet("beside");
    const qint64 besideMs = cpuUntilDone(iconUrls, beside);
    RecordProperty("cpu_ms_alone", int(aloneMs));
    RecordProperty("cpu_ms_beside_icons", int(besideMs));
    EXPECT_LT(besideMs, aloneMs + 1000) << "alone: " << aloneMs << " ms of CPU";
    for (const QUrl& url : beside)
        EXPECT_TRUE(done[url.toString()]) << url.toString().toStdString();
    // Asked for again, each icon is fetched and refused again, without another line.
    done.clear();
    const qint64 againMs = cpuUntilDone(iconUrls, {});
    EXPECT_LT(againMs, 1000);
    for (const QUrl& url : iconUrls) {
        EXPECT_FALSE(done[url.toString()]) << url.toString().toStdString();
        EXPECT_EQ(log.lines().filter("refused").filter(url.toString()).size(), 1)
            << url.toString().toStdString() << "\n"
            << log.joined();
    }
}

// Pictures whose decoder inflates or copies far more than their pixels, through the cache for a
// poster's box. PNGs: compressed text chunks (each 7.8 KB inflating to 7.99 MB, libpng's most for
// one chunk; ten took 4.7 s and 433 MB for a 16 x 16 picture judged light), on the 8-bit path, the
// 16-bit one read by rows and inside an icon; image data going on past the last row (1 GB of zeros
// took 2.8 s), also where the rows compress so well that the file stays shorter than the rows.
// JPEGs of 16 MB of comments, of Exif segments or of an ICC profile (16 x 16 pictures that took
// 0.7 to 1.4 s and 48 to 79 MB), also between a progressive picture's scans; a TIFF whose
// description is 16 MB (1 s, 32 MB). And ordinary pictures with a little text or metadata. Each is
// refused, with its reason logged, or drawn within a bound of this process's CPU time and memory
// (beside what fetching its bytes takes), and what is drawn is the picture.
TEST(DecodeBounds, PicturesAreJudgedByAllTheirDecodersInflateAndCopy) {
    enum class Outcome { Refused, Drawn, DrawnOrRefused };
    struct Case {
        std::string name;
        QByteArray bytes;
        Outcome outcome;
        QSize size = {16, 16};
        QString logged = {}; // in the refusal's log line: its reason
    };
    constexpr qint64 kMostText = 7'990'000;
    const QByteArray rgb8 = testsupport::blackPng({16, 16});
    const QByteArray rgba16 = testsupport::blackPng({16, 16}, 16, 6);
    std::vector<Case> cases;
    for (const char* type : {"zTXt", "iTXt"})
        for (const int n : {1, 10, 40}) {
            const std::string kind = std::to_string(n) + " " + type;
            cases.push_back({"8-bit RGB, " + kind,
                             testsupport::pngWithText(rgb8, type, n, kMostText), Outcome::Drawn});
            cases.push_back({"16-bit RGBA by rows, " + kind,
                             testsupport::pngWithText(rgba16, type, n, kMostText), Outcome::Drawn});
            cases.push_back({"ICO holding a 16-bit PNG with " + kind,
                             testsupport::iconHolding(
                                 testsupport::pngWithText(rgba16, type, n, kMostText), {16, 16}),
                             Outcome::Refused,
                             {16, 16},
                             "text"});
        }
    for (const qint64 mb : {1, 64, 1000}) {
        const std::string past = std::to_string(mb) + " MB of zeros past the rows";
        cases.push_back({"8-bit RGB, " + past,
                         testsupport::blackPng({16, 16}, 8, 2, mb * 1'000'000),
                         mb == 1 ? Outcome::DrawnOrRefused : Outcome::Refused,
                         {16, 16},
                         "image data"});
        cases.push_back({"16-bit RGBA by rows, " + past,
                         testsupport::blackPng({16, 16}, 16, 6, mb * 1'000'000),
                         mb == 1 ? Outcome::DrawnOrRefused : Outcome::Refused,
                         {16, 16},
                         "image data"});
    }
    cases.push_back(
        {"ICO holding a PNG with 1000 MB of zeros past its rows",
         testsupport::iconHolding(testsupport::blackPng({16, 16}, 8, 6, 1'000'000'000), {16, 16}),
         Outcome::Refused});
    // 16 MB of rows in 16 KB: the 1 GB past them is shorter than the rows.
    cases.push_back({"8-bit RGBA 2000 x 2000, 1000 MB of zeros past the rows",
                     testsupport::blackPng({2000, 2000}, 8, 6, 1'000'000'000),
                     Outcome::Refused,
                     {2000, 2000},
                     "image data"});
    const QImage picture =
        testsupport::stripes({200, 300}, 4).convertToFormat(QImage::Format_ARGB32);
    QByteArray ordinary = testsupport::writtenBy(picture, "png");
    ordinary = testsupport::pngWithText(ordinary, "tEXt", 3, 40);
    ordinary = testsupport::pngWithText(ordinary, "zTXt", 1, 2000);
    ordinary = testsupport::pngWithText(ordinary, "iTXt", 1, 3000);
    cases.push_back(
        {"ordinary PNG with five small text chunks", ordinary, Outcome::Drawn, {200, 300}});
    const QImage picture16 = picture.convertToFormat(QImage::Format_RGBA64);
    cases.push_back(
        {"ordinary 16-bit PNG with a small text chunk",
         testsupport::pngWithText(testsupport::writtenBy(picture16, "png"), "zTXt", 1, 2000),
         Outcome::Drawn,
         {200, 300}});

    // JPEGs and a TIFF as large as a picture may be, nearly all of it metadata.
    constexpr qint64 kMetadata = 16'000'000;
    const QImage small = testsupport::stripes({16, 16}, 4);
    const QByteArray jpeg = testsupport::encodedAs(small, testsupport::PictureKind::BaselineJpeg);
    cases.push_back({"JPEG of 16 MB of comments",
                     testsupport::jpegWithSegments(jpeg, 0xFE, "Comment: ", kMetadata),
                     Outcome::Drawn});
    cases.push_back(
        {"JPEG of 16 MB of Exif segments",
         testsupport::jpegWithSegments(jpeg, 0xE1, QByteArray("Exif\0\0MM", 8), kMetadata),
         Outcome::Drawn});
    cases.push_back(
        {"JPEG of a 16 MB ICC profile",
         testsupport::jpegWithSegments(jpeg, 0xE2, QByteArray("ICC_PROFILE\0", 12), kMetadata),
         Outcome::Drawn});
    const QByteArray progressive = testsupport::encodedAs(
        testsupport::stripes({64, 64}, 4), testsupport::PictureKind::ProgressiveJpeg);
    QByteArray betweenScans = progressive;
    for (int i = 0; i < 240; ++i)
        betweenScans =
            testsupport::jpegWithSegmentBetweenScans(betweenScans, 0xFE, QByteArray(65000, 'a'));
    cases.push_back({"progressive JPEG with 16 MB of comments between its scans",
                     betweenScans,
                     Outcome::Drawn,
                     {64, 64}});
    cases.push_back({"TIFF of a 16 MB description",
                     testsupport::tiffWithTag({16, 16}, 270, 2, QByteArray(kMetadata, 'a')),
                     Outcome::Refused,
                     {16, 16},
                     "tags"});
    cases.push_back({"TIFF of 16 MB of XMP",
                     testsupport::tiffWithTag({16, 16}, 700, 7, QByteArray(kMetadata, 'a')),
                     Outcome::Refused,
                     {16, 16},
                     "tags"});
    cases.push_back({"ordinary TIFF with a short description",
                     testsupport::tiffWithTag({16, 16}, 270, 2, "a poster"), Outcome::Drawn});

    const auto cpuMs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
    };
    const auto threadCpuMs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
    };
    HeavyPictureServer pictures;
    testsupport::LogLines log;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.bytes.size(), AnimatedImage::kMaxEncodedBytes);
#if defined(__SANITIZE_ADDRESS__)
        constexpr qint64 kMostMs = 1000, kMostBytes = 96 * kMiB;
#else
        constexpr qint64 kMostMs = 300, kMostBytes = 24 * kMiB;
#endif
        // Judged and decoded as the cache does, on this thread: its CPU time and memory alone.
        {
            const ResidentGrowth growth;
            const qint64 before = threadCpuMs();
            const kit::ui::DecodeJudgement judged = kit::ui::judgeDecode(c.bytes, posterBox());
            const AnimatedImage image =
                AnimatedImage::decodeJudged(c.bytes, judged, 1, posterBox(), kit::ui::BoxFit::Cover,
                                            AnimatedImage::kMaxDecodedBytes);
            const qint64 spent = threadCpuMs() - before;
            EXPECT_LT(spent, kMostMs) << "judged and decoded on its own";
            EXPECT_LT(growth.peak(), kMostBytes)
                << "judged and decoded on its own: up " << growth.peak() / kMiB << " MiB";
        }
        const QUrl url = pictures.serve(QStringLiteral("picture%1").arg(i), c.bytes);
        ResidentGrowth growth;
        const qint64 before = cpuMs();
        std::optional<AnimatedImage> shown;
        pictures.cache->load(url, posterBox(),
                             [&](const AnimatedImage& image, const QString&) { shown = image; });
        ASSERT_TRUE(waitFor([&] { return shown.has_value(); }, growth));
        const qint64 spent = cpuMs() - before;
        // Fetching the bytes takes time and a few copies of them (the server's, the reply's, the
        // cache's file): up to 60 ms of CPU a MiB on a machine kept busy (30 on a quiet one).
        const qint64 fetchMs = 60 * c.bytes.size() / kMiB;
        EXPECT_LT(spent, kMostMs + fetchMs) << "through the cache";
        EXPECT_LT(growth.peak(), kMostBytes + 3 * c.bytes.size())
            << "through the cache: up " << growth.peak() / kMiB << " MiB";
        if (c.outcome != Outcome::DrawnOrRefused) {
            EXPECT_EQ(!shown->isNull(), c.outcome == Outcome::Drawn);
        }
        if (!shown->isNull()) {
            EXPECT_EQ(shown->first().size(), c.size);
        } else if (!c.logged.isEmpty()) {
            const QStringList lines = log.lines().filter("refused").filter(url.toString());
            ASSERT_EQ(lines.size(), 1) << log.joined();
            EXPECT_TRUE(lines.first().contains(c.logged)) << lines.first().toStdString();
        }
    }
    // What is drawn of a PNG with text is what is drawn of it without.
    const AnimatedImage withText = AnimatedImage::decode(ordinary);
    ASSERT_FALSE(withText.isNull());
    EXPECT_EQ(withText.first(), picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // And of a JPEG with a comment, Exif and an ICC profile of a display, what is drawn of it
    // without them, in the colour space the profile names.
    const QByteArray plainJpeg = testsupport::encodedAs(testsupport::stripes({200, 300}, 4),
                                                        testsupport::PictureKind::BaselineJpeg);
    QByteArray withMetadata = testsupport::jpegWithSegmentBetweenScans(
        plainJpeg, 0xE2,
        QByteArray("ICC_PROFILE\0\1\1", 14) + QColorSpace(QColorSpace::DisplayP3).iccProfile());
    withMetadata = testsupport::jpegWithSegmentBetweenScans(
        withMetadata, 0xE1, QByteArray("Exif\0\0MM\0\x2a\0\0\0\x08\0\0\0\0\0\0", 20));
    withMetadata = testsupport::jpegWithSegmentBetweenScans(withMetadata, 0xFE, "Title: a poster");
    for (const QSize box : {QSize(), posterBox()}) {
        const AnimatedImage drawn = AnimatedImage::decode(withMetadata, 1, box);
        const AnimatedImage plain = AnimatedImage::decode(plainJpeg, 1, box);
        ASSERT_FALSE(drawn.isNull());
        QImage pixels = drawn.first();
        pixels.setColorSpace(plain.first().colorSpace());
        EXPECT_EQ(pixels, plain.first()) << testsupport::meanDifference(pixels, plain.first());
        EXPECT_EQ(drawn.first().colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    }
}
