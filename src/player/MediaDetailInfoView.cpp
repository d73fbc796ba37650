// MediaDetailInfoView: see MediaDetailInfoView.h.
#include "player/MediaDetailInfoView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextLayout.h"
#include "kit/ui/TopLeftLabel.h"
#include "player/RatingText.h"
#include "util/UIColor.h"

namespace {

// Shows one title's details under a fixed header, with everything below the header in a scroll
// view. The constructor creates the views without frames, setModel fills in the texts and measures
// the synopsis, and layoutSubviews places everything. The two meet in m_deatilInfoHeight, which
// setModel writes and layoutSubviews adds to the scroll range; it is 0 until the first setModel.
// The view is meant to be filled repeatedly, so setModel must reset whatever an earlier title left
// behind.
constexpr double kTopHeight = 50;
constexpr double kSide = 12;
constexpr double kRowHeight = 24;
constexpr double kCaptionWidth = 44;

std::shared_ptr<kit::ui::Label>
makeLabel(double size, const QString& colour,
          const QString& font = QStringLiteral("PingFangSC-Regular")) {
    auto label = std::make_shared<kit::ui::Label>();
    label->setFont(kit::ui::Fonts::named(font, size));
    label->setTextColor(UIColor::hexString(colour));
    return label;
}

} // namespace

MediaDetailInfoView::MediaDetailInfoView(const QRectF& frame) : kit::ui::View(frame) {
    setBackgroundColor(Qt::white);
    m_mediaTitleLabel =
        makeLabel(17, QStringLiteral("333333"), QStringLiteral("PingFangSC-Medium"));
    addSubview(m_mediaTitleLabel);
    m_closeBtn = std::make_shared<kit::ui::Button>();
    m_closeBtn->setImage(kit::ui::Resources::image(QStringLiteral("ic_panel_close")));
    m_closeBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                          [this](kit::ui::Control&) { closeDetailInfoBtnClick(); });
    addSubview(m_closeBtn);
    m_topLine = std::make_shared<kit::ui::View>();
    m_topLine->setBackgroundColor(UIColor::hexString(QStringLiteral("eeeeee")));
    addSubview(m_topLine);

    m_bgScrollView = std::make_shared<kit::ui::ScrollView>();
    m_bgScrollView->setShowsHorizontalScrollIndicator(false);
    m_bgScrollView->setAlwaysBounceVertical(true);
    addSubview(m_bgScrollView);

    m_mediaTypleLabel = makeLabel(13, QStringLiteral("6d6d6f"));
    m_dozoziGradeLabel =
        makeLabel(15, QStringLiteral("ffad43"), QStringLiteral("PingFangSC-Semibold"));
    m_dozoziGradeLabel->setTextColor(UIColor::hexString(QStringLiteral("ffad43")));
    m_directorCaption = caption(QStringLiteral("导演："));
    m_actorCaption = caption(QStringLiteral("主演："));
    m_regionCaption = caption(QStringLiteral("地区："));
    m_updateCaption = caption(QStringLiteral("更新："));
    m_yearCaption = caption(QStringLiteral("年份："));
    m_synopsisCaption =
        makeLabel(15, QStringLiteral("333333"), QStringLiteral("PingFangSC-Medium"));
    m_synopsisCaption->setText(QStringLiteral("简介"));
    m_mediaActorLabel = makeLabel(13, QStringLiteral("333333"));
    m_MediaDirectorLabel = makeLabel(13, QStringLiteral("333333"));
    m_mediaRegionLabel = makeLabel(13, QStringLiteral("333333"));
    m_mediaUpdateDateLabel = makeLabel(13, QStringLiteral("333333"));
    m_mediaYearLabel = makeLabel(13, QStringLiteral("333333"));
    m_detailInfoLabel = std::make_shared<kit::ui::TopLeftLabel>();
    m_detailInfoLabel->setFont(kit::ui::Fonts::system(kSynopsisFontSize));
    m_detailInfoLabel->setTextColor(UIColor::hexString(QStringLiteral("666666")));
    // 0 means no line limit, so the whole synopsis wraps.
    m_detailInfoLabel->setNumberOfLines(0);
    // The list needs elements of one type, so the synopsis label, a TopLeftLabel, is added
    // separately after the loop.
    for (const auto& label :
         {m_mediaTypleLabel, m_dozoziGradeLabel, m_directorCaption, m_actorCaption, m_regionCaption,
          m_updateCaption, m_yearCaption, m_synopsisCaption, m_mediaActorLabel,
          m_MediaDirectorLabel, m_mediaRegionLabel, m_mediaUpdateDateLabel, m_mediaYearLabel})
        m_bgScrollView->addSubview(label);
    m_bgScrollView->addSubview(m_detailInfoLabel);
}

std::shared_ptr<kit::ui::Label> MediaDetailInfoView::caption(const QString& text) {
    auto label = makeLabel(13, QStringLiteral("999999"));
    label->setText(text);
    return label;
}

