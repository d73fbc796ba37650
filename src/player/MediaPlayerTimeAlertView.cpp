// MediaPlayerTimeAlertView: see MediaPlayerTimeAlertView.h.
#include "player/MediaPlayerTimeAlertView.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "util/UIColor.h"

#include <atomic>

namespace {
// Shared by both buttons and the running countdown title, so the exit button keeps its colour when
// exitTitle() replaces the plain title.
QColor accent() {
    return UIColor::hexString(QStringLiteral("ffad43"));
}
} // namespace

// The button handlers capture a plain this: a shared pointer would make a cycle, since the view
// owns the buttons and the buttons hold the handlers.
MediaPlayerTimeAlertView::MediaPlayerTimeAlertView(const QRectF& frame) : View(frame) {
    m_subView = std::make_shared<View>();
    m_lineH = std::make_shared<View>();
    m_lineV = std::make_shared<View>();
    m_showTitleLabel = std::make_shared<kit::ui::Label>();
    m_exitBtn = std::make_shared<kit::ui::Button>();
    m_continueBtn = std::make_shared<kit::ui::Button>();
    setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.4));
    m_subView->setBackgroundColor(Qt::white);
    m_subView->setClipsToBounds(true);
    m_showTitleLabel->setText(QStringLiteral("定时关闭时间已到，是否继续观看？"));
    m_showTitleLabel->setTextAlignment(Qt::AlignHCenter);
    m_showTitleLabel->setNumberOfLines(0);
    m_showTitleLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 15));
    for (const auto& line : {m_lineH, m_lineV})
        line->setBackgroundColor(UIColor::hexString(QStringLiteral("e5e5e5")));
    m_exitBtn->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 15));
    m_exitBtn->setTitle(QStringLiteral("退出播放"));
    m_continueBtn->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 15));
    m_continueBtn->setTitle(QStringLiteral("继续观看"));
    m_exitBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                         [this](kit::ui::Control&) { exitBtnClick(); });
    m_continueBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                             [this](kit::ui::Control&) { continueBtnClick(); });
    addSubview(m_subView);
    for (const auto& v : std::initializer_list<kit::ui::ViewPtr>{m_showTitleLabel, m_lineH, m_lineV,
                                                                 m_exitBtn, m_continueBtn})
        m_subView->addSubview(v);
    initUI();
}

// Cancelling ends the ticks. A step already queued on the main queue holds only a weak pointer,
// finds nothing to lock and does nothing.
MediaPlayerTimeAlertView::~MediaPlayerTimeAlertView() {
    if (m_timer)
        m_timer->cancel();
}

void MediaPlayerTimeAlertView::initUI() {
    m_subView->setCornerRadius(6);
    m_showTitleLabel->setTextColor(UIColor::hexString(QStringLiteral("666666")));
    m_exitBtn->setTitleColor(accent());
    m_continueBtn->setTitleColor(accent());
}

// Built from three runs because only the digits take the medium font; 15 gives "退出播放(15s)". It is
// static, so it needs no view state.
kit::ui::AttributedText MediaPlayerTimeAlertView::exitTitle(long seconds) {
    const QString prefix = QStringLiteral("退出播放(");
    const QString digits = QString::number(seconds);
    kit::ui::AttributedText text;
    text.append(prefix, accent());
    text.append(digits, accent(), kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 15));
    text.append(QStringLiteral("s)"), accent());
    return text;
}

// The box has a fixed size and is centred in the bounds: in a 375 by 667 view it starts at x 47.5,
// y 263.5. The value 92 is the top of the button row and recurs in both lines and both buttons, so
// change it everywhere together; it leaves each button 140 wide and 48 high.
void MediaPlayerTimeAlertView::layoutSubviews() {
    View::layoutSubviews();
    const QRectF b = bounds();
    const QSizeF box(280, 140);
    m_subView->setFrame(QRectF((b.width() - box.width()) / 2, (b.height() - box.height()) / 2,
                               box.width(), box.height()));
    m_showTitleLabel->setFrame(QRectF(20, 18, box.width() - 40, 56));
    m_lineH->setFrame(QRectF(0, 92, box.width(), 0.5));
    m_lineV->setFrame(QRectF(box.width() / 2, 92, 0.5, box.height() - 92));
    m_exitBtn->setFrame(QRectF(0, 92, box.width() / 2, box.height() - 92));
    m_continueBtn->setFrame(QRectF(box.width() / 2, 92, box.width() / 2, box.height() - 92));
}

