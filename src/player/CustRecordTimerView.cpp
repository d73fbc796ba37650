// The recording countdown over the player.
#include "player/CustRecordTimerView.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "util/UIColor.h"

using kit::ui::Label;

namespace {
constexpr double kLimitSeconds = 10;
constexpr double kShortestSeconds = 3;
// The step is the single-precision tenth on purpose: with it the count reaches 10 after 100
// steps (the double nearest to 0.1 stays just below and would show "10.1S" first).
constexpr float kStep = 0.1f;
} // namespace

CustRecordTimerView::CustRecordTimerView(const QRectF& frame) : View(frame) {
    initUI();
}

CustRecordTimerView::~CustRecordTimerView() {
    m_timer.reset(); // waits for a step that is running on the timer's queue
}

void CustRecordTimerView::initUI() {
    setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.7));
    setCornerRadius(6);
    const double w = bounds().width();
    const double h = bounds().height();
    m_titleLabel = View::make<Label>(QRectF(0, 24, w, 20));
    m_titleLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 16));
    m_titleLabel->setTextColor(UIColor::hexString(QStringLiteral("ffffff")));
    m_titleLabel->setTextAlignment(Qt::AlignHCenter);
    m_titleLabel->setText(QStringLiteral("正在录屏..."));
    addSubview(m_titleLabel);
    m_timerLabel = View::make<Label>(QRectF(w / 2 - 50, h / 2 - 12, 100, 24));
    m_timerLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 20));
    m_timerLabel->setTextColor(UIColor::hexString(QStringLiteral("ffffff")));
    m_timerLabel->setTextAlignment(Qt::AlignHCenter);
    addSubview(m_timerLabel);
}

void CustRecordTimerView::start() {
    m_titleLabel->setText(QStringLiteral("正在录屏..."));
    initTimer();
}

void CustRecordTimerView::initTimer() {
    m_timer.reset(); // the previous count's timer: no step of it runs after this
    m_time->store(0);
    auto time = m_time;
    std::weak_ptr<CustRecordTimerView> weak =
        std::static_pointer_cast<CustRecordTimerView>(sharedFromThis());
    // The step cancels its own timer at the limit; the timer waits for a running step before it
    // is destroyed, so the pointer is valid whenever a step runs.
    auto self = std::make_shared<kit::RepeatingTimer*>(nullptr);
    m_timer = std::make_unique<kit::RepeatingTimer>(100, kit::globalQueue(), [time, weak, self] {
        if (time->load() >= kLimitSeconds) {
            (*self)->cancel();
            kit::onMain([weak] {
                auto view = weak.lock();
                if (!view)
                    return;
                view->m_titleLabel->setText(QStringLiteral("超过10秒自动结束"));
                if (auto delegate = view->m_delegate.lock())
                    delegate->custTimerViewEnd();
            });
            return;
        }
        const double now = time->load() + double(kStep);
        time->store(now);
        kit::onMain([weak, now] {
            if (auto view = weak.lock())
                view->m_timerLabel->setText(QString::asprintf("%.1lfS", now));
        });
    });
    *self = m_timer.get();
    m_timer->start();
}

void CustRecordTimerView::stop() {
    // Cancelled first: a step landing between the test and the cancel would let the owner read
    // an accepted time under a refusing title.
    if (m_timer)
        m_timer->cancel();
    if (m_time->load() < kShortestSeconds)
        m_titleLabel->setText(QStringLiteral("录制时间不能小于3秒"));
}

void CustRecordTimerView::gifTransfor() {
    m_titleLabel->setText(QStringLiteral("正在生成gif..."));
    m_timerLabel->setText(QStringLiteral(" "));
}
