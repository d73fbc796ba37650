// The player view's casting side: the overlay over the video while a receiver plays the title
// (its styling, the controls the core does not build, their layout and actions), the cast
// entries, the full-screen device panel, and the glue's reports the view answers.
#include "player/MediaPlayerView.h"

#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/media/MoviePlayer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "model/UserModel.h"
#include "player/LinkOverlayWriter.h"
#include "player/MediaPlayerDelegate.h"
#include "player/VerLinkOptionView.h"
#include "player/VerticalProgressView.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using kit::ui::Button;
using kit::ui::Label;

namespace {
// Twenty presses cross the whole range from 0 to 100. Both constants are std::uint64_t so that
// std::min in heightVolumeBtnClick sees one type.
constexpr std::uint64_t kVolumeStep = 5;
constexpr std::uint64_t kVolumeMax = 100;
} // namespace

// Expects the overlay, its slider and the core's buttons to exist already, since it styles them
// and hooks them up. It is meant to run once: a second call would put another set of controls on
// the overlay without removing the first.
void MediaPlayerView::initLbLinkUI() {
    m_lblinkSubView->setBackgroundColor(UIColor::hexString(QStringLiteral("333333")));
    for (const auto& b : {m_stopLinkBtn, m_changeServerBtn}) {
        b->setBorderWidth(0);
        b->setClipsToBounds(true);
        b->setBackgroundColor(UIColor::hexString(QStringLiteral("444444")));
    }
    m_linkSlider->setThumbImage(
        Tools::circleImageWithImage(Tools::createImageWithColor(Qt::white), 0, Qt::transparent));
    m_linkSlider->setMaximumTrackTintColor(UIColor::hexString(QStringLiteral("ffffff"), 0.4));

    // Drops the control argument, so the handlers below can be plain calls. They capture a bare
    // this, so no button may fire after the view is gone.
    auto on = [](const std::shared_ptr<Button>& button, std::function<void()> fn) {
        button->addTarget(kit::ui::ControlEvent::TouchUpInside,
                          [fn = std::move(fn)](kit::ui::Control&) { fn(); });
    };
    auto timeLabel = [] {
        auto label = std::make_shared<Label>();
        label->setTextColor(Qt::white);
        label->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 11));
        label->setTextAlignment(Qt::AlignCenter);
        label->setText(QStringLiteral("00:00"));
        return label;
    };
    auto iconButton = [](const char* image) {
        auto button = std::make_shared<Button>();
        button->setImage(kit::ui::Resources::image(QString::fromLatin1(image)));
        return button;
    };
    // The button carries both pictures, so changing its selected state is enough to swap play for
    // pause.
    m_linkPlayBtn = iconButton("player_btn_play");
    m_linkPlayBtn->setImage(kit::ui::Resources::image(QStringLiteral("player_btn_pause")),
                            kit::ui::Selected);
    m_linkBackBtn = iconButton("ic_nav_back");
    m_heightVolumeBtn = iconButton("player_btn_volume_up");
    m_lowerVolumeBtn = iconButton("player_btn_volume_down");
    m_linkVolumeSubview = std::make_shared<kit::ui::View>();
    m_linkVolumeSubview->setBackgroundColor(UIColor::hexString(QStringLiteral("444444")));
    m_linkVolumeSubview->setClipsToBounds(true);
    // The two buttons live inside the column, so layoutLinkSubviews gives them frames relative to
    // it and not to the overlay.
    m_linkVolumeSubview->addSubview(m_heightVolumeBtn);
    m_linkVolumeSubview->addSubview(m_lowerVolumeBtn);
    m_curPlayTimeLabel = timeLabel();
    m_totalPlayTimeLabel = timeLabel();
    // The element type is spelled out because the pointers are to different classes, and a bare
    // braced list could not deduce one type from them.
    for (const auto& v :
         std::initializer_list<kit::ui::ViewPtr>{m_linkBackBtn, m_linkPlayBtn, m_curPlayTimeLabel,
                                                 m_totalPlayTimeLabel, m_linkVolumeSubview})
        m_lblinkSubView->addSubview(v);

    on(m_linkBtn, [this] { lbLinkBtnClick(); });
    on(m_playLinkBtn, [this] { verLinkBtnClicknew(); });
    on(m_linkBackBtn, [this] { linkBackBtnClick(); });
    on(m_stopLinkBtn, [this] { stopLinkPlayBtnClick(); });
    on(m_changeServerBtn, [this] { changeServerBtnClick(); });
    on(m_heightVolumeBtn, [this] { heightVolumeBtnClick(); });
    on(m_lowerVolumeBtn, [this] { lowerVolumeBtnClick(); });
    on(m_linkPlayBtn, [this] { linkPlayBtnClick(m_linkPlayBtn.get()); });
    m_linkSlider->addTarget(kit::ui::ControlEvent::ValueChanged,
                            [this](kit::ui::Control&) { linSliderValueChanged(); });
}

