// The logging default of RequestFeedback.
#include "net/RequestFeedback.h"

#include <QDebug>

namespace {
// Turns indicator and toast requests into Qt log lines, the indicator at debug level and toasts at
// info level. A holder built on first use owns the current object, which setCurrent replaces.
class LoggingRequestFeedback final : public RequestFeedback {
public:
    void showHUD() override { qDebug() << "[hud] show"; }
    void dismissHUD() override { qDebug() << "[hud] dismiss"; }
    void showToast(const QString& text) override { qInfo().noquote() << "[toast]" << text; }
};

std::shared_ptr<RequestFeedback>& slot() {
    static std::shared_ptr<RequestFeedback> current = std::make_shared<LoggingRequestFeedback>();
    return current;
}
} // namespace

// Do not keep the reference: setCurrent may release the object behind it.
RequestFeedback& RequestFeedback::current() {
    return *slot();
}

void RequestFeedback::setCurrent(std::shared_ptr<RequestFeedback> feedback) {
    slot() = feedback ? std::move(feedback) : std::make_shared<LoggingRequestFeedback>();
}
