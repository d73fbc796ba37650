// The in-player advertising view: building by kind, layout, pictures and the video pre-roll, the
// countdown, the close rules and the tap.
#include "promo/MediaPlayingAdSubview.h"

#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/media/MoviePlayer.h"
#include "kit/media/MoviePlayerFactory.h"
#include "kit/media/MoviePlayerView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "util/AdPicture.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using namespace kit::ui;

namespace {

// Shows one in-player advertisement and reports what happens to it to a weakly held host.
// initWithFrame creates the view and gives the record to setAdModel, which stops the previous
// countdown and player, builds the subviews for the record's kind and attaches the tap;
// layoutSubviews places them by kind and m_layout. Pre-roll kinds also run a countdown on the main
// queue: timerUpdate lowers m_indexCount, and after zero endCountdown dismisses the view.
// pauseTimer and resumeTimer hold and continue countdown and video together.
QFont medium(double size) {
    return Fonts::named(QStringLiteral("PingFangSC-Medium"), size);
}

// More than a label: dissmissSubview compares the button's title with it to decide whether a tap
// may close the advertisement.
const QString kCloseTitle = QStringLiteral("关闭");

} // namespace

MediaPlayingAdSubview::MediaPlayingAdSubview() = default;

std::shared_ptr<MediaPlayingAdSubview>
MediaPlayingAdSubview::initWithFrame(const QRectF& frame, const MediaAdModel& adModel) {
    // Building needs weak_from_this() (picture loads and the countdown hold the view weakly),
    // which a constructor cannot give.
    auto view = std::make_shared<MediaPlayingAdSubview>();
    view->setFrame(frame);
    view->setAdModel(adModel);
    return view;
}

MediaPlayingAdSubview::~MediaPlayingAdSubview() {
    // Covers a view dropped without removeFromSuperview, which normally has cleared both pointers
    // already.
    if (m_timer)
        m_timer->cancel();
    if (m_player)
        m_player->shutdown();
}

void MediaPlayingAdSubview::setAdModel(const MediaAdModel& adModel) {
    m_adModel = adModel;
    // Makes initUI build again. The old timer and player have to go first, because the build below
    // creates new ones; cancelTimer also clears the running mark, so the next countdown gets its
    // immediate first tick.
    m_built = false;
    if (m_timer)
        cancelTimer();
    if (m_player) {
        m_player->shutdown();
        m_player.reset();
    }
    initUI();
    initGesture();
}

bool MediaPlayingAdSubview::isPreRoll() const {
    return m_adModel.adType() == MediaAdModel::FullImage ||
           m_adModel.adType() == MediaAdModel::FullVideo;
}

// ---- building ----

