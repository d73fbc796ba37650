// A category page of the home tab.
#include "browse/HomeChildViewController.h"

#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"
#include "browse/ChildHorTableViewCell.h"
#include "browse/HomeChildHeaderView.h"
#include "browse/HomeChildTableViewCell.h"
#include "browse/HomeChildTopView.h"
#include "browse/HomeGeometry.h"
#include "kit/core/DispatchQueue.h"
#include "kit/net/HttpError.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/RefreshHeader.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "store/QRXDao.h"
#include "util/ListItem.h"
#include "util/UIColor.h"

using namespace kit::ui;
using namespace HomeGeometry;

HomeChildViewController::HomeChildViewController() = default;

HomeChildViewController::~HomeChildViewController() {
    // The members are tested directly, because the getters would build a table or a search bar
    // just to detach it when the page goes before its view was loaded. Both views are shared and
    // could outlive the page, so their links back to it are cut.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
    if (m_searchNavView)
        m_searchNavView->setDelegate(nullptr);
}

namespace {
// What is left of the screen after the top bar, the search bar and the tab bar. The table, its
// container and the content frame share this value, so they stay the same size.
double tableHeight() {
    return screenHeight() - topBarHeight() - HomeChildViewController::kSearchBarHeight -
           tabBarHeight();
}
} // namespace

TableView& HomeChildViewController::tableView() {
    if (!m_tableView) {
        m_tableView = std::make_shared<TableView>(QRectF(0, 0, screenWidth(), tableHeight()));
        m_tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
        m_tableView->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
        // The two row classes match the two branches of cellForRowAtIndexPath, which casts by
        // identifier without checking.
        m_tableView->registerClass<HomeChildTableViewCell>(
            HomeChildTableViewCell::kReuseIdentifier);
        m_tableView->registerClass<ChildHorTableViewCell>(ChildHorTableViewCell::kReuseIdentifier);
        m_tableView->setDataSource(this);
        m_tableView->setDelegate(this);
    }
    return *m_tableView;
}

SearchNavBarView& HomeChildViewController::searchNavView() {
    if (!m_searchNavView) {
        m_searchNavView = std::make_shared<SearchNavBarView>(QRectF(0, 0, screenWidth(), 47));
        m_searchNavView->setDelegate(this);
        // Decided once, when the bar is made, so m_categoryIndex must be set before the first call
        // of this getter.
        m_searchNavView->hiddenSiftBtn(m_categoryIndex == kFirstColumn ||
                                       m_categoryIndex == kSpecialColumn);
    }
    return *m_searchNavView;
}

HomeChildHeaderView& HomeChildViewController::homeCilidHeaderView() {
    if (!m_header) {
        // Starts at the height of the banner alone; onBannerReply adds room for notices when some
        // arrive.
        m_header = std::make_shared<HomeChildHeaderView>(
            QRectF(0, 0, screenWidth(), HomeChildHeaderView::bannerHeight()));
        // A weak link, so that the header the page owns does not keep the page alive in turn.
        m_header->setCurVc(weak_from_this());
    }
    return *m_header;
}

HomeChildTopView& HomeChildViewController::homeChildTopView() {
    if (!m_topView)
        m_topView = std::make_shared<HomeChildTopView>(
            QRectF(0, 0, screenWidth(), HomeChildTopView::blockHeight()));
    return *m_topView;
}

void HomeChildViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    const double w = screenWidth();
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    navBar().setHidden(true);
    // Starts below the search bar, at the same offset and height as m_contentView, so what the
    // base class lays into this frame leaves the bar free.
    setContentFrame(QRectF(0, kSearchBarHeight, w, tableHeight()));

    m_searchSubView = std::make_shared<View>(QRectF(0, 0, w, kSearchBarHeight));
    m_contentView = std::make_shared<View>(QRectF(0, kSearchBarHeight, w, tableHeight()));
    view()->addSubview(m_contentView);
    view()->addSubview(m_searchSubView);
    m_contentView->addSubview(tableView().sharedFromThis());
    m_searchSubView->addSubview(searchNavView().sharedFromThis());
    // Words that came before the bar existed.
    if (m_hasHotWords)
        applyHotWords();

    // A first choice, made before there is a reply. onBannerReply chooses again once it knows
    // whether there are banners.
    if (m_categoryIndex == kSpecialColumn)
        tableView().setTableHeaderView(homeChildTopView().sharedFromThis());
    else
        tableView().setTableHeaderView(homeCilidHeaderView().sharedFromThis());

    // The closure may run after the page is gone, so it tests the weak pointer before using
    // `this`. A strong pointer would form a cycle, as the page holds the refresh header. The same
    // pattern guards the requests and reloadSoon, and it needs the page to be owned by a
    // shared_ptr.
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_refresh = RefreshHeader::attach(tableView(), [weak, this] {
        if (weak.lock())
            headerRefreshAction();
    });

    auto footer = std::make_shared<View>(QRectF(0, 0, w, 48));
    footer->setBackgroundColor(UIColor::hexString(QStringLiteral("f2f2f2")));
    // Centres the picture, 247 points wide: on a screen 375 wide it starts at x = 64.
    auto bottom = std::make_shared<ImageView>(QRectF((w - 247) / 2, 15, 247, 13));
    bottom->setImageNamed(QStringLiteral("pic_bottom"));
    footer->addSubview(bottom);
    tableView().setTableFooterView(footer);

    if (m_categoryIndex == kFirstColumn)
        startLastPlayTip();
}

void HomeChildViewController::viewWillAppear(bool animated) {
    QRXBaseViewController::viewWillAppear(animated);
    // Loads on the first appearance and again on later ones while either list is empty. A page
    // that holds both banners and sections is left as it is, so coming back from a pushed screen
    // keeps its content. m_refresh is made in viewDidLoad, which must have run.
    if (m_bannerDataArray.isEmpty() || m_dataArray.empty())
        m_refresh->beginRefreshing();
}

void HomeChildViewController::setIndexHotWordsArray(const QJsonArray& words) {
    m_indexHotWordsArray = words;
    // A separate flag and not a test for an empty array, so that an empty list that was really
    // delivered is also passed on to the bar.
    m_hasHotWords = true;
    // Tests the member because the getter would create the bar here, possibly before the column is
    // known. If there is no bar yet, viewDidLoad applies the stored words.
    if (m_searchNavView)
        applyHotWords();
}

void HomeChildViewController::applyHotWords() {
    QStringList names;
    for (const QJsonValue& v : m_indexHotWordsArray) {
        const QString name = model::ReplyValue::rawText(v.toObject(), QStringLiteral("vod_name"));
        // Entries without a name are dropped, so the bar gets no blank suggestions.
        if (!name.isEmpty())
            names << name;
    }
    searchNavView().setDataArray(names);
    searchNavView().setCateNum(quint64(m_categoryIndex));
}

// Starts two independent requests whose replies may come in either order. Neither handler relies
// on the other's data, but both end the same refresh indicator and share onFailure.
void HomeChildViewController::headerRefreshAction() {
    getBannerData();
    getMediaData();
}

void HomeChildViewController::getBannerData() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The column number doubles as the "pid" of the request, sent as text.
    QZRequestManager::manger().getIndexBannerDataWithPid(
        QString::number(m_categoryIndex),
        [weak, this](const QJsonObject& reply) {
            // `this` may be used only while the lock succeeds: the reply can arrive after the page
            // was closed.
            if (weak.lock())
                onBannerReply(reply);
        },
        [weak, this](const kit::HttpError& error) {
            if (weak.lock())
                onFailure(error);
        });
}

void HomeChildViewController::getMediaData() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getIndexListPid(
        QString::number(m_categoryIndex), QString(),
        [weak, this](const QJsonObject& reply) {
            if (weak.lock())
                onSectionsReply(reply);
        },
        [weak, this](const kit::HttpError& error) {
            if (weak.lock())
                onFailure(error);
        });
}

