// The home tab.
#include "browse/HomeViewController.h"

#include "app/VazAvaVud.h"
#include "browse/HomeChildViewController.h"
#include "browse/HomeGeometry.h"
#include "download/MediaCacheManager.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/net/HttpError.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/PageContentView.h"
#include "kit/ui/SegmentTitleBar.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using namespace kit::ui;
using namespace HomeGeometry;

namespace {

// Builds the home tab from a list of columns: one page and one title for each. The list comes from
// the app-wide VazAvaVud object, which applyColumnReply fills from the backend; reloadDataViews
// copies it and makes the pages, the pager and the title bar. Hot words travel separately and may
// arrive before or after the pages, so both sides hand them over. Until a first good column reply
// has been recorded, a timer repeats the column and hot word requests. buildTopViews must run
// before reloadDataViews, which adds to the views it makes.
const QString kTopicColumn = QStringLiteral("专题");

// Holds the replacement for the download start. It is empty by default, in which case viewDidLoad
// calls MediaCacheManager; a runner must therefore be set before the view loads, and setting an
// empty function brings the default back.
std::function<void()>& startCacheRunner() {
    static std::function<void()> runner;
    return runner;
}

} // namespace

void HomeViewController::setStartCacheRunner(std::function<void()> runner) {
    startCacheRunner() = std::move(runner);
}

HomeViewController::HomeViewController() = default;

// A null timer is normal here: it is made only while the first column list is awaited and is
// dropped once that has come.
HomeViewController::~HomeViewController() {
    if (m_timer)
        m_timer->cancel();
}

void HomeViewController::buildTopViews() {
    const double w = screenWidth();
    const double top = topBarHeight();
    const double space = kit::ui::Screen::statusBarHeight();
    const QColor bar = UIColor::hexString(QStringLiteral("fefffe"));
    m_topView = std::make_shared<View>(QRectF(0, 0, w, top));
    m_topSubview = std::make_shared<View>(QRectF(0, 0, w, top));
    // Placed inside m_topSubview, below the status bar. With a top bar of 64 and a status bar of
    // 20 the title row starts at 20 and is 44 high.
    m_titleView = std::make_shared<View>(QRectF(0, space, w, top - space));
    m_searchView = std::make_shared<View>(QRectF(0, top, w, 0));
    for (const auto& v : {m_topView, m_topSubview, m_titleView, m_searchView})
        v->setBackgroundColor(bar);
    m_navLog = std::make_shared<ImageView>(QRectF(12, 9, 40, 26));
    m_navLog->setImageNamed(QStringLiteral("home_nav_logo"));
    m_titleView->addSubview(m_navLog);
    m_topSubview->addSubview(m_titleView);
    m_topView->addSubview(m_topSubview);
    // The band between the top bar and the tab bar: on a screen 800 high with bars of 64 and 49 it
    // is 687 high. Clipping keeps a taller pager from drawing outside it.
    m_contentView =
        std::make_shared<View>(QRectF(0, top, w, screenHeight() - top - tabBarHeight()));
    m_contentView->setClipsToBounds(true);
    view()->addSubview(m_contentView);
    view()->addSubview(m_topView);
    view()->addSubview(m_searchView);
}

void HomeViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    VazAvaVud& app = VazAvaVud::defaultObj();
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    navBar().setHidden(true);
    buildTopViews();
    // Despite its name, the flag is set to true by the first successful column reply, so false
    // means that no such reply has come yet and the retry loop is needed.
    if (!app.isFirstLoginApp())
        initTimer();
    Tools::getVersion();
    app.registDevice();
    app.getUserInfo();
    // With netType() at 0 the stored columns are not read, so m_dataArray stays empty and
    // viewWillAppear asks the backend for them.
    if (app.netType() != 0) {
        reloadDataViews();
    } else {
        const double top = topBarHeight();
        setContentFrame(QRectF(0, top, screenWidth(), screenHeight() - tabBarHeight() - top));
    }
    getActivityData();
    getHotWords();
    // It waits for what it needs without holding this thread, and touches nothing of this screen.
    if (const auto& runner = startCacheRunner())
        runner();
    else
        MediaCacheManager::manager().startCacheWhenAppLaunch();
}

// Replaces a running timer instead of adding a second one. The callback runs on the main queue and
// checks the weak reference before it touches this screen.
void HomeViewController::initTimer() {
    if (m_timer)
        m_timer->cancel();
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_timer = std::make_unique<kit::RepeatingTimer>(
        1000, kit::mainQueue(),
        [weak, this] {
            if (weak.lock())
                updateTimer();
        },
        true);
    m_timer->start();
}

