// MediaPlayHeaderView: see MediaPlayHeaderView.h.
#include "player/MediaPlayHeaderView.h"

#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "model/ReplyValue.h"
#include "player/EpisodeText.h"
#include "player/RatingText.h"
#include "player/SelectionsCollectionViewCell.h"
#include "util/ListItem.h"
#include "util/UIColor.h"

#include <QUrl>

using kit::ui::IndexPath;

namespace {

constexpr double kSide = 12;
constexpr double kPanelGap = 8; // the grey gap under the title panel
constexpr double kButtonsTop = 104;
constexpr double kButtonsHeight = 44;
constexpr double kStripTop = 43;

QColor hex(const char* text) {
    return UIColor::hexString(QString::fromLatin1(text));
}

std::shared_ptr<kit::ui::Label> makeLabel(const QString& font, double size, const char* colour) {
    auto label = std::make_shared<kit::ui::Label>();
    label->setFont(kit::ui::Fonts::named(font, size));
    label->setTextColor(hex(colour));
    return label;
}

std::shared_ptr<kit::ui::Button> makeButton(const QString& image, const QString& title = {}) {
    auto button = std::make_shared<kit::ui::Button>();
    if (!image.isEmpty())
        button->setImage(kit::ui::Resources::image(image));
    if (!title.isEmpty())
        button->setTitle(title);
    button->setFont(kit::ui::Fonts::system(13));
    return button;
}

// Moves a button's image after its title (the arrow of "简介" and "全部").
void imageAfterTitle(kit::ui::Button& button) {
    const double image =
        button.currentImage().isNull()
            ? 0
            : button.currentImage().width() / button.currentImage().devicePixelRatio();
    const double title = button.titleLabel().sizeThatFits(QSizeF(1e6, 1e6)).width();
    button.setTitleEdgeInsets({0, -image, 0, image});
    button.setImageEdgeInsets({0, title + 2, 0, -(title + 2)});
}

QString commentTitle(quint64 count) {
    return QStringLiteral("  %1评论").arg(count);
}

} // namespace

MediaPlayHeaderView::MediaPlayHeaderView(const QRectF&) {
    setBackgroundColor(hex("f2f2f2"));
    setFrame(QRectF(0, 0, kit::ui::Screen::mainBounds().width(), kBaseHeight));
    buildInfo();
    buildSelections();

    m_adSubView = std::make_shared<kit::ui::View>();
    addSubview(m_adSubView);
    m_bottomSubview = std::make_shared<kit::ui::View>();
    m_bottomSubview->setBackgroundColor(hex("f2f2f2"));
    m_bottomSubview->setHidden(true);
    addSubview(m_bottomSubview);
    m_specialSubview = std::make_shared<kit::ui::View>();
    m_specialSubview->setClipsToBounds(true);
    m_bottomSubview->addSubview(m_specialSubview);
}

MediaPlayHeaderView::~MediaPlayHeaderView() {
    for (const auto& timer : m_timers)
        timer->cancel();
    m_collectionView->setDataSource(nullptr);
    m_collectionView->setDelegate(nullptr);
    if (m_bottomSpecialView)
        m_bottomSpecialView->setDelegate(nullptr);
    if (m_adImageView && m_adTap)
        m_adImageView->removeGestureRecognizer(m_adTap.get());
}

