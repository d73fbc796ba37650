// A row of the search results.
#include "browse/SearchMediaListCell.h"

#include "app/VazAvaVud.h"
#include "browse/PosterBadge.h"
#include "kit/net/HttpError.h"
#include "kit/ui/AttributedText.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextLayout.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QJsonArray>
#include <QSet>
#include <QUrl>

#include <cmath>

using namespace kit::ui;

namespace {
// Draws one search result and lets the user add it to the favourites or remove it without leaving
// the list. setModel copies a record into the labels, the badge and the button, and layoutSubviews
// places them from the constants below. A tap goes through collectBtnClick to one of two requests;
// a successful reply changes the record first, then confirmed updates the row and tells the
// delegate. A set of pending records, shared by all rows, blocks a second request for the same
// record.
constexpr double kCoverX = 12;
constexpr double kCoverY = 12;
constexpr double kCoverWidth = 120;
constexpr double kCoverHeight = 185;
// 144: the cover's left margin and width plus a gap of 12. The name, the captions and the play
// button all start here.
constexpr double kTextX = kCoverX + kCoverWidth + 12;
constexpr double kLineHeight = 20;
constexpr double kLineStep = 20;
constexpr double kCaptionWidth = 42;
constexpr double kButtonWidth = 84;
constexpr double kButtonHeight = 30;

QColor hex(const char* text) {
    return UIColor::hexString(QLatin1String(text));
}

// The records whose favourite request is out (each held by its request until the reply).
QSet<const model::MediaModel*>& pendingRecords() {
    // Kept by record and not by row, because a reused row may show another title while the request
    // is out, and the record may come back in a different row. The shared pointers in the
    // callbacks keep an address from being reused while it is in the set.
    static QSet<const model::MediaModel*> records;
    return records;
}
} // namespace

SearchMediaListCell::SearchMediaListCell(const QString& reuseIdentifier)
    : TableViewCell(reuseIdentifier) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    View& content = contentView();
    m_mediaImageView = std::make_shared<ImageView>();
    m_mediaImageView->setContentMode(ContentMode::ScaleAspectFill);
    m_mediaImageView->setClipsToBounds(true);
    m_mediaImageView->setCornerRadius(4);
    m_mediaImageView->setBackgroundColor(hex("f2f2f2"));
    content.addSubview(m_mediaImageView);
    m_pinfenSubView = std::make_shared<View>();
    m_pinfenSubView->setBackgroundColor(QColor(0, 0, 0, 0x80));
    m_pinfenSubView->setCornerRadius(2);
    // The badge is a child of the cover, so its frame is in the cover's coordinates and the
    // cover's clipping applies to it.
    m_mediaImageView->addSubview(m_pinfenSubView);
    m_pinfenLabel = std::make_shared<Label>();
    m_pinfenLabel->setTextColor(hex("f7b956"));
    m_pinfenLabel->setTextAlignment(Qt::AlignHCenter);
    m_pinfenSubView->addSubview(m_pinfenLabel);

    m_nameLabel = std::make_shared<Label>();
    m_nameLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 17));
    m_nameLabel->setTextColor(hex("333333"));
    content.addSubview(m_nameLabel);
    // The order of these six calls is the order of m_captions and must match the list of values in
    // layoutSubviews, which pairs the two by index.
    m_stateLable = makeLabel(QStringLiteral("评分："));
    m_actorLabel = makeLabel(QStringLiteral("主演："));
    m_directorLabel = makeLabel(QStringLiteral("导演："));
    m_regionLabel = makeLabel(QStringLiteral("地区："));
    m_updateDateLabel = makeLabel(QStringLiteral("更新："));
    m_mediaYearLabel = makeLabel(QStringLiteral("年份："));

    m_playBtn = std::make_shared<Button>();
    m_playBtn->setTitle(QStringLiteral("立即播放"));
    m_playBtn->setTitleColor(Qt::white);
    m_playBtn->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 14));
    m_playBtn->setBackgroundColor(hex("ffad43"));
    m_playBtn->setCornerRadius(15);
    // Look only: a touch on it is a touch on the row, which opens the play screen.
    m_playBtn->setUserInteractionEnabled(false);
    content.addSubview(m_playBtn);

    m_collectBtn = std::make_shared<Button>();
    m_collectBtn->setTitle(QStringLiteral("收藏"), Normal);
    m_collectBtn->setTitle(QStringLiteral("已收藏"), Selected);
    m_collectBtn->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 14));
    m_collectBtn->setBackgroundColor(hex("ffad43"));
    m_collectBtn->setCornerRadius(15);
    m_collectBtn->setTitleColor(hex("ffad43"), Normal);
    m_collectBtn->setTitleColor(hex("aaaaaa"), Selected);
    m_collectBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { collectBtnClick(); });
    content.addSubview(m_collectBtn);
}

