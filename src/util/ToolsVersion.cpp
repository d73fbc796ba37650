// Tools: this build's version texts, the newer-version test, the latest-version check and the
// analytics event.
#include "util/Tools.h"

#include "kit/services/AnalyticsService.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/ToolsHooks.h"

#include <QJsonValue>
#include <QStringList>

namespace {
// Leading digits of a text as a number; 0 when it has none.
std::int64_t leadingInteger(const QString& text) {
    std::int64_t value = 0;
    for (QChar c : text) {
        if (!c.isDigit())
            break;
        value = value * 10 + c.digitValue();
    }
    return value;
}
} // namespace

QString Tools::getCurVersionString() {
    return QStringLiteral("1.3.9");
}

QString Tools::getCurBuildVersion() {
    return QStringLiteral("03");
}

std::int64_t Tools::getCurVersionCode() {
    return leadingInteger(getCurVersionString().remove('.') + getCurBuildVersion());
}

bool Tools::isNewerVersion(const QString& versions) {
    const QString text = versions.trimmed();
    if (!text.contains('.'))
        return leadingInteger(text) > getCurVersionCode();
    // Removing the dots and comparing with the version code ("1.4.0" as 140 against 13903)
    // could never find a newer version; compare the parts with this build's full version
    // ("1.3.9.03"), a missing part reading 0.
    const QStringList theirs = text.split('.');
    const QStringList ours = (getCurVersionString() + '.' + getCurBuildVersion()).split('.');
    for (int i = 0; i < std::max(theirs.size(), ours.size()); ++i) {
        std::int64_t a = i < theirs.size() ? leadingInteger(theirs[i]) : 0;
        std::int64_t b = i < ours.size() ? leadingInteger(ours[i]) : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

void Tools::getVersion() {
    QZRequestManager::manger().getLatestVersionSuccess(
        [](const QJsonObject& reply) { handleLatestVersionReply(reply); },
        [](const kit::HttpError&) {});
}

bool Tools::handleLatestVersionReply(const QJsonObject& reply) {
    if (!model::ReplyValue::isSuccess(reply))
        return false;
    const QJsonObject ios = reply.value("data").toObject().value("iOS").toObject();
    const QJsonValue versions = ios.value("versions");
    const QString text = versions.isString() ? versions.toString()
                                             : QString::number(versions.toVariant().toLongLong());
    if (!isNewerVersion(text))
        return false;
    ToolsHooks::current()->alertVersionAlertViewWithDataDic(ios);
    return true;
}

void Tools::setEventWithId(const QString& eventId, const QString& title) {
    if (title.isEmpty())
        kit::AnalyticsService::shared().event(eventId);
    else
        kit::AnalyticsService::shared().event(eventId, QJsonObject{{"label", title}});
}
