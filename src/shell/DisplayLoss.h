// When the connection to the X server breaks, Qt's X11 layer ends the process with exit() from
// inside the event loop. exit() runs the destructors of static objects while main's objects
// still live and the program's threads (player, downloads, local server, HTTP) still use them,
// which corrupted the heap. Qt warns right before it calls exit(), on the same thread: this watch
// takes that warning and ends the process there itself, after the termination steps (on the
// main thread), with _exit, so no destructor runs under a live program. Everything the program
// stores survives an abrupt end (the database journals, downloads resume), as after a crash.
#pragma once

#include <functional>

class DisplayLossWatch {
public:
    // One at a time in a process. `onLoss` runs on the main thread just before the process ends
    // with status 0; the earlier message handler is kept for every message and comes back when
    // the watch is destroyed.
    explicit DisplayLossWatch(std::function<void()> onLoss);
    ~DisplayLossWatch();
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

    // Whether a message is Qt's word that the display connection is gone.
    static bool isDisplayLost(const char* message);
};