// Serves both requests, so one failure brings up the error view even when the other request
// succeeds. Data already loaded stays in place, and the next successful reply hides the view
// again.
void HomeChildViewController::onFailure(const kit::HttpError& error) {
    m_refresh->endRefreshing();
    showNoneNetViewWithError(error.localizedDescription);
}

void HomeChildViewController::reloadSoon() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The reload is queued and not run at once, so the reply handler finishes first and the table
    // sees the new header and list together. The page may close in between, hence the second weak
    // test.
    kit::onMain([weak, this] {
        if (weak.lock())
            tableView().reloadData();
    });
}

void HomeChildViewController::onBannerReply(const QJsonObject& reply) {
    // A reply that reports failure just stops the indicator; the banners and the header shown so
    // far remain.
    if (!model::ReplyValue::isSuccess(reply)) {
        m_refresh->endRefreshing();
        return;
    }
    hiddenNoneNetView();
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    const QJsonArray banners = data.value(QStringLiteral("bannerData")).toArray();
    HomeChildHeaderView& header = homeCilidHeaderView();
    const QJsonValue notices = data.value(QStringLiteral("noticeNewData"));
    // Anything other than a filled array counts as no notices; toArray() below then gives an empty
    // list, which also clears older ones.
    const bool hasNotices = notices.isArray() && !notices.toArray().isEmpty();
    // The height is computed afresh from the banner height each time, so repeated refreshes don't
    // add the notice row twice, and it shrinks again when notices are gone. It is set before the
    // header goes to the table.
    QRectF frame = header.frame();
    frame.setHeight(HomeChildHeaderView::bannerHeight() +
                    (hasNotices ? HomeChildHeaderView::kNoticeHeight : 0));
    header.setFrame(frame);
    header.setAdDataArray(notices.toArray());
    // Picks one of three table heads. Ordinary columns with banners get the banner header, the
    // special column gets its top block whatever the banners say, and an ordinary column without
    // banners gets a view of zero size, which takes the old head's place without using any room.
    if (!banners.isEmpty() && m_categoryIndex != kSpecialColumn) {
        m_bannerDataArray = banners;
        header.setBannerArray(m_bannerDataArray);
        tableView().setTableHeaderView(header.sharedFromThis());
    } else if (m_categoryIndex == kSpecialColumn) {
        tableView().setTableHeaderView(homeChildTopView().sharedFromThis());
    } else {
        tableView().setTableHeaderView(std::make_shared<View>(QRectF()));
    }
    m_refresh->endRefreshing();
    reloadSoon();
}

void HomeChildViewController::onSectionsReply(const QJsonObject& reply) {
    if (!model::ReplyValue::isSuccess(reply)) {
        m_refresh->endRefreshing();
        return;
    }
    hiddenNoneNetView();
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    // Done before the test for sections below, so the top block is updated even when the reply
    // brings no list.
    if (m_categoryIndex == kSpecialColumn)
        homeChildTopView().setDataDic(QJsonObject{{"big", data.value(QStringLiteral("big"))},
                                                  {"rul", data.value(QStringLiteral("rul"))}});
    // Anything but a non-empty list counts as no sections: the old ones stay.
    const QJsonArray vod = data.value(QStringLiteral("vod")).toArray();
    if (vod.isEmpty())
        return;
    std::vector<model::HomeChildCellModelPtr> sections;
    for (const QJsonValue& v : vod) {
        QJsonObject dic = v.toObject();
        // The reply's "type" is copied to "title", over any value already there, before the model
        // is built. The row titles and the "qztitle" and "areaTitle" passed to pushed screens
        // depend on that title.
        dic.insert(QStringLiteral("title"), dic.value(QStringLiteral("type")));
        dic.insert(QStringLiteral("cateIndex"), double(m_categoryIndex));
        sections.push_back(model::HomeChildCellModel::initChildCellModelwithDic(dic));
    }
    // The new list is built aside and swapped in whole, so table callbacks see either the old
    // sections or the new ones. Until the queued reload runs, the rows on screen still show the
    // old ones.
    m_dataArray = std::move(sections);
    reloadSoon();
    m_refresh->endRefreshing();
}