// Takes away the notice a failed attempt may have left, then asks again; another failure brings it
// back. A tick does not wait for earlier requests, so several replies can arrive, which
// reloadDataViews has to tolerate.
void HomeViewController::updateTimer() {
    hiddenNoneNetView();
    getHomeNavData();
    getHotWords();
}

void HomeViewController::initData() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    m_dataArray = app.homeDataArrays();
    m_titles = app.homeNavTitles();
}

// A column missing from the dictionary gets an empty array. Column 3 reads key "3", while column 7
// reads "1".
void HomeViewController::giveHotWords(HomeChildViewController& page) const {
    const qint64 column = page.categoryIndex();
    const QString key = column == HomeChildViewController::kSpecialColumn ? QStringLiteral("1")
                                                                          : QString::number(column);
    page.setIndexHotWordsArray(m_indexHotWordsDic.value(key).toArray());
}

// Can be called repeatedly. Pages, pager and title bar are each made once, on the first call that
// has data for them; later calls copy the arrays again and re-attach the existing views.
void HomeViewController::reloadDataViews() {
    initData();
    if (m_childVcArray.empty()) {
        for (const QJsonValue& v : m_dataArray) {
            const QJsonObject entry = v.toObject();
            auto page = std::make_shared<HomeChildViewController>();
            // Must be set before giveHotWords below, which chooses the words by the page's
            // categoryIndex().
            page->setCategoryIndex(model::ReplyValue::integer(entry, QStringLiteral("pid")));
            page->setCateoryTitle(model::ReplyValue::rawText(entry, QStringLiteral("name")));
            // Pages made after the words came still get them.
            if (m_hasHotWords)
                giveHotWords(*page);
            m_childVcArray.push_back(page);
        }
    }
    if (!m_dataArray.isEmpty() && !m_childVcArray.empty()) {
        if (!m_pageContentView) {
            std::vector<std::shared_ptr<ViewController>> pages(m_childVcArray.begin(),
                                                               m_childVcArray.end());
            m_pageContentView = std::make_shared<PageContentView>(
                QRectF(0, 0, screenWidth(), screenHeight() - 108), pages, this);
            m_pageContentView->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
            // Moves the title along when a page settles. The check is needed because the pager is
            // made before the title bar, and the bar is made only if there are titles.
            m_pageContentView->onSettle = [this](int index) {
                if (m_segmentView)
                    m_segmentView->setSelectedIndex(index);
            };
            for (const auto& page : m_childVcArray)
                if (page->isViewLoaded())
                    page->view()->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
        }
        m_pageContentView->removeFromSuperview();
        m_contentView->addSubview(m_pageContentView);
    }
    if (!m_titles.isEmpty()) {
        if (!m_segmentView) {
            QStringList titles;
            for (const QJsonValue& t : m_titles)
                titles << model::ReplyValue::rawText(t);
            SegmentTitleBar::Style style;
            style.spacing = 24;
            style.font = Fonts::named(QStringLiteral("PingFangSC-Medium"), 16);
            style.selectedFont = Fonts::named(QStringLiteral("PingFangSC-Medium"), 20);
            style.color = UIColor::hexString(QStringLiteral("999999"));
            style.selectedColor = UIColor::hexString(QStringLiteral("333333"));
            m_segmentView = std::make_shared<SegmentTitleBar>(QRectF(54, 7, screenWidth() - 54, 30),
                                                              titles, style);
            // Done before onSelect is assigned, so the initial selection cannot call selectPage.
            m_segmentView->setSelectedIndex(0, false);
            m_segmentView->onSelect = [this](int index) { selectPage(index); };
        }
        m_segmentView->removeFromSuperview();
        m_titleView->addSubview(m_segmentView);
    }
}

void HomeViewController::selectPage(int index) {
    if (m_pageContentView)
        m_pageContentView->selectIndex(index, false);
}

// The list is empty until the pager exists and has a current page. The pointers are borrowed;
// m_childVcArray keeps the pages alive.
std::vector<ViewController*> HomeViewController::childrenForAppearance() const {
    // Only the page that shows appears with the tab.
    if (m_pageContentView)
        if (ViewController* page = m_pageContentView->currentPage())
            return {page};
    return {};
}

// Works on local arrays and stores them only after each entry has passed, so one entry without a
// text name leaves the stored columns untouched. An empty list is accepted and returns true, but
// builds no pages.
bool HomeViewController::applyColumnReply(const QJsonObject& reply) {
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!data.isArray())
        return false;
    QJsonArray titles;
    QJsonArray entries;
    for (const QJsonValue& v : data.toArray()) {
        const QJsonValue name = v.toObject().value(QStringLiteral("name"));
        if (!v.isObject() || !name.isString())
            return false;
        if (name.toString() == kTopicColumn)
            continue;
        // Titles and entries are appended together, so index i means the same column in both; the
        // title bar and the pager rely on this when they pass indexes to each other. Names A, 专题,
        // B give two titles and two entries, with B at index 1.
        titles.append(name);
        entries.append(v);
    }
    VazAvaVud& app = VazAvaVud::defaultObj();
    // Stored before reloadDataViews, because initData reads the columns back from this object.
    app.setHomeNavTitles(titles);
    app.setHomeDataArrays(entries);
    reloadDataViews();
    hiddenNoneNetView();
    return true;
}

