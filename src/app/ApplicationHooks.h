// Connects the layers that sit below the application controller to it at start: the helpers'
// hooks, the API client's progress indicator and toasts, the web-page screens, the download manager's view of the
// controller and the controller's calls into the download manager.
#pragma once

// Installs every hook; called once by the launch before the controller restores its data.
void installApplicationHooks();