// Places everything from the overlay's current bounds, so it has to run again after a resize or a
// full-screen switch. The bottom row is fixed at both ends and the slider takes what is left. In
// full screen, 800 wide with the selection button hidden, the total time starts at 732 and the
// slider runs from 102 to 728.
void MediaPlayerView::layoutLinkSubviews() {
    const LayoutConst& c = m_const;
    const QRectF b = m_lblinkSubView->bounds();
    const double w = b.width(), h = b.height();
    const double side = m_fullScreen ? 16 : 0;
    m_linkBackBtn->setFrame(QRectF(side + 4, c.playTopViewTopSpaceConst, 44, 44));
    const double barY = h - (m_fullScreen ? 52 : 38);
    m_linkPlayBtn->setFrame(QRectF(side + 8, barY, 30, 30));
    m_curPlayTimeLabel->setFrame(QRectF(side + 40, barY, 44, 30));
    // A hidden selection button takes no room. When it shows, the total time ends
    // linkSelectionBtnLeftSpaceConst before the button's left edge. Showing or hiding the button
    // therefore needs another layout pass.
    const double selectW =
        m_linkSlectionBtn->isHidden() ? 0 : 48 + c.linkSelectionBtnLeftSpaceConst;
    const double totalX = w - side - 8 - std::max(0.0, selectW) - 44;
    m_totalPlayTimeLabel->setFrame(QRectF(totalX, barY, 44, 30));
    m_linkSlider->setFrame(QRectF(side + 86, barY, std::max(0.0, totalX - side - 90), 30));
    m_linkSlectionBtn->setFrame(QRectF(w - side - 56, barY, 48, 30));
    const double vw = c.linkVolumeSubviewWidthConst, vh = c.linkVolumeSubviewHeightConst;
    m_linkVolumeSubview->setFrame(
        QRectF(w - side - c.changeBtnLeftSapceConst - vw, (h - vh) / 2, vw, vh));
    // Half the width as radius gives the column round ends.
    m_linkVolumeSubview->setCornerRadius(vw / 2);
    m_heightVolumeBtn->setFrame(QRectF(0, 0, vw, vh / 2));
    m_lowerVolumeBtn->setFrame(QRectF(0, vh / 2, vw, vh / 2));
    // Both lines hang off the vertical middle. Embedded, the title spans 56 to 26 above it and the
    // status starts at 24 above, so the offsets must change together.
    m_linServerTitleLabel->setFrame(QRectF(60, h / 2 - (m_fullScreen ? 70 : 56), w - 120, 30));
    m_linkPlayStatusLabel->setFrame(QRectF(60, h / 2 - (m_fullScreen ? 34 : 24), w - 120, 20));
}

// Sets the address and the delegate only on this view's first use; later calls return the manager
// as it stands, even if another object has become its delegate since.
LBLinkManager& MediaPlayerView::linkManager() {
    if (!m_linkManager) {
        m_linkManager = &LBLinkManager::manager();
        m_linkManager->setPlayerUrl(m_mediaUrl);
        m_linkManager->setDelegate(this);
    }
    return *m_linkManager;
}

