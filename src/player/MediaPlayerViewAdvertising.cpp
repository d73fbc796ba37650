// MediaPlayerView: its advertising. The pre-roll it hosts when an episode is chosen in the
// full-screen episode panel, the bottom advertisement shown in the episode's play-time windows,
// their placement after a layout switch, the loading cover, and the advertising view's callbacks.
// Nothing here runs for a downloaded copy.
#include "player/MediaPlayerView.h"

#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Screen.h"
#include "model/MediaModel.h"
#include "util/Tools.h"

#include <algorithm>

std::shared_ptr<MediaPlayingAdSubviewDelegate> MediaPlayerView::asAdDelegate() {
    return std::static_pointer_cast<MediaPlayerView>(sharedFromThis());
}

void MediaPlayerView::insertAdView() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    if (m_isLocal || !app.hasFullAd())
        return;
    if (m_adFullSubview)
        m_adFullSubview->removeFromSuperview();
    const QRectF screen = kit::ui::Screen::mainBounds();
    const QRectF frame(0, 0, screen.width(),
                       m_fullScreen ? screen.height() : screen.width() * 9 / 16);
    m_adFullSubview = MediaPlayingAdSubview::initWithFrame(
        frame, PlayAdvertising::modelFromEntry(app.fullAdData(), MediaAdModel::FullImage));
    m_adFullSubview->screenisFull(m_fullScreen);
    m_adFullSubview->setDelegate(asAdDelegate());
    addSubview(m_adFullSubview);
    if (m_model)
        m_model->isHavePlayingAd = true;
    setHiddenFullLoadingView(false);
    app.setFullAdShowing(true);
}

void MediaPlayerView::initPlayAdData() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    if (!app.hasBottomAd())
        return;
    m_curShowAdModel.reset();
    m_bottomAdDataArray = PlayAdvertising::windowsFromEntry(app.bottomAdData());
}

void MediaPlayerView::insertBottomAdView() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    if (m_isLocal || !app.hasBottomAd())
        return;
    if (m_adBottomSubview)
        m_adBottomSubview->removeFromSuperview();
    m_adBottomSubview = std::make_shared<MediaPlayingAdSubview>();
    m_adBottomSubview->setDelegate(asAdDelegate());
    // Over the picture and its controls but under the casting panel: while a receiver plays, the
    // panel's volume column and buttons fill the same corner, and the card must not cover them.
    m_playView->insertSubviewBelow(m_adBottomSubview, m_lblinkSubView.get());
    m_adBottomSubview->setAdModel(
        PlayAdvertising::modelFromEntry(app.bottomAdData(), MediaAdModel::Bottom));
    placeBottomAdView(m_fullScreen);
    // Laid out for the size it was just given, the player's own layout, not for whatever
    // another screen last said of full screen.
    m_adBottomSubview->screenisFull(m_fullScreen);
    m_adBottomSubview->setHidden(true);
}

void MediaPlayerView::placeBottomAdView(bool full) {
    if (!m_adBottomSubview)
        return;
    // Off the right and bottom edges of the picture's holder, which has the player's size; the
    // player's layout places it again at every size (see layoutSubviews).
    m_bottomAdFull = full;
    const QRectF b = m_playView->bounds();
    const double side = full ? 80 : 44;
    m_adBottomSubview->setFrame(QRectF(b.width() - (full ? 88 : 31) - side,
                                       b.height() - (full ? 82 : 39) - side, side, side));
}

void MediaPlayerView::mediaPlayProgress(std::uint64_t seconds) {
    if (seconds == 0 || !VazAvaVud::defaultObj().hasBottomAd())
        return;
    const auto t = std::int64_t(seconds);
    const auto window = std::find_if(m_bottomAdDataArray.begin(), m_bottomAdDataArray.end(),
                                     [t](const BottomAdModel& w) { return w.covers(t); });
    if (window == m_bottomAdDataArray.end()) {
        showBottomAdView(false);
        return;
    }
    m_curShowAdModel = *window;
    afterOnMain(
        100,
        [this] {
            if (m_adBottomSubview && m_adBottomSubview->isHidden())
                showBottomAdView(true);
        },
        false);
}

