// The hooks the models and the local store ask for, which only the application can answer:
// the screen width of the section models' row heights, and the download manager and progress
// indicator that clearing the caches reaches.
#pragma once

// Installs them; part of the launch's set-up (installApplicationHooks).
void installModelStoreHooks();
// True when every one of them is installed.
bool modelStoreHooksInstalled();
