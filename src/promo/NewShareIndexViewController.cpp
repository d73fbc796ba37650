// The share tab: layout, the link and its code, the share, copy, poster and face-to-face actions.
#include "promo/NewShareIndexViewController.h"

#include "app/ShareActions.h"
#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/services/Pasteboard.h"
#include "kit/services/PhotoLibrary.h"
#include "kit/services/WeChatService.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "promo/PhotoSaving.h"
#include "promo/ShareFaceQRViewController.h"
#include "util/Tools.h"
#include "util/UIColor.h"
#include "util/UIImage.h"

#include <QPainter>

using namespace kit::ui;

namespace {

// An image of `size` points at the screen's scale, transparent.
QImage canvas(const QSizeF& size) {
    // QImage wants pixels while callers think in points, so the size is multiplied by the scale:
    // at scale 3, a 192-point side becomes 576 pixels.
    const double scale = Tools::mainScreenScale();
    QImage image(QSize(qRound(size.width() * scale), qRound(size.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is cleared before anything is drawn over it.
    image.fill(Qt::transparent);
    // With the ratio set before a painter opens the image, badge() and poster() can draw in point
    // coordinates at any screen scale.
    image.setDevicePixelRatio(scale);
    return image;
}

} // namespace

void NewShareIndexViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    navBar().setHidden(true);
    View* root = view();
    const QRectF screen = Screen::mainBounds();
    const double w = screen.width();
    root->setBackgroundColor(Qt::white);
    const bool notched = Screen::isNotched(screen.size());
    // Both values grow by the same 24 points on a notched screen, so everything placed from
    // m_topSpace keeps its distance to the bottom of the gradient: 416 - 64 and 440 - 88 are both
    // 352. Change them together.
    m_topSpace = notched ? 88 : 64;
    m_bgviewHeight = notched ? 440 : 416;

    auto background = View::make<ImageView>(QRectF(0, 0, w, m_bgviewHeight));
    background->setImage(UIImage::gradientImageWithBounds(
        QRectF(0, 0, w, m_bgviewHeight),
        {UIColor::hexString("ffb347"), UIColor::hexString("ff7e5f")}, 0));
    root->addSubview(background);

    auto title = View::make<Label>(QRectF(0, m_topSpace + 8, w, 30));
    title->setText(QStringLiteral("邀请好友 一起追剧"));
    title->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 22));
    title->setTextColor(Qt::white);
    title->setTextAlignment(Qt::AlignHCenter);
    root->addSubview(title);
    auto subtitle = View::make<Label>(QRectF(0, m_topSpace + 42, w, 20));
    subtitle->setText(QStringLiteral("好友扫码下载，特权会员月卡等您来拿"));
    subtitle->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 13));
    subtitle->setTextColor(QColor(255, 255, 255, 220));
    subtitle->setTextAlignment(Qt::AlignHCenter);
    root->addSubview(subtitle);

    const double card = 224;
    // The card ends 300 points below m_topSpace (76 + 224), which leaves 52 points of gradient
    // under it on either kind of screen.
    auto codeCard = View::make<View>(QRectF((w - card) / 2, m_topSpace + 76, card, card));
    codeCard->setBackgroundColor(Qt::white);
    codeCard->setCornerRadius(16);
    root->addSubview(codeCard);
    // The frame is relative to the card: 12 points of white on each side of a 200-point code fill
    // the 224. The view stays empty until relaodData() delivers a picture.
    m_codeImageView = View::make<ImageView>(QRectF(12, 12, 200, 200));
    m_codeImageView->setContentMode(ContentMode::ScaleAspectFit);
    codeCard->addSubview(m_codeImageView);

    // Four equal columns, each with a 64-point button in its middle. On a width of 375 a slot is
    // 93.75, so the first button starts at 14.875 and the second at 108.625.
    const double slot = w / 4;
    const double row = m_bgviewHeight + 28;
    // Buttons are appended to m_actions in the order of these calls, and actionButton() finds them
    // by that position, so a new button in between shifts the later indexes.
    addActionButton(QStringLiteral("微信好友"), "2dc100",
                    QRectF(0 * slot + (slot - 64) / 2, row, 64, 64),
                    &NewShareIndexViewController::wxShareBtnClick);
    addActionButton(QStringLiteral("朋友圈"), "48a52e",
                    QRectF(1 * slot + (slot - 64) / 2, row, 64, 64),
                    &NewShareIndexViewController::pyqShareBtnClick);
    addActionButton(QStringLiteral("复制链接"), "4a90e2",
                    QRectF(2 * slot + (slot - 64) / 2, row, 64, 64),
                    &NewShareIndexViewController::shareCopyLinkBtnClick);
    addActionButton(QStringLiteral("保存海报"), "ff8a3d",
                    QRectF(3 * slot + (slot - 64) / 2, row, 64, 64),
                    &NewShareIndexViewController::saveLocalBtnClick);
    // The wide button starts 92 points below the row's top, that is 28 points under the 64-point
    // round buttons.
    addActionButton(QStringLiteral("面对面扫码"), "ffad43", QRectF(40, row + 92, w - 80, 44),
                    &NewShareIndexViewController::faceQRBtnClick);
    m_actions.back()->setCornerRadius(22);
    // back() is the button just added; its larger font replaces the 12-point one given by
    // addActionButton(), so this must directly follow that call.
    m_actions.back()->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));

    // The back button only on a pushed instance, not on the tab's root.
    m_shareLeftBtn = View::make<Button>(QRectF(4, Screen::statusBarHeight(), 44, 44));
    m_shareLeftBtn->setImage(Resources::image(QStringLiteral("ic_nav_back")));
    // The handler captures plain this because the controller holds the button; a shared pointer in
    // here would make the two keep each other alive.
    m_shareLeftBtn->addTarget(ControlEvent::TouchUpInside,
                              [this](Control&) { shareLeftBtnClick(); });
    NavigationController* nav = navigationController();
    // Hidden without a navigation controller, with an empty stack, or when this screen is the
    // bottom of the stack. It is worked out once, when the view loads, and not again on later
    // appearances.
    m_shareLeftBtn->setHidden(!nav || nav->viewControllers().empty() ||
                              nav->viewControllers().front().get() == this);
    root->addSubview(m_shareLeftBtn);
}

