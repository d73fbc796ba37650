// The filter screen: conditions, requests, paging and the poster grid.
#include "browse/SiftViewController.h"

#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"
#include "browse/HomeChildCollectionViewCell.h"
#include "browse/HomeGeometry.h"
#include "kit/net/HttpError.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/UIColor.h"

#include <QJsonArray>

using namespace kit::ui;
using namespace HomeGeometry;

namespace {
// Runs the filter screen: condition rows above a poster grid that is filled page by page. Loading
// the view copies the opener's values into the conditions and sends the first request; a tap on a
// condition starts again at page 1, and the footer asks for the following page. A request
// remembers the generation it was sent under, and a condition change raises that number, so late
// replies are ignored. Page number, pending flag and conditions are shared by the request and
// reply paths and have to stay in step.
constexpr double kTopGap = 6;
}

SiftViewController::SiftViewController() = default;

SiftViewController::~SiftViewController() {
    // Tests the member rather than calling collectionView(), which would build a grid during
    // destruction.
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
    if (m_siftView)
        m_siftView->setDelegate(nullptr);
}

// Merely stores the values. viewDidLoad copies them into the rows and conditions, so one routed
// after that changes neither.
bool SiftViewController::setRoutedValue(const QString& field, const QJsonValue& value) {
    const QString text = model::ReplyValue::text(value);
    if (field == QLatin1String("pid")) {
        setPid(text);
        return true;
    }
    if (field == QLatin1String("areaTitle")) {
        setAreaTitle(text);
        return true;
    }
    if (field == QLatin1String("areaValue")) {
        setAreaValue(text);
        return true;
    }
    return QRXBaseViewController::setRoutedValue(field, value);
}

SiftCustomView& SiftViewController::siftView() {
    if (!m_siftView) {
        // The height is fixed on the first call, so the column must be known by then. Three kinds
        // give 126; missing filter data gives 0.
        const int rows = SiftCustomView::rowCountFor(m_pid);
        m_siftView = std::make_shared<SiftCustomView>(
            QRectF(0, kTopGap, screenWidth(), SiftCustomView::kRowHeight * rows));
    }
    return *m_siftView;
}

CollectionView& SiftViewController::collectionView() {
    if (!m_collectionView) {
        const double w = screenWidth();
        // Three columns with two gaps of 3 between them: a width of 375 gives (375 - 6) / 3 = 123.
        const double item = (w - 6) / 3;
        CollectionViewFlowLayout layout;
        layout.scrollDirection = ScrollDirection::Vertical;
        // The poster part keeps the ratio 123 to 190 and 56 is added beneath it, so an item 123
        // wide is 246 high.
        layout.itemSize = QSizeF(item, item / 123 * 190 + 10 + 36 + 10);
        layout.minimumLineSpacing = 3;
        layout.minimumInteritemSpacing = 3;
        // The same subtraction as for the content view in viewDidLoad; the two heights agree while
        // both see the same filter data.
        const double height = screenHeight() -
                              SiftCustomView::kRowHeight * SiftCustomView::rowCountFor(m_pid) -
                              kTopGap - topBarHeight();
        m_collectionView = std::make_shared<CollectionView>(QRectF(0, 0, w, height), layout);
        m_collectionView->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
        m_collectionView->setShowsVerticalScrollIndicator(false);
        m_collectionView->setAllowsMultipleSelection(true);
        m_collectionView->registerClass<HomeChildCollectionViewCell>(
            HomeChildCollectionViewCell::kReuseIdentifier);
        m_collectionView->setDataSource(this);
        m_collectionView->setDelegate(this);
    }
    return *m_collectionView;
}

void SiftViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    const double w = screenWidth();
    const QColor white = UIColor::hexString(QStringLiteral("ffffff"));
    setQztitle(QStringLiteral("全部"));
    view()->setBackgroundColor(white);
    m_curPage = 1;
    m_dataArray.clear();
    m_conditionModel.pid = m_pid;

    SiftCustomView& sift = siftView();
    sift.setAreaValue(m_areaValue);
    sift.setAreaTitle(m_areaTitle);
    // Comes after the title, since setPid marks the opener's entry and builds the views at once.
    sift.setPid(m_pid);
    sift.setDelegate(this);
    // Four rows give 168 + 6 = 174, and the content view begins right beneath.
    const double topHeight = sift.frame().height() + kTopGap;
    m_topView = std::make_shared<View>(QRectF(0, topBarHeight(), w, topHeight));
    m_topView->setBackgroundColor(white);
    m_topView->addSubview(sift.sharedFromThis());
    m_contentView = std::make_shared<View>(
        QRectF(0, topBarHeight() + topHeight, w, screenHeight() - topBarHeight() - topHeight));
    m_contentView->addSubview(collectionView().sharedFromThis());
    // Both views go under the navigation bar so that it stays on top of them.
    view()->insertSubviewBelow(m_topView, &navBar());
    view()->insertSubviewBelow(m_contentView, &navBar());
    setContentFrame(m_contentView->frame());

    // Has to follow the same split as SiftCustomView::presetRow, so that the marked entry and the
    // first request name the same kind of condition.
    if (!m_areaValue.isEmpty()) {
        if (m_pid.toInt() == 3)
            m_conditionModel.type_val = m_areaValue;
        else
            m_conditionModel.area_val = m_areaValue;
    }
    getSiftDataWithConditionModel(m_conditionModel);

    std::weak_ptr<ViewController> weak = weak_from_this();
    m_footer = LoadMoreFooter::attach(collectionView(), [weak, this] {
        if (weak.lock())
            footerRefreshAction();
    });
    m_footer->setIgnoredScrollViewContentInsetBottom(Screen::homeIndicatorHeight());

    rightBtn().setHidden(false);
    rightBtn().setImage(Resources::image(QStringLiteral("home_nav_search_default_new")));
    setWhiteNav(true);
}

void SiftViewController::getSiftDataWithConditionModel(const SiftConditionModel& model) {
    // Both values are frozen at sending time, because a tap may change the members before the
    // reply comes.
    const quint64 generation = m_generation;
    const bool loadMore = model.page != QLatin1String("1");
    m_pending = true;
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getSiftDataWithDic(
        model.parameters(),
        [weak, this, generation, loadMore](const QJsonObject& reply) {
            if (weak.lock())
                onReply(reply, generation, loadMore);
        },
        [weak, this, generation, loadMore](const kit::HttpError&) {
            if (weak.lock())
                onFailure(generation, loadMore);
        });
}

void SiftViewController::takePageBack() {
    // If page 4 failed, the count returns to 3 and the next pull raises it to 4 again. It does not
    // drop below 1.
    if (m_curPage > 1)
        --m_curPage;
    m_conditionModel.page = QString::number(m_curPage);
}