void MediaPlayingAdSubview::initUI() {
    if (m_built)
        return;
    m_built = true;
    // A second record replaces everything the first one built.
    for (const auto& v : std::vector<ViewPtr>(subviews()))
        v->View::removeFromSuperview();
    m_fullScreenImageView.reset();
    m_centerImageView.reset();
    m_bottomImageView.reset();
    m_fullScreenPlayView.reset();
    m_timeBtn.reset();
    m_leftBtn.reset();
    m_fullBtn.reset();

    setBackgroundColor(QColor());
    m_skipBtn = View::make<Button>();
    m_skipBtn->setClipsToBounds(true);
    View* self = this;
    m_skipBtn->addTarget(ControlEvent::TouchUpInside, [self](Control& sender) {
        static_cast<MediaPlayingAdSubview*>(self)->dissmissSubview(static_cast<Button*>(&sender));
    });
    m_skipBtn->setFont(medium(14));
    m_skipBtn->setTitleColor(UIColor::hexString(QStringLiteral("ffffff")));
    m_skipBtn->setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.45));

    // Layout::Build holds from here until the first screenisFull. m_buildFull remembers the screen
    // mode at the time of building, which layoutSubviews needs to place a bottom advertisement
    // before that call.
    m_layout = Layout::Build;
    m_buildFull = false;
    switch (m_adModel.adType()) {
    case MediaAdModel::FullImage:
        m_fullScreenImageView = View::make<ImageView>();
        m_fullScreenImageView->setContentMode(ContentMode::ScaleAspectFill);
        m_fullScreenImageView->setClipsToBounds(true);
        m_fullScreenImageView->setUserInteractionEnabled(true);
        addSubview(m_fullScreenImageView);
        m_fullScreenImageView->addSubview(m_skipBtn);
        loadPicture(*m_fullScreenImageView, QImage());
        break;
    case MediaAdModel::FullVideo:
        m_fullScreenPlayView = View::make<View>();
        addSubview(m_fullScreenPlayView);
        m_fullScreenPlayView->addSubview(m_skipBtn);
        initPlayer();
        break;
    case MediaAdModel::Pause:
        m_buildFull = VazAvaVud::defaultObj().isScreenFull();
        m_centerImageView = View::make<ImageView>();
        m_centerImageView->setUserInteractionEnabled(true);
        addSubview(m_centerImageView);
        // dissmissSubview passes this tag to the host, which can tell a closed pause advertisement
        // from a closed bottom one by it.
        m_skipBtn->setTag(kPauseCloseTag);
        m_centerImageView->addSubview(m_skipBtn);
        loadPicture(*m_centerImageView,
                    Tools::createImageWithColor(UIColor::hexString(QStringLiteral("ffffff"))));
        // Every user is a member, and members may close the pause advertisement at once.
        m_skipBtn->setCornerRadius(0);
        m_skipBtn->setImage(Resources::image(QStringLiteral("ic_close_play")));
        // The single space matters: dissmissSubview accepts only this title or kCloseTitle, so an
        // empty title would make the button dead.
        m_skipBtn->setTitle(QStringLiteral(" "));
        m_skipBtn->setBackgroundImage(Tools::createImageWithColor(QColor(Qt::transparent)));
        m_skipBtn->setBackgroundColor(QColor());
        break;
    default: // the bottom advertisement
        m_buildFull = VazAvaVud::defaultObj().isScreenFull();
        m_bottomImageView = View::make<ImageView>();
        m_bottomImageView->setUserInteractionEnabled(true);
        addSubview(m_bottomImageView);
        m_skipBtn->setTag(kBottomCloseTag);
        m_bottomImageView->addSubview(m_skipBtn);
        loadPicture(*m_bottomImageView, QImage());
        // Half the height layoutSubviews gives the button, 18 in full screen and 14 otherwise,
        // which makes its ends round. screenisFull repeats the same pair and has to change with
        // it.
        m_skipBtn->setCornerRadius(m_buildFull ? 9 : 7);
        m_skipBtn->setFont(medium(m_buildFull ? 9 : 7));
        m_skipBtn->setTitle(kCloseTitle);
        break;
    }
    // These controls are added to the view itself, after the picture or video area. They therefore
    // lie above it and outside the subview that carries the advertisement's tap.
    if (isPreRoll()) {
        m_leftBtn = View::make<Button>();
        m_leftBtn->setImage(Resources::image(QStringLiteral("ic_back_play_vertical_cm")));
        m_leftBtn->addTarget(ControlEvent::TouchUpInside, [self](Control&) {
            static_cast<MediaPlayingAdSubview*>(self)->leftBtnClick();
        });
        addSubview(m_leftBtn);
        m_fullBtn = View::make<Button>();
        m_fullBtn->setImage(Resources::image(QStringLiteral("player_fullsAd_btn")));
        m_fullBtn->addTarget(ControlEvent::TouchUpInside, [self](Control&) {
            static_cast<MediaPlayingAdSubview*>(self)->fullBtnClick();
        });
        addSubview(m_fullBtn);
        m_timeBtn = View::make<Button>();
        // The 50 by 30 size matches the frame set in layoutSubviews, and the radius of 15 is half
        // that height.
        m_timeBtn->setBackgroundImage(Tools::createImageWithColor(
            UIColor::hexString(QStringLiteral("000000"), 0.45), QSizeF(50, 30)));
        m_timeBtn->setClipsToBounds(true);
        m_timeBtn->setCornerRadius(15);
        m_timeBtn->setFont(medium(15));
        m_timeBtn->setTitleColor(UIColor::hexString(QStringLiteral("ffffff")));
        addSubview(m_timeBtn);
        initTimer(std::int64_t(kPreRollSeconds));
    }
    setNeedsLayout();
}

