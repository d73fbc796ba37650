// The advertising store operations the application controller starts among its first requests,
// as hooks the advertising store sets at start. An unset hook does nothing.
#pragma once

#include <functional>

struct AdvertisingHooks {
    std::function<void()> getMediaPlatBottomAdData; // the play screen's bottom strip
    std::function<void()> getCacheTopAdData;        // the download page's header
};
