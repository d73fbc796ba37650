// The application's hook at the end of every dismissal of a presented screen, whatever its
// style. A screen left on screen under a prompt (presented over the full screen) is told nothing
// of the prompt's going; what waits for the prompt to go hears it here.
#pragma once

#include <functional>

namespace kit::ui {

// Called after a dismissal has ended, after its completion; it may present or dismiss again.
// Set once at start; an empty function removes it.
void setDismissalHandler(std::function<void()> handler);

} // namespace kit::ui