void MediaPlayHeaderView::buildInfo() {
    m_infoView = std::make_shared<kit::ui::View>();
    m_infoView->setBackgroundColor(Qt::white);
    addSubview(m_infoView);

    m_mediaTitleLabel = makeLabel(QStringLiteral("PingFangSC-Medium"), 17, "333333");
    m_mediaGradeLabel = makeLabel(QStringLiteral("PingFangSC-Semibold"), 15, "ffab44");
    m_mediaTypeLabel = makeLabel(QStringLiteral("PingFangSC-Regular"), 12, "6d6d6f");
    m_mediaUploaderLeft = makeLabel(QStringLiteral("PingFangSC-Regular"), 12, "999999");
    m_mediaUploaderLeft->setText(QStringLiteral("由"));
    m_mediaUploaderRight = makeLabel(QStringLiteral("PingFangSC-Regular"), 12, "999999");
    m_mediaUploaderRight->setText(QStringLiteral("上传"));
    for (const auto& label : {m_mediaTitleLabel, m_mediaGradeLabel, m_mediaTypeLabel,
                              m_mediaUploaderLeft, m_mediaUploaderRight})
        m_infoView->addSubview(label);

    // The uploader's picture fills the round button (as its background).
    m_mediaUploaderHeader = makeButton({});
    m_mediaUploaderHeader->setBackgroundImage(
        kit::ui::Resources::image(QStringLiteral("pic_user_photo_default")));
    m_mediaUploaderHeader->setCornerRadius(13);
    m_mediaUploaderHeader->setClipsToBounds(true);
    m_mediaUploadertitle = makeButton({});
    m_mediaUploadertitle->setTitleColor(hex("333333"));
    m_mediaUploadertitle->setContentHorizontalAlignment(kit::ui::Button::HorizontalAlignment::Left);

    m_commentBtn = makeButton(QStringLiteral("ic_play_comment"), commentTitle(0));
    m_feedbackBtn = makeButton(QStringLiteral("ic_play_feedback"), QStringLiteral("  反馈"));
    m_collectBtn = makeButton(QStringLiteral("ic_play_collect"));
    m_collectBtn->setImage(kit::ui::Resources::image(QStringLiteral("ic_play_collect_selected")),
                           kit::ui::Selected);
    m_downloadBtn = makeButton(QStringLiteral("ic_play_download"));
    m_shareBtn = makeButton(QStringLiteral("ic_play_share"));
    m_detailBtn = makeButton(QStringLiteral("ic_more_title"), QStringLiteral("简介"));
    m_commentBtn->setTitleColor(hex("111111"));
    m_feedbackBtn->setTitleColor(hex("111111"));
    m_detailBtn->setTitleColor(hex("aaaaaa"));

    const std::pair<kit::ui::Button*, void (MediaPlayHeaderView::*)()> actions[] = {
        {m_mediaUploaderHeader.get(), &MediaPlayHeaderView::uploderInfoBtnClick},
        {m_mediaUploadertitle.get(), &MediaPlayHeaderView::uploderInfoBtnClick},
        {m_commentBtn.get(), &MediaPlayHeaderView::commentBtnClick},
        {m_feedbackBtn.get(), &MediaPlayHeaderView::feedbackBtnClick},
        {m_collectBtn.get(), &MediaPlayHeaderView::collectBtnClick},
        {m_downloadBtn.get(), &MediaPlayHeaderView::downloadBtnClick},
        {m_shareBtn.get(), &MediaPlayHeaderView::shareBtnClick},
        {m_detailBtn.get(), &MediaPlayHeaderView::mediaDetailInfoBtnClick},
    };
    for (const auto& [button, action] : actions) {
        button->addTarget(kit::ui::ControlEvent::TouchUpInside,
                          [this, action](kit::ui::Control&) { (this->*action)(); });
        m_infoView->addSubview(button->sharedFromThis());
    }
}

