// The page of a 200-title column (25 grid sections of 8 posters) at 375 × 812 against the local
// backend started on a generated catalogue folder, every poster loaded first. Then the table is
// scrolled 4 points per frame from top to bottom and the window rendered into a QImage each
// frame; beside it the floor: the same frame's visible pictures and titles painted straight with
// QPainter at the same places. Prints the median and worst time per frame of both and their
// ratio, and the resident memory with all pictures loaded beside their decoded size.
//
//   taskset -c 0 build/bench/browse/velmora_bench_home_page
#include "BackendServer.h"
#include "ProcessMemory.h"
#include "app/VazAvaVud.h"
#include "browse/HomeChildViewController.h"
#include "kit/core/NestedWait.h"
#include "kit/core/Settings.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "net/NetConfig.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

using namespace kit::ui;

namespace {

// Keep this a multiple of kPerSection. makeCatalogue writes a section only when its list is full,
// and main waits for kTitles / kPerSection sections. With 203 titles the quotient would still be
// 25, and the last three titles would be in titles.json but in no section.
constexpr int kTitles = 200;
constexpr int kPerSection = 8;

void writeJson(const QString& path, const QJsonDocument& doc) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(doc.toJson(QJsonDocument::Compact));
}

// The demo catalogue with column 1 replaced by 200 titles in grid sections.
void makeCatalogue(const QString& dir) {
    const QString source = QStringLiteral(VELMORA_SOURCE_DIR "/tools/backend/data");
    // The copies come first because QFile::copy refuses to overwrite an existing file, while
    // writeJson truncates. So titles.json and sections.json are copied along with the rest and
    // replaced further down.
    for (const QString& name : QDir(source).entryList({"*.json"}))
        QFile::copy(source + "/" + name, dir + "/" + name);
    QFile in(source + "/titles.json");
    in.open(QIODevice::ReadOnly);
    QJsonArray titles = QJsonDocument::fromJson(in.readAll()).array();
    // Each generated title starts as a copy of the first real one, so it keeps every field that
    // the loop below does not set.
    const QJsonObject model = titles.first().toObject();
    QJsonArray sections;
    QJsonArray list;
    for (int i = 0; i < kTitles; ++i) {
        QJsonObject t = model;
        // main rebuilds the poster addresses from the same 5000 + i, so the two places have to
        // change together.
        const QString id = QString::number(5000 + i);
        t.insert("vod_id", id);
        t.insert("vod_name", QStringLiteral("片名%1").arg(i));
        t.insert("vod_pic", "{base}/static/cover/" + id + ".png");
        // The score runs through 40 values from 6.0 to 9.9 and starts again: title 47 gives 47 %
        // 40 = 7, hence "6.7".
        t.insert("vod_scroe", QString::number(6 + (i % 40) / 10.0, 'f', 1));
        titles.append(t);
        list.append(QJsonObject{{"vod_id", id}});
        // The number in the section's name is the count before the append, so names start at 0:
        // title 7 completes section 0 and title 199 completes section 24.
        if (list.size() == kPerSection) {
            sections.append(QJsonObject{{"type", QStringLiteral("分区%1").arg(sections.size())},
                                        {"parent_id", 0},
                                        {"show_id", "11"},
                                        {"pid", "1"},
                                        {"tag", "hot"},
                                        {"type_pic", "{base}/static/icon/hot.png"},
                                        {"is_ad", 0},
                                        {"ad_info", QJsonObject()},
                                        {"list", list}});
            list = QJsonArray();
        }
    }
    writeJson(dir + "/titles.json", QJsonDocument(titles));
    QFile sf(source + "/sections.json");
    sf.open(QIODevice::ReadOnly);
    QJsonObject all = QJsonDocument::fromJson(sf.readAll()).object();
    // Only the entry under "1" is replaced; the other columns keep their sections, and their
    // titles are still in titles.json because the new ones were appended to it.
    all.insert("1", sections);
    writeJson(dir + "/sections.json", QJsonDocument(all));
}

// What the floor has to paint for one frame. QImage shares its pixels, so collecting a picture
// does not copy them.
struct Drawn {
    std::vector<std::pair<QRectF, QImage>> pictures;
    std::vector<std::tuple<QRectF, QString, QFont, QColor>> texts;
};

// Walks the tree depth first, parents before children. A hidden or almost transparent view ends
// the walk for its whole subtree, but one off the screen does not, since a child may lie outside
// its parent's rectangle. Pictures and texts go to separate lists, so the floor paints all the
// pictures before the first text.
void collect(View& v, const QRectF& screen, Drawn& out) {
    if (v.isHidden() || v.alpha() < 0.01)
        return;
    const QRectF r = v.convertRectTo(v.bounds(), nullptr);
    if (auto* image = dynamic_cast<ImageView*>(&v);
        image && !image->image().isNull() && r.intersects(screen))
        out.pictures.emplace_back(r, image->image());
    if (auto* label = dynamic_cast<Label*>(&v);
        label && !label->text().isEmpty() && r.intersects(screen))
        out.texts.emplace_back(r, label->text(), label->font(), label->textColor());
    for (const auto& child : v.subviews())
        collect(*child, screen, out);
}