// Builds one round-ended text button and keeps it in m_actions. The action is a pointer to a
// member function, called on this controller when the button is tapped.
void NewShareIndexViewController::addActionButton(const QString& title, const char* colour,
                                                  const QRectF& frame,
                                                  void (NewShareIndexViewController::*action)()) {
    auto button = View::make<Button>(frame);
    button->setTitle(title);
    button->setTitleColor(Qt::white);
    button->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 12));
    button->setBackgroundColor(UIColor::hexString(colour));
    // Half the height rounds the ends fully: 64 × 64 becomes a circle, and a 44-point high bar
    // gets a radius of 22.
    button->setCornerRadius(frame.height() / 2);
    button->addTarget(ControlEvent::TouchUpInside, [this, action](Control&) { (this->*action)(); });
    view()->addSubview(button);
    m_actions.push_back(button);
}

void NewShareIndexViewController::viewWillAppear(bool animated) {
    QRXBaseViewController::viewWillAppear(animated);
    // Opened before the launch's share reply: fetch the share data here (without the icon).
    if (VazAvaVud::defaultObj().shareHostUrl().isEmpty()) {
        // The reply may come after the screen is gone, so the callback holds it weakly and then
        // does nothing.
        std::weak_ptr<ViewController> weak = weak_from_this();
        VazAvaVud::defaultObj().requestShareData(false, [weak] {
            if (auto self = std::static_pointer_cast<NewShareIndexViewController>(weak.lock()))
                self->relaodData();
        });
    }
    // Runs without waiting for the request, so the screen works with the link available now; the
    // reply's own relaodData() replaces link and code afterwards.
    relaodData();
}

// The link is stored at once, but its code is drawn on a background queue and stored later on the
// main queue. The share and copy actions read m_shareUrl, while the poster and the face-to-face
// page use m_codeImage.
void NewShareIndexViewController::relaodData() {
    m_shareUrl = ShareActions::invitationLink();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The background block gets its own copy of the link and never touches the controller's
    // members off the main queue.
    const QString link = m_shareUrl;
    kit::globalQueue().async([weak, link] {
        const QImage code = Tools::createQRCodeImageWithUrl(link);
        kit::onMain([weak, code] {
            // The controller is locked only here, on the main queue, so the drawing work does not
            // prolong its life and the view is touched on the right thread.
            if (auto self = std::static_pointer_cast<NewShareIndexViewController>(weak.lock())) {
                self->m_codeImage = code;
                self->m_codeImageView->setImage(code);
            }
        });
    });
}

