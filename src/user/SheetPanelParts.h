// The parts the binding sheet's panels share: the header with its title and the back and close
// buttons, and the thin separators.
#pragma once

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

#include <memory>

namespace SheetPanelParts {

// A 48-point header across `width` in `panel`: a centred title, a back button on the left (when
// `back` is set) and a close button on the right. The buttons are returned through the pointers.
void addHeader(kit::ui::View& panel, double width, const QString& title,
               std::shared_ptr<kit::ui::Button>* back, std::shared_ptr<kit::ui::Button>* close);
// A hairline in "e5e5e5".
std::shared_ptr<kit::ui::View> separator(const QRectF& frame);

} // namespace SheetPanelParts
