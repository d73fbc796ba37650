// The casting tips page: see LinkHelperViewController.h.
#include "player/LinkHelperViewController.h"

#include "app/ShareActions.h"
#include "kit/core/KeptSetting.h"
#include "kit/core/Settings.h"
#include "kit/services/Pasteboard.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using namespace kit::ui;

namespace {
// Builds a scrolling page: a picture fitted to the screen width and, under it, a 60-point strip
// with an address and a button. viewDidLoad creates the views and fills the label from helpLink; a
// tap on the button goes to copyBtnClick, which takes the text back from the label. The accessors
// in the header dereference the view pointers, so they may be used only once viewDidLoad has run.
const kit::KeptSetting kLinkKey(LinkHelperViewController::kLinkSettingKey);
}

QString LinkHelperViewController::helpLink() {
    const QString fallback = ShareActions::placeholderLink() + QStringLiteral("tv");
    // The fallback serves twice: as the default for the setting, and below for a setting that is
    // stored but empty, which would otherwise give a blank address.
    const QString link = kit::Settings::standard().string(kLinkKey, fallback);
    return link.isEmpty() ? fallback : link;
}

void LinkHelperViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    setQztitle(QStringLiteral("投屏贴士"));
    setWhiteNav(true);
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("f2f2f2")));
    const QRectF screen = Screen::mainBounds();
    const double w = screen.width();
    const double top = Screen::navigationBarHeight();
    m_scrollview = View::make<ScrollView>(QRectF(0, top, w, screen.height() - top));
    view()->addSubview(m_scrollview);

    const QImage picture = Resources::image(QStringLiteral("pic_help"));
    // Keeps the picture's proportions: 750 x 1500 on a 375-point screen gives a height of 750. An
    // image that failed to load has width 0; the test avoids the division and the strip moves up
    // to the top.
    const double h = picture.width() > 0 ? w * picture.height() / picture.width() : 0;
    m_helpImageView = View::make<ImageView>(QRectF(0, 0, w, h));
    m_helpImageView->setImage(picture);
    m_helpImageView->setContentMode(ContentMode::ScaleToFill);
    m_scrollview->addSubview(m_helpImageView);

    m_linkStrip = View::make<View>(QRectF(0, h, w, 60));
    m_linkStrip->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    m_scrollview->addSubview(m_linkStrip);
    // The slot (29, 21, 196, 16) is shorter than a 15-point line: same midline, a line's height,
    // since our labels never draw outside their bounds.
    m_linkLabel = View::make<Label>(QRectF(29, 18, 196, 22));
    m_linkLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 15));
    m_linkLabel->setTextColor(UIColor::hexString(QStringLiteral("666666")));
    m_linkLabel->setText(helpLink());
    m_linkStrip->addSubview(m_linkLabel);
    // Centred in the strip (12 + 36 + 12 = 60); the corner radius of 18 is half the height, which
    // rounds the ends fully.
    m_copyBtn = View::make<Button>(QRectF(w - 39 - 90, 12, 90, 36));
    m_copyBtn->setTitle(QStringLiteral("复制链接"));
    m_copyBtn->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 15));
    m_copyBtn->setTitleColor(UIColor::hexString(QStringLiteral("ffffff")));
    m_copyBtn->setBackgroundColor(UIColor::hexString(QStringLiteral("ffad43")));
    m_copyBtn->setCornerRadius(18);
    m_copyBtn->setClipsToBounds(true);
    m_copyBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { copyBtnClick(); });
    m_linkStrip->addSubview(m_copyBtn);
    m_scrollview->setContentSize(QSizeF(w, h + 60));
}

void LinkHelperViewController::copyBtnClick() {
    // Copying the label's text gives the user the address on screen, even if the setting has
    // changed since the page loaded.
    kit::Pasteboard::general().setString(m_linkLabel ? m_linkLabel->text() : helpLink());
    Tools::showToast(QStringLiteral("复制链接成功"));
}