void NewShareIndexViewController::wxShareBtnClick() {
    // Checked before sharing, so a device without WeChat gets a toast and no share is started.
    if (!kit::WeChatService::shared().isInstalled()) {
        ShareActions::showToast(QStringLiteral("您还未安装微信"));
        return;
    }
    VazAvaVud::defaultObj().shareWithType(1, m_shareUrl);
}

void NewShareIndexViewController::pyqShareBtnClick() {
    if (!kit::WeChatService::shared().isInstalled()) {
        ShareActions::showToast(QStringLiteral("您还未安装微信"));
        return;
    }
    // Same path as the chat button, except that type 2 selects the moments where type 1 selects a
    // chat.
    VazAvaVud::defaultObj().shareWithType(2, m_shareUrl);
}

QString NewShareIndexViewController::copyText(const QString& link) {
    const QString sentence =
        QStringLiteral("%1APP给你好看，永久免费在线观看，支持投屏、离线观影，网罗海内外影视资源！"
                       "下载用戳↓↓↓")
            .arg(QStringLiteral("Velmora影视"));
    // Both values are inserted in a single pass, so percent signs in the link, such as "%20", are
    // not taken for place markers. The link stands alone on the second line.
    return QStringLiteral("%1\n%2").arg(sentence, link);
}

void NewShareIndexViewController::shareCopyLinkBtnClick() {
    kit::Pasteboard::general().setString(copyText(m_shareUrl));
    ShareActions::showToast(QStringLiteral("复制成功！"));
}

void NewShareIndexViewController::saveLocalBtnClick() {
    // The permission question can stay open for a while, so the pending save must not keep the
    // screen alive; if it has gone, no poster is made.
    std::weak_ptr<ViewController> weak = weak_from_this();
    PhotoSaving::saveWithAuthorization([weak] {
        if (auto self = std::static_pointer_cast<NewShareIndexViewController>(weak.lock()))
            self->savePoster();
    });
}

QImage NewShareIndexViewController::badge(const QImage& code, const QImage& icon) {
    QImage out = canvas(QSizeF(192, 192));
    QPainter painter(&out);
    // Smoothing is off while the code is scaled, which keeps the edges of its squares hard for
    // scanners.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(0, 0, 192, 192), code);
    // The icon is optional: without it the badge is the plain code. Its 48 points are centred by
    // (192 - 48) / 2 = 72 and hide one sixteenth of the code's area.
    if (!icon.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(72, 72, 48, 48), icon);
    }
    return out;
}

QImage NewShareIndexViewController::poster(const QImage& background, const QImage& badge) {
    QImage out = canvas(QSizeF(750, 1040));
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The background is stretched to 750 × 1040 whatever its own proportions are. It goes first,
    // because the badge is painted over it.
    painter.drawImage(QRectF(0, 0, 750, 1040), background);
    painter.drawImage(QRectF(102, 714, 192, 192), badge);
    return out;
}

void NewShareIndexViewController::savePoster() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    // Without the backend's picture there is nothing to put the badge on, so the action ends with
    // a toast before any drawing.
    if (app.shareBgImage().isNull()) {
        ShareActions::showToast(QStringLiteral("配置出错"));
        return;
    }
    const QImage picture = poster(app.shareBgImage(), badge(m_codeImage, app.shareIcon()));
    // The callback captures nothing from the controller, so the toast can still appear after the
    // screen has closed.
    kit::PhotoLibrary::shared().saveImage(picture, [](const QString& error) {
        // A failed save says nothing.
        if (error.isEmpty())
            ShareActions::showToast(QStringLiteral("已保存至相册"));
    });
}

void NewShareIndexViewController::faceQRBtnClick() {
    auto face = std::make_shared<ShareFaceQRViewController>();
    face->setHidesBottomBarWhenPushed(true);
    // Hands over the code already made here; the new page gets it before it is pushed.
    face->setCodeImage(m_codeImage);
    if (NavigationController* nav = navigationController())
        nav->pushViewController(face, true);
}

void NewShareIndexViewController::shareLeftBtnClick() {
    leftBtnClick();
}