// Must follow initUI, which resets the pointers of the previous kind: the loop takes the first one
// that is not null, so a leftover would receive the tap instead of the new view.
void MediaPlayingAdSubview::initGesture() {
    View* self = this;
    auto tap = std::make_shared<TapGestureRecognizer>(
        [self](GestureRecognizer&) { static_cast<MediaPlayingAdSubview*>(self)->clickAd(); });
    // Only the view of the record's kind exists; it keeps the recogniser.
    for (View* v : {static_cast<View*>(m_bottomImageView.get()), m_fullScreenPlayView.get(),
                    static_cast<View*>(m_fullScreenImageView.get()),
                    static_cast<View*>(m_centerImageView.get())}) {
        if (v) {
            v->addGestureRecognizer(tap);
            return;
        }
    }
}

void MediaPlayingAdSubview::loadPicture(ImageView& view, const QImage& placeholder) {
    AdPicture::load(view, m_adModel.adImageUrl(), placeholder);
}

void MediaPlayingAdSubview::initPlayer() {
    m_player = kit::MoviePlayerFactory::make(m_adModel.adVedioUrl(), kit::MoviePlayerOptions());
    m_player->setAllowsExternalPlayback(true);
    // Index 0 puts the video beneath the skip button, which initUI has already added to this area.
    m_fullScreenPlayView->insertSubview(m_player->view(), 0);
    m_player->setShouldAutoplay(true);
    m_player->setScalingMode(kit::MovieScalingMode::Fill);
    m_player->prepareToPlay();
    m_player->play();
}

// ---- layout ----

void MediaPlayingAdSubview::screenisFull(bool full) {
    // Leaves Layout::Build until another record is set, so from here on m_buildFull no longer
    // affects the placement.
    m_layout = full ? Layout::Full : Layout::Embedded;
    // Only pre-roll kinds have this button; it is for entering full screen and so disappears
    // there.
    if (m_fullBtn)
        m_fullBtn->setHidden(full);
    if (m_adModel.adType() == MediaAdModel::Pause) {
        // Half of the 22 by 22 size the button gets in layoutSubviews.
        m_skipBtn->setCornerRadius(11);
        m_skipBtn->setBackgroundImage(Tools::createImageWithColor(QColor(Qt::transparent)));
    } else if (m_adModel.adType() == MediaAdModel::Bottom) {
        m_skipBtn->setCornerRadius(full ? 9 : 7);
        m_skipBtn->setFont(medium(full ? 9 : 7));
    }
    setNeedsLayout();
    // Applies the new frames before returning instead of waiting for the next layout pass.
    layoutIfNeeded();
}

void MediaPlayingAdSubview::layoutSubviews() {
    View::layoutSubviews();
    // A layout pass can come before the subviews exist, and the code below uses them without null
    // checks.
    if (!m_built)
        return;
    const QRectF b(QPointF(0, 0), bounds().size());
    const double w = b.width(), h = b.height();
    const bool full = m_layout == Layout::Full || (m_layout == Layout::Build && m_buildFull);
    switch (m_adModel.adType()) {
    case MediaAdModel::FullImage:
    case MediaAdModel::FullVideo: {
        // Exactly one of the two areas exists for a pre-roll, depending on whether it is a picture
        // or a video.
        View* area = m_fullScreenImageView ? static_cast<View*>(m_fullScreenImageView.get())
                                           : m_fullScreenPlayView.get();
        area->setFrame(b);
        for (const auto& v : area->subviews())
            if (v != m_skipBtn)
                v->setFrame(b); // the video's rendering view, pinned to its area
        // Placed in the area but never sized: a pre-roll is waited out, not skipped.
        m_skipBtn->setFrame(QRectF(w / 2, h / 2, 0, 0));
        // The wider margins apply only after screenisFull(true) on a notched screen. For a width
        // of 812 the time button then starts at 812 - 56 - 50 = 706, otherwise at 750.
        const bool notchedFull = m_layout == Layout::Full && Screen::isNotched();
        const double side = m_layout == Layout::Build ? 25 : 30;
        m_leftBtn->setFrame(QRectF(notchedFull ? 44 : 12, 12, side, side));
        m_timeBtn->setFrame(QRectF(w - (notchedFull ? 56 : 12) - 50, 12, 50, 30));
        m_fullBtn->setFrame(QRectF(w - 12 - 25, h - 5 - 25, 25, 25));
        break;
    }
    case MediaAdModel::Pause: {
        // Embedded shows a centred 210 by 131 picture: in a view of 375 by 211 it starts at 82.5,
        // 40. In the other layouts it fills the view.
        const QRectF picture =
            m_layout == Layout::Embedded ? QRectF((w - 210) / 2, (h - 131) / 2, 210, 131) : b;
        m_centerImageView->setFrame(picture);
        // Right edge 12 inside the picture's, top 9 below the view's (in the picture's frame).
        m_skipBtn->setFrame(QRectF(picture.width() - 12 - 22, 9 - picture.y(), 22, 22));
        break;
    }
    // The small 80 by 80 picture in the lower left corner is used only for a record built while
    // the screen was full, at y 295 for a height of 375. After any screenisFull call the picture
    // fills the view.
    default: {
        const QRectF picture =
            m_layout == Layout::Build && m_buildFull ? QRectF(0, h - 80, 80, 80) : b;
        m_bottomImageView->setFrame(picture);
        if (full)
            m_skipBtn->setFrame(QRectF(picture.width() - 30, -picture.y(), 30, 18));
        else
            m_skipBtn->setFrame(QRectF(picture.width() - 29, 0, 29, 14));
        break;
    }
    }
}

