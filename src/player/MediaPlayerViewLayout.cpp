// The player view's controls: built in code under their outlet names, the two layouts' values
// (initUIIsHor) and where layoutSubviews puts everything.
#include "player/MediaPlayerView.h"

#include "app/VazAvaVud.h"
#include "kit/core/Timer.h"
#include "kit/media/MoviePlayerView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "player/VerLinkOptionView.h"
#include "player/VerticalProgressView.h"
#include "util/UIColor.h"

using kit::ui::Button;
using kit::ui::Label;
using kit::ui::View;

namespace {

// Sets no text. The font is a starting value for some labels: initUIIsHor replaces it for the
// casting and last-position ones, whose size differs between the two layouts.
std::shared_ptr<Label> makeLabel(double size, Qt::Alignment alignment = Qt::AlignLeft) {
    auto label = std::make_shared<Label>();
    label->setTextColor(Qt::white);
    label->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), size));
    label->setTextAlignment(alignment);
    return label;
}

// With an empty title the title colour and font are skipped too. A button whose text comes later
// therefore needs its own colour, as m_jumpPlayBtn and m_cellnetBtn get the accent one in
// buildControls.
std::shared_ptr<Button> makeButton(const QString& title = {}) {
    auto button = std::make_shared<Button>();
    if (!title.isEmpty()) {
        button->setTitle(title);
        button->setTitleColor(Qt::white);
        button->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
    }
    return button;
}

// The second picture belongs to the Selected state, so a two-picture button changes its look
// through its selected flag and not through a new image. For the play buttons, selected means the
// pause picture; for the lock button, the closed lock.
std::shared_ptr<Button> makeIconButton(const QString& image, const QString& selectedImage = {}) {
    auto button = std::make_shared<Button>();
    button->setImage(kit::ui::Resources::image(image));
    if (!selectedImage.isEmpty())
        button->setImage(kit::ui::Resources::image(selectedImage), kit::ui::Selected);
    return button;
}

// The default argument is Qt's invalid colour, which differs from a valid transparent one. It
// serves the plain containers that only group other views.
std::shared_ptr<View> makeView(const QColor& background = QColor()) {
    auto view = std::make_shared<View>();
    view->setBackgroundColor(background);
    return view;
}

} // namespace

