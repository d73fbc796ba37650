// Block callbacks for buttons (any control): one stored callback per control, run by its
// touch-up-inside (or the events given).
#pragma once

#include "kit/ui/Control.h"

#include <functional>

namespace UIButton {

using Callback = std::function<void(kit::ui::Control& sender)>;

// Stores `callback` on the control (a later call replaces it) and makes the events run
// action(). The control must be owned by a std::shared_ptr, as every view is.
void addAction(kit::ui::Control& button, Callback callback,
               kit::ui::ControlEvent events = kit::ui::ControlEvent::TouchUpInside);
// Runs the stored callback with the control; nothing when none is stored.
void action(kit::ui::Control& button);

} // namespace UIButton