// Calling this with true while a countdown runs restarts it from the full count. It neither adds
// the alert to a parent nor removes it from one.
void MediaPlayerTimeAlertView::setIsShow(bool show) {
    m_isShow = show;
    stopBtnTimeTimer();
    if (show)
        openCountdown();
}

void MediaPlayerTimeAlertView::stopBtnTimeTimer() {
    // The round moves even when no timer exists, because steps from an earlier timer may still
    // wait on the main queue.
    ++m_round; // whatever the old countdown already queued is dropped
    if (!m_timer)
        return;
    m_timer->cancel();
    m_timer.reset();
}

void MediaPlayerTimeAlertView::openCountdown() {
    stopBtnTimeTimer();
    m_decided = false;
    // What the first tick will show: a title left from the last showing never flashes up.
    m_exitBtn->setAttributedTitle(exitTitle(kCountdownSeconds));
    // Read after the stop above has moved m_round on; a value taken before it would make every
    // step of this countdown look stale.
    const std::uint64_t round = m_round;
    std::weak_ptr<View> weak = weak_from_this();
    // The count belongs to the ticks, which the timer runs one at a time.
    auto count = std::make_shared<std::atomic<long>>(kCountdownSeconds);
    // The callback needs the timer before the timer exists, so it gets a holder that is filled
    // after construction and before start(). The holder is weak because a strong one would have
    // the timer own itself through its callback.
    auto timerRef = std::make_shared<std::weak_ptr<kit::RepeatingTimer>>();
    // With a tick at the start, the title reads 15 at 0 s, 14 at 1 s and 1 at 14 s. The tick at 15
    // s finds 0, cancels the timer and queues the exit, so "0s" never shows.
    m_timer = std::make_shared<kit::RepeatingTimer>(
        1000, kit::globalQueue(kit::QueuePriority::Default),
        [weak, round, count, timerRef] {
            const long seconds = count->load();
            if (seconds > 0) {
                kit::onMain([weak, round, seconds] {
                    auto self = std::static_pointer_cast<MediaPlayerTimeAlertView>(weak.lock());
                    // Checked here on the main queue and not in the tick, since the user may
                    // choose, or the alert be shown again, between queueing and running.
                    if (self && self->m_round == round && !self->m_decided)
                        self->m_exitBtn->setAttributedTitle(exitTitle(seconds));
                });
                count->store(seconds - 1);
                return;
            }
            if (auto timer = timerRef->lock())
                timer->cancel();
            kit::onMain([weak, round] {
                if (auto self = std::static_pointer_cast<MediaPlayerTimeAlertView>(weak.lock()))
                    self->decide(Choice::Exit, round);
            });
        },
        /*tickAtStart=*/true);
    *timerRef = m_timer;
    m_timer->start();
}

// The round check drops an exit left from an earlier showing, and m_decided drops a second choice
// within the same one.
void MediaPlayerTimeAlertView::decide(Choice choice, std::uint64_t round) {
    if (round != m_round || m_decided)
        return;
    m_decided = true;
    auto keep = sharedFromThis(); // the delegate may drop the alert
    removeFromSuperview();
    // The countdown is stopped before the delegate hears of the choice, so a new showing that the
    // delegate starts from its callback is not stopped here.
    stopBtnTimeTimer();
    if (!m_delegate)
        return;
    if (choice == Choice::Exit)
        m_delegate->mediaPlayerTimeAlertClickExit();
    else
        m_delegate->mediaPlayerTimeAlertClickContinue();
}

void MediaPlayerTimeAlertView::exitBtnClick() {
    // A tap passes the current round, so only m_decided can turn it away.
    decide(Choice::Exit, m_round);
}

void MediaPlayerTimeAlertView::continueBtnClick() {
    decide(Choice::Continue, m_round);
}
