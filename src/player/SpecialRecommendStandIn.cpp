// SpecialRecommendStandIn: see SpecialRecommendStandIn.h.
#include "player/SpecialRecommendStandIn.h"

#include "app/QRXBaseViewController.h"
#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "util/UIColor.h"

namespace {

// Shows a titled block whose topics form a horizontal strip of cards. setDataArray() stores the
// topics and reloads the strip, which asks this object, as its data source, for the count and the
// cells. A tap comes back through didSelectItemAtIndexPath(), where dataForTopic() turns the row
// into a dictionary; openTopic() pushes the topic screen with it, and then the delegate is told. A
// row is used directly as an index into m_dataArray, so the array and the strip have to change
// together.
const QString kCellId = QStringLiteral("SpecialRecommendStandInCell");
constexpr double kTitleHeight = 44;
// Sets the size of each card and also limits the strip's height in layoutSubviews().
constexpr QSizeF kCardSize{150, 82};

// A topic card: its picture with the title on a dark band along the bottom.
class TopicCard : public kit::ui::CollectionViewCell {
public:
    explicit TopicCard(const QString& id) : kit::ui::CollectionViewCell(id) {
        setCornerRadius(5);
        setClipsToBounds(true);
        setBackgroundColor(UIColor::hexString(QStringLiteral("eeeeee")));
        picture = std::make_shared<kit::ui::ImageView>();
        // Aspect fill can make the picture larger than its view in one direction, so the view has
        // to clip it.
        picture->setContentMode(kit::ui::ContentMode::ScaleAspectFill);
        picture->setClipsToBounds(true);
        contentView().addSubview(picture);
        // The band is added after the picture so that it, and the title inside it, are drawn on
        // top.
        band = std::make_shared<kit::ui::View>();
        band->setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.45));
        contentView().addSubview(band);
        title = std::make_shared<kit::ui::Label>();
        title->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 13));
        title->setTextColor(Qt::white);
        band->addSubview(title);
    }
    void layoutSubviews() override {
        kit::ui::CollectionViewCell::layoutSubviews();
        const QSizeF size = bounds().size();
        picture->setFrame(QRectF(QPointF(0, 0), size));
        // An 82-point card has its band at 58. The title is a child of the band, so its frame
        // starts at 0 in the band's coordinates.
        band->setFrame(QRectF(0, size.height() - 24, size.width(), 24));
        title->setFrame(QRectF(8, 0, std::max(0.0, size.width() - 16), 24));
    }
    std::shared_ptr<kit::ui::ImageView> picture;
    std::shared_ptr<kit::ui::View> band;
    std::shared_ptr<kit::ui::Label> title;
};

// Pushes the topic screen for `data` on the navigation stack of the screen on top.
void openTopic(const QJsonObject& data) {
    auto screen = ScreenFactory::make(QStringLiteral("SpecialDetailViewController"));
    kit::ui::ViewController* current = VazAvaVud::defaultObj().getCurrentVC();
    // The current controller may be a navigation stack itself or a screen inside one; the cast
    // covers the first case, navigationController() the second.
    auto* nav = dynamic_cast<kit::ui::NavigationController*>(current);
    if (!nav && current)
        nav = current->navigationController();
    if (!screen || !nav)
        return;
    // The values are set before the push, so the screen has them by the time it is shown. The
    // title is read from "type" because dataForTopic() stores the topic's title there.
    screen->setQztitle(data.value(QStringLiteral("type")).toString());
    screen->setRoutedValue(QStringLiteral("dataDic"), data);
    screen->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(screen, true);
}

} // namespace

SpecialRecommendStandIn::SpecialRecommendStandIn(const QRectF& frame) : kit::ui::View(frame) {
    setBackgroundColor(Qt::white);
    m_titleLabel = std::make_shared<kit::ui::Label>();
    m_titleLabel->setText(QStringLiteral("专题推荐"));
    m_titleLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Semibold"), 18));
    m_titleLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    addSubview(m_titleLabel);
    m_moreBtn = std::make_shared<kit::ui::Button>();
    m_moreBtn->setTitle(QStringLiteral("更多"));
    m_moreBtn->setTitleColor(UIColor::hexString(QStringLiteral("aaaaaa")));
    m_moreBtn->setFont(kit::ui::Fonts::system(13));
    m_moreBtn->setHidden(true);
    addSubview(m_moreBtn);

    kit::ui::CollectionViewFlowLayout layout;
    layout.scrollDirection = kit::ui::ScrollDirection::Horizontal;
    layout.itemSize = kCardSize;
    // In a horizontal strip the line spacing is the gap between neighbouring cards: with the
    // 12-point inset they start at 12, 172 and 332.
    layout.minimumLineSpacing = 10;
    layout.minimumInteritemSpacing = 0;
    layout.sectionInset = {0, 12, 0, 12};
    m_collectionView = std::make_shared<kit::ui::CollectionView>(QRectF(), layout);
    m_collectionView->setBackgroundColor(Qt::white);
    m_collectionView->setShowsHorizontalScrollIndicator(false);
    m_collectionView->registerClass<TopicCard>(kCellId);
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    addSubview(m_collectionView);
}

