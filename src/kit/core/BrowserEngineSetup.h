// What the process must settle before the GUI application exists for the browser engine to run
// its pages: shared graphics contexts, and no renderer sandbox for a process running as root
// (the engine's sandbox refuses root, and the pages would never load).
#pragma once

namespace kit {

void prepareBrowserEngine();

} // namespace kit