// Makes the views first and puts them together afterwards; the addSubview calls near the end also
// fix the stacking, since a later sibling is drawn over an earlier one. Positions are left to
// layoutSubviews, and the values that differ between the two layouts to initUIIsHor. Both use the
// members made here without a null check, so this has to run before either of them.
void MediaPlayerView::buildControls() {
    const QColor shade = UIColor::hexString(QStringLiteral("000000"), 0.6);
    const QColor accent = UIColor::hexString(QStringLiteral("ffad43"));
    setBackgroundColor(Qt::black);
    // Fires on a release inside the button, so sliding the finger off before lifting it does
    // nothing. The callbacks hold a bare this: a button that outlived the player view would call
    // into a destroyed object.
    auto on = [this](const std::shared_ptr<Button>& button, std::function<void()> fn) {
        button->addTarget(kit::ui::ControlEvent::TouchUpInside,
                          [fn = std::move(fn)](kit::ui::Control&) { fn(); });
    };

    m_playView = makeView(Qt::black);
    m_crollerView = makeView();
    m_controlViewBgImageView = std::make_shared<kit::ui::ImageView>();
    m_controlViewBgImageView->setImage(
        kit::ui::Resources::image(QStringLiteral("player_control_shade")));
    m_controlViewBgImageView->setContentMode(kit::ui::ContentMode::ScaleToFill);

    // Top bar.
    m_playTopView = makeView();
    m_leftBtnClick = makeButton();
    m_leftBtnClick->setImage(kit::ui::Resources::image(QStringLiteral("ic_nav_back")));
    // The three back buttons (embedded bar, full-screen bar, replay view) share leftBack and pass
    // themselves, so the handler can tell which one was pressed.
    on(m_leftBtnClick, [this] { leftBack(m_leftBtnClick.get()); });
    m_mediaNameTitleLabel = makeLabel(15);
    m_mediaNameTitleLabel->setHidden(true);
    m_linkMediaTitleLabel = makeLabel(15);
    m_linkMediaTitleLabel->setHidden(true);
    m_topViewLeftBtn = makeButton();
    m_topViewLeftBtn->setImage(kit::ui::Resources::image(QStringLiteral("ic_nav_back")));
    on(m_topViewLeftBtn, [this] { leftBack(m_topViewLeftBtn.get()); });
    m_playShareBtn = makeIconButton(QStringLiteral("player_btn_share"));
    m_playLinkBtn = makeIconButton(QStringLiteral("player_btn_cast"));
    m_playMoreBtn = makeIconButton(QStringLiteral("player_btn_more"));
    m_linkBtn = makeIconButton(QStringLiteral("player_btn_cast"));

    // Bottom bar.
    m_playBottomView = makeView();
    m_playBtn =
        makeIconButton(QStringLiteral("player_btn_play"), QStringLiteral("player_btn_pause"));
    on(m_playBtn, [this] { playBtnClick(m_playBtn.get()); });
    m_curTimeLabel = makeLabel(11);
    m_totalTimeLabel = makeLabel(11);
    m_curTimeLabel->setText(QStringLiteral("00:00:00"));
    m_totalTimeLabel->setText(QStringLiteral("00:00:00"));
    m_playSlider = std::make_shared<QZSlider>();
    m_playSlider->setMinimumTrackTintColor(accent);
    m_playSlider->setMaximumTrackTintColor(UIColor::hexString(QStringLiteral("ffffff"), 0.4));
    m_playSlider->setThumbTintColor(Qt::white);
    // A drag reports ValueChanged as it goes and then ends in one of two ways: a release on the
    // slider goes to playSliderChangedInside, while a release outside it or a cancelled touch goes
    // to playSliderChangedEnd. Work that must follow each drag has to be reachable from both
    // endings.
    m_playSlider->addTarget(kit::ui::ControlEvent::ValueChanged,
                            [this](kit::ui::Control&) { playSliderChangedAction(); });
    m_playSlider->addTarget(kit::ui::ControlEvent::TouchUpInside,
                            [this](kit::ui::Control&) { playSliderChangedInside(); });
    m_playSlider->addTarget(kit::ui::ControlEvent::TouchUpOutside |
                                kit::ui::ControlEvent::TouchCancel,
                            [this](kit::ui::Control&) { playSliderChangedEnd(); });
    m_playProgressView = std::make_shared<kit::ui::ProgressView>();
    m_playProgressView->setHidden(true);
    m_nextMediaBtn = makeIconButton(QStringLiteral("player_btn_next"));
    on(m_nextMediaBtn, [this] { netxMediaBtnClick(); });
    m_playSpeedBtn = makeButton(QStringLiteral("倍速"));
    m_selectCollectionBtn = makeButton(QStringLiteral("选集"));
    on(m_selectCollectionBtn, [this] { selectCollectionBtnClick(); });
    m_fullBtn = makeIconButton(QStringLiteral("player_btn_full"));
    on(m_fullBtn, [this] { fullBtnClick(m_fullBtn.get()); });

    // Centre of the full-screen layout: ±15 s around the play button, the lock, the right column.
    m_playCenterView = makeView();
    m_playCenterView->setHidden(true);
    m_centerPlayBtn =
        makeIconButton(QStringLiteral("player_btn_play"), QStringLiteral("player_btn_pause"));
    m_centerPlayBtn->setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.35));
    // Half of the 56-point size that layoutSubviews gives the button, which makes it a circle. The
    // lock, GIF and picture buttons do the same with 20 for 40 points. A new size needs a new
    // radius.
    m_centerPlayBtn->setCornerRadius(28);
    on(m_centerPlayBtn, [this] { centerPlayBtnClick(m_centerPlayBtn.get()); });
    m_backForwardBtn = makeIconButton(QStringLiteral("player_btn_back15"));
    on(m_backForwardBtn, [this] { backForwardBtnClick(); });
    m_fastForwardBtn = makeIconButton(QStringLiteral("player_btn_forward15"));
    on(m_fastForwardBtn, [this] { fastForwardBtnClick(); });
    m_lockScreenBtn =
        makeIconButton(QStringLiteral("player_btn_unlock"), QStringLiteral("player_btn_lock"));
    m_lockScreenBtn->setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.35));
    m_lockScreenBtn->setCornerRadius(20);
    on(m_lockScreenBtn, [this] { lockScreenBtnClick(m_lockScreenBtn.get()); });
    m_centerRightSubview = makeView();
    m_gifBtn = makeIconButton(QStringLiteral("player_btn_gif"));
    m_pictureBtn = makeIconButton(QStringLiteral("player_btn_picture"));
    for (const auto& b : {m_gifBtn, m_pictureBtn}) {
        b->setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.35));
        b->setCornerRadius(20);
    }
    wireCaptureButtons();

    m_centerView = makeView();
    // It only holds the loading indicator: presses go through to the centre play button
    // beneath it.
    m_centerView->setUserInteractionEnabled(false);
    // Needs m_centerView to exist already, because the loading indicator is put into it.
    initCenterView();

    // The seek preview. A horizontal swipe brings it up through hiddenCenterProgress(false,
    // fraction) and hides m_crollerView; that is why it is a child of m_playView and not of
    // m_crollerView, with which it would vanish.
    m_centerProgressSubview = makeView(shade);
    m_centerProgressSubview->setCornerRadius(6);
    m_centerProgressSubview->setHidden(true);
    // Right-aligned here and left-aligned in the next label, so the two texts meet in the middle:
    // the frames are 0 to 88 and 92 to 180 in a box 180 wide.
    m_progressTotalLabel = makeLabel(16, Qt::AlignRight);
    m_totalProgressLabel = makeLabel(16);
    m_progressTotalView = std::make_shared<kit::ui::ProgressView>();
    m_progressTotalView->setProgressTintColor(accent);
    m_progressTotalView->setTrackTintColor(UIColor::hexString(QStringLiteral("aaaaaa")));

    // While this view is on screen, gesturesAllowed refuses the swipes, so its visibility is also
    // state that the touch handlers read.
    m_centerReplaySUbview = makeView(shade);
    m_centerReplaySUbview->setHidden(true);
    m_centerReplayBtn = makeButton(QStringLiteral("重播"));
    m_centerReplayBtn->setBorderColor(accent);
    m_centerReplayBtn->setBorderWidth(1);
    m_centerReplayBtn->setCornerRadius(15);
    on(m_centerReplayBtn, [this] { centerReplayBtnClick(); });
    m_replayVerTitleLabel = makeLabel(15);
    m_replayVerLeftBtn = makeButton();
    m_replayVerLeftBtn->setImage(kit::ui::Resources::image(QStringLiteral("ic_nav_back")));
    on(m_replayVerLeftBtn, [this] { leftBack(m_replayVerLeftBtn.get()); });

    m_playNextMediaView = makeView(shade);
    m_playNextMediaView->setCornerRadius(4);
    m_playNextMediaView->setHidden(true);
    // No member keeps this label. layoutSubviews finds it again by tag 1 and uses the result
    // unchecked, so the tag and the parent must stay as they are.
    auto nextLabel = makeLabel(12, Qt::AlignHCenter);
    nextLabel->setText(QStringLiteral("即将播放下一集"));
    nextLabel->setTag(1);
    m_playNextMediaView->addSubview(nextLabel);

    // First-use tip: how the swipes work, over a dark veil, closed by its button.
    m_firstTipView = makeView(UIColor::hexString(QStringLiteral("000000"), 0.75));
    // Showing this view also blocks the swipes, since gesturesAllowed(false) asks for it to be
    // hidden.
    m_firstTipView->setHidden(true);
    const QStringList tips{QStringLiteral("左侧上下滑动\n调节亮度"),
                           QStringLiteral("左右滑动\n调节进度"),
                           QStringLiteral("右侧上下滑动\n调节音量")};
    // The tips get tags 10, 11 and 12, and layoutSubviews looks up exactly these three, giving tip
    // i the third of the width that starts at w * i / 3. The order of the list is thus the order
    // from left to right, and another tip would need that loop changed as well.
    for (int i = 0; i < tips.size(); ++i) {
        auto tip = makeLabel(15, Qt::AlignHCenter);
        tip->setNumberOfLines(2);
        tip->setText(tips[i]);
        tip->setTag(10 + i);
        m_firstTipView->addSubview(tip);
    }
    m_firstTipCloseBtn = makeButton(QStringLiteral("我知道了"));
    m_firstTipCloseBtn->setTitleColor(accent);
    m_firstTipCloseBtn->setBorderColor(accent);
    m_firstTipCloseBtn->setBorderWidth(1);
    m_firstTipCloseBtn->setCornerRadius(17);
    on(m_firstTipCloseBtn, [this] { firstTipViewCloseBtnClick(); });
    m_firstTipView->addSubview(m_firstTipCloseBtn);

    // Last-position tip: sized by the layouts, never filled.
    m_lastPlayProgressSubview = makeView(shade);
    m_lastPlayProgressSubview->setHidden(true);
    m_lastProgressContTitleLabel = makeLabel(12);
    m_jumpPlayBtn = makeButton();
    m_jumpPlayBtn->setTitleColor(accent);
    on(m_jumpPlayBtn, [this] { jumpPlayProgressBtnClick(); });
    m_closeLastSubviewBtn = makeIconButton(QStringLiteral("ic_alert_close"));
    on(m_closeLastSubviewBtn, [this] { closeLastProgressBtnClick(); });

    // Casting overlay (its behaviour comes with casting): hidden until a receiver is connected.
    m_lblinkSubView = makeView(Qt::black);
    m_lblinkSubView->setHidden(true);
    m_linServerTitleLabel = makeLabel(15, Qt::AlignHCenter);
    m_linkPlayStatusLabel = makeLabel(12, Qt::AlignHCenter);
    m_stopLinkBtn = makeButton(QStringLiteral("退出投屏"));
    m_changeServerBtn = makeButton(QStringLiteral("切换设备"));
    // The corner radius and font are missing here because they depend on the layout; initUIIsHor
    // sets them.
    for (const auto& b : {m_stopLinkBtn, m_changeServerBtn}) {
        b->setBorderColor(Qt::white);
        b->setBorderWidth(1);
    }
    m_linkSlectionBtn = makeButton(QStringLiteral("选集"));
    on(m_linkSlectionBtn, [this] { linkSelectionBtnClick(); });
    m_linkSlider = std::make_shared<QZSlider>();
    m_linkSlider->setMinimumTrackTintColor(accent);

    m_cellNetSubview = makeView(Qt::black);
    m_cellNetSubview->setHidden(true);
    m_cellnetTitleLabel = makeLabel(14, Qt::AlignHCenter);
    m_cellnetBtn = makeButton();
    m_cellnetBtn->setTitleColor(accent);
    m_cellnetBtn->setBorderColor(accent);
    m_cellnetBtn->setBorderWidth(1);
    m_cellnetBtn->setCornerRadius(15);
    on(m_cellnetBtn, [this] { cellnetBtnClick(); });

    // Opaque black, so it covers the video fully while it shows. The picture inside has no content
    // until initFullLoadingView gives it the animation.
    m_fullLoadingView = makeView(Qt::black);
    m_fullLoadingImageView = std::make_shared<kit::ui::ImageView>();
    m_fullLoadingImageView->setContentMode(kit::ui::ContentMode::ScaleAspectFit);
    m_fullLoadingView->addSubview(m_fullLoadingImageView);

    m_brightVerProgressView = std::make_shared<VerticalProgressView>();
    m_brightVerProgressView->setImagePath(QStringLiteral("player_brightness_progress"));
    m_brightVerProgressView->setProgressValue(0.01);
    m_brightVerProgressView->setHidden(true);
    m_volumeVerProgressView = std::make_shared<VerticalProgressView>();
    m_volumeVerProgressView->setImagePath(QStringLiteral("player_volume_progress"));
    m_volumeVerProgressView->setProgressValue(0.01);
    m_volumeVerProgressView->setHidden(true);

    // The children of m_playView go in from back to front: loading cover, controls, loading
    // indicator, seek preview, the small tips, replay view, first-use tip, casting overlay and, in
    // front of these, the network prompt. Moving a line changes what covers what and which view
    // gets the touch.
    addSubview(m_playView);
    // The loading cover hides only the video: the controls and the prompts stay above it.
    m_playView->addSubview(m_fullLoadingView);
    m_playView->addSubview(m_crollerView);
    // First in m_crollerView, so that the shade lies behind the bars and buttons. Everything added
    // to m_crollerView disappears with it when a seek swipe hides it.
    m_crollerView->addSubview(m_controlViewBgImageView);
    m_crollerView->addSubview(m_playTopView);
    for (const auto& v : std::initializer_list<kit::ui::ViewPtr>{
             m_leftBtnClick, m_topViewLeftBtn, m_mediaNameTitleLabel, m_playShareBtn, m_playLinkBtn,
             m_playMoreBtn, m_linkBtn})
        m_playTopView->addSubview(v);
    m_crollerView->addSubview(m_playBottomView);
    // The progress view comes before the slider: both share the same left edge and width, and this
    // order keeps the slider in front of the thin line.
    for (const auto& v : std::initializer_list<kit::ui::ViewPtr>{
             m_playBtn, m_curTimeLabel, m_playProgressView, m_playSlider, m_totalTimeLabel,
             m_playSpeedBtn, m_selectCollectionBtn, m_nextMediaBtn, m_fullBtn})
        m_playBottomView->addSubview(v);
    m_crollerView->addSubview(m_lockScreenBtn);
    m_crollerView->addSubview(m_centerRightSubview);
    m_centerRightSubview->addSubview(m_gifBtn);
    m_centerRightSubview->addSubview(m_pictureBtn);
    m_crollerView->addSubview(m_playCenterView);
    m_playCenterView->addSubview(m_backForwardBtn);
    m_playCenterView->addSubview(m_centerPlayBtn);
    m_playCenterView->addSubview(m_fastForwardBtn);
    m_playView->addSubview(m_centerView);
    m_centerView->addSubview(m_loadWebView);
    m_playView->addSubview(m_centerProgressSubview);
    m_centerProgressSubview->addSubview(m_progressTotalLabel);
    m_centerProgressSubview->addSubview(m_totalProgressLabel);
    m_centerProgressSubview->addSubview(m_progressTotalView);
    m_playView->addSubview(m_playNextMediaView);
    m_playView->addSubview(m_lastPlayProgressSubview);
    m_lastPlayProgressSubview->addSubview(m_lastProgressContTitleLabel);
    m_lastPlayProgressSubview->addSubview(m_jumpPlayBtn);
    m_lastPlayProgressSubview->addSubview(m_closeLastSubviewBtn);
    m_playView->addSubview(m_centerReplaySUbview);
    m_centerReplaySUbview->addSubview(m_centerReplayBtn);
    m_centerReplaySUbview->addSubview(m_replayVerTitleLabel);
    m_centerReplaySUbview->addSubview(m_replayVerLeftBtn);
    m_playView->addSubview(m_firstTipView);
    m_playView->addSubview(m_lblinkSubView);
    for (const auto& v : std::initializer_list<kit::ui::ViewPtr>{
             m_linkMediaTitleLabel, m_linServerTitleLabel, m_linkPlayStatusLabel, m_stopLinkBtn,
             m_changeServerBtn, m_linkSlectionBtn, m_linkSlider})
        m_lblinkSubView->addSubview(v);
    m_playView->addSubview(m_cellNetSubview);
    m_cellNetSubview->addSubview(m_cellnetTitleLabel);
    m_cellNetSubview->addSubview(m_cellnetBtn);
    // The two level bars are children of the player view itself, not of m_playView. They stand
    // over the whole video area and stay visible when the controls are hidden, as the brightness
    // swipe needs.
    addSubview(m_brightVerProgressView);
    addSubview(m_volumeVerProgressView);
    initLbLinkUI();
    hiddenReplayViews(true);
}