SpecialRecommendStandIn::~SpecialRecommendStandIn() {
    // The collection view is held by a shared pointer and may outlive this block, so both links
    // are cleared to keep it from calling a destroyed object.
    m_collectionView->setDataSource(nullptr);
    m_collectionView->setDelegate(nullptr);
}

void SpecialRecommendStandIn::setDataArray(std::vector<model::SpecialModelPtr> topics) {
    // The new topics must be in place before the reload, since the count and the cells are read
    // from m_dataArray.
    m_dataArray = std::move(topics);
    m_collectionView->reloadData();
}

QString SpecialRecommendStandIn::titleStr() const {
    return m_titleLabel->text();
}

void SpecialRecommendStandIn::setTitleStr(const QString& title) {
    m_titleLabel->setText(title);
    if (title == QStringLiteral("相关专题"))
        m_titleLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
}

void SpecialRecommendStandIn::setHiddenMoreBtn(bool hidden) {
    m_hiddenMoreBtn = hidden;
    m_moreBtn->setHidden(hidden);
    setNeedsLayout();
}

QJsonObject SpecialRecommendStandIn::dataForTopic(int index) const {
    // An index out of range or a null topic gives an empty object, which
    // didSelectItemAtIndexPath() takes as nothing to open.
    if (index < 0 || index >= int(m_dataArray.size()) || !m_dataArray[index])
        return {};
    const auto& topic = *m_dataArray[index];
    return QJsonObject{
        {"type", topic.specialTitle}, {"pid", QStringLiteral("2")}, {"tag", topic.specialId}};
}

void SpecialRecommendStandIn::layoutSubviews() {
    kit::ui::View::layoutSubviews();
    const QSizeF size = bounds().size();
    // At a width of 375 the title runs from 12 to 307 and the button starts at 315, so they stay 8
    // points apart.
    m_titleLabel->setFrame(QRectF(12, 0, std::max(0.0, size.width() - 80), kTitleHeight));
    m_moreBtn->setFrame(QRectF(size.width() - 60, 0, 60, kTitleHeight));
    // The strip takes what is left under the title, up to the card height: 56 points in a block
    // 100 high, 82 in one 200 high.
    m_collectionView->setFrame(QRectF(0, kTitleHeight, size.width(),
                                      std::min(kCardSize.height(), size.height() - kTitleHeight)));
}

int SpecialRecommendStandIn::numberOfItemsInSection(kit::ui::CollectionView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<kit::ui::CollectionViewCell>
SpecialRecommendStandIn::cellForItemAtIndexPath(kit::ui::CollectionView& view,
                                                kit::ui::IndexPath ip) {
    auto cell = std::static_pointer_cast<TopicCard>(view.dequeueReusableCell(kCellId, ip));
    // A null topic still takes up a row and gives a card with no title or picture, so the rows
    // stay in step with the array.
    const auto& topic = m_dataArray.at(ip.row);
    cell->title->setText(topic ? topic->specialTitle : QString());
    // A reused card may still hold another topic's picture, so a topic without one has to clear
    // it.
    if (topic && !topic->specialPic.isEmpty())
        cell->picture->setImageWithURL(QUrl(topic->specialPic));
    else
        cell->picture->setImage(QImage());
    return cell;
}

void SpecialRecommendStandIn::didSelectItemAtIndexPath(kit::ui::CollectionView&,
                                                       kit::ui::IndexPath ip) {
    const QJsonObject data = dataForTopic(ip.row);
    if (data.isEmpty())
        return;
    // The push or the delegate may release the last reference to this block; holding one here
    // keeps m_delegate readable after openTopic() returns.
    auto keep = sharedFromThis();
    openTopic(data);
    // The delegate hears of the tap even when openTopic() found no screen or stack to use.
    if (m_delegate)
        m_delegate->specialRecommendSeletedWithData(data);
}
