// AlertController: see AlertController.h.
#include "kit/ui/AlertController.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

#include <algorithm>

namespace kit::ui {

namespace {
// Builds an alert or action sheet as a dimmed backdrop around one box of labels and buttons, and
// turns the first tap into one run of its action. loadView() stacks the box from the top down with
// a running y, takes the button order from displayOrder() and leaves the placing to the backdrop.
// Buttons are made from the actions present at that moment, so actions have to be added before the
// view loads.
constexpr double kAlertWidth = 270;
constexpr double kButtonHeight = 44;
constexpr double kTextInset = 16;
const QColor kSeparator(0, 0, 0, 46);

// The dimmed backdrop, which places the box from its own bounds at every layout: a turn while
// the alert shows resizes the backdrop, and the box stays centred (an action sheet: at the foot).
class AlertBackdrop : public View {
public:
    AlertBackdrop(const QRectF& frame, bool sheet) : View(frame), m_sheet(sheet) {}
    // The box must already have its size: layout reads the size from its frame and changes only
    // the position.
    void setBox(ViewPtr box) {
        m_box = std::move(box);
        addSubview(m_box);
        setNeedsLayout();
    }
    void layoutSubviews() override {
        View::layoutSubviews();
        if (!m_box)
            return;
        const QRectF b = bounds();
        const QSizeF size = m_box->frame().size();
        const double x = (b.width() - size.width()) / 2;
        // A sheet's lower edge sits 8 above the home indicator: with a height of 800, an indicator
        // of 34 and a box of 200, y is 558.
        const double y = m_sheet ? b.height() - Screen::homeIndicatorHeight() - 8 - size.height()
                                 : (b.height() - size.height()) / 2;
        m_box->setFrame(QRectF(QPointF(x, y), size));
    }

private:
    bool m_sheet;
    ViewPtr m_box;
};
} // namespace

AlertAction::AlertAction(const QString& title, AlertActionStyle style, Handler handler)
    : m_title(title), m_style(style), m_handler(std::move(handler)) {}

std::shared_ptr<AlertAction> AlertAction::make(const QString& title, AlertActionStyle style,
                                               Handler handler) {
    return std::make_shared<AlertAction>(title, style, std::move(handler));
}

AlertController::AlertController(const QString& title, const QString& message,
                                 AlertControllerStyle style)
    : m_message(message), m_style(style) {
    setTitle(title);
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
}

std::shared_ptr<AlertController> AlertController::make(const QString& title,
                                                       const QString& message,
                                                       AlertControllerStyle style) {
    // tapped() calls shared_from_this(), which needs the controller to be owned by a shared_ptr,
    // as it is here.
    return std::make_shared<AlertController>(title, message, style);
}

void AlertController::addAction(std::shared_ptr<AlertAction> action) {
    // Null is dropped because the loops over m_actions dereference the entries unchecked.
    if (action)
        m_actions.push_back(std::move(action));
}

// Returns indices into m_actions, so each button can still name its action. The first Cancel
// action goes to the left in a two-action alert and to the end otherwise: Cancel, Delete, Save
// gives 1, 2, 0. A further Cancel action keeps its place among the others.
std::vector<int> AlertController::displayOrder() const {
    std::vector<int> order;
    int cancel = -1;
    for (int i = 0; i < int(m_actions.size()); ++i) {
        if (m_actions[i]->style() == AlertActionStyle::Cancel && cancel < 0)
            cancel = i;
        else
            order.push_back(i);
    }
    if (cancel >= 0) {
        const bool sideBySide = m_style == AlertControllerStyle::Alert && m_actions.size() == 2;
        if (sideBySide)
            order.insert(order.begin(), cancel);
        else
            order.push_back(cancel);
    }
    return order;
}

Button* AlertController::buttonForAction(int index) {
    // The buttons are created by loadView(), so without this an early call would find an empty
    // list.
    loadViewIfNeeded();
    return index >= 0 && index < int(m_buttons.size()) ? m_buttons[index].get() : nullptr;
}

void AlertController::loadView() {
    const QRectF screen = Screen::mainBounds();
    const bool sheet = m_style == AlertControllerStyle::ActionSheet;
    auto view = std::make_shared<AlertBackdrop>(screen, sheet);
    view->setBackgroundColor(QColor(0, 0, 0, 102));

    // A sheet is as wide as the upright screen (less its margins) in either orientation.
    const double width = sheet ? std::min(screen.width(), screen.height()) - 16 : kAlertWidth;
    m_box = std::make_shared<View>();
    m_box->setBackgroundColor(QColor(0xf8, 0xf8, 0xf8));
    m_box->setCornerRadius(13);
    m_box->setClipsToBounds(true);

    double y = 0;
    const bool hasText = !title().isEmpty() || !m_message.isEmpty();
    if (hasText) {
        y = 20;
        const double textWidth = width - 2 * kTextInset;
        if (!title().isEmpty()) {
            auto label = std::make_shared<Label>();
            label->setFont(Fonts::systemWithWeight(sheet ? 13 : 17, QFont::DemiBold));
            label->setTextColor(sheet ? QColor(0x8f, 0x8f, 0x8f) : QColor(Qt::black));
            label->setTextAlignment(Qt::AlignHCenter);
            label->setNumberOfLines(0);
            label->setText(title());
            // The width is fixed and the height practically unlimited, so the result is the height
            // of the wrapped text.
            const QSizeF s = label->sizeThatFits(QSizeF(textWidth, 1e6));
            label->setFrame(QRectF(kTextInset, y, textWidth, s.height()));
            m_box->addSubview(label);
            y += s.height() + 3;
        }
        if (!m_message.isEmpty()) {
            auto label = std::make_shared<Label>();
            label->setFont(Fonts::system(13));
            label->setTextAlignment(Qt::AlignHCenter);
            label->setNumberOfLines(0);
            label->setText(m_message);
            const QSizeF s = label->sizeThatFits(QSizeF(textWidth, 1e6));
            label->setFrame(QRectF(kTextInset, y, textWidth, s.height()));
            m_box->addSubview(label);
            y += s.height();
        }
        // The gap of 3 after a title stays even without a message: a title 21 high gives 20 + 21 +
        // 3 + 20 = 64.
        y += 20;
    }

    // Sized beforehand because makeButton() fills the slots in display order but by action index,
    // which is what buttonForAction() looks up.
    m_buttons.assign(m_actions.size(), nullptr);
    const auto order = displayOrder();
    const bool sideBySide = !sheet && order.size() == 2;
    auto makeButton = [this](int index, const QRectF& frame) {
        const auto& action = m_actions[index];
        auto button = std::make_shared<Button>(frame);
        button->setTitle(action->title());
        const bool cancel = action->style() == AlertActionStyle::Cancel;
        button->setFont(cancel ? Fonts::systemWithWeight(17, QFont::DemiBold) : Fonts::system(17));
        button->setTitleColor(action->style() == AlertActionStyle::Destructive
                                  ? QColor(0xff, 0x3b, 0x30)
                                  : QColor(0x00, 0x7a, 0xff));
        button->setTitleColor(QColor(0x8f, 0x8f, 0x8f), ControlState::Disabled);
        button->setEnabled(action->isEnabled());
        // Captures a plain this: the controller holds the button, so a shared pointer back to it
        // would form a cycle and keep both alive.
        button->addTarget(ControlEvent::TouchUpInside, [this, index](Control&) { tapped(index); });
        m_buttons[index] = button;
        m_box->addSubview(button);
    };
    auto separator = [this](const QRectF& r) {
        auto line = std::make_shared<View>(r);
        line->setBackgroundColor(kSeparator);
        m_box->addSubview(line);
    };
    if (sideBySide) {
        separator(QRectF(0, y, width, 0.5));
        makeButton(order[0], QRectF(0, y + 0.5, width / 2, kButtonHeight));
        separator(QRectF(width / 2, y + 0.5, 0.5, kButtonHeight));
        makeButton(order[1], QRectF(width / 2 + 0.5, y + 0.5, width / 2 - 0.5, kButtonHeight));
        y += kButtonHeight + 0.5;
    } else {
        for (int index : order) {
            // Without text y is still 0 at the first button, and no line is drawn along the box's
            // top edge.
            if (y > 0)
                separator(QRectF(0, y, width, 0.5));
            // A sheet's row is 56 high, an alert's 44; the line adds 0.5 to either.
            makeButton(index, QRectF(0, y + 0.5, width, kButtonHeight + (sheet ? 12 : 0)));
            y += kButtonHeight + (sheet ? 12 : 0) + 0.5;
        }
    }
    // The height is known only now. The origin is provisional, as the backdrop moves the box when
    // it lays out.
    m_box->setFrame(QRectF(0, 0, width, y));
    view->setBox(m_box);
    view->layoutIfNeeded();
    setView(view);
}

void AlertController::tapped(int index) {
    // Only the first valid tap counts; another one during the animated dismissal would otherwise
    // run a second action.
    if (m_answered || index < 0 || index >= int(m_actions.size()))
        return;
    m_answered = true;
    auto action = m_actions[index];
    // The closure holds the controller and the action, so both outlive the dismissal until the
    // handler has run.
    auto keep = shared_from_this();
    auto run = [keep, action] { action->run(); };
    // With no presenter there is nothing to dismiss, so the action runs at once.
    if (presentingViewController())
        dismissViewControllerAnimated(true, run);
    else
        run();
}

} // namespace kit::ui