void SiftViewController::onReply(const QJsonObject& reply, quint64 generation, bool loadMore) {
    // A reply to conditions the user has since changed would mix two lists.
    if (generation != m_generation)
        return;
    // Cleared after the generation check, so a late reply to old conditions cannot unlock paging
    // while the current request is still out.
    m_pending = false;
    m_footer->endRefreshing();
    // A refused reply leaves the shown titles alone; a refused further page also gives its number
    // back.
    if (!model::ReplyValue::isSuccess(reply)) {
        if (loadMore)
            takePageBack();
        return;
    }
    const bool firstPage = m_conditionModel.page == QLatin1String("1");
    // The old list is dropped only once its replacement has arrived, so the grid is not emptied
    // while waiting.
    if (!m_dataArray.empty() && firstPage)
        m_dataArray.clear();
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    const qint64 listCount = model::ReplyValue::integer(data, QStringLiteral("listCount"));
    // A total of 0 hides the grid, and a later reply with titles shows it again.
    collectionView().setHidden(listCount == 0);
    const QJsonArray list = data.value(QStringLiteral("list")).toArray();
    for (const QJsonValue& v : list) {
        m_dataArray.push_back(model::MediaModel::mediaSiftListModelWithDic(v.toObject()));
        // With a total of 45, the first page stops at 30 and paging goes on; the second reaches 45
        // and ends it.
        if (qint64(m_dataArray.size()) >= listCount)
            m_footer->endRefreshingWithNoMoreData();
    }
    // A catalogue that shrank between two pages answers with an empty page under a larger
    // count: asking for the next page would bring nothing either, so loading ends here.
    if (list.isEmpty())
        m_footer->endRefreshingWithNoMoreData();
    CollectionView& grid = collectionView();
    grid.reloadData();
    // A new list starts at its top: the offset of a longer old list would show white below
    // the new one's end.
    if (firstPage)
        grid.setContentOffset(QPointF(0, -grid.contentInset().top));
    // Layout runs now so that the footer is placed by the new content size, not the old one.
    grid.layoutIfNeeded();
    // The footer moves under the new content; only the user's scroll asks for the next page.
    m_footer->update();
}

void SiftViewController::onFailure(quint64 generation, bool loadMore) {
    if (generation != m_generation)
        return;
    m_pending = false;
    if (loadMore) {
        // The titles shown stay; the next pull asks for the same page.
        m_footer->endRefreshing();
        takePageBack();
        return;
    }
    // Titles of an earlier list stay in m_dataArray but out of sight until a successful reply with
    // a count above 0 shows the grid.
    collectionView().setHidden(true);
}

void SiftViewController::SiftCustomSeletedModel(const SiftModelPtr& model) {
    if (!model)
        return;
    // The entry's row key picks the field: one from screen_year writes year_val. The other fields
    // keep their values, so choices in several rows combine.
    QString* field = m_conditionModel.fieldFor(model->subTitle);
    if (field)
        *field = model->value;
    // Raised before sending, so the new request carries the new number and those still out no
    // longer match.
    ++m_generation;
    m_curPage = 1;
    m_conditionModel.page = QStringLiteral("1");
    // The old list may have ended paging; the new one must be able to load further pages.
    m_footer->resetNoMoreData();
    getSiftDataWithConditionModel(m_conditionModel);
}

void SiftViewController::footerRefreshAction() {
    // One request of the current conditions at a time.
    if (m_pending) {
        m_footer->endRefreshing();
        return;
    }
    // Counted up before the reply is known; takePageBack undoes it if the page does not come.
    ++m_curPage;
    m_conditionModel.page = QString::number(m_curPage);
    getSiftDataWithConditionModel(m_conditionModel);
}

void SiftViewController::rightBtnClick(Button&) {
    auto search = ScreenFactory::make(QStringLiteral("SearchViewController"));
    NavigationController* nav = navigationController();
    if (!search || !nav)
        return;
    search->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(search, true);
}

int SiftViewController::numberOfItemsInSection(CollectionView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<CollectionViewCell> SiftViewController::cellForItemAtIndexPath(CollectionView& grid,
                                                                               IndexPath ip) {
    auto cell = std::static_pointer_cast<HomeChildCollectionViewCell>(
        grid.dequeueReusableCell(HomeChildCollectionViewCell::kReuseIdentifier, ip));
    // An index past the list still returns a cell, just without a new record.
    if (ip.row >= 0 && ip.row < int(m_dataArray.size()))
        cell->setModel(m_dataArray[std::size_t(ip.row)]);
    return cell;
}

void SiftViewController::didSelectItemAtIndexPath(CollectionView&, IndexPath ip) {
    // Guards the access below against an index that no longer fits the list, which may have been
    // replaced by a shorter one.
    if (ip.row < 0 || ip.row >= int(m_dataArray.size()))
        return;
    VazAvaVud::defaultObj().enterMediaPalyerVcWithMediaId(m_dataArray[std::size_t(ip.row)]->vod_id,
                                                          this);
}