// Sorts its own copy, so the caller's samples keep their order. For an even count it takes the
// upper of the two middle values: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this must be set before
    // that. A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    // This has to follow QApplication, which on Unix sets the locale from the environment;
    // otherwise printf could write a decimal comma.
    std::setlocale(LC_NUMERIC, "C");

    QTemporaryDir data;
    makeCatalogue(data.path());
    backend::BackendOptions options;
    options.dataDir = data.path();
    backend::BackendServer server(options);
    if (server.start(0) <= 0) {
        std::fprintf(stderr, "backend did not start\n");
        return 1;
    }
    NetConfig::setFallbackHostOverride(server.baseUrl());
    kit::Settings::standard().setValue("hostUrls", QJsonArray{server.baseUrl()});
    VazAvaVud::defaultObj().setNetType(3);

    Screen::setDefaultSize(QSize(375, 812));
    Window window(QSize(375, 812));
    window.makeKey();
    auto page = std::make_shared<HomeChildViewController>();
    page->setCategoryIndex(1); // a fresh application root: no play history, so no bar
    auto nav = std::make_shared<NavigationController>(page);
    ViewController::setRootViewController(window, nav);
    // The sections arrive through the event loop, so the table's height means nothing until all 25
    // are there. The layout below must then run before contentSize() is read.
    kit::waitUntil([&] { return page->dataArray().size() == kTitles / kPerSection; }, 20'000);
    QCoreApplication::processEvents();
    TableView& table = page->tableView();
    table.layoutIfNeeded();
    // The largest scroll offset, at which the last row touches the bottom edge: content 5000
    // points high in a table of 800 gives 4200.
    const double end = table.contentSize().height() - table.bounds().height();

    // Every poster loaded: a pass down the table, waiting for the pictures of each screen.
    std::vector<QUrl> urls;
    for (int i = 0; i < kTitles; ++i)
        urls.emplace_back(server.baseUrl() + "/static/cover/" + QString::number(5000 + i) + ".png");
    // The bound goes one step past the end and the offset is clamped, so the bottom is visited
    // whatever the height: with end at 1000 the offsets are 0, 400, 800 and 1000. A step is less
    // than the window's height, so consecutive screens overlap.
    for (double y = 0; y <= end + 400; y += 400) {
        table.setContentOffset(QPointF(0, std::min(y, end)));
        window.view()->layoutIfNeeded();
        kit::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                std::vector<ImageView*> pending;
                // A std::function because the lambda calls itself. Image views without a valid URL
                // are passed over: they have no picture to wait for and would keep the list from
                // ever becoming empty.
                std::function<void(View&)> walk = [&](View& v) {
                    if (auto* iv = dynamic_cast<ImageView*>(&v);
                        iv && iv->imageURL().isValid() &&
                        ImageCache::shared().cachedImage(iv->imageURL()).isNull())
                        pending.push_back(iv);
                    for (const auto& c : v.subviews())
                        walk(*c);
                };
                walk(*window.view());
                return pending.empty();
            },
            10'000);
    }
    qint64 decoded = 0;
    for (const QUrl& u : urls)
        decoded += ImageCache::shared().cachedImage(u).byteCost();
    // Read before the timing loop, so that the frames rendered there and the collected samples are
    // not counted as the page's memory.
    const long rss = bench::residentKilobytes();

    std::vector<double> kit, floor;
    const QRectF screen(0, 0, 375, 812);
    int frames = 0;
    // At 4 points a frame, the limit of 2000 frames covers the first 8000 points of scrolling; a
    // longer column is measured only that far.
    for (double y = 0; y <= end && frames < 2000; y += 4, ++frames) {
        QElapsedTimer t;
        t.start();
        // The offset changes after the timer has started, so whatever the table does in response
        // counts towards the page's frame.
        table.setContentOffset(QPointF(0, y));
        const QImage shot = window.renderImage(1);
        kit.push_back(t.nsecsElapsed() / 1e6);

        // Collected between the two measurements, so the walk through the views is charged to
        // neither.
        Drawn d;
        collect(*window.view(), screen, d);
        t.restart();
        // Creating and clearing the image belong to the floor's time, as does setting up the
        // painter.
        QImage image(QSize(375, 812), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const auto& [r, img] : d.pictures)
            p.drawImage(r, img);
        for (const auto& [r, text, font, colour] : d.texts) {
            p.setFont(font);
            p.setPen(colour);
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        // Ends the painting before the clock is read, so that all of the painter's work is in the
        // sample.
        p.end();
        floor.push_back(t.nsecsElapsed() / 1e6);
    }
    const double km = median(kit), fm = median(floor);
    std::printf("frames %d (4 points each, %.0f points of content)\n", frames,
                table.contentSize().height());
    std::printf("page frame: median %.2f ms, worst %.2f ms\n", km,
                *std::max_element(kit.begin(), kit.end()));
    std::printf("floor frame: median %.2f ms, worst %.2f ms\n", fm,
                *std::max_element(floor.begin(), floor.end()));
    std::printf("ratio (median): %.2f (goal <= 3)\n", fm > 0 ? km / fm : 0.0);
    std::printf("resident memory %.1f MiB with %d posters loaded; their decoded size %.1f MiB\n",
                rss / 1024.0, kTitles, decoded / 1048576.0);
    // Takes the controllers off the window while everything is still alive. Locals are destroyed
    // in reverse order, so nav and page would otherwise let go of their controllers before the
    // window goes.
    ViewController::setRootViewController(window, nullptr);
    return 0;
}
