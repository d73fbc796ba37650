// How the API client shows its progress indicator and toasts. The kit's toast and indicator
// come with the view kit; the application installs its own (every operation is pure, so it
// cannot leave one out); until then a logging one serves. Call on the main thread.
#pragma once

#include <QString>

#include <memory>

class RequestFeedback {
public:
    virtual ~RequestFeedback() = default;
    virtual void showHUD() = 0;
    virtual void dismissHUD() = 0;
    virtual void showToast(const QString& text) = 0;

    static RequestFeedback& current();
    // Installs `feedback` (nullptr restores the logging default).
    static void setCurrent(std::shared_ptr<RequestFeedback> feedback);
};
