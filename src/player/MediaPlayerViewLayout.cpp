// The player view's controls: the plain views under their outlet names and the minimal layout
// that shows them (the control layer proper is laid out by the controls).
#include "player/MediaPlayerView.h"

#include "kit/media/MoviePlayerView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Slider.h"
#include "player/VerticalProgressView.h"
#include "util/UIColor.h"

using kit::ui::Button;
using kit::ui::Label;
using kit::ui::View;

namespace {

std::shared_ptr<Label> makeLabel(double size, Qt::Alignment alignment = Qt::AlignLeft) {
    auto label = std::make_shared<Label>();
    label->setTextColor(Qt::white);
    label->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), size));
    label->setTextAlignment(alignment);
    return label;
}

std::shared_ptr<Button> makeButton(const QString& title = {}) {
    auto button = std::make_shared<Button>();
    if (!title.isEmpty()) {
        button->setTitle(title);
        button->setTitleColor(Qt::white);
        button->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
    }
    return button;
}

std::shared_ptr<View> makeView(const QColor& background = QColor()) {
    auto view = std::make_shared<View>();
    view->setBackgroundColor(background);
    return view;
}

} // namespace

void MediaPlayerView::buildControls() {
    const QColor shade = UIColor::hexString(QStringLiteral("000000"), 0.6);
    setBackgroundColor(Qt::black);

    m_playView = makeView(Qt::black);
    m_crollerView = makeView();
    m_playTopView = makeView();
    m_playBottomView = makeView(UIColor::hexString(QStringLiteral("000000"), 0.3));
    m_leftBtnClick = makeButton();
    m_leftBtnClick->setImage(kit::ui::Resources::image(QStringLiteral("ic_nav_back")));
    m_leftBtnClick->addTarget(kit::ui::ControlEvent::TouchUpInside,
                              [this](kit::ui::Control&) { leftBack(m_leftBtnClick.get()); });
    m_mediaNameTitleLabel = makeLabel(15);
    m_mediaNameTitleLabel->setHidden(true);
    m_linkMediaTitleLabel = makeLabel(15);
    m_linkMediaTitleLabel->setHidden(true);
    m_playBtn = makeButton(QStringLiteral("播放"));
    m_playBtn->setTitle(QStringLiteral("暂停"), kit::ui::Selected);
    m_playBtn->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 12));
    m_playBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                         [this](kit::ui::Control&) { playBtnClick(m_playBtn.get()); });
    m_fullBtn = makeButton();
    m_lockScreenBtn = makeButton();
    m_lockScreenBtn->setHidden(true);
    m_curTimeLabel = makeLabel(11);
    m_totalTimeLabel = makeLabel(11, Qt::AlignRight);
    m_curTimeLabel->setText(QStringLiteral("00:00:00"));
    m_totalTimeLabel->setText(QStringLiteral("00:00:00"));
    m_playSlider = std::make_shared<kit::ui::Slider>();
    m_playSlider->setMinimumTrackTintColor(UIColor::hexString(QStringLiteral("ffad43")));
    m_playSlider->setMaximumTrackTintColor(UIColor::hexString(QStringLiteral("ffffff"), 0.4));
    m_playSlider->setThumbTintColor(Qt::white);
    m_playProgressView = std::make_shared<kit::ui::ProgressView>();
    m_playProgressView->setHidden(true);

    m_playCenterView = makeView();
    m_playCenterView->setHidden(true);
    m_centerPlayBtn = makeButton();
    m_centerView = makeView();
    m_loadWebView = std::make_shared<kit::ui::ImageView>(QRectF(82, 18, 36, 36));
    m_loadWebView->setHidden(true);

    m_centerProgressSubview = makeView(shade);
    m_centerProgressSubview->setCornerRadius(6);
    m_centerProgressSubview->setHidden(true);
    m_progressTotalLabel = makeLabel(16, Qt::AlignRight);
    m_totalProgressLabel = makeLabel(16);
    m_progressTotalView = std::make_shared<kit::ui::ProgressView>();
    m_progressTotalView->setProgressTintColor(UIColor::hexString(QStringLiteral("ffad43")));
    m_progressTotalView->setTrackTintColor(UIColor::hexString(QStringLiteral("aaaaaa")));

    m_centerReplaySUbview = makeView(shade);
    m_centerReplaySUbview->setHidden(true);
    m_centerReplayBtn = makeButton(QStringLiteral("重播"));
    m_centerReplayBtn->setBorderColor(UIColor::hexString(QStringLiteral("ffad43")));
    m_centerReplayBtn->setBorderWidth(1);
    m_centerReplayBtn->setCornerRadius(15);
    m_centerReplayBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                                 [this](kit::ui::Control&) { centerReplayBtnClick(); });
    m_replayVerTitleLabel = makeLabel(15);
    m_replayVerLeftBtn = makeButton();
    m_replayVerLeftBtn->setImage(kit::ui::Resources::image(QStringLiteral("ic_nav_back")));
    m_replayVerLeftBtn->addTarget(kit::ui::ControlEvent::TouchUpInside, [this](kit::ui::Control&) {
        leftBack(m_replayVerLeftBtn.get());
    });

    m_playNextMediaView = makeView(shade);
    m_playNextMediaView->setCornerRadius(4);
    m_playNextMediaView->setHidden(true);
    auto nextLabel = makeLabel(12, Qt::AlignHCenter);
    nextLabel->setText(QStringLiteral("即将播放下一集"));
    nextLabel->setTag(1);
    m_playNextMediaView->addSubview(nextLabel);

    m_firstTipView = makeView(shade);
    m_firstTipView->setHidden(true);
    m_lastPlayProgressSubview = makeView(shade);
    m_lastPlayProgressSubview->setHidden(true);
    m_lblinkSubView = makeView(Qt::black);
    m_lblinkSubView->setHidden(true);

    m_cellNetSubview = makeView(Qt::black);
    m_cellNetSubview->setHidden(true);
    m_cellnetTitleLabel = makeLabel(14, Qt::AlignHCenter);
    m_cellnetBtn = makeButton();
    m_cellnetBtn->setTitleColor(UIColor::hexString(QStringLiteral("ffad43")));
    m_cellnetBtn->setBorderColor(UIColor::hexString(QStringLiteral("ffad43")));
    m_cellnetBtn->setBorderWidth(1);
    m_cellnetBtn->setCornerRadius(15);
    m_cellnetBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                            [this](kit::ui::Control&) { cellnetBtnClick(); });

    m_fullLoadingView = makeView(Qt::black);

    m_brightVerProgressView = std::make_shared<VerticalProgressView>();
    m_brightVerProgressView->setImagePath(QStringLiteral("player_brightness_progress"));
    m_brightVerProgressView->setProgressValue(0.01);
    m_brightVerProgressView->setHidden(true);
    m_volumeVerProgressView = std::make_shared<VerticalProgressView>();
    m_volumeVerProgressView->setImagePath(QStringLiteral("player_volume_progress"));
    m_volumeVerProgressView->setProgressValue(0.01);
    m_volumeVerProgressView->setHidden(true);

    addSubview(m_playView);
    // The loading cover hides only the video: the controls and the prompts stay above it.
    m_playView->addSubview(m_fullLoadingView);
    m_playView->addSubview(m_crollerView);
    m_crollerView->addSubview(m_playTopView);
    m_playTopView->addSubview(m_leftBtnClick);
    m_playTopView->addSubview(m_mediaNameTitleLabel);
    m_playTopView->addSubview(m_linkMediaTitleLabel);
    m_crollerView->addSubview(m_playBottomView);
    for (const auto& v :
         std::initializer_list<kit::ui::ViewPtr>{m_playBtn, m_curTimeLabel, m_playProgressView,
                                                 m_playSlider, m_totalTimeLabel, m_fullBtn})
        m_playBottomView->addSubview(v);
    m_crollerView->addSubview(m_lockScreenBtn);
    m_crollerView->addSubview(m_playCenterView);
    m_playCenterView->addSubview(m_centerPlayBtn);
    m_playView->addSubview(m_centerView);
    m_centerView->addSubview(m_loadWebView);
    m_playView->addSubview(m_centerProgressSubview);
    m_centerProgressSubview->addSubview(m_progressTotalLabel);
    m_centerProgressSubview->addSubview(m_totalProgressLabel);
    m_centerProgressSubview->addSubview(m_progressTotalView);
    m_playView->addSubview(m_playNextMediaView);
    m_playView->addSubview(m_lastPlayProgressSubview);
    m_playView->addSubview(m_centerReplaySUbview);
    m_centerReplaySUbview->addSubview(m_centerReplayBtn);
    m_centerReplaySUbview->addSubview(m_replayVerTitleLabel);
    m_centerReplaySUbview->addSubview(m_replayVerLeftBtn);
    m_playView->addSubview(m_firstTipView);
    m_playView->addSubview(m_lblinkSubView);
    m_playView->addSubview(m_cellNetSubview);
    m_cellNetSubview->addSubview(m_cellnetTitleLabel);
    m_cellNetSubview->addSubview(m_cellnetBtn);
    addSubview(m_brightVerProgressView);
    addSubview(m_volumeVerProgressView);
    hiddenReplayViews(true);
}

