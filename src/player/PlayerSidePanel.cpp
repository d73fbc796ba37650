// PlayerSidePanel: see PlayerSidePanel.h.
#include "player/PlayerSidePanel.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/Window.h"
#include "util/UIColor.h"

#include <algorithm>

// Builds a dimmed layer from a tap area on the left and a dark content column on the right, and
// closes it by removing it from its superview. A tap gets to dissmissFromSubview() directly,
// closeAfterChoice() through the one-shot timer in m_closeTimer. Both cancel an earlier timer
// first, so at most one close is pending.
PlayerSidePanel::PlayerSidePanel(const QRectF& frame) : kit::ui::View(frame) {
    setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.4));
    m_tapSubview = std::make_shared<kit::ui::View>();
    auto tap = std::make_shared<kit::ui::TapGestureRecognizer>(
        [this](kit::ui::GestureRecognizer&) { tapGesture(); });
    tap->attach(*m_tapSubview);
    addSubview(m_tapSubview);
    m_rightSubview = std::make_shared<kit::ui::View>();
    m_rightSubview->setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.85));
    addSubview(m_rightSubview);
}

PlayerSidePanel::~PlayerSidePanel() {
    cancelPendingClose();
}

void PlayerSidePanel::layoutSubviews() {
    kit::ui::View::layoutSubviews();
    const QSizeF size = bounds().size();
    // A 667-point width puts the column at 337; a 320-point width clamps columnLeft to 0, so the
    // column takes all 320 points and the tap area has no width.
    const double columnLeft = std::max(0.0, size.width() - kColumnWidth);
    m_tapSubview->setFrame(QRectF(0, 0, columnLeft, size.height()));
    m_rightSubview->setFrame(QRectF(columnLeft, 0, size.width() - columnLeft, size.height()));
    layoutColumn(m_rightSubview->bounds().size());
}

void PlayerSidePanel::didMoveToWindow() {
    kit::ui::View::didMoveToWindow();
    if (window())
        kit::ui::installGestures(*window());
}

void PlayerSidePanel::dissmissFromSubview() {
    cancelPendingClose();
    removeFromSuperview();
}

void PlayerSidePanel::closeAfterChoice() {
    cancelPendingClose();
    // The timer must not keep the panel alive. The lock in the callback does so only while the
    // close runs, since removal may drop the last other reference.
    std::weak_ptr<kit::ui::View> weak = weak_from_this();
    m_closeTimer = kit::OneShot::after(kChoiceCloseMs, kit::mainQueue(), [weak] {
        if (auto self = std::static_pointer_cast<PlayerSidePanel>(weak.lock()))
            self->dissmissFromSubview();
    });
}

bool PlayerSidePanel::isClosePending() const {
    return m_closeTimer && m_closeTimer->isPending();
}

void PlayerSidePanel::cancelPendingClose() {
    if (m_closeTimer)
        m_closeTimer->cancel();
    m_closeTimer.reset();
}