void MediaDetailInfoView::setModel(model::MediaModelPtr model) {
    m_model = std::move(model);
    // A null model is shown as an empty one, which clears the previous title's texts. `empty` is a
    // named local because `media` may refer to it until the method ends.
    const model::MediaModel empty;
    const model::MediaModel& media = m_model ? *m_model : empty;
    m_detailInfoLabel->setText(media.vod_content);
    // A text measuring 300 with two "\r\n" gives 300 + 30 + 20 = 350.
    m_deatilInfoHeight = getHeightWithStr(media.vod_content) + kAreaExtra;
    m_mediaTitleLabel->setText(media.vod_name);
    m_mediaTypleLabel->setText(media.vod_dozozi_name);
    // This crossing and the next are matched by the pairs in layoutSubviews; changing one place
    // alone would put the names beside the wrong captions.
    m_mediaActorLabel->setText(media.vod_director);
    m_MediaDirectorLabel->setText(media.vod_actor);
    m_mediaRegionLabel->setText(media.vod_area);
    m_mediaUpdateDateLabel->setText(media.vod_addtime);
    m_mediaYearLabel->setText(media.vod_year);
    // Both branches set the colour, since grey from an unrated title would otherwise stay on the
    // next rating.
    if (RatingText::readsAsZero(media.vod_scroe)) {
        m_dozoziGradeLabel->setText(QStringLiteral("暂无"));
        m_dozoziGradeLabel->setTextColor(UIColor::hexString(QStringLiteral("777777")));
    } else {
        m_dozoziGradeLabel->setText(media.vod_scroe);
        m_dozoziGradeLabel->setTextColor(UIColor::hexString(QStringLiteral("ffad43")));
    }
    // The last title may have been left scrolled down.
    m_bgScrollView->setContentOffset(QPointF(0, 0));
    // The scroll range is computed only in layoutSubviews, so a new synopsis height takes effect
    // through a layout pass.
    setNeedsLayout();
}

void MediaDetailInfoView::closeDetailInfoBtnClick() {
    // Only detaches the view; the model and texts stay in place until the next setModel.
    removeFromSuperview();
}

double MediaDetailInfoView::getHeightWithStr(const QString& text) {
    kit::ui::TextLayout layout;
    layout.set(kit::ui::AttributedText{text}, kit::ui::Fonts::system(kSynopsisFontSize), Qt::black,
               Qt::AlignLeft, 0);
    // Measures against the screen rather than the view's own bounds: the method is static and can
    // run before the view has a frame.
    const double width = std::max(0.0, kit::ui::Screen::mainBounds().width() - 2 * kSide);
    const double measured = text.isEmpty() ? 0 : layout.sizeFor(width).height();
    // The limit applies to the measured text alone, before the line-break extra: 1200 with three
    // "\r\n" gives 1000 + 45 = 1045.
    return std::min(measured, kSynopsisHeightLimit) +
           kLineBreakExtra * getStrCount(text, QStringLiteral("\r\n"));
}

int MediaDetailInfoView::getStrCount(const QString& text, const QString& pattern) {
    // An empty pattern would be found at every position without moving `at` forward, so the loop
    // below would not end.
    if (text.isEmpty() || pattern.isEmpty())
        return 0;
    int count = 0;
    // The search resumes after the whole match, so "aa" is counted twice in "aaaa", not three
    // times.
    for (qsizetype at = text.indexOf(pattern); at >= 0;
         at = text.indexOf(pattern, at + pattern.size()))
        ++count;
    return count;
}

void MediaDetailInfoView::layoutSubviews() {
    kit::ui::View::layoutSubviews();
    const QSizeF size = bounds().size();
    const double width = size.width();
    // The title ends 50 points from the right edge, just short of the close button, which starts
    // at 48. The clamps to 0 here and below keep a narrow or still unsized view from producing
    // negative sizes.
    m_mediaTitleLabel->setFrame(QRectF(kSide, 0, std::max(0.0, width - kSide - 50), kTopHeight));
    m_closeBtn->setFrame(QRectF(width - 48, 3, 44, 44));
    m_topLine->setFrame(QRectF(0, kTopHeight - 0.5, width, 0.5));
    m_bgScrollView->setFrame(
        QRectF(0, kTopHeight, width, std::max(0.0, size.height() - kTopHeight)));

    const double field = std::max(0.0, width - 2 * kSide - kCaptionWidth);
    // `y` runs down the scroll content: the rating row at 12, the five caption rows from 42 to
    // 162, the synopsis caption at 172 and its text at 202.
    double y = 12;
    m_dozoziGradeLabel->setFrame(QRectF(kSide, y, 44, kRowHeight));
    m_mediaTypleLabel->setFrame(
        QRectF(kSide + 48, y, std::max(0.0, width - 2 * kSide - 48), kRowHeight));
    y += kRowHeight + 6;
    // The director's caption stands beside the field that carries the director.
    const std::pair<kit::ui::Label*, kit::ui::Label*> rows[] = {
        {m_directorCaption.get(), m_mediaActorLabel.get()},
        {m_actorCaption.get(), m_MediaDirectorLabel.get()},
        {m_regionCaption.get(), m_mediaRegionLabel.get()},
        {m_updateCaption.get(), m_mediaUpdateDateLabel.get()},
        {m_yearCaption.get(), m_mediaYearLabel.get()},
    };
    for (const auto& [label, value] : rows) {
        label->setFrame(QRectF(kSide, y, kCaptionWidth, kRowHeight));
        value->setFrame(QRectF(kSide + kCaptionWidth, y, field, kRowHeight));
        y += kRowHeight;
    }
    y += 10;
    m_synopsisCaption->setFrame(QRectF(kSide, y, 100, kRowHeight));
    y += kRowHeight + 6;
    // The synopsis area is the measured height plus 20; the label inside it fits its text.
    const double textWidth = std::max(0.0, width - 2 * kSide);
    // The height of 1e6 stands for no limit, so only the width constrains the text.
    const double fitted = m_detailInfoLabel->sizeThatFits(QSizeF(textWidth, 1e6)).height();
    m_detailInfoLabel->setFrame(QRectF(kSide, y, textWidth, fitted));
    // The scroll range ends at the height stored by setModel, not at `fitted`: with 350 stored,
    // the content is 202 + 350 = 552 high.
    m_bgScrollView->setContentSize(QSizeF(width, y + m_deatilInfoHeight));
}