// Needs m_fullLoadingImageView from buildControls; it starts the animation but does not change
// whether the cover is hidden.
void MediaPlayerView::initFullLoadingView() {
    m_fullLoadingImageView->setAnimatedImage(
        kit::ui::Resources::animatedImage(QStringLiteral("play_loading_frent")));
    m_fullLoadingImageView->startAnimating();
}

void MediaPlayerView::initCenterView() {
    // The indicator keeps this frame, as layoutSubviews moves only its parent. It is centred for a
    // parent of 200 by 72: (200 - 36) / 2 = 82 and (72 - 36) / 2 = 18. If m_centerView changes
    // size there, these numbers have to follow.
    m_loadWebView = std::make_shared<kit::ui::ImageView>(QRectF(82, 18, 36, 36));
    m_loadWebView->setBackgroundColor(Qt::transparent);
    m_loadWebView->setContentMode(kit::ui::ContentMode::ScaleAspectFit);
    m_loadWebView->setAnimatedImage(
        kit::ui::Resources::animatedImage(QStringLiteral("playerloading")));
    // The animation starts while the view is still hidden, so showing the indicator later takes no
    // more than setHidden(false).
    m_loadWebView->startAnimating();
    m_loadWebView->setHidden(true);
    if (m_centerView)
        m_centerView->addSubview(m_loadWebView);
}

