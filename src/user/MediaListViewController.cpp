// The media list screen: set-up, views, the list requests and taps. Editing, selection and
// deletion are in MediaListViewControllerEditing.cpp.
#include "user/MediaListViewController.h"

#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"
#include "browse/BottomSpecialRecommendCells.h"
#include "browse/HomeChildCollectionViewCell.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/RefreshHeader.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/UIColor.h"

using namespace kit::ui;
namespace RV = model::ReplyValue;

namespace {
// Drives one list screen whose mode, m_vcType, decides the frames, the bar buttons and the
// requests, so it has to be set before a view accessor first runs. The accessors build each view
// on first use, and viewDidLoad() stacks them and attaches the pull header and, for the history,
// the footer. A pull leads to a request, the reply goes into m_state, and the grid or the table
// then reads its rows back from there. Request callbacks hold the screen weakly, so a reply that
// comes after it has closed does nothing.
double screenWidth() {
    return Screen::mainBounds().width();
}
double screenHeight() {
    return Screen::mainBounds().height();
}
double barHeight() {
    return Screen::navigationBarHeight();
}
// The favourites pager's segmented bar under the navigation bar.
constexpr double kSegmentHeight = 39;
// Size of the empty-state picture. tipImageView() and viewDidLoad() both work out a position from
// it, so a change here moves the picture in every mode.
constexpr double kTipWidth = 134;
constexpr double kTipHeight = 168;
} // namespace

MediaListViewController::MediaListViewController() = default;

// The grid and the table are shared and were given a plain `this`, so a holder that outlives the
// screen would call into a destroyed object unless both pointers are cleared. The members are
// tested directly because the accessors would build a missing view during destruction.
MediaListViewController::~MediaListViewController() {
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
    if (m_tableview) {
        m_tableview->setDataSource(nullptr);
        m_tableview->setDelegate(nullptr);
    }
}

// Returns true once a field is taken. A known field with an unfitting value falls through to the
// base class: "vcType" given as a string, or as -1, which would wrap to a huge unsigned number.
// The two ids may come as JSON text or as a number and are kept as text either way.
bool MediaListViewController::setRoutedValue(const QString& field, const QJsonValue& value) {
    if (field == QLatin1String("vcType") && value.isDouble() && value.toInt() >= 0) {
        setVcType(unsigned(value.toInt()));
        return true;
    }
    if (field == QLatin1String("showId") && (value.isString() || value.isDouble())) {
        setShowId(RV::rawText(value));
        return true;
    }
    if (field == QLatin1String("showPid") && (value.isString() || value.isDouble())) {
        setShowPid(RV::rawText(value));
        return true;
    }
    return QRXBaseViewController::setRoutedValue(field, value);
}

// With a screen 812 high and a bar of 88, a favourites tab gets 812 - 88 - 39 = 685, the other
// kinds the full 812. The table's frame and the favourites grid's frame both use it.
double MediaListViewController::pageHeight() const {
    // A favourites tab is a page of the pager, below its bar and segmented titles.
    return m_vcType == Favourites ? screenHeight() - barHeight() - kSegmentHeight : screenHeight();
}

// ---- views ----

CollectionView& MediaListViewController::collectionView() {
    if (!m_collectionView) {
        CollectionViewFlowLayout layout;
        // Three columns with two gaps of 3 between them: a width of 375 gives (375 - 6) / 3 = 123.
        // The item height is then 123 * 190 / 123 + 56 = 246. The arithmetic is in doubles, so
        // other widths keep the 190 to 123 proportion without rounding steps.
        const double w = (screenWidth() - 6) / 3;
        layout.itemSize = QSizeF(w, w * 190 / 123 + 10 + 36 + 10);
        layout.minimumLineSpacing = 3;
        layout.minimumInteritemSpacing = 3;
        // This frame suits a screen with its own navigation bar; viewDidLoad() replaces it for a
        // favourites tab, which starts at the top of the pager's page.
        m_collectionView = std::make_shared<CollectionView>(
            QRectF(0, barHeight(), screenWidth(), screenHeight() - barHeight()), layout);
        m_collectionView->setAllowsMultipleSelection(true);
        m_collectionView->setBackgroundColor(Qt::white);
        m_collectionView->setShowsVerticalScrollIndicator(false);
        m_collectionView->setAlwaysBounceVertical(true);
        m_collectionView->registerClass<HomeChildCollectionViewCell>(
            HomeChildCollectionViewCell::kReuseIdentifier);
        m_collectionView->setDataSource(this);
        m_collectionView->setDelegate(this);
    }
    return *m_collectionView;
}

