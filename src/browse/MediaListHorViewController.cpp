// The section list screen: request, card grid, search and retry.
#include "browse/MediaListHorViewController.h"

#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"
#include "browse/HomeChildCollectionViewHorizontalCell.h"
#include "browse/SectionGeometry.h"
#include "kit/net/HttpError.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/ListItem.h"
#include "util/UIColor.h"

#include <QJsonArray>

using namespace kit::ui;

// Loads one section's titles with a single request and shows them in a grid that is built on
// demand. Setting the parent id, directly or through a route, starts the request; a good reply
// replaces m_dataArray and reloads the grid, whose data source methods read that same array. A
// failure shows the no-network view, and refreshBtnClick repeats the request with the stored id.
// The grid refers back to this object as data source and delegate, so the destructor unhooks both
// in case the grid outlives the screen.
MediaListHorViewController::~MediaListHorViewController() {
    // Tests the member, since calling collectionView() here would build a grid just to tear it
    // down.
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

double MediaListHorViewController::navigationBarHeight() {
    return Screen::navigationBarHeight();
}

void MediaListHorViewController::setParent_id(const QString& parentId) {
    // Kept whatever the request's outcome, which is what lets refreshBtnClick ask again.
    m_parentId = parentId;
    getListWithPid(parentId);
}

// A field not known here, and a "vctitle" that is not a string, go on to the base class.
bool MediaListHorViewController::setRoutedValue(const QString& field, const QJsonValue& value) {
    if (field == QLatin1String("parent_id")) {
        setParent_id(model::ReplyValue::text(value));
        return true;
    }
    if (field == QLatin1String("vctitle") && value.isString()) {
        setVctitle(value.toString());
        return true;
    }
    return QRXBaseViewController::setRoutedValue(field, value);
}

void MediaListHorViewController::getListWithPid(const QString& parentId) {
    // The callbacks capture a plain `this` too and may touch it only after the weak pointer locks.
    // The screen must already be owned by a shared_ptr when this runs; otherwise the weak pointer
    // is empty and each reply is dropped.
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getHorListWithPid(
        parentId,
        [weak, this](const QJsonObject& reply) {
            if (!weak.lock())
                return;
            // Any other code leaves the present titles and grid as they are.
            if (model::ReplyValue::integer(reply, QStringLiteral("code")) != 200)
                return;
            // Collected aside and moved in whole, so titles of two replies never mix. A missing
            // "data" reads as an empty array and empties the grid.
            std::vector<model::MediaModelPtr> list;
            for (const QJsonValue& item : reply.value(QStringLiteral("data")).toArray())
                list.push_back(model::MediaModel::mediaListHorModelWithDic(item.toObject()));
            m_dataArray = std::move(list);
            collectionView().reloadData();
        },
        [weak, this](const kit::HttpError& error) {
            if (!weak.lock())
                return;
            showNoneNetViewWithError(error.localizedDescription);
        });
}

CollectionView& MediaListHorViewController::collectionView() {
    if (!m_collectionView) {
        const QRectF screen = Screen::mainBounds();
        const double W = screen.width();
        const double top = navigationBarHeight();
        const SectionGeometry g = sectionGeometry(true, false, W);
        CollectionViewFlowLayout layout;
        layout.scrollDirection = ScrollDirection::Vertical;
        layout.itemSize = QSizeF(g.itemWidth, g.itemHeight);
        layout.minimumInteritemSpacing = g.interitemSpacing;
        layout.minimumLineSpacing = g.lineSpacing;
        // Takes the screen below the bar: with a bar of 64 on a 375 by 667 screen, the grid starts
        // at y 64 and is 603 high.
        m_collectionView =
            std::make_shared<CollectionView>(QRectF(0, top, W, screen.height() - top), layout);
        m_collectionView->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
        m_collectionView->setShowsVerticalScrollIndicator(false);
        m_collectionView->setDataSource(this);
        m_collectionView->setDelegate(this);
        // cellForItemAtIndexPath casts dequeued cells to this class without a check, so the
        // identifier must stay registered for it.
        m_collectionView->registerClass<HomeChildCollectionViewHorizontalCell>(
            HomeChildCollectionViewHorizontalCell::kReuseIdentifier);
    }
    return *m_collectionView;
}

void MediaListHorViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    const QRectF screen = Screen::mainBounds();
    const double top = navigationBarHeight();
    setContentFrame(QRectF(0, top, screen.width(), screen.height() - top));
    // The title is read once, here; setVctitle only stores it, so it has to come before the view
    // loads.
    setQztitle(m_vctitle);
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    view()->addSubview(collectionView().sharedFromThis());
    rightBtn().setHidden(false);
    rightBtn().setImage(Resources::image(QStringLiteral("home_nav_search_default_new")));
    setWhiteNav(true);
}

void MediaListHorViewController::rightBtnClick(Button&) {
    auto search = ScreenFactory::make(QStringLiteral("SearchViewController"));
    NavigationController* nav = navigationController();
    // Without a search screen or a navigation controller the tap does nothing.
    if (!search || !nav)
        return;
    search->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(search, true);
}

void MediaListHorViewController::refreshBtnClick() {
    QRXBaseViewController::refreshBtnClick();
    // No request goes out while netType() is 0 or before an id has been set.
    if (VazAvaVud::defaultObj().netType() != 0 && !m_parentId.isEmpty())
        getListWithPid(m_parentId);
}

int MediaListHorViewController::numberOfItemsInSection(CollectionView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<CollectionViewCell>
MediaListHorViewController::cellForItemAtIndexPath(CollectionView& grid, IndexPath indexPath) {
    const model::MediaModelPtr* item = listItem(m_dataArray, indexPath.row);
    if (!item)
        return nullptr;
    auto cell =
        std::static_pointer_cast<HomeChildCollectionViewHorizontalCell>(grid.dequeueReusableCell(
            HomeChildCollectionViewHorizontalCell::kReuseIdentifier, indexPath));
    cell->setModel(*item);
    return cell;
}

void MediaListHorViewController::didSelectItemAtIndexPath(CollectionView&, IndexPath indexPath) {
    // With 5 titles, rows 0 to 4 pass; -1 and 5 are ignored.
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= m_dataArray.size())
        return;
    VazAvaVud::defaultObj().enterMediaPalyerVcWithMediaModel(
        *m_dataArray[std::size_t(indexPath.row)], this);
}
