// IdleTimer: the switch that keeps the phone's screen from dimming (on while a video plays). A
// desktop window never dims, so this stand-in only records the setting for screens and tests.
#pragma once

namespace kit::ui::IdleTimer {

void setDisabled(bool disabled);
bool isDisabled();
int changeCount(); // how many times the setting changed value

} // namespace kit::ui::IdleTimer