SearchMediaListCell::~SearchMediaListCell() = default;

// Builds a caption and its value label but returns the value alone; the caption goes to
// m_captions, as it only has to be placed later and its text stays the same.
std::shared_ptr<Label> SearchMediaListCell::makeLabel(const QString& caption) {
    auto title = std::make_shared<Label>();
    title->setText(caption);
    title->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 13));
    title->setTextColor(hex("999999"));
    contentView().addSubview(title);
    m_captions.push_back(title);
    auto value = std::make_shared<Label>();
    value->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 13));
    value->setTextColor(hex("666666"));
    contentView().addSubview(value);
    return value;
}

bool SearchMediaListCell::isPending(const model::MediaModel* record) {
    return pendingRecords().contains(record);
}

void SearchMediaListCell::setModel(model::MediaModelPtr model) {
    m_model = std::move(model);
    // A null model leaves the previous texts on screen; the favourite button then does nothing,
    // since collectBtnClick checks for a record first.
    if (!m_model)
        return;
    const model::MediaModel& m = *m_model;
    m_mediaImageView->setImageWithURL(QUrl(m.vod_pic));
    m_stateLable->setText(m.vod_scroe);
    m_actorLabel->setText(m.vod_actor);
    m_directorLabel->setText(m.vod_director);
    m_regionLabel->setText(m.vod_area);
    m_updateDateLabel->setText(m.vod_addtime);
    m_mediaYearLabel->setText(m.vod_year);
    // Taken from the record, so a reused row drops the state of the title it showed before. The
    // background and border do not follow the selected flag by themselves, hence the second call.
    m_collectBtn->setSelected(m.is_collect);
    selectedCollectBtn(m_collectBtn->isSelected());

    bool number = false;
    // A score that is not a number counts as 0. " 8.5 " parses after trimming and keeps its text
    // in the highlight colour, while "0.0" or "abc" is replaced by the grey placeholder text.
    double score = m.vod_scroe.trimmed().toDouble(&number);
    if (!number)
        score = 0;
    if (score != 0) {
        m_stateLable->setTextColor(hex("ffad43"));
    } else {
        m_stateLable->setTextColor(hex("777777"));
        m_stateLable->setText(QStringLiteral("暂无"));
    }
    const PosterBadge badge = posterBadge(m, PosterBadgeHost::Card);
    m_pinfenLabel->setText(badge.text);
    m_pinfenLabel->setTextColor(badge.color);
    m_pinfenLabel->setFont(badge.font);
    atrributedKeyWords();
    setNeedsLayout();
}

// Marks the first match only, and case counts: with the words "bc", the name "abcabc" gets two
// characters coloured from index 1. Without words or without a match the whole name gets the plain
// colour. The search words are read when this runs, so a row filled earlier keeps its marking
// until this is called again.
void SearchMediaListCell::atrributedKeyWords() {
    const QString name = m_model ? m_model->vod_name : QString();
    const QString words = VazAvaVud::defaultObj().curSearchWords();
    AttributedText marked(name);
    const int at = words.isEmpty() ? -1 : int(name.indexOf(words));
    if (at >= 0)
        marked.setColor(at, int(words.size()), hex("ffad43"));
    else
        marked.setColor(0, int(name.size()), hex("333333"));
    m_nameLabel->setAttributedText(marked);
}

// Sets the border and the background only. The title's text and colour come from the button's
// selected state, so callers set that state as well.
void SearchMediaListCell::selectedCollectBtn(bool selected) {
    m_collectBtn->setBorderWidth(1);
    m_collectBtn->setBackgroundColor(selected ? hex("f2f2f2") : hex("ffffff"));
    m_collectBtn->setBorderColor(selected ? hex("f2f2f2") : hex("ffad43"));
}

void SearchMediaListCell::collectBtnClick() {
    // A second tap before the reply would send a second request (a second favourite record).
    if (!m_model || isPending(m_model.get()))
        return;
    // A tap does not flip the selected flag, so it still tells the last confirmed state and
    // decides between removing and adding.
    if (m_collectBtn->isSelected())
        deleCollection();
    else
        addCollection();
}

