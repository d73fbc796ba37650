// The catalogue tests' fixture and stand-in host page.
#include "BrowseFixture.h"

#include "kit/core/NestedWait.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "net/NetConfig.h"
#include "shell/screens/ScreenTable.h"

#include <QElapsedTimer>

using namespace kit::ui;

namespace browsetest {

SectionTableScreen::~SectionTableScreen() {
    if (m_table) {
        m_table->setDataSource(nullptr);
        m_table->setDelegate(nullptr);
    }
}

void SectionTableScreen::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    setQztitle(QStringLiteral("分区"));
    const QRectF b = view()->bounds();
    m_table = std::make_shared<TableView>(QRectF(0, 88, b.width(), b.height() - 88));
    m_table->setSeparatorStyle(TableViewSeparatorStyle::None);
    m_table->registerClass<HomeChildTableViewCell>(HomeChildTableViewCell::kReuseIdentifier);
    m_table->registerClass<ChildHorTableViewCell>(ChildHorTableViewCell::kReuseIdentifier);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    view()->addSubview(m_table);
}

void SectionTableScreen::setSections(std::vector<model::HomeChildCellModelPtr> sections,
                                     bool gold) {
    m_sections = std::move(sections);
    m_gold = gold;
    loadViewIfNeeded();
    m_table->reloadData();
}

int SectionTableScreen::numberOfRowsInSection(TableView&, int) {
    return int(m_sections.size());
}

std::optional<double> SectionTableScreen::heightForRowAtIndexPath(TableView&, IndexPath ip) {
    return double(m_sections.at(std::size_t(ip.row))->cellHeight);
}

std::shared_ptr<TableViewCell> SectionTableScreen::cellForRowAtIndexPath(TableView& table,
                                                                         IndexPath ip) {
    const auto& section = m_sections.at(std::size_t(ip.row));
    auto self = std::static_pointer_cast<ViewController>(shared_from_this());
    if (section->isHor) {
        auto row = std::static_pointer_cast<ChildHorTableViewCell>(
            table.dequeueReusableCell(ChildHorTableViewCell::kReuseIdentifier, ip));
        row->setTmplayer(m_gold);
        row->setCurVc(self);
        row->setCategoryIndex(section->cateIndex);
        row->setHomeChildModel(section);
        return row;
    }
    auto row = std::static_pointer_cast<HomeChildTableViewCell>(
        table.dequeueReusableCell(HomeChildTableViewCell::kReuseIdentifier, ip));
    row->setTmplayer(m_gold);
    row->setDelegate(gridDelegate);
    row->setCurVc(self);
    row->setIndexPath(ip);
    row->setHomeChildModel(section);
    return row;
}

void BrowseTest::SetUp() {
    ShellTest::SetUp();
    server = std::make_unique<backend::BackendServer>();
    ASSERT_GT(server->start(0), 0);
    NetConfig::setFallbackHostOverride(server->baseUrl());
    settings().setValue("hostUrls", QJsonArray{server->baseUrl()});
    for (const ScreenRow& row : browseScreens())
        if (row.make)
            ScreenFactory::registerScreen(row.name, row.make);
    ImageCache::shared().clearMemory();
    ImageCache::shared().clearDisk();
    VazAvaVud::defaultObj().setNetType(3);
}

void BrowseTest::TearDown() {
    if (window)
        ViewController::setRootViewController(*window, nullptr);
    nav.reset();
    server->releaseHeld();
    QElapsedTimer waited;
    waited.start();
    while (kit::HttpClient::shared().inFlight() != 0 && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    for (const ScreenRow& row : browseScreens())
        ScreenFactory::registerScreen(row.name, {});
    ShellTest::TearDown();
    server->stop();
    NetConfig::setFallbackHostOverride(QString());
}

bool BrowseTest::waitFor(const std::function<bool()>& done) {
    return kit::waitUntil(done, 10'000);
}

std::vector<model::HomeChildCellModelPtr> BrowseTest::fetchSections(const QString& pid) {
    std::vector<model::HomeChildCellModelPtr> sections;
    bool answered = false;
    QZRequestManager::manger().getIndexListPid(
        pid, QString(),
        [&](const QJsonObject& reply) {
            answered = true;
            for (const QJsonValue& v : reply.value("data").toObject().value("vod").toArray()) {
                QJsonObject dic = v.toObject();
                dic.insert("title", dic.value("type"));
                dic.insert("cateIndex", pid.toInt());
                sections.push_back(model::HomeChildCellModel::initChildCellModelwithDic(dic));
            }
        },
        [&](const kit::HttpError&) { answered = true; });
    EXPECT_TRUE(waitFor([&] { return answered; }));
    return sections;
}

std::shared_ptr<SectionTableScreen> BrowseTest::showSections(const QString& pid) {
    makeWindowIfNeeded();
    auto screen = std::make_shared<SectionTableScreen>();
    nav = std::make_shared<NavigationController>(screen);
    ViewController::setRootViewController(*window, nav);
    settle();
    screen->setSections(fetchSections(pid), pid == "7");
    settle();
    return screen;
}

void BrowseTest::tapView(View& view) {
    const QRectF r = view.convertRectTo(view.bounds(), nullptr);
    window->tap(r.center());
    settle();
}

bool BrowseTest::picturesLoaded(View& root) {
    if (root.isHidden())
        return true;
    if (auto* image = dynamic_cast<ImageView*>(&root)) {
        const QUrl url = image->imageURL();
        if (url.isValid() && !url.isEmpty() && ImageCache::shared().cachedImage(url).isNull())
            return false;
    }
    for (const auto& child : root.subviews())
        if (!picturesLoaded(*child))
            return false;
    return true;
}

QStringList BrowseTest::apiPaths() const {
    QStringList paths;
    for (const auto& entry : server->requestLog())
        if (entry.method == "POST")
            paths << QString::fromStdString(entry.path);
    return paths;
}

void BrowseTest::browseScreenshot(const QString& name) {
    settle();
    waitFor([&] { return picturesLoaded(*window->view()); });
    QCoreApplication::processEvents();
    settle();
    QString base = qEnvironmentVariable("VELMORA_BINARY_DIR");
    if (base.isEmpty())
        base = QStringLiteral(VELMORA_TEST_BINARY_DIR);
    const QString folder = base + "/screenshots/browse";
    QDir().mkpath(folder);
    EXPECT_TRUE(window->renderImage(2).save(folder + "/" + name + ".png"));
}

} // namespace browsetest