void MediaPlayerView::showBottomAdView(bool show) {
    if (m_isLocal || !m_firstTipView->isHidden())
        return;
    if (show) {
        if (m_adBottomSubview)
            m_adBottomSubview->setHidden(false);
        return;
    }
    if (m_adBottomSubview)
        m_adBottomSubview->setHidden(true);
    if (m_curShowAdModel) {
        // Each window shows at most once per episode load.
        const auto it =
            std::find(m_bottomAdDataArray.begin(), m_bottomAdDataArray.end(), *m_curShowAdModel);
        if (it != m_bottomAdDataArray.end())
            m_bottomAdDataArray.erase(it);
        m_curShowAdModel.reset();
    }
}

void MediaPlayerView::fullBottomAdView() {
    std::weak_ptr<View> weak = weak_from_this();
    afterOnMain(
        500,
        [this, weak] {
            kit::onMain([this, weak] {
                if (!weak.lock())
                    return;
                const QRectF screen = kit::ui::Screen::mainBounds();
                m_const.playNextMediaViewWidthConst = m_fullScreen ? 150 : 120;
                placeBottomAdView(m_fullScreen);
                if (m_adBottomSubview)
                    m_adBottomSubview->screenisFull(m_fullScreen);
                if (m_adFullSubview) {
                    m_adFullSubview->setFrame(
                        QRectF(0, 0, screen.width(),
                               m_fullScreen ? screen.height() : screen.width() * 9 / 16));
                    // Its buttons follow the layout too (the full-screen button hides in it).
                    m_adFullSubview->screenisFull(m_fullScreen);
                }
                if (m_curShowAdModel && !m_isLocal && m_firstTipView->isHidden() &&
                    m_adBottomSubview)
                    m_adBottomSubview->setHidden(false);
                setNeedsLayout();
            });
        },
        false);
}

// ---- the advertising view's callbacks ----

void MediaPlayerView::mediaPlayingAdSubviewDissmiss() {
    m_adFullSubview.reset();
    VazAvaVud::defaultObj().setFullAdShowing(false);
    setHiddenFullLoadingView(true);
    // The engine stayed unprepared under the pre-roll, so its first playable state comes only
    // now and never clears the mark; without this the play controls would refuse to resume
    // after the next pause.
    if (m_model)
        m_model->isHavePlayingAd = false;
    continueMedia();
}

void MediaPlayerView::mediaPlayingAdSubviewLeftBtnClick() {
    if (m_fullScreen) {
        fullScreenMediaPlayerIsClickFull(false, m_fullBtn.get());
        return;
    }
    leftBack(nullptr);
    setIsBack(true);
}

void MediaPlayerView::mediaPlayingAdSubViewFullBtnClick() {
    fullScreenMediaPlayerIsClickFull(true, m_fullBtn.get());
}

void MediaPlayerView::mediaPlayingCenterBottomAdViewDissmiss(std::int64_t tag) {
    if (tag == MediaPlayingAdSubview::kBottomCloseTag)
        showBottomAdView(false);
}

void MediaPlayerView::mediaPlayingAdClickedWithAdUrl(const QString& url, std::int64_t urlType) {
    if (urlType == 2) {
        Tools::openUrlInBrowser(url);
        return;
    }
    if (urlType != 1)
        return;
    if (m_fullScreen)
        fullScreenMediaPlayerIsClickFull(false, m_fullBtn.get());
    afterOnMain(
        300,
        [url] {
            VazAvaVud& app = VazAvaVud::defaultObj();
            app.pushWebViewWithUrlStr(url, app.getCurrentVC());
        },
        false);
}
