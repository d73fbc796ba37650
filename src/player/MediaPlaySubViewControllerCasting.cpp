// The play screen's casting: the cast entry of the portrait player, the receiver list, the
// glue's reports turned into the player's casting overlay, the list's help, and the player's
// casting messages.
#include "player/MediaPlaySubViewController.h"

#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "model/UserModel.h"
#include "player/LinkHelperViewController.h"
#include "player/LinkOverlayWriter.h"
#include "player/MediaPlayerView.h"
#include "util/Tools.h"

// The shared manager is picked up at first use, and the pointer serves as the sign that this was
// done. The address and delegate set here are therefore written once only; showLinkViewAndSearch
// writes them again for each search.
LBLinkManager& MediaPlaySubViewController::linkManager() {
    if (!m_linkManager) {
        m_linkManager = &LBLinkManager::manager();
        m_linkManager->setPlayerUrl(m_playView ? m_playView->media_url() : QString());
        m_linkManager->setDelegate(this);
    }
    return *m_linkManager;
}

// The list is created once and used again for later searches. Its first size is the whole
// screen's; showLinkViewAndSearch then fits it to this screen's view.
AlertListView& MediaPlaySubViewController::linkView() {
    if (!m_linkView) {
        m_linkView = std::make_shared<AlertListView>(
            QRectF(QPointF(0, 0), kit::ui::Screen::mainBounds().size()));
        m_linkView->setDelegate(this);
    }
    return *m_linkView;
}

void MediaPlaySubViewController::userUVipDownAlert() {
    // The callback uses this directly, so it must first check the token: once the screen has
    // released m_alive, the lock fails and no member is touched.
    std::weak_ptr<bool> alive = m_alive;
    Tools::tipMessage(QStringLiteral("此功能仅对特权会员用户开放"), QStringLiteral("提示"),
                      QStringLiteral("赚取特权"), QStringLiteral("取消"),
                      [this, alive] {
                          if (!alive.lock())
                              return;
                          if (m_playView)
                              m_playView->pasueMedia();
                          // Runs after the player is paused and before the new screen covers this
                          // one, even if that screen cannot be made.
                          pauseTimerOrPlay();
                          auto screen =
                              ScreenFactory::make(QStringLiteral("NewShareIndexViewController"));
                          if (screen && navigationController())
                              navigationController()->pushViewController(screen, true);
                      },
                      {});
}

// Address, delegate and visible list are all in place before the search starts, so a receiver
// reported at once already has somewhere to appear.
void MediaPlaySubViewController::showLinkViewAndSearch() {
    LBLinkManager& glue = linkManager();
    // Every entry casts the episode playing now, and this screen hears the list it opens.
    glue.setPlayerUrl(m_playView ? m_playView->media_url() : QString());
    glue.setDelegate(this);
    AlertListView& list = linkView();
    list.setFrame(QRectF(QPointF(0, 0), view()->bounds().size()));
    view()->addSubview(list.sharedFromThis());
    glue.searchLinkBrower();
}

void MediaPlaySubViewController::mediaPlayerViewLbLinkBtnClick() {
    const auto user = VazAvaVud::defaultObj().userModel();
    if (user && !user->isVip()) {
        userUVipDownAlert();
        return;
    }
    showLinkViewAndSearch();
}

void MediaPlaySubViewController::mediaPlayerViewLinkVolumeChanged(std::uint64_t volume) {
    // The limit is applied before the conversion to int: 250 becomes 100, and a 64-bit value too
    // large for an int cannot wrap to a negative volume.
    linkManager().setVolume(int(std::min<std::uint64_t>(volume, 100)));
}

void MediaPlaySubViewController::mediaPlayerViewLinkPlayTimeChanged(double fraction) {
    linkManager().seekTo(fraction);
}

void MediaPlaySubViewController::mediaPlayerViewLinkStopPlay() {
    linkManager().stop();
}

void MediaPlaySubViewController::mediaPlayerViewChangePlay() {
    showLinkViewAndSearch();
}

void MediaPlaySubViewController::mediaPlayerViewLinkBackBtnClick() {
    // Leaves the receiver playing: only the search and the connection end.
    linkManager().leave();
}

void MediaPlaySubViewController::mediaPlayerViewLinkPlayBtnClick(kit::ui::Button* sender) {
    if (!sender)
        return;
    // The button flips first and its new state decides the command: selected starts the receiver,
    // unselected pauses it.
    sender->setSelected(!sender->isSelected());
    if (sender->isSelected())
        linkManager().startLinkPlay();
    else
        linkManager().pauseLinkPlay();
}

void MediaPlaySubViewController::linkManagerSearchServices(
    const std::vector<kit::CastReceiverPtr>& services) {
    AlertListView& list = linkView();
    // The services are stored before the table reloads, since the reload would otherwise draw the
    // previous list. An empty result goes the same way and replaces the old entries.
    list.setLinkServices(services);
    list.tableView().reloadData();
}

void MediaPlaySubViewController::linkManagerLinkSuccess(const QString& name) {
    if (m_playView) {
        // The local player is paused first, so the episode does not play here and on the receiver
        // together.
        m_playView->pasueMedia();
        m_playView->lblinkServerConnectionSuccess();
        m_playView->linServerTitleLabel().setText(name);
    }
    std::weak_ptr<bool> alive = m_alive;
    // The list stays for one more second after the connection, then makes way for the strip. The
    // token check comes first because the screen may be closed during that second.
    kit::OneShot::after(1000, kit::mainQueue(), [this, alive] {
        if (!alive.lock())
            return;
        if (m_linkView)
            m_linkView->removeFromSuperview();
        addBottomAdView();
    });
}

void MediaPlaySubViewController::linkManagPlayStatus(unsigned status) {
    if (m_playView)
        LinkOverlayWriter::writeStatus(*m_playView, status);
}

void MediaPlaySubViewController::linkManagerPlayProgressInfo(const kit::CastProgress& progress) {
    // Reports can arrive when there is no player; they are dropped then, as the overlay belongs to
    // it.
    if (m_playView)
        LinkOverlayWriter::writeProgress(*m_playView, progress);
}

// The error's details are not used: whatever the cause, the overlay gets the same error state.
void MediaPlaySubViewController::linkManagerPlayOnError(const kit::CastError&) {
    if (m_playView)
        LinkOverlayWriter::writeError(*m_playView);
}

// The help page is pushed over the play screen, while the receiver list stays in this screen's
// view and is there again on return.
void MediaPlaySubViewController::alertListViewLinkHelperBtnClick() {
    auto page = std::make_shared<LinkHelperViewController>();
    page->setWhiteNav(true);
    page->setHidesBottomBarWhenPushed(true);
    pauseTimerOrPlay();
    if (navigationController())
        navigationController()->pushViewController(page, true);
}