void MediaPlayerView::layoutSubviews() {
    View::layoutSubviews();
    const QRectF b = bounds();
    const double w = b.width(), h = b.height();
    m_playView->setFrame(b);
    for (const auto& v : m_playView->subviews())
        if (dynamic_cast<kit::MoviePlayerView*>(v.get()))
            v->setFrame(QRectF(0, 0, w, h)); // the engine's view follows its container
    // Embedded, the replay view and the network prompt leave the top bar (and its back button)
    // free; in full screen the replay view has its own back button and title.
    const QRectF belowTopBar = m_fullScreen ? QRectF(0, 0, w, h) : QRectF(0, 44, w, h - 44);
    m_centerReplaySUbview->setFrame(belowTopBar);
    m_cellNetSubview->setFrame(belowTopBar);
    const double replayMid = belowTopBar.height() / 2;
    for (View* v : {m_crollerView.get(), m_firstTipView.get(), m_lblinkSubView.get(),
                    m_fullLoadingView.get()})
        v->setFrame(QRectF(0, 0, w, h));
    m_playTopView->setFrame(QRectF(0, 0, w, 44));
    m_leftBtnClick->setFrame(QRectF(4, 0, 44, 44));
    m_mediaNameTitleLabel->setFrame(QRectF(50, 0, w - 60, 44));
    m_linkMediaTitleLabel->setFrame(QRectF(50, 0, w - 60, 44));
    m_playBottomView->setFrame(QRectF(0, h - 36, w, 36));
    m_playBtn->setFrame(QRectF(4, 0, 36, 36));
    m_curTimeLabel->setFrame(QRectF(44, 0, 56, 36));
    m_playSlider->setFrame(QRectF(104, 3, w - 208, 30));
    m_playProgressView->setFrame(QRectF(104, 17, w - 208, 2));
    m_totalTimeLabel->setFrame(QRectF(w - 104, 0, 56, 36));
    m_fullBtn->setFrame(QRectF(w - 44, 0, 40, 36));
    m_lockScreenBtn->setFrame(QRectF(12, h / 2 - 20, 40, 40));
    m_playCenterView->setFrame(QRectF(w / 2 - 30, h / 2 - 30, 60, 60));
    m_centerPlayBtn->setFrame(QRectF(0, 0, 60, 60));
    m_centerView->setFrame(QRectF(w / 2 - 100, h / 2 - 36, 200, 72));
    m_centerProgressSubview->setFrame(QRectF(w / 2 - 90, h / 2 - 32, 180, 64));
    m_progressTotalLabel->setFrame(QRectF(0, 12, 88, 24));
    m_totalProgressLabel->setFrame(QRectF(92, 12, 88, 24));
    m_progressTotalView->setFrame(QRectF(16, 46, 148, 3));
    m_centerReplayBtn->setFrame(QRectF(w / 2 - 45, replayMid - 16, 90, 32));
    m_replayVerLeftBtn->setFrame(QRectF(4, 0, 44, 44));
    m_replayVerTitleLabel->setFrame(QRectF(50, 0, w - 60, 44));
    m_playNextMediaView->setFrame(QRectF(w - 122, h - 76, 110, 28));
    m_playNextMediaView->viewWithTag(1)->setFrame(QRectF(0, 0, 110, 28));
    m_lastPlayProgressSubview->setFrame(QRectF(12, h - 84, 221, 39));
    m_cellnetTitleLabel->setFrame(QRectF(10, replayMid - 36, w - 20, 24));
    m_cellnetBtn->setFrame(QRectF(w / 2 - 50, replayMid + 4, 100, 30));
    for (View* bar : {static_cast<View*>(m_brightVerProgressView.get()),
                      static_cast<View*>(m_volumeVerProgressView.get())})
        bar->setFrame(QRectF(w / 2 - 171.0 / 2, 17, 171, 30));
}