void MediaPlayHeaderView::buildSelections() {
    m_selectionsSubView = std::make_shared<kit::ui::View>();
    m_selectionsSubView->setBackgroundColor(Qt::white);
    addSubview(m_selectionsSubView);
    m_selectionsTitle = makeLabel(QStringLiteral("PingFangSC-Medium"), 15, "333333");
    m_selectionsTitle->setText(QStringLiteral("选集"));
    m_selectionsSubView->addSubview(m_selectionsTitle);
    m_allSectionsBtn = makeButton(QStringLiteral("ic_more_title"), QStringLiteral("全部"));
    m_allSectionsBtn->setTitleColor(hex("aaaaaa"));
    m_allSectionsBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                                [this](kit::ui::Control&) { allMediaBtnClick(); });
    m_selectionsSubView->addSubview(m_allSectionsBtn);
    m_selectionsView = std::make_shared<kit::ui::View>(
        QRectF(0, kStripTop, kit::ui::Screen::mainBounds().width(), kCellSize.height()));
    m_selectionsView->setBackgroundColor(Qt::white);
    m_selectionsSubView->addSubview(m_selectionsView);

    kit::ui::CollectionViewFlowLayout layout;
    layout.scrollDirection = kit::ui::ScrollDirection::Horizontal;
    layout.minimumLineSpacing = 9;
    layout.minimumInteritemSpacing = 0;
    layout.itemSize = kCellSize;
    m_collectionView = std::make_shared<kit::ui::CollectionView>(
        QRectF(10, 0, kit::ui::Screen::mainBounds().width() - 20,
               m_selectionsView->bounds().height()),
        layout);
    m_collectionView->setBackgroundColor(Qt::white);
    m_collectionView->setShowsHorizontalScrollIndicator(false);
    m_collectionView->registerClass<SelectionsCollectionViewCell>(
        SelectionsCollectionViewCell::kReuseIdentifier);
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    m_selectionsView->addSubview(m_collectionView);
}

void MediaPlayHeaderView::setModel(model::MediaModelPtr model) {
    m_model = std::move(model);
    if (!m_model)
        return;
    const model::MediaModel& media = *m_model;
    m_dataArray = media.play_urls;

    m_headerHeight =
        kBaseHeight + (media.hasAd ? kAdHeight : 0) + (media.hasSpecial ? kBottomHeight : 0);
    m_adHeight = media.hasAd ? kAdHeight : 0;
    m_bottomHeight = media.hasSpecial ? kBottomHeight : 0;
    m_specialSubview->setHidden(!media.hasSpecial);
    m_bottomSubview->setHidden(!media.hasSpecial);
    // The advertising area shows only the record set for this title.
    if (!media.hasAd || !m_adDicSinceModel)
        clearAd();
    m_adDicSinceModel = false;

    double frameHeight = m_headerHeight;
    if (m_dataArray.size() == 1 && model::ReplyValue::integerOfText(media.cid) == 1) {
        frameHeight = m_headerHeight - kSelectionsHeight;
        m_selectionsSubView->setHidden(true);
        m_selectionsHeight = 0;
    } else {
        m_selectionsSubView->setHidden(false);
        m_selectionsHeight = kSelectionsHeight;
    }
    setFrame(QRectF(0, 0, kit::ui::Screen::mainBounds().width(), frameHeight));

    m_collectBtn->setSelected(media.is_collect);
    m_collectionView->reloadData();
    m_mediaTitleLabel->setText(media.vod_name);
    m_mediaTypeLabel->setText(media.vod_area);
    if (RatingText::readsAsZero(media.vod_scroe)) {
        m_mediaGradeLabel->setText(QStringLiteral("暂无"));
        m_mediaGradeLabel->setTextColor(hex("777777"));
    } else {
        m_mediaGradeLabel->setText(media.vod_scroe);
        m_mediaGradeLabel->setTextColor(hex("ffab44"));
    }
    setNeedsLayout();
}