// Claims the shared manager again each time, so that it has the current m_mediaUrl and reports to
// this view. Call it before a search, or the results may go to an earlier delegate.
void MediaPlayerView::takeLinkManager() {
    LBLinkManager& glue = linkManager();
    glue.setPlayerUrl(m_mediaUrl);
    glue.setDelegate(this);
}

void MediaPlayerView::lbLinkBtnClick() {
    if (m_delegate)
        m_delegate->mediaPlayerViewLbLinkBtnClick();
}

// Works in full screen only. A user whose isVip() is false gets the notice and no panel. The
// manager is claimed before the search starts, so the devices found arrive in
// linkManagerSearchServices here.
void MediaPlayerView::verOptionLinkBtnClick() {
    if (!m_fullScreen)
        return;
    const auto user = VazAvaVud::defaultObj().userModel();
    if (user && !user->isVip()) {
        Tools::showToast(QStringLiteral("此功能仅对特权会员用户开放"));
        return;
    }
    VerLinkOptionView& panel = verLinkView();
    panel.setIsShow(true);
    if (m_verPlayOptionView)
        m_verPlayOptionView->removeFromSuperview();
    takeLinkManager();
    addSubview(panel.sharedFromThis());
    // One start is enough: a second start of the same search changes nothing.
    linkManager().searchLinkBrower();
}

// In full screen this only returns to the embedded layout, and casting goes on. Embedded, it
// leaves the player through leftBack and then tells the delegate.
void MediaPlayerView::linkBackBtnClick() {
    if (m_fullScreen) {
        fullScreenMediaPlayerIsClickFull(false, m_fullBtn.get());
        return;
    }
    // leftBack can reach finishLeaving, where the owner may drop this view; the extra reference
    // keeps m_delegate readable afterwards.
    auto keep = sharedFromThis();
    leftBack(nullptr);
    if (m_delegate)
        m_delegate->mediaPlayerViewLinkBackBtnClick();
}

// Undoes lblinkServerConnectionSuccess. The flag is cleared before the delegate is told, because
// resumeUnlessBlocked refuses to resume local playback while it is set.
void MediaPlayerView::stopLinkPlayBtnClick() {
    VazAvaVud::defaultObj().setMediaIslinking(false);
    m_lblinkSubView->setHidden(true);
    if (m_delegate)
        m_delegate->mediaPlayerViewLinkStopPlay();
}

// Embedded, the choice of another device is left to the owner; in full screen the view opens its
// own panel and searches again.
void MediaPlayerView::changeServerBtnClick() {
    if (!m_fullScreen) {
        if (m_delegate)
            m_delegate->mediaPlayerViewChangePlay();
        return;
    }
    VerLinkOptionView& panel = verLinkView();
    takeLinkManager();
    addSubview(panel.sharedFromThis());
    linkManager().searchLinkBrower();
}

// Stops at the maximum: 98 becomes 100. A press at 100 still reports 100 to the delegate.
void MediaPlayerView::heightVolumeBtnClick() {
    m_lbVolume = std::min(kVolumeMax, m_lbVolume + kVolumeStep);
    if (m_delegate)
        m_delegate->mediaPlayerViewLinkVolumeChanged(m_lbVolume);
}

// 7 becomes 2, while 5 and 3 both become 0.
void MediaPlayerView::lowerVolumeBtnClick() {
    // Unsigned: below the step it stops at 0 instead of wrapping round.
    m_lbVolume = m_lbVolume > kVolumeStep ? m_lbVolume - kVolumeStep : 0;
    if (m_delegate)
        m_delegate->mediaPlayerViewLinkVolumeChanged(m_lbVolume);
}

// The value goes out unscaled, in the slider's own range, and the local player is not moved.
void MediaPlayerView::linSliderValueChanged() {
    if (m_delegate)
        m_delegate->mediaPlayerViewLinkPlayTimeChanged(m_linkSlider->value());
}

// The selected state is not flipped here; the delegate receives the button itself.
void MediaPlayerView::linkPlayBtnClick(kit::ui::Button* sender) {
    if (m_delegate)
        m_delegate->mediaPlayerViewLinkPlayBtnClick(sender);
}