void HomeChildViewController::refreshBtnClick() {
    QRXBaseViewController::refreshBtnClick();
    // With a net type of 0 the page does not try to load.
    if (VazAvaVud::defaultObj().netType() == 0)
        return;
    // Missing banners are a reason to load on the first column alone, while missing sections are
    // one on each column.
    if (m_categoryIndex == kFirstColumn && m_bannerDataArray.isEmpty())
        m_refresh->beginRefreshing();
    if (m_dataArray.empty())
        m_refresh->beginRefreshing();
}

int HomeChildViewController::numberOfRowsInSection(TableView&, int) {
    return int(m_dataArray.size());
}

std::optional<double> HomeChildViewController::heightForRowAtIndexPath(TableView&, IndexPath ip) {
    const model::HomeChildCellModelPtr* section = listItem(m_dataArray, ip.row);
    // Uses the same test as cellForRowAtIndexPath, so a row that gets no cell also takes up no
    // height.
    if (!section || !*section)
        return 0.0;
    // The height comes ready from the section model, so the row must fit what the model reserved;
    // the grid row counts on 51 points beyond its posters.
    return double((*section)->cellHeight);
}

std::shared_ptr<TableViewCell> HomeChildViewController::cellForRowAtIndexPath(TableView& table,
                                                                              IndexPath ip) {
    const model::HomeChildCellModelPtr* item = listItem(m_dataArray, ip.row);
    if (!item || !*item)
        return nullptr;
    const model::HomeChildCellModelPtr& section = *item;
    const bool gold = m_categoryIndex == kSpecialColumn;
    auto self = shared_from_this();
    // The section's own flag picks the row class: a sideways row or the grid. The sideways row
    // gets no delegate or index path here.
    if (section->isHor) {
        auto row = std::static_pointer_cast<ChildHorTableViewCell>(
            table.dequeueReusableCell(ChildHorTableViewCell::kReuseIdentifier, ip));
        row->setTmplayer(gold);
        row->setCurVc(self);
        row->setHomeChildModel(section);
        row->setCategoryIndex(quint64(m_categoryIndex));
        return row;
    }
    auto row = std::static_pointer_cast<HomeChildTableViewCell>(
        table.dequeueReusableCell(HomeChildTableViewCell::kReuseIdentifier, ip));
    // The look goes first, because setHomeChildModel sizes the grid from it. Set afterwards, the
    // frame would be computed for the look of the row's previous use.
    row->setTmplayer(gold);
    row->setCurVc(self);
    row->setDelegate(this);
    // Rows are reused for other sections, so the path is renewed each time; the "更多" tap hands it
    // back to find the section.
    row->setIndexPath(ip);
    row->setMoreBtnHidden(false);
    row->setHomeChildModel(section);
    return row;
}

// Makes a screen by name, passes it the values and pushes it. If the factory gives nothing or the
// page is in no navigation stack, nothing happens.
void HomeChildViewController::pushScreen(const QString& name, const QJsonObject& values,
                                         bool whiteNav) {
    auto screen = ScreenFactory::make(name);
    NavigationController* nav = navigationController();
    if (!screen || !nav)
        return;
    // When false, the screen keeps its own setting and is not forced to the opposite.
    if (whiteNav)
        screen->setWhiteNav(true);
    // The values are handed over before the push, so the screen has them by the time it is shown.
    for (auto it = values.begin(); it != values.end(); ++it)
        screen->setRoutedValue(it.key(), it.value());
    screen->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(screen, true);
}

