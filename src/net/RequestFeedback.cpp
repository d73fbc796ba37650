// The logging default of RequestFeedback.
#include "net/RequestFeedback.h"

#include <QDebug>

namespace {
std::shared_ptr<RequestFeedback>& slot() {
    static std::shared_ptr<RequestFeedback> current = std::make_shared<RequestFeedback>();
    return current;
}
} // namespace

void RequestFeedback::showHUD() {
    qDebug() << "[hud] show";
}
void RequestFeedback::dismissHUD() {
    qDebug() << "[hud] dismiss";
}
void RequestFeedback::showToast(const QString& text) {
    qInfo().noquote() << "[toast]" << text;
}

RequestFeedback& RequestFeedback::current() {
    return *slot();
}

void RequestFeedback::setCurrent(std::shared_ptr<RequestFeedback> feedback) {
    slot() = feedback ? std::move(feedback) : std::make_shared<RequestFeedback>();
}
