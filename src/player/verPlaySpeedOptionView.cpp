// verPlaySpeedOptionView: see verPlaySpeedOptionView.h.
#include "player/verPlaySpeedOptionView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "util/UIColor.h"

using kit::ui::Button;

namespace {
// Turns a tap on a rate button into the title's playBackRate, and a stored rate back into the
// selected button. The tag links the two: its offset from kFirstTag indexes both this table and
// kCaptions, so both arrays must match the tag range in order and length. m_curBtnTag carries the
// selection from initOption to the next tap.
constexpr double kSpeeds[] = {1.0, 1.25, 1.5, 1.75, 2.0};
const char* const kCaptions[] = {"1.0X", "1.25X", "1.5X", "1.75X", "2.0X"};
} // namespace

double verPlaySpeedOptionView::speedForTag(int tag) {
    if (tag < kFirstTag || tag > kLastTag)
        return 1.0;
    // Tag 8003 gives index 2, so 1.5; the check above keeps the index inside the table.
    return kSpeeds[tag - kFirstTag];
}

verPlaySpeedOptionView::verPlaySpeedOptionView(const QRectF& frame) : PlayerSidePanel(frame) {
    m_titleLabel = std::make_shared<kit::ui::Label>();
    m_titleLabel->setText(QStringLiteral("倍速播放"));
    m_titleLabel->setTextColor(UIColor::hexString(QStringLiteral("999999")));
    m_titleLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 13));
    m_titleLabel->setTextAlignment(Qt::AlignHCenter);
    rightSubview().addSubview(m_titleLabel);
    for (int tag = kFirstTag; tag <= kLastTag; ++tag) {
        auto b = std::make_shared<Button>();
        b->setTag(tag);
        b->setTitle(QString::fromLatin1(kCaptions[tag - kFirstTag]));
        b->setTitleColor(Qt::white);
        b->setTitleColor(UIColor::hexString(QStringLiteral("ffad43")), kit::ui::Selected);
        b->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
        // A shared pointer captured here would make the button's own handler keep the button
        // alive.
        Button* raw = b.get();
        b->addTarget(kit::ui::ControlEvent::TouchUpInside,
                     [this, raw](kit::ui::Control&) { speedBtnClick(*raw); });
        m_buttons.push_back(b);
        rightSubview().addSubview(b);
    }
}

void verPlaySpeedOptionView::layoutColumn(const QSizeF& size) {
    const double rowHeight = 48;
    const double contentHeight = 30 + rowHeight * double(m_buttons.size());
    // Five rows and the title need 270 points: a height of 390 starts them at 60, and a low panel
    // stops at 10.
    double y = std::max(10.0, (size.height() - contentHeight) / 2);
    m_titleLabel->setFrame(QRectF(0, y, size.width(), 20));
    y += 30;
    for (const auto& b : m_buttons) {
        b->setFrame(QRectF(0, y, size.width(), rowHeight));
        y += rowHeight;
    }
}

Button* verPlaySpeedOptionView::buttonWithTag(int tag) const {
    for (const auto& b : m_buttons)
        if (b->tag() == tag)
            return b.get();
    return nullptr;
}

void verPlaySpeedOptionView::setModel(model::MediaModelPtr model) {
    m_model = std::move(model);
    initOption();
}

void verPlaySpeedOptionView::setIsShow(bool show) {
    m_isShow = show;
    // Without this, a panel shown again right after a choice would still be closed by that earlier
    // choice.
    if (show)
        cancelPendingClose();
}

void verPlaySpeedOptionView::initOption() {
    // These rates are exact in binary, so comparing with == is reliable. A rate of 1.3 selects
    // 8001 but stays unchanged in the record.
    const double rate = m_model ? m_model->playBackRate : 1.0;
    int chosen = kFirstTag;
    for (int tag = kFirstTag; tag <= kLastTag; ++tag)
        if (rate == speedForTag(tag)) // only an exact rate of the table counts
            chosen = tag;
    for (const auto& b : m_buttons)
        b->setSelected(b->tag() == chosen);
    m_curBtnTag = std::uint64_t(chosen);
}

void verPlaySpeedOptionView::speedBtnClick(Button& sender) {
    const int tag = sender.tag();
    // Before the first initOption the stored tag is 0, which matches no button, so there is
    // nothing to deselect.
    if (Button* previous = buttonWithTag(int(m_curBtnTag)); previous && previous != &sender)
        previous->setSelected(!previous->isSelected());
    // The chosen rate stays selected when it is tapped again.
    sender.setSelected(true);
    m_curBtnTag = std::uint64_t(tag);
    const double speed = speedForTag(tag);
    if (m_model)
        m_model->playBackRate = speed;
    // The delegate may let go of the panel during its call; this reference keeps it alive for
    // closeAfterChoice.
    auto keep = sharedFromThis();
    if (m_delegate)
        m_delegate->verSelectPlaySpeed(speed, m_model);
    closeAfterChoice();
}
