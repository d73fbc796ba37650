// The home navigation bar: its look, its buttons and the hot-word rotation.
#include "browse/SearchNavBarView.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Resources.h"
#include "util/UIColor.h"

using namespace kit::ui;

namespace {

// Builds a search bar that looks like a text field but acts as a set of buttons, with suggested
// words changing inside the field. A host passes the words with setDataArray and then calls
// setCateNum, which shows the first word and starts the timer; tick moves on from there. Touches
// are passed to the delegate, if there is one, and the bar itself opens nothing.
constexpr double kButtonSize = 36;
constexpr double kFieldHeight = 30;

std::shared_ptr<Button> barButton(const QString& image) {
    auto button = std::make_shared<Button>();
    button->setImage(Resources::image(image));
    return button;
}

} // namespace

SearchNavBarView::SearchNavBarView(const QRectF& frame) : View(frame) {
    m_contentView = std::make_shared<View>();
    m_contentView->setBackgroundColor(UIColor::hexString(QStringLiteral("fefffe")));
    addSubview(m_contentView);

    m_searchSubView = std::make_shared<View>();
    m_searchSubView->setBackgroundColor(UIColor::hexString(QStringLiteral("f1f5f6")));
    m_searchSubView->setCornerRadius(15);
    m_searchSubView->setClipsToBounds(true);
    m_contentView->addSubview(m_searchSubView);

    m_searchTextField = std::make_shared<TextField>();
    m_searchTextField->setDelegate(this);
    m_searchTextField->setTextColor(UIColor::hexString(QStringLiteral("999999")));
    m_searchTextField->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 13));
    m_searchTextField->setPlaceholder(QStringLiteral("请输入您想搜索的内容"));
    m_searchTextField->setPlaceholderColor(UIColor::hexString(QStringLiteral("999999")));
    m_searchSubView->addSubview(m_searchTextField);

    m_searchBtn = barButton(QStringLiteral("home_nav_search_default_new"));
    m_searchBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { searchBtnClick(); });
    m_searchSubView->addSubview(m_searchBtn);

    m_siftBtn = barButton(QStringLiteral("home_nav_sift"));
    m_siftBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { siftBtnClick(); });
    m_contentView->addSubview(m_siftBtn);
    m_vipBtn = barButton(QStringLiteral("home_nav_history"));
    m_vipBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { vipBtnClick(); });
    m_contentView->addSubview(m_vipBtn);
    m_shareBtn = barButton(QStringLiteral("home_nav_share"));
    m_shareBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { shareBtnClick(); });
    m_contentView->addSubview(m_shareBtn);
    // Starts with the filter button showing and the history and share buttons hidden.
    hiddenSiftBtn(false);
}

SearchNavBarView::~SearchNavBarView() {
    if (m_timer)
        m_timer->cancel();
    // The field is held by a shared pointer and could outlive the bar, so it must not keep a
    // pointer to it.
    m_searchTextField->setDelegate(nullptr);
}

void SearchNavBarView::hiddenSiftBtn(bool hidden) {
    m_siftBtn->setHidden(hidden);
    // History and share are shown exactly when the filter is hidden. The layout is redone because
    // hidden buttons give their room to the field.
    m_vipBtn->setHidden(!m_siftBtn->isHidden());
    m_shareBtn->setHidden(m_vipBtn->isHidden());
    setNeedsLayout();
}

void SearchNavBarView::setCateNum(quint64 cateNum) {
    m_cateNum = cateNum;
    // Reads the words as they are now, so setDataArray has to come first; calling that alone does
    // not change the text or restart the rotation.
    m_searchTextField->setText(m_dataArray.isEmpty() ? QString() : m_dataArray.first());
    startTimerWithTime(kWordSeconds);
}

void SearchNavBarView::startTimerWithTime(int seconds) {
    stopTimer();
    m_curIndex = 0;
    m_countdown = seconds;
    // On the main queue: the words, the index and the field are the main thread's.
    std::weak_ptr<View> weak = weak_from_this();
    // The weak pointer keeps the timer from holding the bar alive and lets a tick that arrives
    // after the bar's end do nothing.
    m_timer = std::make_shared<kit::RepeatingTimer>(1000, kit::mainQueue(), [weak, this] {
        if (weak.lock())
            tick();
    });
    m_timer->start();
}

void SearchNavBarView::stopTimer() {
    m_curIndex = 0;
    if (m_timer) {
        m_timer->cancel();
        // isRotating tests this pointer, so cancelling alone would still count as rotating. The
        // word on show stays in the field.
        m_timer.reset();
    }
}

void SearchNavBarView::tick() {
    // With 10 to count down, ten ticks bring it to 0 and the eleventh changes the word.
    if (m_countdown > 0) {
        --m_countdown;
        return;
    }
    m_countdown = kWordSeconds;
    // With three words, index 2 is followed by 0. A list that was shortened meanwhile also
    // restarts at 0, and an empty one fails the next check, so the field is left alone.
    const quint64 next = m_curIndex + 1 < quint64(m_dataArray.size()) ? m_curIndex + 1 : 0;
    if (next < quint64(m_dataArray.size())) {
        m_curIndex = next;
        m_searchTextField->setText(m_dataArray.at(qsizetype(next)));
    }
}

void SearchNavBarView::searchBtnClick() {
    // Sends the text on show, so a tap searches for the current hot word.
    if (m_delegate)
        m_delegate->searchNavBarSearchKeyWordsClicked(m_searchTextField->text());
}

void SearchNavBarView::siftBtnClick() {
    if (m_delegate)
        m_delegate->searchNavBarViewSiftBtnClick();
}

void SearchNavBarView::vipBtnClick() {
    if (m_delegate)
        m_delegate->searchNavBarViewVipBtnClick();
}

void SearchNavBarView::shareBtnClick() {
    if (m_delegate)
        m_delegate->searchNavBarViewShareBtnClick();
}

bool SearchNavBarView::textFieldShouldBeginEditing(TextField&) {
    if (m_delegate)
        m_delegate->searchNavBarShouldBeginEditing(QString());
    // Refused with or without a delegate, which keeps the keyboard away.
    return false;
}

void SearchNavBarView::layoutSubviews() {
    View::layoutSubviews();
    const QRectF b = bounds();
    m_contentView->setFrame(b);
    // Buttons from the right edge: the filter alone, or history then share.
    double right = b.width() - 8;
    auto place = [&](Button& button) {
        // A hidden button takes no room. At width 375 the filter alone sits at x 331 and leaves
        // the field 313; share at 331 and history at 295 leave it 277.
        if (button.isHidden())
            return;
        right -= kButtonSize;
        button.setFrame(QRectF(right, (b.height() - kButtonSize) / 2, kButtonSize, kButtonSize));
    };
    place(*m_shareBtn);
    place(*m_vipBtn);
    place(*m_siftBtn);
    const double fieldLeft = 12;
    // Held at 0 or more, because a bar with an empty frame would give a negative width.
    const double fieldWidth = std::max(0.0, right - 6 - fieldLeft);
    m_searchSubView->setFrame(
        QRectF(fieldLeft, (b.height() - kFieldHeight) / 2, fieldWidth, kFieldHeight));
    m_searchBtn->setFrame(QRectF(4, 0, kFieldHeight, kFieldHeight));
    m_searchTextField->setFrame(
        QRectF(kFieldHeight + 4, 0, std::max(0.0, fieldWidth - kFieldHeight - 12), kFieldHeight));
}