// Sets the whole group alike, whatever the player's state. The exceptions are applied by
// initUIIsHor after this call: the play button of a failed episode when embedded, and the buttons
// that a local video lacks in full screen. Calling this after them would undo them.
void MediaPlayerView::showFullScreenControls(bool show) {
    for (View* v : std::initializer_list<View*>{
             m_playShareBtn.get(), m_playLinkBtn.get(), m_playMoreBtn.get(),
             m_centerRightSubview.get(), m_selectCollectionBtn.get(), m_playSpeedBtn.get(),
             m_playCenterView.get(), m_lockScreenBtn.get(), m_nextMediaBtn.get(),
             m_linkSlectionBtn.get(), m_linkMediaTitleLabel.get()})
        v->setHidden(!show);
}

// Here isHor true means the embedded layout and false means full screen. The function sets fonts,
// visibility and the numbers in m_const, and the final setNeedsLayout lets layoutSubviews turn
// them into frames. layoutSubviews decides by m_fullScreen instead, so a caller must keep the two
// opposite: isHor true goes with m_fullScreen false.
void MediaPlayerView::initUIIsHor(bool isHor) {
    const auto font = [](const char* name, double size) {
        return kit::ui::Fonts::named(QString::fromLatin1(name), size);
    };
    LayoutConst& c = m_const;
    if (isHor) {
        showFullScreenControls(false);
        // Has to follow showFullScreenControls(false), which hides this view along with the rest.
        m_playCenterView->setHidden(!m_playFailed); // a failed episode keeps its play button
        m_firstTipView->setHidden(true);
        // Leaving full screen takes the first-use tip away without its close button being pressed,
        // so what m_replayAfterTip held back is done here.
        if (m_replayAfterTip)
            hiddenReplaySubView(false);
    } else {
        // The rest of the function runs at once and this block later, so in full screen the bars
        // take their new values first and the extra buttons appear after the delay.
        afterOnMain(
            1000,
            [this] {
                // The user may have gone back to the embedded layout during the delay. Without
                // this test the late call would show the full-screen buttons there, after
                // initUIIsHor(true) had hidden them.
                if (!m_fullScreen)
                    return;
                showFullScreenControls(true);
                // Overrides the 140 set for both layouts further down, so in full screen the
                // loading picture starts at 140 wide and grows to 218 when this block runs.
                m_const.fullloadingImageWidthConst = 218;
                m_const.playTopViewTopSpaceConst = 16;
                m_const.bottomCurTimeLeftSpaceConst = 26;
                // Must come after showFullScreenControls(true), which has just shown these four
                // buttons. Hiding alone would leave gaps, because layoutSubviews reserves space by
                // width; hence the zero widths too.
                if (m_isLocal) {
                    for (Button* v : {m_nextMediaBtn.get(), m_playMoreBtn.get(),
                                      m_selectCollectionBtn.get(), m_playLinkBtn.get()})
                        v->setHidden(true);
                    m_const.playShareBtnRightSpaceConst = 0;
                    m_const.playMoreBtnWidthConst = 0;
                    m_const.fullBtnWidthConst = 0;
                    m_const.selectBtnSpaceFullBtnConst = -76;
                    m_const.nextBtnWidthConst = 0;
                    // With just the speed button to the right of the duration, less space is
                    // needed than the usual 113: the button then runs from 55 to 19 points before
                    // the bar's right end.
                    m_const.totalTimeLabelRightSpaceConst = 59;
                }
                // The layout requested at the end of initUIIsHor may already have run with the
                // earlier values, so the changes made here need their own request.
                setNeedsLayout();
            },
            false);
    }
    m_linServerTitleLabel->setFont(isHor ? font("PingFangSC-Regular", 15)
                                         : font("PingFangSC-Medium", 24));
    m_linkPlayStatusLabel->setFont(isHor ? font("PingFangSC-Regular", 12)
                                         : font("PingFangSC-Medium", 15));
    for (const auto& b : {m_stopLinkBtn, m_changeServerBtn}) {
        b->setFont(font("PingFangSC-Regular", isHor ? 14 : 15));
        // Half of the button height in layoutSubviews, which is 28 embedded and 36 in full screen,
        // so the ends are round. The two places must change together.
        b->setCornerRadius(isHor ? 14 : 18);
    }
    c.linkCenterBtnWidthConst = isHor ? 80 : 120;
    // The distance of each button's centre from the middle: negative puts the stop button on the
    // left, and layoutSubviews mirrors it for the change button. Embedded, with 80-point buttons,
    // they span -90 to -10 and 10 to 90; in full screen, with 120 points, -135 to -15 and 15 to
    // 135.
    c.linkStopSpaceChangeBtnConst = isHor ? -50 : -75;
    c.linkVolumeSubviewWidthConst = isHor ? 34 : 51;
    c.linkVolumeSubviewHeightConst = isHor ? 120 : 150;
    c.changeBtnLeftSapceConst = isHor ? 18 : 30;
    c.linkSelectionBtnLeftSpaceConst = isHor ? -31 : 12;
    c.fullloadingImageWidthConst = 140;
    m_mediaNameTitleLabel->setHidden(isHor);
    // Both back buttons have the same frame in the top bar, so one must be hidden whenever the
    // other shows.
    m_leftBtnClick->setHidden(!isHor);
    m_topViewLeftBtn->setHidden(isHor);
    // The embedded layout's cast button gives way to the full-screen top bar's.
    m_linkBtn->setHidden(!isHor);
    // In full screen the large button in m_playCenterView takes over from this one.
    m_playBtn->setHidden(!isHor);
    m_fullBtn->setHidden(!isHor);
    c.bottomCurTimeLeftSpaceConst = isHor ? 9 : 26;
    c.totalTimeLabelRightSpaceConst = isHor ? 53 : 113;
    c.selectBtnSpaceFullBtnConst = isHor ? 0 : -25.5;
    c.nextBtnWidthConst = isHor ? 0 : 35;
    c.playTopViewTopSpaceConst = isHor ? 0 : 16;
    // The replay view's own back button and title are wanted only in full screen with the replay
    // view showing. Embedded, that view starts below the top bar, whose back button remains in
    // reach.
    hiddenReplayViews(isHor || m_centerReplaySUbview->isHidden());
    if (isHor) {
        // A brightness swipe hides its bar only after a delay, so a change of layout could
        // otherwise carry a visible bar into the embedded view.
        m_brightVerProgressView->setHidden(true);
        m_volumeVerProgressView->setHidden(true);
    }
    // The controls are darkened in one way at a time: by the shade picture when embedded, by an
    // even 30 percent black in full screen.
    m_controlViewBgImageView->setHidden(!isHor);
    m_crollerView->setBackgroundColor(isHor ? QColor(Qt::transparent)
                                            : UIColor::hexString(QStringLiteral("000000"), 0.3));
    c.lastProgressSubviewWidthConst = isHor ? 221 : 303;
    c.lastProgressSubviewHightConst = isHor ? 39 : 48;
    m_lastPlayProgressSubview->setCornerRadius(isHor ? 3 : 6);
    m_lastProgressContTitleLabel->setFont(font("PingFangSC-Medium", isHor ? 12 : 15));
    m_jumpPlayBtn->setFont(font("PingFangSC-Medium", isHor ? 12 : 15));
    if (isHor) {
        // Panels belong to full screen: each one showing goes with the embedded layout.
        removeShownPanels();
        if (m_verLinkView && m_verLinkView->isShow())
            m_verLinkView->removeFromSuperview();
        removeCaptureViewsForEmbeddedLayout();
    }
    setNeedsLayout();
}

