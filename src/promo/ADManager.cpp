// The advertising store: persisted records, the end-time rule and the fetches.
#include "promo/ADManager.h"

#include "app/AdvertisingHooks.h"
#include "app/VazAvaVud.h"
#include "kit/core/Settings.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/Tools.h"

#include <QJsonArray>

namespace {

const QString kCacheTopKey = QStringLiteral("CacheIndexTopAdData");
const QString kBottomKey = QStringLiteral("MediaPlayBottomAdData");

// The settings refuse a null anywhere, and a keyed read treats a null as missing anyway: nulls
// leave the record before it is stored, so one null field never keeps a record from being kept.
QJsonValue withoutNulls(const QJsonValue& value) {
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it)
            if (!it.value().isNull())
                out.insert(it.key(), withoutNulls(it.value()));
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : value.toArray())
            if (!item.isNull())
                out.append(withoutNulls(item));
        return out;
    }
    return value;
}

void store(QJsonValue& slot, const QString& key, const QJsonValue& record) {
    slot = withoutNulls(record);
    if (record.isUndefined() || record.isNull())
        kit::Settings::standard().remove(key);
    else
        kit::Settings::standard().setReplyValue(key, slot); // one too large is not kept
}

// The stored record when its end time is still ahead (or this very second).
QJsonObject validRecord(QJsonValue& slot, const QString& key) {
    slot = kit::Settings::standard().value(key);
    if (!slot.isObject())
        return {};
    const qint64 endTime = model::ReplyValue::integer(slot.toObject(), QStringLiteral("end_time"));
    if (endTime >= Tools::getNowTimestamp())
        return slot.toObject();
    return {};
}

bool isOk(const QJsonObject& reply) {
    return model::ReplyValue::integer(reply, QStringLiteral("code")) == 200;
}

} // namespace

ADManager& ADManager::manager() {
    static ADManager instance;
    return instance;
}

void ADManager::getCacheTopAdData() {
    QZRequestManager::manger().getCacheIndexTopAdSuccess(
        [](const QJsonObject& reply) {
            if (isOk(reply))
                manager().setCacheIndexTopAdDic(reply.value(QStringLiteral("data")));
        },
        [](const kit::HttpError&) {});
}

void ADManager::getMediaPlatBottomAdData() {
    QZRequestManager::manger().getMediaPlayBottomAd(
        [](const QJsonObject& reply) {
            if (isOk(reply))
                manager().setMediaPlayBottomAdDic(reply.value(QStringLiteral("data")));
        },
        [](const kit::HttpError&) {});
}

QJsonObject ADManager::cacheIndexTopAdDic() {
    QJsonObject record = validRecord(m_cacheIndexTopAdDic, kCacheTopKey);
    if (record.isEmpty())
        getCacheTopAdData();
    return record;
}

QJsonObject ADManager::mediaPlayBottomAdDic() {
    QJsonObject record = validRecord(m_mediaPlayBottomAdDic, kBottomKey);
    if (record.isEmpty())
        getMediaPlatBottomAdData();
    return record;
}

void ADManager::setCacheIndexTopAdDic(const QJsonValue& record) {
    store(m_cacheIndexTopAdDic, kCacheTopKey, record);
}

void ADManager::setMediaPlayBottomAdDic(const QJsonValue& record) {
    store(m_mediaPlayBottomAdDic, kBottomKey, record);
}

void ADManager::installAdvertisingHooks() {
    AdvertisingHooks hooks;
    hooks.getMediaPlatBottomAdData = [] { manager().getMediaPlatBottomAdData(); };
    hooks.getCacheTopAdData = [] { manager().getCacheTopAdData(); };
    VazAvaVud::defaultObj().setAdvertisingHooks(std::move(hooks));
}
