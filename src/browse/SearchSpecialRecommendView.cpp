// The related-topics block.
#include "browse/SearchSpecialRecommendView.h"

#include "app/QRXBaseViewController.h"
#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"
#include "browse/BottomSpecialRecommendCells.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "util/ListItem.h"
#include "util/UIColor.h"

using namespace kit::ui;

namespace {
// Shows a titled block of topics in one of two forms: a strip that scrolls sideways or a table as
// high as all its rows. setHiddenMoreBtn picks the form, sizes the block and loads the list, so
// the topics in m_dataArray must be in place before it is called. Both lists read that same array
// through the data source methods below. A selected topic goes through openTopic, which pushes its
// detail screen and returns the data that describes it.
double screenWidth() {
    return Screen::mainBounds().width();
}
} // namespace

SearchSpecialRecommendView::SearchSpecialRecommendView(const QRectF& frame) : View(frame) {
    initUI();
}

SearchSpecialRecommendView::~SearchSpecialRecommendView() {
    // Tests the members and not the accessors, because calling collectionView() or tableView()
    // here would build a list just to detach it. A list still held elsewhere is left without a
    // pointer to this view.
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void SearchSpecialRecommendView::initUI() {
    const double w = screenWidth();
    auto bar = std::make_shared<View>(QRectF(0, 6, w, kBarHeight));
    bar->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    addSubview(bar);
    m_titleLabel = std::make_shared<Label>(QRectF(12, (kBarHeight - 25) / 2, w - 70, 25));
    m_titleLabel->setText(QStringLiteral("专题推荐"));
    m_titleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 18));
    m_titleLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    bar->addSubview(m_titleLabel);
    m_moreBtn = std::make_shared<Button>(QRectF(w - 12 - 80, (kBarHeight - 24) / 2, 80, 24));
    m_moreBtn->setTitle(QStringLiteral("更多"));
    m_moreBtn->setTitleColor(UIColor::hexString(QStringLiteral("aaaaaa")));
    m_moreBtn->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 14));
    m_moreBtn->setImage(Resources::image(QStringLiteral("ic_more_title")));
    m_moreBtn->setTitleEdgeInsets(EdgeInsets{0, -35, 0, 10});
    m_moreBtn->setImageEdgeInsets(EdgeInsets{0, 61, 0, 0});
    m_moreBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { moreBtnClick(); });
    // Built hidden: nothing shows it.
    m_moreBtn->setHidden(true);
    bar->addSubview(m_moreBtn);
}

void SearchSpecialRecommendView::setTitleStr(const QString& title) {
    m_titleStr = title;
    m_titleLabel->setText(title);
    // This one title gets a smaller, lighter font than the size 18 set in initUI.
    if (title == QStringLiteral("相关专题"))
        m_titleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
}

CollectionView& SearchSpecialRecommendView::collectionView() {
    // Built on first use, so a block shown as a table does not create the strip. The cell class is
    // registered here because cellForItemAtIndexPath dequeues by the same identifier.
    if (!m_collectionView) {
        CollectionViewFlowLayout layout;
        layout.scrollDirection = ScrollDirection::Horizontal;
        layout.itemSize = QSizeF(322, 72);
        layout.minimumInteritemSpacing = 9;
        m_collectionView = std::make_shared<CollectionView>(QRectF(), layout);
        m_collectionView->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
        m_collectionView->setShowsHorizontalScrollIndicator(false);
        m_collectionView->setShowsVerticalScrollIndicator(false);
        m_collectionView->registerClass<BottomSpecialRecommendCollectionViewCell>(
            BottomSpecialRecommendCollectionViewCell::kReuseIdentifier);
        m_collectionView->setDataSource(this);
        m_collectionView->setDelegate(this);
    }
    return *m_collectionView;
}

TableView& SearchSpecialRecommendView::tableView() {
    if (!m_tableView) {
        m_tableView = std::make_shared<TableView>(QRectF());
        m_tableView->setRowHeight(kRowHeight);
        // The block is made high enough for all the rows, so the table has nothing to scroll and
        // leaves that to the page around it.
        m_tableView->setScrollEnabled(false);
        m_tableView->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
        m_tableView->setShowsVerticalScrollIndicator(false);
        // An inset as wide as the screen pushes the separator lines out of sight.
        m_tableView->setSeparatorInsetLeft(screenWidth());
        m_tableView->registerClass<BottomSpecialRecommendTableViewCell>(
            BottomSpecialRecommendTableViewCell::kReuseIdentifier);
        m_tableView->setDataSource(this);
        m_tableView->setDelegate(this);
    }
    return *m_tableView;
}

