// How the API client shows its progress indicator and toasts. The kit's toast and indicator
// come with the view kit; until the application installs its own, the default logs. Call on
// the main thread.
#pragma once

#include <QString>

#include <memory>

class RequestFeedback {
public:
    virtual ~RequestFeedback() = default;
    virtual void showHUD();
    virtual void dismissHUD();
    virtual void showToast(const QString& text);

    static RequestFeedback& current();
    // Installs `feedback` (nullptr restores the logging default).
    static void setCurrent(std::shared_ptr<RequestFeedback> feedback);
};