void MediaPlayingAdSubview::setHidden(bool hidden) {
    View::setHidden(hidden);
    // The button is checked because the view can be hidden or shown before initUI has made it.
    if (m_adModel.adType() == MediaAdModel::Pause && m_skipBtn)
        m_skipBtn->setImage(Resources::image(QStringLiteral("ic_close_play")));
}

// Ends the advertisement as well as taking it off the screen: with timer and player gone,
// resumeTimer has nothing to continue, and showing it again needs a new setAdModel.
void MediaPlayingAdSubview::removeFromSuperview() {
    View::removeFromSuperview();
    cancelTimer();
    if (m_player) {
        m_player->shutdown();
        m_player.reset();
    }
}

// ---- countdown ----

void MediaPlayingAdSubview::initTimer(std::int64_t n) {
    std::weak_ptr<View> weak = weak_from_this();
    kit::onMain([weak, n] {
        auto self = std::static_pointer_cast<MediaPlayingAdSubview>(weak.lock());
        if (!self)
            return;
        // One more than n, because the first two values are shown together. With n = 5, "6s" and
        // "5s" come at once, "4s" to "1s" follow a second apart, and the firing at 5 seconds finds
        // 0 and ends the countdown.
        self->m_indexCount = std::uint64_t(n + 1);
        if (self->m_timer)
            self->m_timer->cancel(); // the running mark stays as it is
        self->m_timer = std::make_shared<kit::RepeatingTimer>(
            1000, kit::mainQueue(),
            [weak] {
                if (auto s = std::static_pointer_cast<MediaPlayingAdSubview>(weak.lock()))
                    s->timerUpdate();
            },
            false);
        self->m_timer->start();
        if (!self->m_timerIsStart) {
            // One tick now and the next firing set to now: the first two values come together.
            self->timerUpdate();
            // The tick above drops the timer if the count was already zero, hence the check.
            if (self->m_timer)
                self->m_timer->fireNow();
            self->m_timerIsStart = true;
        }
    });
}

void MediaPlayingAdSubview::timerUpdate() {
    // Tested before the decrement because the count is unsigned and would wrap round to a huge
    // value. The value 0 is never shown here, since this firing ends the countdown instead.
    if (m_indexCount == 0) {
        cancelTimer();
        std::weak_ptr<View> weak = weak_from_this();
        // The view is held weakly until the end is handled, so one that has gone by then is
        // skipped.
        kit::onMain([weak] {
            if (auto s = std::static_pointer_cast<MediaPlayingAdSubview>(weak.lock()))
                s->endCountdown();
        });
        return;
    }
    if (m_timeBtn)
        m_timeBtn->setTitle(QStringLiteral("%1s").arg(m_indexCount));
    --m_indexCount;
}