TableView& MediaListViewController::tableview() {
    if (!m_tableview) {
        m_tableview = std::make_shared<TableView>(QRectF(0, 0, screenWidth(), pageHeight()));
        m_tableview->setRowHeight(92);
        m_tableview->registerClass<BottomSpecialRecommendTableViewCell>(
            BottomSpecialRecommendTableViewCell::kReuseIdentifier);
        m_tableview->setAllowsMultipleSelectionDuringEditing(true);
        m_tableview->setTableHeaderView(std::make_shared<View>());
        m_tableview->setTableFooterView(std::make_shared<View>());
        // The table covers the same area as the grid, so it starts hidden; setCltType() shows one
        // and hides the other.
        m_tableview->setHidden(true);
        m_tableview->setDataSource(this);
        m_tableview->setDelegate(this);
    }
    return *m_tableview;
}

// The bar's top lies 52 above the home indicator and its height reaches down to the edge. On a
// notched screen 812 high with an indicator of 34, y is 812 - 52 - 34 = 726, and 726 + 86 = 812.
// In a favourites tab with a bar of 88, y drops by 127 to 599, and 599 + 86 = 685 is the bottom of
// pageHeight().
SelectDeleView& MediaListViewController::selectView() {
    if (!m_selectView) {
        const double height = Screen::isNotched() ? 86 : 52;
        double y = screenHeight() - 52 - Screen::homeIndicatorHeight();
        if (m_vcType == Favourites)
            y -= barHeight() + kSegmentHeight; // the bottom of the pager's page
        m_selectView = View::make<SelectDeleView>(QRectF(0, y, screenWidth(), height));
        m_selectView->setHidden(true);
        // shared_from_this() needs the screen to be owned by a shared_ptr already, so nothing that
        // reaches selectView() may run in the constructor.
        m_selectView->setDelegate(
            std::static_pointer_cast<MediaListViewController>(shared_from_this()));
    }
    return *m_selectView;
}

View& MediaListViewController::tipView() {
    if (!m_tipView) {
        m_tipView =
            std::make_shared<View>(QRectF(0, 64, screenWidth(), screenHeight() - barHeight()));
        m_tipView->setHidden(true);
        // The panel overlaps the bottom of a notched phone's bar: touches there reach the bar.
        m_tipView->setUserInteractionEnabled(false);
        // The picture is a child of the panel and each has its own hidden flag; showTipImage() has
        // to switch both for the picture to appear.
        m_tipView->addSubview(tipImageView().sharedFromThis());
    }
    return *m_tipView;
}

ImageView& MediaListViewController::tipImageView() {
    if (!m_tipImageView) {
        // Centred across, and lifted by the bar's height from the middle of the screen: with 375
        // by 812 and a bar of 88, x is 120.5 and y is 322 - 88 = 234.
        m_tipImageView = std::make_shared<ImageView>(
            QRectF((screenWidth() - kTipWidth) / 2, (screenHeight() - kTipHeight) / 2 - barHeight(),
                   kTipWidth, kTipHeight));
        m_tipImageView->setContentMode(ContentMode::ScaleAspectFill);
        m_tipImageView->setHidden(true);
    }
    return *m_tipImageView;
}

// The order of adding is the stacking order: the select bar comes last so that it lies over the
// lists it acts on.
void MediaListViewController::buildViews() {
    view()->addSubview(collectionView().sharedFromThis());
    view()->addSubview(tableview().sharedFromThis());
    view()->addSubview(tipView().sharedFromThis());
    view()->addSubview(selectView().sharedFromThis());
}

void MediaListViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    setQztitle(qztitle());
    setContentFrame(QRectF(0, barHeight(), screenWidth(), screenHeight() - barHeight()));
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    buildViews();

    Button& right = rightBtn();
    if (m_vcType == Popular || m_vcType == PopularWithPid) {
        right.setHidden(false);
        right.setImage(Resources::image(QStringLiteral("home_nav_search_default_new")));
        setWhiteNav(true);
    } else {
        // Only the history gets a footer. m_footer stays null for the other kinds, which is why
        // footerRefreshAction() tests it, while the history callbacks can use it directly.
        if (m_vcType == History) {
            // Pages of the history; a favourites tab gets everything at once from its pager.
            std::weak_ptr<ViewController> weak = weak_from_this();
            m_footer = LoadMoreFooter::attach(collectionView(), [weak] {
                if (auto self = std::static_pointer_cast<MediaListViewController>(weak.lock()))
                    self->footerRefreshAction();
            });
            // Hidden until there is something to add to: historyArrived() shows it once the list
            // holds records.
            m_footer->setHidden(true);
        }
        right.setHidden(false);
        // The normal state offers to edit and the selected state to cancel. rightBtnClick() reads
        // that state to decide which way to switch, so it must follow the edit mode.
        right.setTitle(QStringLiteral("编辑"));
        right.setTitleColor(UIColor::hexString(QStringLiteral("ffad43")));
        right.setTitle(QStringLiteral("取消"), Selected);
        right.setTitleColor(UIColor::hexString(QStringLiteral("cccccc")), Selected);
    }

    // The pager hands this tab its records, so it returns before a header is attached and starts
    // no request. m_header therefore stays null here, and code shared by all kinds has to test it.
    if (m_vcType == Favourites) {
        navBar().setHidden(true);
        collectionView().setFrame(QRectF(0, 0, screenWidth(), pageHeight()));
        QRectF picture = tipImageView().frame();
        // The tab's page starts below the pager's bar and titles, so the picture moves up by that
        // much more: 322 - 2 * 88 - 39 = 107 on a screen 812 high with a bar of 88.
        picture.moveTop((screenHeight() - kTipHeight) / 2 - 2 * barHeight() - kSegmentHeight);
        tipImageView().setFrame(picture);
        return;
    }
    // The screen owns the header and the header keeps this callback; a strong pointer in it would
    // form a cycle and the screen would not be freed.
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_header = RefreshHeader::attach(collectionView(), [weak] {
        if (auto self = std::static_pointer_cast<MediaListViewController>(weak.lock()))
            self->headerRefreshAction();
    });
    if (m_footer)
        m_footer->setIgnoredScrollViewContentInsetBottom(Screen::homeIndicatorHeight());
    // The first load has no call of its own: it comes through the header's callback, the same way
    // as a later pull.
    m_header->beginRefreshing();
}

// ---- requests ----

void MediaListViewController::headerRefreshAction() {
    // Fresh records would empty the selection being made, so a pull during editing is turned away.
    // The header still has to be ended by hand, or it would go on spinning.
    if (isEdit()) {
        m_header->endRefreshing();
        return;
    }
    if (m_vcType == History)
        requestHistory(m_state.requestFirstPage());
    else if (m_vcType == Popular || m_vcType == PopularWithPid)
        requestPopulars();
}

void MediaListViewController::footerRefreshAction() {
    if (!m_footer)
        return;
    // A page added now would grow the list under the selection, and a bar that says all is
    // selected would no longer be right.
    if (isEdit()) {
        m_footer->endRefreshing();
        return;
    }
    if (m_vcType == History)
        requestHistory(m_state.requestNextPage());
}

// Page and limit are sent as text, so the second page asks for "2" and "30". Both callbacks keep a
// copy of the request, because its serial is what later tells a current answer from an outdated
// one.
void MediaListViewController::requestHistory(const MediaListState::Request& request) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().historyGetListWithDic(
        QJsonObject{{"page", QString::number(request.page)},
                    {"limit", QString::number(MediaListState::kPageSize)}},
        [weak, request](const QJsonObject& reply) {
            if (auto self = std::static_pointer_cast<MediaListViewController>(weak.lock()))
                self->historyArrived(request, reply);
        },
        [weak, request](const kit::HttpError&) {
            if (auto self = std::static_pointer_cast<MediaListViewController>(weak.lock()))
                self->historyFailed(request);
        });
}