// Chooses the form of the block and leaves the button itself alone: true gives the strip with its
// fixed height, false the table. Three topics make the table form 3 * kRowHeight + kBarHeight
// high. The height is worked out only here, so call this again after the topics change.
void SearchSpecialRecommendView::setHiddenMoreBtn(bool strip) {
    m_hiddenMoreBtn = strip;
    const double w = screenWidth();
    const double height =
        strip ? kStripHeight : double(m_dataArray.size()) * kRowHeight + kBarHeight;
    // The origin is reset to 0, 0 on each call, so a host that wants the block elsewhere must move
    // it afterwards.
    setFrame(QRectF(0, 0, w, height));
    // Only the chosen branch runs, so the other list is not built by this line. The casts give
    // both branches a common type.
    View& content = strip ? static_cast<View&>(collectionView()) : static_cast<View&>(tableView());
    // The list fills what is left under the title bar less 1 at the bottom, and never gets a
    // negative height.
    content.setFrame(QRectF(0, kBarHeight, w, std::max(0.0, height - kBarHeight - 1)));
    addSubview(content.sharedFromThis());
    if (strip)
        collectionView().reloadData();
    else
        tableView().reloadData();
}

void SearchSpecialRecommendView::moreBtnClick() {
    // The button stays hidden; were it shown it would open the topics in a pushed tab screen.
    auto screen = ScreenFactory::make(QStringLiteral("SpecialViewController"));
    ViewController* top = VazAvaVud::defaultObj().getCurrentVC();
    if (!screen || !top || !top->navigationController())
        return;
    // Set before the push, so that the new screen already has the value and the bar setting when
    // it comes up.
    screen->setRoutedValue(QStringLiteral("isSearchIN"), true);
    screen->setHidesBottomBarWhenPushed(true);
    top->navigationController()->pushViewController(screen, true);
}

// Opens the detail screen of one topic and returns its title, a fixed pid and its id. An index
// outside the array returns an empty object and opens nothing. The entries are dereferenced
// without a test, so the array must not hold null pointers.
QJsonObject SearchSpecialRecommendView::openTopic(int index) {
    if (index < 0 || index >= int(m_dataArray.size()))
        return {};
    const model::SpecialModel& topic = *m_dataArray[std::size_t(index)];
    const QJsonObject dic{{QStringLiteral("type"), topic.specialTitle},
                          {QStringLiteral("pid"), QStringLiteral("2")},
                          {QStringLiteral("tag"), topic.specialId}};
    auto detail = ScreenFactory::make(QStringLiteral("SpecialDetailViewController"));
    ViewController* top = VazAvaVud::defaultObj().getCurrentVC();
    // Without a screen, a current controller or a navigation stack nothing is pushed, yet the data
    // is still returned, so a result that is not empty does not prove that a screen was opened.
    if (detail && top && top->navigationController()) {
        detail->setQztitle(topic.specialTitle);
        detail->setRoutedValue(QStringLiteral("dataDic"), dic);
        detail->setHidesBottomBarWhenPushed(true);
        top->navigationController()->pushViewController(detail, true);
    }
    return dic;
}

int SearchSpecialRecommendView::numberOfItemsInSection(CollectionView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<CollectionViewCell>
SearchSpecialRecommendView::cellForItemAtIndexPath(CollectionView& view, IndexPath ip) {
    const model::SpecialModelPtr* item = listItem(m_dataArray, ip.row);
    if (!item)
        return nullptr;
    // The static cast relies on the accessor having registered exactly this class under this
    // identifier; a change to one needs the same change to the other.
    auto cell = std::static_pointer_cast<BottomSpecialRecommendCollectionViewCell>(
        view.dequeueReusableCell(BottomSpecialRecommendCollectionViewCell::kReuseIdentifier, ip));
    cell->setModel(*item);
    return cell;
}

void SearchSpecialRecommendView::didSelectItemAtIndexPath(CollectionView&, IndexPath ip) {
    const QJsonObject dic = openTopic(ip.row);
    // A valid index always fills three keys, so an empty object means the index was out of range.
    // The delegate hears of the choice after the push.
    if (!dic.isEmpty() && m_delegate)
        m_delegate->specialRecommendSeletedWithData(dic);
}

int SearchSpecialRecommendView::numberOfRowsInSection(TableView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<TableViewCell> SearchSpecialRecommendView::cellForRowAtIndexPath(TableView& table,
                                                                                 IndexPath ip) {
    const model::SpecialModelPtr* item = listItem(m_dataArray, ip.row);
    if (!item)
        return nullptr;
    // The same rule as for the strip: the class registered in tableView() and the class in this
    // cast must agree.
    auto row = std::static_pointer_cast<BottomSpecialRecommendTableViewCell>(
        table.dequeueReusableCell(BottomSpecialRecommendTableViewCell::kReuseIdentifier, ip));
    row->setModel(*item);
    return row;
}

void SearchSpecialRecommendView::didSelectRowAtIndexPath(TableView&, IndexPath ip) {
    // The returned data is dropped: choosing a row in the table form opens the topic without
    // telling the delegate, unlike the strip.
    openTopic(ip.row);
}
