// VerPlayShareOptionView: see VerPlayShareOptionView.h.
#include "player/VerPlayShareOptionView.h"

#include "app/ShareActions.h"
#include "app/VazAvaVud.h"
#include "kit/services/Pasteboard.h"
#include "kit/services/WeChatService.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "net/NetConfig.h"
#include "util/UIColor.h"

using kit::ui::Button;

// Fills a side panel with a title and three captioned buttons that send the invitation link to
// WeChat or to the clipboard. The link is fetched when the show flag is set and stored, and the
// button handlers use that stored copy, so setIsShow has to run before a choice. Both WeChat
// buttons go through one common path that differs only in a type number.
VerPlayShareOptionView::VerPlayShareOptionView(const QRectF& frame) : PlayerSidePanel(frame) {
    m_titleLabel = std::make_shared<kit::ui::Label>();
    m_titleLabel->setText(QStringLiteral("分享到"));
    m_titleLabel->setTextColor(Qt::white);
    m_titleLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 15));
    rightSubview().addSubview(m_titleLabel);
    auto make = [this](const QString& image, const QString& caption,
                       void (VerPlayShareOptionView::*fn)()) {
        auto b = std::make_shared<Button>();
        b->setImage(kit::ui::Resources::image(image));
        b->addTarget(kit::ui::ControlEvent::TouchUpInside,
                     [this, fn](kit::ui::Control&) { (this->*fn)(); });
        rightSubview().addSubview(b);
        auto l = std::make_shared<kit::ui::Label>();
        l->setText(caption);
        l->setTextColor(UIColor::hexString(QStringLiteral("cccccc")));
        l->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 12));
        l->setTextAlignment(Qt::AlignHCenter);
        rightSubview().addSubview(l);
        // Captions are collected in the order the buttons are made, and layoutColumn pairs them by
        // index, so the calls below must keep the order of its button array.
        m_captions.push_back(l);
        return b;
    };
    m_wxShareBtn = make(QStringLiteral("player_share_wechat"), QStringLiteral("微信好友"),
                        &VerPlayShareOptionView::wxShareBtnClick);
    m_wxTimeBtn = make(QStringLiteral("player_share_timeline"), QStringLiteral("朋友圈"),
                       &VerPlayShareOptionView::wxTimeBtnClick);
    m_copyUrlBtn = make(QStringLiteral("player_share_copy"), QStringLiteral("复制链接"),
                        &VerPlayShareOptionView::copyUrlBtnClick);
}

void VerPlayShareOptionView::layoutColumn(const QSizeF& size) {
    // Centres a block of 130 points but never starts above 16: a height of 375 gives a top of
    // 122.5, and below 162 the minimum applies.
    const double top = std::max(16.0, (size.height() - 130) / 2);
    m_titleLabel->setFrame(QRectF(24, top, size.width() - 48, 20));
    Button* buttons[] = {m_wxShareBtn.get(), m_wxTimeBtn.get(), m_copyUrlBtn.get()};
    // Three equal cells lie between margins of 15. A width of 330 gives cells of 100, so the first
    // 56-point button starts at 15 + 22 = 37 and the next at 137.
    const double cell = (size.width() - 30) / 3;
    for (int i = 0; i < 3; ++i) {
        const double x = 15 + cell * i;
        buttons[i]->setFrame(QRectF(x + (cell - 56) / 2, top + 44, 56, 56));
        m_captions[std::size_t(i)]->setFrame(QRectF(x, top + 106, cell, 18));
    }
}

void VerPlayShareOptionView::setIsShow(bool show) {
    m_isShow = show;
    // A close still pending from the last choice would otherwise remove the panel just after it is
    // shown again.
    if (show)
        cancelPendingClose();
    m_shareUrl = ShareActions::invitationLink();
}

QString VerPlayShareOptionView::copyText(const QString& shareUrl) {
    const QString invitation =
        QStringLiteral("%1APP给你好看，永久免费在线观看，支持投屏、离线观影，网罗海内外影视资源！"
                       "下载用戳↓↓↓")
            .arg(NetConfig::appName());
    // Both values go in with one call, which replaces the markers in a single pass. With chained
    // calls, a percent sequence inside the invitation could be taken for a marker.
    return QStringLiteral("%1\n%2").arg(invitation, shareUrl);
}

bool VerPlayShareOptionView::wxIsInstall() {
    return kit::WeChatService::shared().isInstalled();
}

void VerPlayShareOptionView::shareToWeChat(unsigned type) {
    // The close is scheduled before the check, so the panel also goes away when WeChat is missing
    // and only the message appears.
    closeAfterChoice();
    if (!wxIsInstall()) {
        ShareActions::showToast(QStringLiteral("您还未安装微信"));
        return;
    }
    VazAvaVud::defaultObj().shareWithType(type, m_shareUrl);
}

void VerPlayShareOptionView::wxShareBtnClick() {
    // Type 1 goes with the friends button and type 2 with the timeline button.
    shareToWeChat(1);
}

void VerPlayShareOptionView::wxTimeBtnClick() {
    shareToWeChat(2);
}

void VerPlayShareOptionView::copyUrlBtnClick() {
    closeAfterChoice();
    kit::Pasteboard::general().setString(copyText(m_shareUrl));
    ShareActions::showToast(QStringLiteral("复制成功！"));
    closeAfterChoice();
}
