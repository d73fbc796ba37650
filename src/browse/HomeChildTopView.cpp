// The special column's top block.
#include "browse/HomeChildTopView.h"

#include "app/VazAvaVud.h"
#include "browse/HomeChildCollectionViewCell.h"
#include "browse/PatternView.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "model/ReplyValue.h"
#include "util/ListItem.h"
#include "util/UIColor.h"
#include "util/UIImage.h"

#include <QJsonArray>
#include <QUrl>

using namespace kit::ui;

namespace {
// The part of the block above the poster strip, and the module title row inside it.
constexpr double kAboveStrip = 349;
constexpr double kModuleRow = 51;
constexpr double kSide = 12;
} // namespace

// A poster takes a third of the screen width less 6 points, at a ratio of 123 to 190, and 56
// points are added beneath. On a screen 375 wide that is 369 / 3 = 123 wide and 190 high, so the
// strip is 246.
double HomeChildTopView::stripHeight() {
    const double w = Screen::mainBounds().width();
    return (w - 6) / 3 / 123 * 190 + 10 + 36 + 10;
}

// On a screen 375 wide this is 246 + 349 + 51 = 646. The owner has to make the view this high for
// the strip to fit, since the constructor places the parts from these constants and not from the
// frame it is given.
double HomeChildTopView::blockHeight() {
    return stripHeight() + kAboveStrip + kModuleRow;
}

HomeChildTopView::HomeChildTopView(const QRectF& frame) : View(frame) {
    const double w = Screen::mainBounds().width();
    m_background = std::make_shared<PatternView>();
    addSubview(m_background);

    // Comes to 349 - 12 - 44 = 293: the picture covers 12 to 305 and its title 313 to 341, which
    // leaves 8 points before the module row begins.
    const double bigHeight = kAboveStrip - kSide - 44;
    m_topBigImageView = std::make_shared<ImageView>(QRectF(kSide, kSide, w - 2 * kSide, bigHeight));
    // Filling keeps the picture's proportions but can overflow the frame; the clipping below cuts
    // off the excess and lets the rounded corners show.
    m_topBigImageView->setContentMode(ContentMode::ScaleAspectFill);
    m_topBigImageView->setClipsToBounds(true);
    m_topBigImageView->setCornerRadius(5);
    // Lets the picture receive touches for the tap recognizer that initUI attaches.
    m_topBigImageView->setUserInteractionEnabled(true);
    addSubview(m_topBigImageView);

    m_topBigTitleLabel =
        std::make_shared<Label>(QRectF(kSide, kSide + bigHeight + 8, w - 2 * kSide, 28));
    m_topBigTitleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 17));
    m_topBigTitleLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    addSubview(m_topBigTitleLabel);

    // The icon spans 363 to 385 and the title beside it 359 to 389, so both are centred on 374.
    // Change their offsets together.
    m_bottomIcon = std::make_shared<ImageView>(QRectF(kSide, kAboveStrip + 14, 22, 22));
    addSubview(m_bottomIcon);
    m_bottomTitleLabel =
        std::make_shared<Label>(QRectF(kSide + 28, kAboveStrip + 10, w - 2 * kSide - 28, 30));
    m_bottomTitleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    m_bottomTitleLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    addSubview(m_bottomTitleLabel);

    m_bottomScrollSubView =
        std::make_shared<View>(QRectF(0, kAboveStrip + kModuleRow, w, stripHeight()));
    addSubview(m_bottomScrollSubView);
    // Has to come last: initUI fills the background, hangs the strip into its holder and adds the
    // tap to the big picture, so these views must exist.
    initUI();
}

HomeChildTopView::~HomeChildTopView() {
    // Someone else may still hold the strip, so it is detached from this object, its data source
    // and delegate, before the object goes.
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

void HomeChildTopView::initUI() {
    m_background->setFrame(bounds());
    // The gradient is made once for the bounds at construction and is not redrawn here if the view
    // is resized later.
    m_background->setPattern(UIImage::gradientImageWithBounds(
        bounds(),
        {UIColor::hexString(QStringLiteral("ffc600")), UIColor::hexString(QStringLiteral("ffd500")),
         UIColor::hexString(QStringLiteral("ffc600"))},
        1));
    // The getter returns a reference, while addSubview needs the shared pointer that owns the
    // strip.
    m_bottomScrollSubView->addSubview(collectionView().sharedFromThis());
    auto tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) {
        if (g.state() == GestureState::Recognized)
            bigImageClick();
    });
    m_topBigImageView->addGestureRecognizer(tap);
}