void MediaPlayerView::linkPanAction() {
    if (!m_linkPan || m_linkPan->state() != kit::ui::GestureState::Changed)
        return;
    linkPanStep(m_linkPan->translationInView(m_playView.get()),
                m_linkPan->locationInView(m_playView.get()));
}

// Each accepted report moves m_curVolume by 0.01, whatever the length of the drag. The drag must
// be mostly vertical, drift less than 20 sideways and lie in the right half of the screen. On a
// screen 400 wide, a translation of (5, -30) at x = 300 raises 0.50 to 0.51. The location is in
// the picture's coordinates, so the test relies on the picture starting at the screen's left edge.
void MediaPlayerView::linkPanStep(const QPointF& translation, const QPointF& location) {
    if (!m_player || m_player->duration() == 0)
        return;
    const double tx = translation.x(), ty = translation.y();
    const double half = kit::ui::Screen::mainBounds().width() / 2;
    if (!(tx > -20 && tx < 20) || std::abs(ty) <= std::abs(tx) || location.x() <= half)
        return;
    if (ty > 0)
        m_curVolume -= 0.01;
    else if (ty < 0)
        m_curVolume += 0.01;
    m_curVolume = std::clamp(m_curVolume, 0.0, 1.0);
}

// Built on first use with the screen's size at that moment, then reused: closing the panel only
// takes it off its superview.
VerLinkOptionView& MediaPlayerView::verLinkView() {
    if (!m_verLinkView)
        m_verLinkView = std::make_shared<VerLinkOptionView>(
            QRectF(QPointF(0, 0), kit::ui::Screen::mainBounds().size()));
    return *m_verLinkView;
}

// Comes back hidden and without a superview on first use; the caller has to add it and show it.
VerticalProgressView& MediaPlayerView::linkVolumeProgressView() {
    if (!m_linkVolumeProgressView) {
        m_linkVolumeProgressView = std::make_shared<VerticalProgressView>();
        m_linkVolumeProgressView->setImagePath(QStringLiteral("player_volume_progress"));
        m_linkVolumeProgressView->setProgressValue(0.01);
        m_linkVolumeProgressView->setHidden(true);
    }
    return *m_linkVolumeProgressView;
}

// The list is set before the reload so that the table draws the new devices. The panel is created
// here if it has not been opened yet.
void MediaPlayerView::linkManagerSearchServices(const std::vector<kit::CastReceiverPtr>& services) {
    VerLinkOptionView& panel = verLinkView();
    panel.setLinkServices(services);
    panel.tableView().reloadData();
}

// Local playback is paused first, so that the title does not play in both places. The device panel
// stays for one more second. A second connection within that time restarts the wait: with
// successes at 0 and 600 ms, the panel goes at 1600 ms.
void MediaPlayerView::linkManagerLinkSuccess(const QString& name) {
    pasueMedia();
    lblinkServerConnectionSuccess();
    m_linServerTitleLabel->setText(name);
    if (m_verLinkRemoval)
        m_verLinkRemoval->cancel();
    // The view may be gone before the second is over, so the timer holds it weakly; a dead view
    // casts to null and is skipped.
    std::weak_ptr<kit::ui::View> weak = weak_from_this();
    m_verLinkRemoval = kit::OneShot::after(1000, kit::mainQueue(), [weak] {
        auto self = std::static_pointer_cast<MediaPlayerView>(weak.lock());
        if (self && self->m_verLinkView)
            self->m_verLinkView->removeFromSuperview();
    });
}

void MediaPlayerView::linkManagPlayStatus(unsigned status) {
    LinkOverlayWriter::writeStatus(*this, status);
}

void MediaPlayerView::linkManagerPlayProgressInfo(const kit::CastProgress& progress) {
    LinkOverlayWriter::writeProgress(*this, progress);
}

// The error's details are not used: every failure is written to the overlay in the same way.
void MediaPlayerView::linkManagerPlayOnError(const kit::CastError&) {
    LinkOverlayWriter::writeError(*this);
}