void MediaPlayHeaderView::setAdDic(const QJsonObject& adDic) {
    m_adDic = adDic;
    m_adDicSinceModel = true;
    if (!m_adImageView) {
        m_adImageView = std::make_shared<kit::ui::ImageView>();
        m_adImageView->setContentMode(kit::ui::ContentMode::ScaleAspectFill);
        m_adImageView->setClipsToBounds(true);
        m_adImageView->setCornerRadius(5);
        m_adImageView->setUserInteractionEnabled(true);
        m_adTap = std::make_shared<kit::ui::TapGestureRecognizer>(
            [this](kit::ui::GestureRecognizer& recognizer) {
                if (recognizer.state() == kit::ui::GestureState::Recognized)
                    adClicked();
            });
        m_adImageView->addGestureRecognizer(m_adTap);
        m_adSubView->addSubview(m_adImageView);
    }
    m_adImageView->setHidden(false);
    const QString picture = model::ReplyValue::rawText(adDic, QStringLiteral("ad_pic"));
    m_adImageView->setImageWithURL(picture.isEmpty() ? QUrl() : QUrl(picture));
    setNeedsLayout();
}

void MediaPlayHeaderView::clearAd() {
    m_adDic = QJsonObject();
    if (m_adImageView) {
        m_adImageView->cancelImageLoad();
        m_adImageView->setImage(QImage());
        m_adImageView->setHidden(true);
    }
}

void MediaPlayHeaderView::adClicked() {
    // Nothing to route once the title without advertising has cleared the record.
    if (m_adDic.isEmpty())
        return;
    const QJsonObject record = m_adDic;
    VazAvaVud::defaultObj().selectedWithAd(record);
}

void MediaPlayHeaderView::setSpecialArray(std::vector<model::SpecialModelPtr> topics) {
    m_specialArray = std::move(topics);
    if (!m_specialArray.empty()) {
        m_bottomSubview->setHidden(false);
        m_bottomHeight = kSpecialHeight;
        if (!m_bottomSpecialView) {
            m_bottomSpecialView = std::make_shared<SearchSpecialRecommendView>(
                QRectF(0, 0, kit::ui::Screen::mainBounds().width(), kSpecialHeight));
            m_bottomSpecialView->setTitleStr(QStringLiteral("相关专题"));
            m_bottomSpecialView->setDelegate(this);
            m_bottomSpecialView->setHiddenMoreBtn(true);
            m_specialSubview->addSubview(m_bottomSpecialView);
        }
    }
    if (m_bottomSpecialView) {
        // The block keeps the strip it shows; it shows the list set last.
        m_bottomSpecialView->setDataArray(m_specialArray);
        m_bottomSpecialView->collectionView().reloadData();
    }
    setNeedsLayout();
}

void MediaPlayHeaderView::setCommentCount(quint64 count) {
    m_commentCount = count;
    m_commentBtn->setTitle(commentTitle(count));
}

void MediaPlayHeaderView::setUploadTitle(const QString& name) {
    m_uploadTitle = name;
    m_mediaUploadertitle->setTitle(name);
    setNeedsLayout();
}

void MediaPlayHeaderView::setUploadUserHeaderPath(const QString& url) {
    m_uploadUserHeaderPath = url;
    m_mediaUploaderHeader->setBackgroundImageWithURL(
        url.isEmpty() ? QUrl() : QUrl(url), kit::ui::Normal,
        kit::ui::Resources::image(QStringLiteral("pic_user_photo_default")));
}

// ---- the playing mark ----

void MediaPlayHeaderView::later(std::int64_t ms, std::function<void(MediaPlayHeaderView&)> step) {
    std::erase_if(m_timers, [](const auto& timer) { return !timer->isPending(); });
    std::weak_ptr<kit::ui::View> weak = weak_from_this();
    m_timers.push_back(kit::OneShot::after(ms, kit::mainQueue(), [weak, step] {
        if (auto self = weak.lock())
            step(static_cast<MediaPlayHeaderView&>(*self));
    }));
}

void MediaPlayHeaderView::setCurPlayTitle(const QString& title) {
    m_curPlayTitle = EpisodeText::formatted(title);
    signPlayCellTitle();
}