void HomeViewController::getHomeNavData() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getIndexPid(
        [weak, this](const QJsonObject& reply) {
            // A reply that reports no success is dropped without a notice and leaves the timer
            // running, so the next tick tries again.
            if (!weak.lock() || !model::ReplyValue::isSuccess(reply))
                return;
            VazAvaVud::defaultObj().setIsFirstLoginApp(true);
            // Resetting matters as well as cancelling, since isRetryTimerRunning() goes by the
            // pointer. This happens before the list is read, so an unreadable list ends the loop
            // too; viewWillAppear then asks again while m_dataArray is empty.
            if (m_timer) {
                m_timer->cancel();
                m_timer.reset();
            }
            // A list that cannot be read is refused whole: nothing stored, nothing built.
            if (!applyColumnReply(reply))
                Tools::showToast(QStringLiteral("首页标题返回数据出错"));
        },
        [weak, this](const kit::HttpError& error) {
            if (weak.lock())
                showNoneNetViewWithError(error.localizedDescription);
        });
}

void HomeViewController::getHotWords() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getIndexHotWordsSuccess(
        [weak, this](const QJsonObject& reply) {
            if (!weak.lock() || !model::ReplyValue::isSuccess(reply))
                return;
            m_indexHotWordsDic = reply.value(QStringLiteral("data")).toObject();
            // Tells "answered" apart from "not asked yet", which an empty dictionary could not.
            // Pages that exist get their words here, later ones in reloadDataViews.
            m_hasHotWords = true;
            for (const auto& page : m_childVcArray)
                giveHotWords(*page);
        },
        [](const kit::HttpError&) {});
}

// With a stored list the pop-ups start from it at once, and the reply only replaces the store for
// the next call. Without one, the reply itself is filtered and shown if anything is left.
void HomeViewController::getActivityData() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    const QJsonArray stored = app.activityCacheArray();
    // Captured by value, because the reply overwrites the stored array before the decision is
    // made.
    const bool hadStored = !stored.isEmpty();
    if (hadStored)
        app.startIndexActivityAlertWithCurVc(this, app.reloadActivityDataWithArray(stored));
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getActivityDataSuccess(
        [weak, this, hadStored](const QJsonObject& reply) {
            if (!weak.lock() || !model::ReplyValue::isSuccess(reply))
                return;
            VazAvaVud& controller = VazAvaVud::defaultObj();
            const QJsonArray list = reply.value(QStringLiteral("data")).toArray();
            controller.setActivityCacheArray(list);
            if (hadStored)
                return;
            const QJsonArray filtered = controller.reloadActivityDataWithArray(list);
            if (!filtered.isEmpty())
                controller.startIndexActivityAlertWithCurVc(this, filtered);
        },
        [](const kit::HttpError&) {});
}

void HomeViewController::viewWillAppear(bool animated) {
    QRXBaseViewController::viewWillAppear(animated);
    initUrlSchemesVodid();
    VazAvaVud& app = VazAvaVud::defaultObj();
    if (app.searchOrderArray().isEmpty()) {
        // The callbacks capture nothing of this screen and write to the app-wide object, so they
        // need no weak reference. The request is repeated at each appearance until the array is
        // filled.
        QZRequestManager::manger().getSearchOrderWordsSuccess(
            [](const QJsonObject& reply) {
                if (model::ReplyValue::isSuccess(reply))
                    VazAvaVud::defaultObj().setSearchOrderArray(
                        reply.value(QStringLiteral("data")).toArray());
            },
            [](const kit::HttpError&) {});
    }
    // Covers a first load without stored columns or with netType() at 0. Once columns are held,
    // appearing again does not request them.
    if (m_dataArray.isEmpty())
        getHomeNavData();
}

void HomeViewController::viewDidAppear(bool animated) {
    QRXBaseViewController::viewDidAppear(animated);
    navBar().setHidden(true);
}

StatusBarStyle HomeViewController::preferredStatusBarStyle() const {
    return StatusBarStyle::DarkContent;
}

// Asks without looking at netType(), unlike viewDidLoad; if there is no connection, the failure of
// the column request shows the notice again.
void HomeViewController::refreshBtnClick() {
    QRXBaseViewController::refreshBtnClick();
    getHomeNavData();
    getActivityData();
    getHotWords();
}
