// CommentDetailListTableViewCell: see CommentDetailListTableViewCell.h.
#include "player/CommentDetailListTableViewCell.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/TopLeftLabel.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QUrl>

namespace {

// Fills and lays out one comment row: avatar, name, badge, time and text. setModel() copies the
// comment into the views and requests a layout, since the width of the name decides where the
// badge goes. A tap on the avatar or the name runs through tapGesture() to the delegate with the
// comment's user id.
constexpr double kLeft = 12;
constexpr double kGap = 9;
constexpr double kRight = 30;
constexpr double kBadgeSize = 16;

// Falls back to the text as given when decoding fails or yields nothing, so a name or comment that
// was not encoded still shows.
QString decodedOrRaw(const QString& text) {
    const std::optional<QString> decoded = Tools::unEncodeing(text);
    return decoded && !decoded->isEmpty() ? *decoded : text;
}

} // namespace

CommentDetailListTableViewCell::CommentDetailListTableViewCell(const QString& reuseIdentifier)
    : kit::ui::TableViewCell(reuseIdentifier) {
    setBackgroundColor(Qt::white);
    m_headerImageView = std::make_shared<kit::ui::ImageView>();
    m_headerImageView->setContentMode(kit::ui::ContentMode::ScaleAspectFill);
    // A radius of half the side, together with clipping, makes the square picture a circle.
    m_headerImageView->setCornerRadius(kAvatarSize / 2);
    m_headerImageView->setClipsToBounds(true);
    contentView().addSubview(m_headerImageView);

    m_userNameTitleLabel = std::make_shared<kit::ui::Label>();
    m_userNameTitleLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 14));
    m_userNameTitleLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    contentView().addSubview(m_userNameTitleLabel);

    m_vipImageView = std::make_shared<kit::ui::ImageView>();
    m_vipImageView->setImageNamed(QStringLiteral("ic_comment_vip"));
    m_vipImageView->setContentMode(kit::ui::ContentMode::ScaleAspectFit);
    m_vipImageView->setHidden(true);
    contentView().addSubview(m_vipImageView);

    m_commentTimeLabel = std::make_shared<kit::ui::Label>();
    m_commentTimeLabel->setFont(kit::ui::Fonts::system(12));
    m_commentTimeLabel->setTextColor(UIColor::hexString(QStringLiteral("999999")));
    contentView().addSubview(m_commentTimeLabel);

    m_commentContentLabel = std::make_shared<kit::ui::TopLeftLabel>();
    m_commentContentLabel->setFont(kit::ui::Fonts::system(CommentModel::kFontSize));
    m_commentContentLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    m_commentContentLabel->setNumberOfLines(0);
    contentView().addSubview(m_commentContentLabel);

    // The avatar and the name each take a one-finger tap.
    for (kit::ui::View* target : {static_cast<kit::ui::View*>(m_headerImageView.get()),
                                  static_cast<kit::ui::View*>(m_userNameTitleLabel.get())}) {
        target->setUserInteractionEnabled(true);
        // Each view gets its own recogniser. The handler holds a plain `this`: a shared pointer
        // cannot be had in a constructor, and would keep the cell alive through `m_taps`. The
        // destructor therefore has to detach the recognisers.
        auto tap = std::make_shared<kit::ui::TapGestureRecognizer>(
            [this](kit::ui::GestureRecognizer& recognizer) {
                // Other gesture states are ignored, so one tap leads to one report.
                if (recognizer.state() == kit::ui::GestureState::Recognized)
                    tapGesture();
            });
        target->addGestureRecognizer(tap);
        m_taps.push_back(tap);
    }
}

// `m_taps` does not record which view holds which recogniser, so each one is removed from both
// views.
CommentDetailListTableViewCell::~CommentDetailListTableViewCell() {
    // A touch in progress may keep the avatar or the name alive past the cell: their
    // recognisers must not call back into it.
    for (kit::ui::View* target : {static_cast<kit::ui::View*>(m_headerImageView.get()),
                                  static_cast<kit::ui::View*>(m_userNameTitleLabel.get())})
        for (const auto& tap : m_taps)
            target->removeGestureRecognizer(tap.get());
}

void CommentDetailListTableViewCell::setModel(CommentModelPtr model) {
    m_model = std::move(model);
    // A null model is shown as an empty comment, which wipes what a reused cell displayed before.
    const CommentModel empty;
    const CommentModel& comment = m_model ? *m_model : empty;
    const QString picture = comment.picPath;
    m_headerImageView->setImageWithURL(picture.isEmpty() ? QUrl() : QUrl(picture),
                                       QStringLiteral("pic_user_photo_default"));
    m_userNameTitleLabel->setText(decodedOrRaw(comment.userName));
    m_vipImageView->setHidden(!comment.isVip);
    m_commentTimeLabel->setText(comment.addTime);
    m_commentContentLabel->setText(decodedOrRaw(comment.comment));
    // The colour is set in both cases, because a reused cell may still have the red of an earlier
    // VIP comment.
    m_userNameTitleLabel->setTextColor(
        UIColor::hexString(comment.isVip ? QStringLiteral("f34e4e") : QStringLiteral("333333")));
    setNeedsLayout();
}

void CommentDetailListTableViewCell::tapGesture() {
    // Without a model there is no user id to report.
    if (!m_model)
        return;
    // The delegate may drop the cell while handling the tap; this reference keeps it alive until
    // the call returns.
    auto keep = sharedFromThis();
    if (m_delegate)
        m_delegate->commentCellDidSelectWithUserId(m_model->userId);
}

void CommentDetailListTableViewCell::layoutSubviews() {
    kit::ui::TableViewCell::layoutSubviews();
    const QSizeF size = bounds().size();
    const double textLeft = kLeft + kAvatarSize + kGap;
    const double textWidth = std::max(0.0, size.width() - textLeft - kRight);
    m_headerImageView->setFrame(QRectF(kLeft, 14, kAvatarSize, kAvatarSize));
    // Room for the badge (16) and its gap (6) is set aside even when the badge is hidden. With a
    // text width of 280 the name gets at most 258; a name measuring 300 is held to that, and the
    // badge then runs from 264 to 280, ending exactly at the text's right edge. A short name takes
    // its own width, and the badge follows 6 behind it.
    const double nameRoom = std::max(0.0, textWidth - kBadgeSize - 6);
    const double nameWidth =
        std::min(nameRoom, m_userNameTitleLabel->sizeThatFits(QSizeF(nameRoom, 20)).width());
    m_userNameTitleLabel->setFrame(QRectF(textLeft, 12, nameWidth, 20));
    m_vipImageView->setFrame(QRectF(textLeft + nameWidth + 6, 14, kBadgeSize, kBadgeSize));
    m_commentTimeLabel->setFrame(QRectF(textLeft, 32, textWidth, 18));
    // The two `kTextTop` terms cancel out, so the text is as high as the row less
    // `CommentModel::kRowExtra`. Of that extra, `kTextTop` lies above the text and the remainder
    // below it. Row heights computed elsewhere must include the same extra, or the text loses
    // space; a row lower than the extra gives height 0.
    m_commentContentLabel->setFrame(
        QRectF(textLeft, kTextTop, textWidth,
               std::max(0.0, size.height() - kTextTop - (CommentModel::kRowExtra - kTextTop))));
}