void MediaPlayHeaderView::signPlayCellTitle() {
    if (m_dataArray.empty())
        return;
    std::weak_ptr<kit::ui::View> weak = weak_from_this();
    const int count = int(m_dataArray.size());
    for (int i = 0; i < count; ++i) {
        if (!m_dataArray[i] || EpisodeText::chipText(m_dataArray[i]->title) != m_curPlayTitle)
            continue;
        // The playing chip followed by the next one at the right edge.
        const int target = i < count - 1 ? i + 1 : i;
        kit::onMain([weak, target] {
            if (auto self = std::static_pointer_cast<MediaPlayHeaderView>(weak.lock()))
                self->m_collectionView->scrollToItemAtIndexPath(
                    {0, target}, kit::ui::CollectionViewScrollPosition::Right, true);
        });
        later(1000, [](MediaPlayHeaderView& self) { self.signPlayCell(); });
    }
}

void MediaPlayHeaderView::signPlayCell() {
    m_collectionView->layoutIfNeeded();
    for (const auto& cell : m_collectionView->visibleCells()) {
        auto& chip = static_cast<SelectionsCollectionViewCell&>(*cell);
        chip.setSelected(chip.mediaIndex() == m_curPlayTitle);
    }
}

// ---- taps ----

template <class Report> void MediaPlayHeaderView::report(Report&& send) {
    // The delegate may drop the header while it answers.
    auto keep = sharedFromThis();
    if (m_delegate)
        send(*m_delegate);
}

void MediaPlayHeaderView::allMediaBtnClick() {
    report([](auto& d) { d.mediaPlayHeaderViewAllMediaBtnClick(); });
}

void MediaPlayHeaderView::mediaDetailInfoBtnClick() {
    report([](auto& d) { d.mediaPlayHeaderViewMediaDetailInfoBrnClick(); });
}

void MediaPlayHeaderView::commentBtnClick() {
    report([](auto& d) { d.mediaPlayHeaderViewCommentCountClick(); });
}

void MediaPlayHeaderView::feedbackBtnClick() {
    report([](auto& d) { d.mediaPlayHeaderViewFeedBackClick(); });
}

void MediaPlayHeaderView::collectBtnClick() {
    report([this](auto& d) { d.mediaPlayHeaderViewCollecBtnClick(*m_collectBtn); });
}

void MediaPlayHeaderView::downloadBtnClick() {
    kit::ui::Keyboard::endEditing();
    report([](auto& d) { d.mediaPlayHeaderViewDownBtnClick(); });
}

void MediaPlayHeaderView::shareBtnClick() {
    m_shareBtn->setEnabled(false);
    later(1000, [](MediaPlayHeaderView& self) { self.m_shareBtn->setEnabled(true); });
    report([](auto& d) { d.mediaPlayHeaderViewShareBtnClick(); });
}

void MediaPlayHeaderView::uploderInfoBtnClick() {
    report([](auto& d) { d.mediaPlayHeaderViewUploderInfoBtnClick(); });
}

void MediaPlayHeaderView::specialRecommendSeletedWithData(const QJsonObject& data) {
    report([&data](auto& d) { d.mediaPlayHeaderViewSpecailViewClick(data); });
}

// ---- the strip ----

