// The play screen's comment action: the composer for the playing title.
#include "player/MediaPlaySubViewController.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "player/AddMediaCommentViewController.h"
#include "player/MediaPlayerView.h"
#include "util/UIColor.h"

void MediaPlaySubViewController::initCommentEntry() {
    const double w = kit::ui::Screen::mainBounds().width();
    m_commentBtn = std::make_shared<kit::ui::Button>(QRectF(15, w * 9 / 16 + 16, w - 30, 40));
    m_commentBtn->setTitle(QStringLiteral("写评论"));
    m_commentBtn->setTitleColor(UIColor::hexString(QStringLiteral("ffad43")));
    m_commentBtn->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
    m_commentBtn->setBorderColor(UIColor::hexString(QStringLiteral("ffad43")));
    m_commentBtn->setBorderWidth(1);
    m_commentBtn->setCornerRadius(20);
    m_commentBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                            [this](kit::ui::Control&) { commentBtnClick(); });
    view()->addSubview(m_commentBtn);
}

void MediaPlaySubViewController::commentBtnClick() {
    auto composer = std::make_shared<AddMediaCommentViewController>();
    composer->setVod_id(m_mediaId);
    if (m_playerView)
        m_playerView->pasueMedia();
    if (kit::ui::NavigationController* nav = navigationController())
        nav->pushViewController(composer, true);
}