void SearchMediaListCell::addCollection() {
    model::MediaModelPtr record = m_model;
    if (!record || record->vod_id.isEmpty())
        return;
    // Marked before the request goes out, so that either callback finds a mark to remove. A path
    // that ended without removing it would leave the button dead for this record.
    pendingRecords().insert(record.get());
    std::weak_ptr<View> weak = weak_from_this();
    QZRequestManager::manger().collectionsAddListWithMediaId(
        record->vod_id,
        [weak, this, record](const QJsonObject& reply) {
            // Cleared before the result is checked, so that a refused request can be tried again.
            pendingRecords().remove(record.get());
            if (!model::ReplyValue::isSuccess(reply))
                return;
            Tools::showDropAlert(QStringLiteral("收藏成功"));
            const QString editId = model::ReplyValue::text(
                reply.value(QStringLiteral("data")).toObject(), QStringLiteral("collect_id"));
            // deleCollection sends this id, so it has to be on the record before the title can be
            // removed again.
            record->edit_id = editId;
            record->is_collect = true;
            // The record is updated even when the row is gone; the weak pointer is tested because
            // confirmed works on the row's own members.
            if (weak.lock())
                confirmed(record, true, editId);
        },
        [record](const kit::HttpError&) { pendingRecords().remove(record.get()); });
}

void SearchMediaListCell::deleCollection() {
    // A copy, because m_model may be another title by the time the reply comes. Without an edit_id
    // the request could not name the favourite, so none is sent and nothing is marked as pending.
    model::MediaModelPtr record = m_model;
    if (!record || record->edit_id.isEmpty())
        return;
    pendingRecords().insert(record.get());
    std::weak_ptr<View> weak = weak_from_this();
    QZRequestManager::manger().collectionsDeleListWithMediaIds(
        QJsonArray{record->edit_id},
        [weak, this, record](const QJsonObject& reply) {
            pendingRecords().remove(record.get());
            if (!model::ReplyValue::isSuccess(reply))
                return;
            Tools::showDropAlert(QStringLiteral("已取消收藏"));
            record->is_collect = false;
            if (weak.lock())
                confirmed(record, false, record->edit_id);
        },
        [record](const kit::HttpError&) { pendingRecords().remove(record.get()); });
}

// The callers have already changed the record. The delegate is told even when the row has moved on
// to another title, since the change concerns the record and not what the row shows.
void SearchMediaListCell::confirmed(const model::MediaModelPtr& record, bool favourite,
                                    const QString&) {
    if (m_model == record) {
        m_collectBtn->setSelected(favourite);
        selectedCollectBtn(favourite);
    }
    if (m_delegate)
        m_delegate->searchMediaCellCollectBtnClickModel(record);
}

void SearchMediaListCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const double w = contentView().bounds().width();
    m_mediaImageView->setFrame(QRectF(kCoverX, kCoverY, kCoverWidth, kCoverHeight));
    TextLayout measure;
    measure.set(AttributedText(m_pinfenLabel->text()), m_pinfenLabel->font(), Qt::black,
                Qt::AlignLeft, 1);
    // Empty text counts as width 0 without being measured. A resulting frame without width hides
    // the badge's background and, with it, the label inside.
    const double textWidth =
        m_pinfenLabel->text().isEmpty() ? 0 : std::ceil(measure.sizeFor(1e6).width());
    const QRectF badge = posterBadgeFrame(textWidth, QSizeF(kCoverWidth, kCoverHeight));
    m_pinfenSubView->setFrame(badge);
    m_pinfenSubView->setHidden(badge.width() <= 0);
    m_pinfenLabel->setFrame(QRectF(QPointF(), badge.size()));
    const double textWidthMax = w - kTextX - 12;
    m_nameLabel->setFrame(QRectF(kTextX, 14, textWidthMax, 24));
    const std::vector<Label*> values{m_stateLable.get(),      m_actorLabel.get(),
                                     m_directorLabel.get(),   m_regionLabel.get(),
                                     m_updateDateLabel.get(), m_mediaYearLabel.get()};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The rows start at y 42, 62 and so on up to 142; the last one ends at 162, 5 above the
        // buttons.
        const double y = 42 + double(i) * kLineStep;
        m_captions[i]->setFrame(QRectF(kTextX, y, kCaptionWidth, kLineHeight));
        values[i]->setFrame(
            QRectF(kTextX + kCaptionWidth, y, textWidthMax - kCaptionWidth, kLineHeight));
    }
    // Aligns the bottom of the buttons with the bottom of the cover: 12 + 185 - 30 = 167.
    const double buttonsY = kCoverY + kCoverHeight - kButtonHeight;
    m_playBtn->setFrame(QRectF(kTextX, buttonsY, kButtonWidth, kButtonHeight));
    m_collectBtn->setFrame(
        QRectF(kTextX + kButtonWidth + 12, buttonsY, kButtonWidth, kButtonHeight));
}
