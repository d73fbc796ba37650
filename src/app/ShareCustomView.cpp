// The share sheet's panel and buttons.
#include "app/ShareCustomView.h"

#include "app/ShareActions.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Screen.h"
#include "util/UIColor.h"
#include "util/UIView.h"

using namespace kit::ui;

// Builds the share sheet: a panel with three round share buttons and a cancel button, docked at
// the foot of the view. The constructor creates the children once, and layoutSubviews works out
// their frames from the current bounds. A share press goes to ShareActions with its type and
// leaves the sheet up, while cancel takes the sheet away through UIView::removeSelf.
ShareCustomView::ShareCustomView(const QRectF& frame) : View(frame) {
    m_panel = View::make<View>();
    m_panel->setBackgroundColor(UIColor::hexString("f2f2f2"));
    addSubview(m_panel);

    struct Entry {
        QString title;
        unsigned type;
        const char* colour;
    };
    const Entry entries[] = {{QStringLiteral("微信好友"), 1, "2dc100"},
                             {QStringLiteral("朋友圈"), 2, "48a52e"},
                             {QStringLiteral("更多"), 4, "ffaa1d"}};
    for (const Entry& entry : entries) {
        auto button = View::make<Button>(QRectF(0, 18, 64, 64));
        button->setTitle(entry.title);
        button->setTitleColor(Qt::white);
        button->setFont(Fonts::system(12));
        button->setBackgroundColor(UIColor::hexString(entry.colour));
        // Half of the 64-wide side, which turns the square button into a circle.
        button->setCornerRadius(32);
        // The handler outlives the entries array, so it captures a copy of the type; a reference
        // to entry would dangle once the constructor returns.
        const unsigned type = entry.type;
        button->addTarget(ControlEvent::TouchUpInside, [type](Control&) {
            ShareActions::shareFromSheet(type); // the sheet stays open
        });
        m_panel->addSubview(button);
        m_shareButtons.push_back(button);
    }
    m_cancelButton = View::make<Button>();
    m_cancelButton->setTitle(QStringLiteral("取消"));
    m_cancelButton->setTitleColor(UIColor::hexString("333333"));
    m_cancelButton->setFont(Fonts::system(16));
    m_cancelButton->setBackgroundColor(Qt::white);
    m_cancelButton->addTarget(ControlEvent::TouchUpInside,
                              [this](Control&) { cancelShareBtnClick(); });
    m_panel->addSubview(m_cancelButton);
    layoutSubviews();
}

// From the bounds of the moment: the window turns while the sheet is open, and the panel then
// docks at the foot of the turned window across its whole width.
void ShareCustomView::layoutSubviews() {
    View::layoutSubviews();
    const QRectF b = bounds();
    // The rows fit in the 170: share buttons from 18 to 82, cancel from 110 to 160.
    const double panelH = 170 + Screen::homeIndicatorHeight();
    m_panel->setFrame(QRectF(0, b.height() - panelH, b.width(), panelH));
    // The 3 has to match the number of entries in the constructor. A width of 390 gives slots of
    // 130, so the buttons start at 33, 163 and 293.
    const double slot = b.width() / 3;
    for (std::size_t i = 0; i < m_shareButtons.size(); ++i)
        m_shareButtons[i]->setFrame(QRectF(double(i) * slot + (slot - 64) / 2, 18, 64, 64));
    m_cancelButton->setFrame(QRectF(0, 110, b.width(), 50));
}

void ShareCustomView::wxShareBtnClick() {
    ShareActions::shareFromSheet(1);
}

void ShareCustomView::friendBtnClick() {
    ShareActions::shareFromSheet(2);
}

void ShareCustomView::fbBtnClick() {
    ShareActions::shareFromSheet(4);
}

void ShareCustomView::cancelShareBtnClick() {
    UIView::removeSelf(*this);
}
