// A topic's detail: request, header, poster grid, navigation bar fade and retry.
#include "browse/SpecialDetailViewController.h"

#include "app/VazAvaVud.h"
#include "browse/HomeChildCollectionViewCell.h"
#include "browse/HomeGeometry.h"
#include "kit/core/DispatchQueue.h"
#include "kit/net/HttpError.h"
#include "kit/ui/Animator.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/ListItem.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QJsonArray>

using namespace kit::ui;
using namespace HomeGeometry;

// Requests a topic's titles and shows them as a poster grid with the topic's header above the
// first row. viewDidLoad assembles the views and calls getData, which needs the dataDic the opener
// has set by then. A good reply goes to onReply, which fills the row list and the topic model and
// then sizes and places the header on the main queue. A failure goes to onFailure, and
// refreshBtnClick can ask again from there. The scroll handler and onFailure share m_navTarget,
// the alpha the navigation bar has or is fading to.
SpecialDetailViewController::SpecialDetailViewController() = default;

// The grid and the header are held by shared pointers and may outlive this controller, while they
// point back to it with plain pointers. Those are cleared here. The members are tested directly
// because the getters would build a missing view during destruction.
SpecialDetailViewController::~SpecialDetailViewController() {
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
    if (m_detailHeaderView)
        m_detailHeaderView->setDelegate(nullptr);
}

// Takes "dataDic" only when it is an object; a value of another kind under that name goes on to
// the base class like any other field.
bool SpecialDetailViewController::setRoutedValue(const QString& field, const QJsonValue& value) {
    if (field == QLatin1String("dataDic") && value.isObject()) {
        // Every value in its text form, as the request sends it.
        QJsonObject dic;
        // The local copy matters: begin() and end() have to come from the same object, and
        // toObject() returns a new one on each call.
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it)
            dic.insert(it.key(), model::ReplyValue::text(it.value()));
        setDataDic(dic);
        return true;
    }
    return QRXBaseViewController::setRoutedValue(field, value);
}

model::SpecialModel& SpecialDetailViewController::specailModel() {
    if (!m_specailModel)
        m_specailModel = std::make_shared<model::SpecialModel>();
    return *m_specailModel;
}

// Built on first use at y 0 with the initial height. The reply handler later gives it its real
// height and moves it above the grid's first row.
SpecailDetailHeaderView& SpecialDetailViewController::detailHeaderView() {
    if (!m_detailHeaderView) {
        m_detailHeaderView = std::make_shared<SpecailDetailHeaderView>(
            QRectF(0, 0, screenWidth(), SpecailDetailHeaderView::kInitialHeight));
        m_detailHeaderView->setDelegate(this);
    }
    return *m_detailHeaderView;
}

CollectionView& SpecialDetailViewController::collectionView() {
    if (!m_collectionView) {
        const double w = screenWidth();
        // Three columns with two gaps of 3 between them: a width of 375 gives (375 - 6) / 3 = 123.
        const double item = (w - 6) / 3;
        CollectionViewFlowLayout layout;
        layout.scrollDirection = ScrollDirection::Vertical;
        // The poster part keeps a 123:190 shape and the text below it takes a fixed 56. An item
        // 123 wide is therefore 190 + 56 = 246 high.
        layout.itemSize = QSizeF(item, item / 123 * 190 + 10 + 36 + 10);
        layout.minimumLineSpacing = 3;
        layout.minimumInteritemSpacing = 3;
        m_collectionView = std::make_shared<CollectionView>(
            QRectF(0, 0, w, screenHeight() - Screen::statusBarHeight()), layout);
        m_collectionView->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
        m_collectionView->setShowsVerticalScrollIndicator(false);
        m_collectionView->setAllowsMultipleSelection(true);
        m_collectionView->setAlwaysBounceVertical(true);
        m_collectionView->registerClass<HomeChildCollectionViewCell>(
            HomeChildCollectionViewCell::kReuseIdentifier);
        m_collectionView->setDataSource(this);
        m_collectionView->setDelegate(this);
    }
    return *m_collectionView;
}

void SpecialDetailViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    const double w = screenWidth();
    const double h = screenHeight();
    setContentFrame(QRectF(0, topBarHeight(), w, h - Screen::statusBarHeight()));
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("333333")));
    m_listContentSubview = std::make_shared<View>(
        QRectF(0, Screen::statusBarHeight(), w, h - Screen::statusBarHeight()));
    // The grid's container goes under the navigation bar, so the bar can fade in over the posters
    // without moving them.
    view()->insertSubviewBelow(m_listContentSubview, &navBar());
    // The header is a subview of the grid, not of the container, so it scrolls away together with
    // the posters.
    collectionView().addSubview(detailHeaderView().sharedFromThis());
    m_listContentSubview->addSubview(collectionView().sharedFromThis());
    // Matches the initial m_navTarget of 0; the scroll handler starts a fade only when the two
    // ends differ, so both must begin alike.
    navBar().setAlpha(0);
    getData();
}

