// QZSlider: the player's position sliders (the video's and the casting overlay's). A slider of
// its own class so that the player's touch filter can refuse touches that start on one.
#pragma once

#include "kit/ui/Slider.h"

class QZSlider : public kit::ui::Slider {
public:
    using kit::ui::Slider::Slider;
};