void MediaPlayingAdSubview::endCountdown() {
    if (m_ended)
        return;
    m_ended = true;
    // Video and label are settled first because dissmissSubview leaves a pre-roll on screen when
    // no host answers.
    if (m_player)
        m_player->pause();
    if (m_timeBtn)
        m_timeBtn->setTitle(QStringLiteral("0"));
    dissmissSubview(m_skipBtn.get());
}

// The timer is kept and only its next firing is put off, so m_indexCount survives for resumeTimer.
// The running mark makes a repeated call harmless to the timer, while the player is paused
// whatever the timer's state.
void MediaPlayingAdSubview::pauseTimer() {
    if (m_timerIsStart && m_timer) {
        m_timer->fireNever();
        m_timerIsStart = false;
    }
    if (m_player)
        m_player->pause();
}

void MediaPlayingAdSubview::resumeTimer() {
    if (!m_timerIsStart && m_timer) {
        // Ticks at once instead of after a full second: paused at "3s", the button shows "2s" as
        // soon as it resumes.
        m_timer->fireNow();
        m_timerIsStart = true;
    }
    if (m_player)
        m_player->play();
}

void MediaPlayingAdSubview::cancelTimer() {
    if (!m_timer)
        return;
    m_timer->cancel();
    // This may run inside the timer's own tick: the object goes after it.
    kit::onMain([t = std::move(m_timer)] {});
    m_timer.reset();
    // Cleared so that initTimer treats the next countdown as new and gives it the immediate first
    // tick.
    m_timerIsStart = false;
}

// ---- actions ----

std::shared_ptr<MediaPlayingAdSubviewDelegate>
MediaPlayingAdSubview::answering(unsigned operation) const {
    // Returns null both when the host is gone and when its answers() mask lacks this operation, so
    // callers need a single test before they call it.
    auto d = m_delegate.lock();
    return d && (d->answers() & operation) ? d : nullptr;
}

void MediaPlayingAdSubview::dissmissSubview(Button* sender) {
    auto keep = sharedFromThis(); // the host may drop its last reference in its answer
    VazAvaVud& app = VazAvaVud::defaultObj();
    if (isPreRoll()) {
        // Cleared before the host is looked up, so the flag is right even if nobody answers.
        app.setFullAdShowing(false);
        if (auto d = answering(MediaPlayingAdSubviewDelegate::Dissmiss)) {
            // Removal comes first, so countdown and player are already stopped when the host
            // reacts, for example by starting the film.
            removeFromSuperview();
            d->mediaPlayingAdSubviewDissmiss();
        }
        return;
    }
    // Pause and bottom advertisements get here. Unlike a pre-roll they do not remove themselves;
    // the host is only given the button's tag, or 0 without a sender.
    const QString title = m_skipBtn ? m_skipBtn->title() : QString();
    if (title != kCloseTitle && title != QLatin1String(" "))
        return;
    if (m_adModel.adType() == MediaAdModel::Pause)
        app.setCenterAdShowing(false);
    if (auto d = answering(MediaPlayingAdSubviewDelegate::CenterBottomAdViewDissmiss))
        d->mediaPlayingCenterBottomAdViewDissmiss(sender ? sender->tag() : 0);
}

void MediaPlayingAdSubview::clickAd() {
    // The click goes to VazAvaVud before the host is looked up, so it is passed on even when no
    // host handles the target. Both pre-roll kinds share location 9.
    const int location = isPreRoll() ? 9 : m_adModel.adType() == MediaAdModel::Pause ? 10 : 11;
    VazAvaVud::defaultObj().addAdinfoWithLocation(location, m_adModel.adId());
    if (auto d = answering(MediaPlayingAdSubviewDelegate::ClickedWithAdUrl))
        d->mediaPlayingAdClickedWithAdUrl(m_adModel.adUrl(), m_adModel.adUrlType());
}

void MediaPlayingAdSubview::leftBtnClick() {
    if (auto d = answering(MediaPlayingAdSubviewDelegate::LeftBtnClick))
        d->mediaPlayingAdSubviewLeftBtnClick();
}

// Only asks the host; the arrangement here stays the same until screenisFull is called.
void MediaPlayingAdSubview::fullBtnClick() {
    if (auto d = answering(MediaPlayingAdSubviewDelegate::FullBtnClick))
        d->mediaPlayingAdSubViewFullBtnClick();
}