// Empties the list before asking, since onReply appends to it. The grid is not reloaded here, so
// the row lookups below check their index against the list instead of relying on the grid's last
// count.
void SpecialDetailViewController::getData() {
    m_dataArray.clear();
    // A key that dataDic lacks yields an undefined value, which QJsonObject does not store, so
    // that parameter is left out of the request. Page and limit are fixed: this screen asks for
    // one page of 30.
    const QJsonObject params{{QStringLiteral("pid"), m_dataDic.value(QStringLiteral("pid"))},
                             {QStringLiteral("tag"), m_dataDic.value(QStringLiteral("tag"))},
                             {QStringLiteral("limit"), QStringLiteral("30")},
                             {QStringLiteral("type"), m_dataDic.value(QStringLiteral("type"))},
                             {QStringLiteral("page"), QStringLiteral("1")}};
    Tools::showHUD();
    // The callbacks can run after the screen has gone, so they check the weak pointer before they
    // use this.
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getMediaListWithDic(
        params,
        [weak, this](const QJsonObject& reply) {
            if (weak.lock())
                onReply(reply);
        },
        [weak, this](const kit::HttpError& error) {
            if (weak.lock())
                onFailure(error);
        });
}

// An unsuccessful reply only ends the progress display, and an empty list adds a toast. Both
// return before the topic model and the header are touched.
void SpecialDetailViewController::onReply(const QJsonObject& reply) {
    ProgressHud::dismiss();
    if (!model::ReplyValue::isSuccess(reply))
        return;
    namespace RV = model::ReplyValue;
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    const QJsonArray list = data.value(QStringLiteral("list")).toArray();
    if (list.isEmpty()) {
        Tools::showToast(QStringLiteral("此专题无内容"));
        return;
    }
    for (const QJsonValue& v : list)
        m_dataArray.push_back(model::MediaModel::mediaSiftListModelWithDic(v.toObject()));
    model::SpecialModel& m = specailModel();
    m.specialPic = RV::text(data, QStringLiteral("zt_pic"));
    m.specialDetail = RV::text(data, QStringLiteral("zt_detail"));
    m.specialTitle = RV::text(data, QStringLiteral("title"));
    // Counts the titles in this reply and is not read from a total in it: 12 entries give "12".
    m.specialMediaCount = QString::number(m_dataArray.size());
    // The topic's id is the tag the opener passed in. toString() gives an empty string for a JSON
    // number, so the tag has to be stored as text, as setRoutedValue does.
    m.specialId = m_dataDic.value(QStringLiteral("tag")).toString();
    m.isCollect = RV::integer(data, QStringLiteral("is_collect")) != 0;
    m.collectId = RV::text(data, QStringLiteral("collect_id"));

    std::weak_ptr<ViewController> weak = weak_from_this();
    kit::onMain([weak, this] {
        if (!weak.lock())
            return;
        collectionView().reloadData();
        SpecailDetailHeaderView& header = detailHeaderView();
        // Must come before the height is read, because setting the model is what sizes the header
        // to its description.
        header.setSpeModel(m_specailModel);
        const double h = header.frame().height();
        EdgeInsets inset = collectionView().contentInset();
        inset.top = h;
        collectionView().setContentInset(inset);
        // The header occupies the inset above the content. With h = 400 it spans y -400 to 0, the
        // posters start at 0, and the offset of -400 set next brings the header's top into view.
        header.setFrame(QRectF(0, -h, screenWidth(), h));
        collectionView().setContentOffset(QPointF(0, -h));
        setQztitle(m_specailModel->specialTitle);
    });
}

// The bar is shown at once, without a fade. m_navTarget is set with it so that a later scroll
// compares against the bar's real state.
void SpecialDetailViewController::onFailure(const kit::HttpError& error) {
    ProgressHud::dismiss();
    navBar().setAlpha(1);
    m_navTarget = 1;
    showNoneNetViewWithError(error.localizedDescription);
}

// Asks again only when netType is not 0; otherwise only the base class's handling runs.
void SpecialDetailViewController::refreshBtnClick() {
    QRXBaseViewController::refreshBtnClick();
    if (VazAvaVud::defaultObj().netType() != 0)
        getData();
}

void SpecialDetailViewController::SpecailDetailHeaderViewLeftBtnClick() {
    leftBtnClick();
}

int SpecialDetailViewController::numberOfItemsInSection(CollectionView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<CollectionViewCell>
SpecialDetailViewController::cellForItemAtIndexPath(CollectionView& grid, IndexPath ip) {
    const model::MediaModelPtr* item = listItem(m_dataArray, ip.row);
    if (!item)
        return nullptr;
    auto cell = std::static_pointer_cast<HomeChildCollectionViewCell>(
        grid.dequeueReusableCell(HomeChildCollectionViewCell::kReuseIdentifier, ip));
    cell->setModel(*item);
    return cell;
}

void SpecialDetailViewController::didSelectItemAtIndexPath(CollectionView&, IndexPath ip) {
    if (ip.row < 0 || ip.row >= int(m_dataArray.size()))
        return;
    VazAvaVud::defaultObj().enterMediaPalyerVcWithMediaId(
        m_dataArray.at(std::size_t(ip.row))->vod_id, this);
}

// The target is recorded before the animation starts, so the scroll events that arrive during the
// half second do not start the same fade again.
void SpecialDetailViewController::fadeNavBar(double alpha) {
    m_navTarget = alpha;
    std::weak_ptr<ViewController> weak = weak_from_this();
    Animator::animate(kFadeDuration, [weak, this, alpha] {
        if (weak.lock())
            navBar().setAlpha(alpha);
    });
}

// Offset 0 is where the header has just left the screen, as it lies at negative offsets. The gap
// between 0 and 44 prevents flicker: at 44 the bar fades in, back at 20 it stays, and at 0 or less
// it fades out.
void SpecialDetailViewController::scrollViewDidScroll(ScrollView& scroll) {
    const double y = scroll.contentOffset().y();
    if (y >= kFadeOffset && m_navTarget != 1)
        fadeNavBar(1);
    else if (y <= 0 && m_navTarget != 0)
        fadeNavBar(0);
}
