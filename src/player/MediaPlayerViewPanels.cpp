// The player view's full-screen panels: the speed, option and share panels (shown only in full
// screen, over everything), what the option and speed panels report, and the sleep-timer end
// alert's two choices.
#include "player/MediaPlayerView.h"

#include "app/VazAvaVud.h"
#include "kit/media/MoviePlayer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Screen.h"
#include "model/MediaModel.h"
#include "player/MediaPlayerDelegate.h"
#include "player/VerPlayShareOptionView.h"
#include "util/Tools.h"

using kit::ui::Button;

// Wires the three buttons to handlers that do nothing outside full screen. In full screen each
// handler gets its panel from a getter that builds it once, marks it shown and adds it as a
// subview. The speed and option panels also take the current model and report back through the
// delegate set in their getters, which changes m_model, the player or the owner's collection. The
// two sleep-timer choices both stop the timer and hide the alert, then either leave the player or
// resume it.
void MediaPlayerView::initPanelActions() {
    auto on = [](Button& button, std::function<void()> fn) {
        button.addTarget(kit::ui::ControlEvent::TouchUpInside,
                         [fn = std::move(fn)](kit::ui::Control&) { fn(); });
    };
    on(*m_playSpeedBtn, [this] { playSpeedBtnClick(); });
    on(*m_playMoreBtn, [this] { playMoreBtnClick(); });
    on(*m_playShareBtn, [this] { playShareBtnClick(); });
}

// Builds the panel on the first call and returns the same one afterwards. The view keeps ownership
// through m_verSpeedView; the raw pointer is only for the caller's immediate use.
verPlaySpeedOptionView* MediaPlayerView::verSpeedView() {
    if (!m_verSpeedView) {
        m_verSpeedView = std::make_shared<verPlaySpeedOptionView>(kit::ui::Screen::mainBounds());
        m_verSpeedView->setDelegate(this);
    }
    return m_verSpeedView.get();
}

VerSelectCollectionView* MediaPlayerView::verPlayOptionView() {
    if (!m_verPlayOptionView) {
        m_verPlayOptionView =
            std::make_shared<VerSelectCollectionView>(kit::ui::Screen::mainBounds());
        m_verPlayOptionView->setDelegate(this);
    }
    return m_verPlayOptionView.get();
}

VerPlayShareOptionView* MediaPlayerView::verPlayShareView() {
    if (!m_verPlayShareView)
        m_verPlayShareView =
            std::make_shared<VerPlayShareOptionView>(kit::ui::Screen::mainBounds());
    return m_verPlayShareView.get();
}

void MediaPlayerView::playSpeedBtnClick() {
    if (!m_fullScreen)
        return;
    verPlaySpeedOptionView* panel = verSpeedView();
    panel->setIsShow(true);
    // The panel is reused between openings, so it is handed the model each time; m_model may have
    // been replaced since the last one.
    panel->setModel(m_model);
    addSubview(panel->sharedFromThis());
}

void MediaPlayerView::playMoreBtnClick() {
    if (!m_fullScreen)
        return;
    VerSelectCollectionView* panel = verPlayOptionView();
    panel->setIsShow(true);
    panel->setModel(m_model);
    addSubview(panel->sharedFromThis());
}

void MediaPlayerView::playShareBtnClick() {
    if (!m_fullScreen)
        return;
    VerPlayShareOptionView* panel = verPlayShareView();
    panel->setIsShow(true);
    addSubview(panel->sharedFromThis());
}

// Tests the members instead of calling the getters, which would build a panel just to remove it. A
// panel that was never opened is null here and is skipped.
void MediaPlayerView::removeShownPanels() {
    if (m_verPlayOptionView && m_verPlayOptionView->isShow())
        m_verPlayOptionView->removeFromSuperview();
    if (m_verSpeedView && m_verSpeedView->isShow())
        m_verSpeedView->removeFromSuperview();
    if (m_verSeletColView)
        m_verSeletColView->removeIfShown();
    if (m_verPlayShareView && m_verPlayShareView->isShow())
        m_verPlayShareView->removeFromSuperview();
}

// ---- what the panels report ----

void MediaPlayerView::verOptionCollectionBtnClick(Button* sender,
                                                  const model::MediaModelPtr& model) {
    if (m_delegate)
        m_delegate->mediaPlayerViewVerControlAddCollectionBtnClick(sender, model);
}

// The reported model replaces the view's own, so later steps that read m_model, such as the search
// for the current episode, work from it.
void MediaPlayerView::verOptionTimeBtnClickWithModel(const model::MediaModelPtr& model) {
    m_model = model;
}

// Unlike its neighbours this leaves m_model alone: the model's scalMode is translated to the
// engine's value and applied to the running player.
void MediaPlayerView::verOptionScalBtnClickWithModel(const model::MediaModelPtr& model) {
    if (m_player && model)
        m_player->setScalingMode(engineScalingMode(model->scalMode));
}

void MediaPlayerView::verOptionSuccessivePlayWithModel(const model::MediaModelPtr& model) {
    m_model = model;
}

void MediaPlayerView::verSelectPlaySpeed(double speed, const model::MediaModelPtr&) {
    // Two decimals are always shown, so 1.5 reads "1.50倍速播放". The toast appears even when there is
    // no player to take the rate.
    Tools::showToast(QStringLiteral("%1倍速播放").arg(speed, 0, 'f', 2));
    if (m_player)
        m_player->setPlaybackRate(float(speed));
}

// ---- the sleep-timer end alert ----

void MediaPlayerView::mediaPlayerTimeAlertClickExit() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    auto keep = sharedFromThis(); // the owner may drop this view when it is told
    if (m_fullScreen)
        fullScreenMediaPlayerIsClickFull(false, m_fullBtn.get());
    app.stopClosePlayTimer();
    if (m_timeAlertView)
        m_timeAlertView->setIsShow(false);
    // A streamed episode leaves by the ordinary back path, and the return keeps the steps for a
    // downloaded copy from running as well.
    if (!m_isLocal) {
        leftBack(nullptr);
        return;
    }
    // A downloaded copy: the back button outside full screen only saves the position, which
    // would leave the user on a paused player. The exit leaves as from full screen.
    updatePlayHistory();
    app.setOnlyRight(false);
    setIsBack(true);
    finishLeaving(nullptr);
}

void MediaPlayerView::mediaPlayerTimeAlertClickContinue() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.stopClosePlayTimer();
    if (m_timeAlertView)
        m_timeAlertView->setIsShow(false);
    // Under option 1 playCurMediaEnd raises this alert once an episode has ended, so there is
    // nothing to resume. Otherwise closePlayTimeEnd paused playback, and it picks up again here.
    if (app.timeOption() != 1)
        continueMedia();
}