CollectionView& HomeChildTopView::collectionView() {
    if (!m_collectionView) {
        const double w = Screen::mainBounds().width();
        CollectionViewFlowLayout layout;
        layout.scrollDirection = ScrollDirection::Horizontal;
        // Items are as high as the strip itself, so the posters form a single line that scrolls
        // sideways.
        layout.itemSize = QSizeF(120, stripHeight());
        layout.minimumInteritemSpacing = 12;
        layout.minimumLineSpacing = 12;
        m_collectionView = std::make_shared<CollectionView>(QRectF(0, 0, w, stripHeight()), layout);
        m_collectionView->setBackgroundColor(QColor());
        m_collectionView->setShowsHorizontalScrollIndicator(false);
        // Lines the first poster up with the 12 point margin of the picture and titles above,
        // while later posters can still scroll to the screen edge.
        m_collectionView->setContentInset(EdgeInsets{0, 12, 0, 0});
        m_collectionView->registerClass<HomeChildCollectionViewCell>(
            HomeChildCollectionViewCell::kReuseIdentifier);
        m_collectionView->setDataSource(this);
        m_collectionView->setDelegate(this);
    }
    return *m_collectionView;
}

// Keys that are absent or of the wrong type turn into empty objects and arrays, so a partial reply
// leaves the strip empty and does not stop the update.
void HomeChildTopView::setDataDic(const QJsonObject& dic) {
    m_dataDic = dic;
    const QJsonObject big = dic.value(QStringLiteral("big")).toObject();
    m_topBigImageView->setImageWithURL(
        QUrl(model::ReplyValue::rawText(big, QStringLiteral("big_pic"))),
        QStringLiteral("pic_default_horizonta"));
    // Both names go into one arg() call, which replaces the two markers in a single pass. With
    // chained calls, a first name that contains "%2" would be altered by the second.
    m_topBigTitleLabel->setText(
        QStringLiteral("%1-%2").arg(model::ReplyValue::rawText(big, QStringLiteral("big_name")),
                                    model::ReplyValue::rawText(big, QStringLiteral("big_f_name"))));
    m_bigVodId = model::ReplyValue::rawText(big, QStringLiteral("vod_id"));

    const QJsonObject rul = dic.value(QStringLiteral("rul")).toObject();
    m_bottomTitleLabel->setText(model::ReplyValue::rawText(rul, QStringLiteral("module_name")));
    m_bottomIcon->setImageWithURL(
        QUrl(model::ReplyValue::rawText(rul, QStringLiteral("type_pic"))));
    // The list is rebuilt from nothing on each call, so posters of an earlier reply do not pile
    // up.
    m_dataArray.clear();
    for (const QJsonValue& v : rul.value(QStringLiteral("list")).toArray())
        m_dataArray.push_back(model::MediaModel::mediaListModelWithDic(v.toObject()));
    collectionView().reloadData();
    // Returns the strip to its start. The resting offset is -12 and not 0 because of the left
    // inset; at 0 the first poster would touch the screen edge.
    collectionView().setContentOffset(QPointF(-12, 0));
}

void HomeChildTopView::bigImageClick() {
    // The id is empty until setDataDic has brought a featured title, and until then a tap is
    // ignored.
    if (m_bigVodId.isEmpty())
        return;
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.enterMediaPalyerVcWithMediaId(m_bigVodId, app.getCurrentVC());
}

int HomeChildTopView::numberOfItemsInSection(CollectionView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<CollectionViewCell> HomeChildTopView::cellForItemAtIndexPath(CollectionView& cv,
                                                                             IndexPath ip) {
    const model::MediaModelPtr* item = listItem(m_dataArray, ip.item());
    if (!item)
        return nullptr;
    auto cell = std::static_pointer_cast<HomeChildCollectionViewCell>(
        cv.dequeueReusableCell(HomeChildCollectionViewCell::kReuseIdentifier, ip));
    cell->setModel(*item);
    // The look is fixed to gold here, whereas the grid row passes on its own flag.
    cell->setTmpLayer(true);
    return cell;
}

void HomeChildTopView::didSelectItemAtIndexPath(CollectionView&, IndexPath ip) {
    // Testing for a negative item first matters, because the index is cast to an unsigned type
    // below.
    if (ip.item() < 0 || ip.item() >= int(m_dataArray.size()))
        return;
    // The block keeps no link to its host, so the screen to open the player from is asked of the
    // app at the time of the tap.
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.enterMediaPalyerVcWithMediaModel(*m_dataArray.at(std::size_t(ip.item())),
                                         app.getCurrentVC());
}