int MediaPlayHeaderView::numberOfItemsInSection(kit::ui::CollectionView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<kit::ui::CollectionViewCell>
MediaPlayHeaderView::cellForItemAtIndexPath(kit::ui::CollectionView& view, IndexPath ip) {
    const model::CollectionModelPtr* item = listItem(m_dataArray, ip.row);
    if (!item)
        return nullptr;
    auto cell = std::static_pointer_cast<SelectionsCollectionViewCell>(
        view.dequeueReusableCell(SelectionsCollectionViewCell::kReuseIdentifier, ip));
    const model::CollectionModelPtr& episode = *item;
    cell->setMediaIndex(EpisodeText::chipText(episode ? episode->title : QString()));
    if (episode) {
        cell->setPlayUrl(episode->url);
        cell->setDownUrl(episode->downUrl);
    }
    return cell;
}

std::optional<QSizeF> MediaPlayHeaderView::sizeForItemAtIndexPath(kit::ui::CollectionView&,
                                                                  IndexPath) {
    return kCellSize;
}

void MediaPlayHeaderView::didSelectItemAtIndexPath(kit::ui::CollectionView& view, IndexPath ip) {
    for (const auto& cell : view.visibleCells())
        cell->setSelected(false);
    if (ip.row < 0 || ip.row >= int(m_dataArray.size()) || !m_dataArray[ip.row])
        return;
    const model::CollectionModelPtr episode = m_dataArray[ip.row];
    auto keep = sharedFromThis();
    setCurPlayTitle(EpisodeText::chipText(episode->title));
    report([&episode, ip](auto& d) { d.mediaPlayHeaderViewSelectMediaListModel(episode, ip.row); });
}

void MediaPlayHeaderView::scrollViewDidEndDecelerating(kit::ui::ScrollView&) {
    signPlayCell();
}

// ---- layout ----

void MediaPlayHeaderView::layoutSubviews() {
    kit::ui::View::layoutSubviews();
    const double width = bounds().width();
    const double infoPanel = kInfoHeight - kPanelGap;
    m_infoView->setFrame(QRectF(0, 0, width, infoPanel));
    m_mediaTitleLabel->setFrame(QRectF(kSide, 12, std::max(0.0, width - 2 * kSide - 70), 26));
    m_detailBtn->setFrame(QRectF(width - 70, 12, 62, 26));
    imageAfterTitle(*m_detailBtn);
    m_mediaGradeLabel->setFrame(QRectF(kSide, 42, 40, 20));
    m_mediaTypeLabel->setFrame(QRectF(kSide + 44, 42, std::max(0.0, width - 2 * kSide - 44), 20));

    const double uploaderTop = 70;
    m_mediaUploaderHeader->setFrame(QRectF(kSide, uploaderTop, 26, 26));
    m_mediaUploaderLeft->setFrame(QRectF(kSide + 34, uploaderTop, 14, 26));
    const double nameRoom = std::max(0.0, width - kSide - 52 - 40 - kSide);
    const double nameWidth =
        std::min(nameRoom, m_mediaUploadertitle->sizeThatFits(QSizeF(nameRoom, 26)).width());
    m_mediaUploadertitle->setFrame(QRectF(kSide + 50, uploaderTop, nameWidth, 26));
    m_mediaUploaderRight->setFrame(QRectF(kSide + 54 + nameWidth, uploaderTop, 30, 26));

    m_commentBtn->setFrame(QRectF(kSide - 4, kButtonsTop, 96, kButtonsHeight));
    m_feedbackBtn->setFrame(QRectF(kSide + 96, kButtonsTop, 70, kButtonsHeight));
    const double icons = width - 8 - 3 * 44;
    m_collectBtn->setFrame(QRectF(icons, kButtonsTop, 44, kButtonsHeight));
    m_downloadBtn->setFrame(QRectF(icons + 44, kButtonsTop, 44, kButtonsHeight));
    m_shareBtn->setFrame(QRectF(icons + 88, kButtonsTop, 44, kButtonsHeight));

    double y = kInfoHeight;
    m_selectionsSubView->setFrame(QRectF(0, y, width, m_selectionsHeight));
    m_selectionsTitle->setFrame(QRectF(kSide, 0, 100, 40));
    m_allSectionsBtn->setFrame(QRectF(width - 70, 7, 62, 26));
    imageAfterTitle(*m_allSectionsBtn);
    y += m_selectionsHeight;
    m_adSubView->setFrame(QRectF(0, y, width, m_adHeight));
    if (m_adImageView)
        m_adImageView->setFrame(QRectF(12, 3.5, width - 24, 60));
    y += m_adHeight;
    m_bottomSubview->setFrame(QRectF(0, y, width, m_bottomHeight));
    m_specialSubview->setFrame(QRectF(0, 0, width, std::min(m_bottomHeight, kSpecialHeight)));
}
