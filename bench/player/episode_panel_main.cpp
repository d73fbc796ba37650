// Opens the episode panel of a 1,000-episode title (play mode: twenty range tabs, pages of fifty)
// and draws its first frame; beside it, in the same run, a plain kit collection of 1,000 cells of
// the same size and grid with a label each, drawn the same way. Reports the median of each and
// their ratio. Goal: the panel at most 1.5 times the plain collection, and under 16 ms.
//
// Usage: velmora_bench_episode_panel [rounds]   (QT_QPA_PLATFORM=offscreen is set when unset)
#include "kit/ui/CollectionView.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewRenderer.h"
#include "model/MediaModel.h"
#include "player/AllSelectCollectView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

namespace {

constexpr double kW = 375, kH = 812;
constexpr double kPanelTop = kW * 9 / 16 + 44;
constexpr double kPanelH = kH - kPanelTop - 34;

model::MediaModelPtr bigTitle() {
    auto model = std::make_shared<model::MediaModel>();
    for (int i = 1; i <= 1000; ++i) {
        auto e = std::make_shared<model::CollectionModel>();
        e->title = QStringLiteral("第%1集").arg(i);
        e->url = QStringLiteral("http://127.0.0.1/p/%1.m3u8").arg(i);
        e->downUrl = QStringLiteral("http://127.0.0.1/d/%1.m3u8").arg(i);
        model->play_urls.push_back(e);
    }
    return model;
}

// The floor: a cell with a label, in a vertical grid like one page of the panel.
class PlainCell : public kit::ui::CollectionViewCell {
public:
    explicit PlainCell(const QString& id) : kit::ui::CollectionViewCell(id) {
        setBackgroundColor(QColor("#f3f3f3"));
        setCornerRadius(6);
        setClipsToBounds(true);
        label = std::make_shared<kit::ui::Label>();
        label->setFont(kit::ui::Fonts::named("PingFangSC-Regular", 14));
        label->setTextAlignment(Qt::AlignHCenter);
        contentView().addSubview(label);
    }
    void layoutSubviews() override {
        kit::ui::CollectionViewCell::layoutSubviews();
        label->setFrame(QRectF(QPointF(0, 0), bounds().size()));
    }
    std::shared_ptr<kit::ui::Label> label;
};

struct PlainSource : kit::ui::CollectionViewDataSource {
    model::MediaModelPtr model;
    int numberOfItemsInSection(kit::ui::CollectionView&, int) override {
        return int(model->play_urls.size());
    }
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView& view, kit::ui::IndexPath ip) override {
        auto cell = std::static_pointer_cast<PlainCell>(view.dequeueReusableCell("plain", ip));
        cell->label->setText(model->play_urls[ip.row]->title);
        return cell;
    }
};

double openPanel(const model::MediaModelPtr& title) {
    QElapsedTimer timer;
    timer.start();
    auto root = kit::ui::View::make(QRectF(0, 0, kW, kH));
    root->setBackgroundColor(Qt::white);
    auto panel = std::make_shared<AllSelectCollectView>(QRectF(0, kPanelTop, kW, kPanelH));
    panel->setModel(title);
    panel->setIsDown(false);
    panel->setCurPlayTitle(QStringLiteral("第1集"));
    root->addSubview(panel);
    const QImage frame = kit::ui::ViewRenderer::render(*root, 2);
    const double ms = timer.nsecsElapsed() / 1e6;
    // The frame must hold the page's episode cells, not an empty panel.
    const auto pages = panel->collectionView()->visibleCells();
    const auto* page =
        pages.empty() ? nullptr : dynamic_cast<AllSelectContentCollectionViewCell*>(pages[0].get());
    if (frame.isNull() || !page || page->collectionView().visibleCells().size() < 18)
        std::fprintf(stderr, "the panel's first frame lacks its cells\n");
    return ms;
}

double openPlain(const model::MediaModelPtr& title) {
    QElapsedTimer timer;
    timer.start();
    auto root = kit::ui::View::make(QRectF(0, 0, kW, kH));
    root->setBackgroundColor(Qt::white);
    kit::ui::CollectionViewFlowLayout layout;
    layout.minimumLineSpacing = 9;
    layout.minimumInteritemSpacing = 5;
    layout.itemSize = QSizeF((kW - 20 - 30) / 3, 54);
    auto grid = std::make_shared<kit::ui::CollectionView>(
        QRectF(10, kPanelTop + 99, kW - 20, kPanelH - 99), layout);
    grid->registerClass<PlainCell>("plain");
    PlainSource source;
    source.model = title;
    grid->setDataSource(&source);
    root->addSubview(grid);
    const QImage frame = kit::ui::ViewRenderer::render(*root, 2);
    const double ms = timer.nsecsElapsed() / 1e6;
    grid->setDataSource(nullptr);
    if (frame.isNull())
        std::fprintf(stderr, "no frame\n");
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const auto title = bigTitle();
    // Warm the font and image caches once for both.
    openPanel(title);
    openPlain(title);
    std::vector<double> panel, plain;
    for (int i = 0; i < rounds; ++i) {
        panel.push_back(openPanel(title));
        plain.push_back(openPlain(title));
    }
    const double p = median(panel), f = median(plain);
    std::printf("episode panel, 1,000 episodes, to first frame: median %.2f ms\n", p);
    std::printf("plain collection, 1,000 cells, to first frame: median %.2f ms\n", f);
    std::printf("ratio %.2f (goal at most 1.5), panel %s 16 ms\n", p / f,
                p < 16 ? "under" : "over");
    return 0;
}