void MediaListViewController::historyArrived(const MediaListState::Request& request,
                                             const QJsonObject& reply) {
    const MediaListState::PageOutcome out = m_state.historyPageArrived(request, reply);
    // Header and footer are left running: they now belong to a newer request, whose own answer
    // ends them.
    if (out.stale)
        return;
    const bool first = request.page == 1;
    if (first)
        m_header->endRefreshing();
    // The grid shows the list as it is now, also when a refused first page emptied it.
    if (out.reload)
        collectionView().reloadData();
    if (RV::isSuccess(reply) && out.noMoreData) {
        m_footer->endRefreshingWithNoMoreData();
    } else {
        m_footer->endRefreshing(); // also a footer whose page a new first page made stale
        if (first && RV::isSuccess(reply))
            m_footer->resetNoMoreData(); // a fresh list may have pages again
    }
    // The empty picture needs a successful reply, since a refused one does not prove that the
    // history is empty. In that case the picture stays as it was, and a list with records hides it
    // whatever the reply.
    if (RV::isSuccess(reply) && out.empty)
        showTipImage(true);
    if (!out.empty)
        showTipImage(false);
    m_footer->setHidden(m_state.isEmpty());
}

// Drops the failure of an outdated request: with serial 3, and the latest first page at serial 4,
// ending the header would stop the indicator of the request still under way. A current failure
// leaves the records on show.
void MediaListViewController::historyFailed(const MediaListState::Request& request) {
    if (!m_state.isCurrent(request))
        return;
    m_header->endRefreshing();
    m_footer->endRefreshing();
    showNoneNetViewWithError(QString());
}

void MediaListViewController::requestPopulars() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Fixed when the request is sent, so the request and the parser for its reply stay a matching
    // pair.
    const bool withPid = m_vcType == PopularWithPid;
    auto success = [weak, withPid](const QJsonObject& reply) {
        auto self = std::static_pointer_cast<MediaListViewController>(weak.lock());
        if (!self)
            return;
        // A refused reply keeps the records already on show. A successful one whose "data" is
        // missing or not an array gives an empty list and clears the grid. The header ends in both
        // cases.
        if (RV::isSuccess(reply)) {
            std::vector<model::MediaModelPtr> list;
            for (const QJsonValue& v : reply.value(QLatin1String("data")).toArray())
                list.push_back(withPid
                                   ? model::MediaModel::mediaIndexPopluars2019WithDic(v.toObject())
                                   : model::MediaModel::mediaIndexPopluarsWithDic(v.toObject()));
            self->m_state.setMedias(std::move(list));
            self->collectionView().reloadData();
        }
        self->m_header->endRefreshing();
    };
    auto failed = [weak](const kit::HttpError&) {
        if (auto self = std::static_pointer_cast<MediaListViewController>(weak.lock())) {
            self->m_header->endRefreshing();
            self->showNoneNetViewWithError(QString());
        }
    };
    if (withPid)
        QZRequestManager::manger().getIndexPopluarsWithShowId(m_showId, m_showPid, success, failed);
    else
        QZRequestManager::manger().getIndexPopluarsWithShowId(m_showId, success, failed);
}

void MediaListViewController::refreshBtnClick() {
    QRXBaseViewController::refreshBtnClick();
    // A favourites tab has no header, so only the base class's part runs there. With one, the
    // reload takes the same path as a pull, including the refusal while editing.
    if (VazAvaVud::defaultObj().netType() != 0 && m_header)
        m_header->beginRefreshing();
}

// ---- grid ----

int MediaListViewController::numberOfItemsInSection(CollectionView&, int) {
    // Titles and topics are kept in separate lists that can both be filled, so the grid reports
    // nothing while the topics are on show. The table does the reverse.
    return m_state.showsTopics() ? 0 : int(m_state.medias().size());
}

std::shared_ptr<CollectionViewCell>
MediaListViewController::cellForItemAtIndexPath(CollectionView& grid, IndexPath ip) {
    auto cell = std::static_pointer_cast<HomeChildCollectionViewCell>(
        grid.dequeueReusableCell(HomeChildCollectionViewCell::kReuseIdentifier, ip));
    // The list may have changed since the grid counted it: a missing record shows nothing.
    if (auto record = m_state.mediaAt(ip.row))
        cell->setModel(record);
    return cell;
}