void HomeChildViewController::homeChildTableCellMoreBtnClick(IndexPath indexPath) {
    // The row may belong to a list that a reload has since replaced.
    if (indexPath.row < 0 || indexPath.row >= int(m_dataArray.size()))
        return;
    const model::HomeChildCellModel& section = *m_dataArray.at(std::size_t(indexPath.row));
    // The column decides where "更多" leads. The first column opens a list by the section's show_id,
    // the special column adds its pid and another "vcType", and other columns open the sift screen
    // preset with the section's title and tag.
    if (m_categoryIndex == kFirstColumn) {
        pushScreen(QStringLiteral("MediaListViewController"),
                   {{"showId", section.show_id}, {"qztitle", section.title}, {"vcType", 2}}, true);
    } else if (m_categoryIndex == kSpecialColumn) {
        pushScreen(QStringLiteral("MediaListViewController"),
                   {{"showId", section.show_id},
                    {"showPid", section.pid},
                    {"qztitle", section.title},
                    {"vcType", 3}},
                   false);
    } else {
        pushScreen(QStringLiteral("SiftViewController"),
                   {{"pid", section.pid}, {"areaTitle", section.title}, {"areaValue", section.tag}},
                   true);
    }
}

void HomeChildViewController::searchNavBarViewShareBtnClick() {
    VazAvaVud::defaultObj().alertShareCustomViewWithPageName(QStringLiteral("首页"));
}

// Opens the play history, whatever the method's name suggests; the title passed along says so.
void HomeChildViewController::searchNavBarViewVipBtnClick() {
    pushScreen(QStringLiteral("MediaListViewController"),
               {{"qztitle", QStringLiteral("播放历史")}, {"vcType", 0}}, false);
}

// Passes just the column, without the area values that a section's "更多" adds, so the sift screen
// opens with no preset area.
void HomeChildViewController::searchNavBarViewSiftBtnClick() {
    pushScreen(QStringLiteral("SiftViewController"), {{"pid", QString::number(m_categoryIndex)}},
               true);
}

// The bar serves as a button here: starting to edit opens the search screen, and the text it
// reports is not used.
void HomeChildViewController::searchNavBarShouldBeginEditing(const QString&) {
    pushScreen(QStringLiteral("SearchViewController"), {}, false);
}

void HomeChildViewController::searchNavBarSearchKeyWordsClicked(const QString& words) {
    if (words.isEmpty())
        return;
    pushScreen(QStringLiteral("SearchViewController"), {{"searchWords", words}}, false);
}

void HomeChildViewController::startLastPlayTip() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    // The app can turn the tip off as a whole, in which case the store is not read.
    if (!app.indexTipHistory())
        return;
    model::MediaModelPtr record;
    // `record` is a local captured by reference and read right after the call, so this relies on
    // the store running the callback before it returns. A store that answered later would write to
    // a variable that is gone.
    store::QRXDao::dao().selectLastPlayMediaSuccess(
        [&record](model::MediaModelPtr m) { record = m; });
    // A title with 0 seconds played has nothing to resume, so it gets no tip.
    if (!record || record->historyPalySeconds == 0)
        return;
    ViewController* top = app.getCurrentVC();
    if (!top)
        return;
    const double w = screenWidth();
    // The tip goes on the view of the current screen and not on this page's own, so it is placed
    // in screen coordinates: 39 high, ending 6 points above the tab bar. On a screen 375 wide it
    // is 306 wide.
    auto tip = std::make_shared<IndexTipLastPlayProgressView>(
        QRectF(24, screenHeight() - tabBarHeight() - 6 - 39, w * 306 / 375, 39));
    // This pointer shares ownership with the page while pointing at its delegate base. Making a
    // new shared_ptr from `this` instead would count owners separately and delete the page twice.
    tip->setDelegate(std::shared_ptr<IndexTipLastPlayProgressViewDelegate>(
        shared_from_this(), static_cast<IndexTipLastPlayProgressViewDelegate*>(this)));
    tip->setMediaName(record->vod_name, record->historyPalySeconds);
    top->view()->addSubview(tip);
    m_tip = tip;
    // Kept for the jump button, which needs the whole record and not just the name and seconds
    // shown.
    m_indexProgressModel = record;
}

void HomeChildViewController::indexTipLastPlayProgressJumpBtnClick() {
    // Without a tip there is no record, and the call does nothing.
    if (m_indexProgressModel)
        VazAvaVud::defaultObj().enterMediaPalyerVcIndexWithModel(*m_indexProgressModel, this);
}
