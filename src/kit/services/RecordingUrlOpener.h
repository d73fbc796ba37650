// A URL opener for tests: records what was opened and answers as the test says.
#pragma once

#include "kit/services/UrlOpener.h"

#include <vector>

namespace kit {

class RecordingUrlOpener : public UrlOpener {
public:
    bool canOpenURL(const QUrl& url) const override {
        return url == settingsUrl() ? settingsOpenable : isWebUrl(url);
    }
    void openURL(const QUrl& url, Completion completion) override {
        opened.push_back(url);
        if (completion)
            completion(isWebUrl(url) || url == settingsUrl() ? succeed : false);
    }

    bool settingsOpenable = true;
    bool succeed = true;
    std::vector<QUrl> opened;
};

} // namespace kit