void MediaListViewController::didSelectItemAtIndexPath(CollectionView& grid, IndexPath ip) {
    // Ticks live on the records; the grid keeps no selection of its own, so every tap comes here.
    grid.deselectItemAtIndexPath(ip, false);
    tapItem(ip.row);
}

// tapItem() flips the tick from the record's own state, so a deselection reported by the grid
// counts as one more tap.
void MediaListViewController::didDeselectItemAtIndexPath(CollectionView&, IndexPath ip) {
    tapItem(ip.row);
}

void MediaListViewController::tapItem(int index) {
    const model::MediaModelPtr record = m_state.mediaAt(index);
    if (!record)
        return;
    // The flag is read from the record, where m_state.setEdit() put it. With 2 of 3 titles ticked,
    // a tap on the third makes 3 of 3 and lights the bar's select-all; a further tap makes it 2
    // and turns it off. Only the tapped cell is reloaded, enough to redraw its tick.
    if (record->isEdit) {
        m_state.setSelected(index, !record->isSelect);
        giveSelectionToBar();
        selectView().setSelectedAll(m_state.allSelected());
        collectionView().reloadItemsAtIndexPaths({IndexPath{0, index}});
        return;
    }
    if (m_vcType == History)
        VazAvaVud::defaultObj().enterMediaPalyerVcWithModel(record, this);
    else
        VazAvaVud::defaultObj().enterMediaPalyerVcWithMediaModel(*record, this);
}

// ---- topics table ----

int MediaListViewController::numberOfRowsInSection(TableView&, int) {
    return m_state.showsTopics() ? int(m_state.topics().size()) : 0;
}

std::shared_ptr<TableViewCell> MediaListViewController::cellForRowAtIndexPath(TableView& table,
                                                                              IndexPath ip) {
    auto row = std::static_pointer_cast<BottomSpecialRecommendTableViewCell>(
        table.dequeueReusableCell(BottomSpecialRecommendTableViewCell::kReuseIdentifier, ip));
    row->setSelectedBackgroundColor(Qt::transparent);
    if (auto topic = m_state.topicAt(ip.row))
        row->setModel(topic);
    return row;
}

void MediaListViewController::didSelectRowAtIndexPath(TableView& table, IndexPath ip) {
    const model::SpecialModelPtr topic = m_state.topicAt(ip.row);
    if (!topic)
        return;
    // Unlike the grid, the table keeps its own row selection while editing, so the tap is only
    // copied into m_state. Outside editing the row is deselected at once and the topic opens.
    if (table.isEditing()) {
        m_state.setSelected(ip.row, true);
        giveSelectionToBar();
        if (m_state.allSelected())
            selectView().setSelectedAll(true);
        return;
    }
    table.deselectRowAtIndexPath(ip, true);
    auto detail = ScreenFactory::make(QStringLiteral("SpecialDetailViewController"));
    NavigationController* nav = navigationController();
    // Checked before anything is set on the new screen: without a screen or a navigation
    // controller the tap has no further effect.
    if (!detail || !nav)
        return;
    detail->setQztitle(topic->specialTitle);
    detail->setRoutedValue(QStringLiteral("dataDic"), QJsonObject{{"type", topic->specialTitle},
                                                                  {"pid", QStringLiteral("2")},
                                                                  {"tag", topic->tag}});
    detail->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(detail, true);
}

void MediaListViewController::didDeselectRowAtIndexPath(TableView& table, IndexPath ip) {
    // The test order matters: outside editing the call stops before setSelected(), so an ordinary
    // deselection leaves the selection alone. An index outside the list also ends here.
    if (!table.isEditing() || !m_state.setSelected(ip.row, false))
        return;
    giveSelectionToBar();
    if (m_state.selectedCount() == 0)
        selectView().setSelectedAll(false);
}

void MediaListViewController::openSearch() {
    auto search = ScreenFactory::make(QStringLiteral("SearchViewController"));
    NavigationController* nav = navigationController();
    if (!search || !nav)
        return;
    search->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(search, true);
}
