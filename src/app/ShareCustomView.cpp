// The share sheet's panel and buttons.
#include "app/ShareCustomView.h"

#include "app/ShareActions.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Screen.h"
#include "util/UIColor.h"
#include "util/UIView.h"

using namespace kit::ui;

ShareCustomView::ShareCustomView(const QRectF& frame) : View(frame) {
    const double w = frame.width();
    const double panelH = 170 + Screen::homeIndicatorHeight();
    m_panel = View::make<View>(QRectF(0, frame.height() - panelH, w, panelH));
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
    const double slot = w / 3;
    for (int i = 0; i < 3; ++i) {
        auto button = View::make<Button>(QRectF(i * slot + (slot - 64) / 2, 18, 64, 64));
        button->setTitle(entries[i].title);
        button->setTitleColor(Qt::white);
        button->setFont(Fonts::system(12));
        button->setBackgroundColor(UIColor::hexString(entries[i].colour));
        button->setCornerRadius(32);
        const unsigned type = entries[i].type;
        button->addTarget(ControlEvent::TouchUpInside, [this, type](Control&) {
            ShareActions::shareFromSheet(type); // the sheet stays open
        });
        m_panel->addSubview(button);
        m_shareButtons.push_back(button);
    }
    m_cancelButton = View::make<Button>(QRectF(0, 110, w, 50));
    m_cancelButton->setTitle(QStringLiteral("取消"));
    m_cancelButton->setTitleColor(UIColor::hexString("333333"));
    m_cancelButton->setFont(Fonts::system(16));
    m_cancelButton->setBackgroundColor(Qt::white);
    m_cancelButton->addTarget(ControlEvent::TouchUpInside,
                              [this](Control&) { cancelShareBtnClick(); });
    m_panel->addSubview(m_cancelButton);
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
