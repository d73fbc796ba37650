// The binding sheet's shared panel parts.
#include "user/SheetPanelParts.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/Resources.h"
#include "util/UIColor.h"

using namespace kit::ui;

namespace SheetPanelParts {

// Builds a panel's top strip from a title, up to two buttons and a line, and hands the buttons
// back so that the caller can attach actions, as none are attached here. The bottom line comes
// from separator, so lines made through it share one colour.
void addHeader(View& panel, double width, const QString& title, std::shared_ptr<Button>* back,
               std::shared_ptr<Button>* close) {
    // Leaving 48 points free on both sides keeps the title centred even without a back button: a
    // width of 375 gives a label 279 wide.
    auto label = std::make_shared<Label>(QRectF(48, 0, width - 96, 48));
    label->setText(title);
    label->setTextAlignment(Qt::AlignHCenter);
    label->setFont(Fonts::named("PingFangSC-Medium", 16));
    label->setTextColor(UIColor::hexString("333333"));
    panel.addSubview(label);
    if (back) {
        *back = std::make_shared<Button>(QRectF(0, 0, 48, 48));
        (*back)->setImage(Resources::image("ic_nav_back_new"));
        panel.addSubview(*back);
    }
    *close = std::make_shared<Button>(QRectF(width - 48, 0, 48, 48));
    (*close)->setImage(Resources::image("ic_panel_close"));
    panel.addSubview(*close);
    panel.addSubview(separator(QRectF(0, 48, width, 0.5)));
}

std::shared_ptr<View> separator(const QRectF& frame) {
    auto line = std::make_shared<View>(frame);
    line->setBackgroundColor(UIColor::hexString("e5e5e5"));
    return line;
}

} // namespace SheetPanelParts