// Computes each frame afresh from the bounds, m_fullScreen and m_const, and places hidden views
// too, so that many can be shown later without a new layout. The cast and episode buttons are
// exceptions, as their space depends on isHidden(): hide or show them before the layout runs.
// Order matters where a running position (right, x) or a frame set earlier is read again.
void MediaPlayerView::layoutSubviews() {
    View::layoutSubviews();
    const LayoutConst& c = m_const;
    const QRectF b = bounds();
    const double w = b.width(), h = b.height();
    m_playView->setFrame(b);
    // The engine's view is no member here; it is recognised by its type among the children, and
    // nothing happens while there is none. Its frame starts at 0, 0 because it is relative to
    // m_playView.
    for (const auto& v : m_playView->subviews())
        if (dynamic_cast<kit::MoviePlayerView*>(v.get()))
            v->setFrame(QRectF(0, 0, w, h)); // the engine's view follows its container
    // Embedded, the replay view and the network prompt leave the top bar (and its back button)
    // free; in full screen the replay view has its own back button and title.
    const QRectF belowTopBar = m_fullScreen ? QRectF(0, 0, w, h) : QRectF(0, 44, w, h - 44);
    m_centerReplaySUbview->setFrame(belowTopBar);
    m_cellNetSubview->setFrame(belowTopBar);
    // Measured inside the replay view and the network prompt, not in the player: embedded with h =
    // 211 they are 167 high, so the middle is 83.5. Their children must use this value instead of
    // h / 2.
    const double replayMid = belowTopBar.height() / 2;
    for (View* v : {m_crollerView.get(), m_firstTipView.get(), m_lblinkSubView.get(),
                    m_fullLoadingView.get(), static_cast<View*>(m_controlViewBgImageView.get())})
        v->setFrame(QRectF(0, 0, w, h));
    const double side = m_fullScreen ? 16 : 0; // away from the rounded corners in landscape

    // Top bar.
    m_playTopView->setFrame(QRectF(side, c.playTopViewTopSpaceConst, w - 2 * side, 44));
    const double topW = w - 2 * side;
    m_leftBtnClick->setFrame(QRectF(4, 0, 44, 44));
    m_topViewLeftBtn->setFrame(QRectF(4, 0, 44, 44));
    double right = topW - 4 - c.playShareBtnRightSpaceConst;
    m_playMoreBtn->setFrame(
        QRectF(right - c.playMoreBtnWidthConst, 4, c.playMoreBtnWidthConst, 36));
    // right moves leftwards past each button. A hidden cast button takes no space: for a local
    // video in full screen, right stays at topW - 4 and the share button lands at topW - 44. With
    // the cast button visible, share moves 40 points further left.
    right -= c.playMoreBtnWidthConst + (m_playLinkBtn->isHidden() ? 0 : 40);
    m_playLinkBtn->setFrame(QRectF(right, 4, 36, 36));
    right -= 40;
    m_playShareBtn->setFrame(QRectF(right, 4, 36, 36));
    m_linkBtn->setFrame(QRectF(topW - 44, 4, 36, 36));
    const double titleLeft = m_fullScreen ? 8 : 50;
    // Uses the final value of right, so it must stay below the buttons. In full screen the title
    // starts at 48, where the back button ends, and stops 8 points before the share button.
    m_mediaNameTitleLabel->setFrame(QRectF(titleLeft + 40, 0, right - titleLeft - 48, 44));
    // This label belongs to the casting overlay, which fills the player, so the top bar's offset
    // and side margin are added by hand to bring it level with that bar.
    m_linkMediaTitleLabel->setFrame(QRectF(side + 50, c.playTopViewTopSpaceConst, topW - 100, 44));

    // Bottom bar: play, position, slider, duration, then the full-screen buttons or full.
    const double barH = m_fullScreen ? 48 : 36;
    m_playBottomView->setFrame(QRectF(side, h - barH - (m_fullScreen ? 8 : 0), w - 2 * side, barH));
    const double bw = w - 2 * side;
    m_playBtn->setFrame(QRectF(4, 0, 36, barH));
    // The position keeps its space after the play button in the embedded layout even while the
    // button is hidden: it comes back when loading ends, without a new layout. Full screen has
    // no play button in the bar.
    const double curX =
        (m_fullScreen ? 0 : m_playBtn->frame().right()) + c.bottomCurTimeLeftSpaceConst;
    // Starts at 49 when embedded (button end 40 plus 9) and at 26 in full screen. QRectF::right()
    // is x plus width, without the one-off of the integer QRect.
    m_curTimeLabel->setFrame(QRectF(curX, 0, 52, barH));
    const double totalRight = bw - c.totalTimeLabelRightSpaceConst;
    m_totalTimeLabel->setFrame(QRectF(totalRight - 52, 0, 52, barH));
    const double sliderX = curX + 56;
    const double sliderW = std::max(0.0, totalRight - 56 - sliderX);
    // The slider gets 30 points of height to be easy to touch; the line below it is 2 high on the
    // same centre. Embedded at a width of 375 both start at 105 and are 161 wide. Under a width of
    // 214 the computed value would turn negative, which the max stops at 0.
    m_playSlider->setFrame(QRectF(sliderX, barH / 2 - 15, sliderW, 30));
    m_playProgressView->setFrame(QRectF(sliderX, barH / 2 - 1, sliderW, 2));
    m_fullBtn->setFrame(QRectF(bw - 4 - c.fullBtnWidthConst, 0, c.fullBtnWidthConst, barH));
    // Full screen: speed, episodes and next after the duration (next and episodes close up
    // offline, where their widths are 0).
    double x = totalRight + 4;
    // x runs to the right from the duration. With the full-screen spacing of 113, speed starts 109
    // points before the bar's end, episodes 73 and next 37, which leaves 2 points free.
    m_playSpeedBtn->setFrame(QRectF(x, 0, 36, barH));
    x += 36;
    m_selectCollectionBtn->setFrame(
        QRectF(x, 0, m_selectCollectionBtn->isHidden() && m_isLocal ? 0 : 36, barH));
    // Reads back the width just set, so a collapsed episode button moves nothing.
    x += m_selectCollectionBtn->frame().width();
    m_nextMediaBtn->setFrame(QRectF(x, 0, c.nextBtnWidthConst, barH));

    // Centre.
    m_lockScreenBtn->setFrame(QRectF(side + 12, h / 2 - 20, 40, 40));
    m_centerRightSubview->setFrame(QRectF(w - side - 52, h / 2 - 46, 40, 92));
    m_gifBtn->setFrame(QRectF(0, 0, 40, 40));
    m_pictureBtn->setFrame(QRectF(0, 52, 40, 40));
    // Centred on the video, with the play button in its exact middle: 82 + 56 / 2 = 110, half of
    // 220. The two 15-second buttons sit at the ends, 42 points from it.
    m_playCenterView->setFrame(QRectF(w / 2 - 110, h / 2 - 28, 220, 56));
    m_backForwardBtn->setFrame(QRectF(0, 8, 40, 40));
    m_centerPlayBtn->setFrame(QRectF(82, 0, 56, 56));
    m_fastForwardBtn->setFrame(QRectF(180, 8, 40, 40));
    m_centerView->setFrame(QRectF(w / 2 - 100, h / 2 - 36, 200, 72));
    m_centerProgressSubview->setFrame(QRectF(w / 2 - 90, h / 2 - 32, 180, 64));
    m_progressTotalLabel->setFrame(QRectF(0, 12, 88, 24));
    m_totalProgressLabel->setFrame(QRectF(92, 12, 88, 24));
    m_progressTotalView->setFrame(QRectF(16, 46, 148, 3));
    m_centerReplayBtn->setFrame(QRectF(w / 2 - 45, replayMid - 16, 90, 32));
    m_replayVerLeftBtn->setFrame(QRectF(side + 4, c.playTopViewTopSpaceConst, 44, 44));
    // Over the top bar's own back button and title, so that the two coincide.
    m_replayVerTitleLabel->setFrame(
        QRectF(side + titleLeft + 40, c.playTopViewTopSpaceConst, right - titleLeft - 48, 44));
    m_playNextMediaView->setFrame(QRectF(w - side - 12 - c.playNextMediaViewWidthConst,
                                         h - barH - 40, c.playNextMediaViewWidthConst, 28));
    m_playNextMediaView->viewWithTag(1)->setFrame(QRectF(0, 0, c.playNextMediaViewWidthConst, 28));
    // The bottom advertisement sits in the same corner: the tip moves to its left rather than
    // under it.
    placeBottomAdView(m_bottomAdFull);
    // Comes after placeBottomAdView, as it reads the advertisement's frame. The view may be
    // missing or sit in another parent, and frames can be compared only under the same parent.
    if (m_adBottomSubview && m_adBottomSubview->superview() == m_playView.get()) {
        const QRectF ad = m_adBottomSubview->frame();
        QRectF tip = m_playNextMediaView->frame();
        if (tip.intersects(ad)) {
            // moveRight shifts the box and keeps its width: with the advertisement starting at
            // 500, the tip ends at 492.
            tip.moveRight(ad.left() - 8);
            m_playNextMediaView->setFrame(tip);
        }
    }
    const double lw = c.lastProgressSubviewWidthConst, lh = c.lastProgressSubviewHightConst;
    // Sits 12 points above the bottom bar. For the embedded width of 221 the text runs from 10 to
    // 121, the jump button from there to 185 and the close button from 189 to 213.
    m_lastPlayProgressSubview->setFrame(QRectF(side + 12, h - barH - lh - 12, lw, lh));
    m_lastProgressContTitleLabel->setFrame(QRectF(10, 0, lw - 110, lh));
    m_jumpPlayBtn->setFrame(QRectF(lw - 100, 0, 64, lh));
    m_closeLastSubviewBtn->setFrame(QRectF(lw - 32, lh / 2 - 12, 24, 24));
    m_cellnetTitleLabel->setFrame(QRectF(10, replayMid - 36, w - 20, 24));
    m_cellnetBtn->setFrame(QRectF(w / 2 - 50, replayMid + 4, 100, 30));
    const double loadW = c.fullloadingImageWidthConst;
    // The height is 0.3 of the width, so 140 gives 42 points and 218 gives 65.4, and half of it
    // (0.15) is taken off to centre the picture vertically.
    m_fullLoadingImageView->setFrame(
        QRectF(w / 2 - loadW / 2, h / 2 - loadW * 0.15, loadW, loadW * 0.3));
    // First-use tip: three hints across, the close button under them.
    for (int i = 0; i < 3; ++i)
        m_firstTipView->viewWithTag(10 + i)->setFrame(
            QRectF(w * (0.5 * i) / 1.5 + 10, h / 2 - 50, w / 3 - 20, 48));
    m_firstTipCloseBtn->setFrame(QRectF(w / 2 - 55, h / 2 + 20, 110, 34));
    // Casting overlay.
    m_linServerTitleLabel->setFrame(QRectF(0, h / 2 - 60, w, 30));
    m_linkPlayStatusLabel->setFrame(QRectF(0, h / 2 - 26, w, 20));
    const double cw = c.linkCenterBtnWidthConst;
    m_stopLinkBtn->setFrame(QRectF(w / 2 + c.linkStopSpaceChangeBtnConst - cw / 2, h / 2 + 4, cw,
                                   2 * (m_fullScreen ? 18 : 14)));
    m_changeServerBtn->setFrame(QRectF(w / 2 - c.linkStopSpaceChangeBtnConst - cw / 2, h / 2 + 4,
                                       cw, 2 * (m_fullScreen ? 18 : 14)));
    // The embedded value of -31 would put this button partly beyond the right edge, but it is
    // hidden in that layout. In full screen it spans from w - 72 to w - 24, clear of the slider,
    // which ends at w - 120.
    m_linkSlectionBtn->setFrame(QRectF(w - 60 - c.linkSelectionBtnLeftSpaceConst, h - 40, 48, 30));
    m_linkSlider->setFrame(QRectF(60, h - 40, w - 180, 30));
    // Both bars get the same place at the top centre, so they would overlap if shown together.
    for (View* bar : {static_cast<View*>(m_brightVerProgressView.get()),
                      static_cast<View*>(m_volumeVerProgressView.get())})
        bar->setFrame(QRectF(w / 2 - 171.0 / 2, 17, 171, 30));
    layoutLinkSubviews();
}
