// ADManager: the application-wide store of the two advertising records the backend hands out
// apart from the player's own: the downloads home screen's header and the casting strip. Each
// record lives in the persisted settings; a read reloads it from there and answers it only while
// its "end_time" has not passed, otherwise it answers nothing and starts a fresh fetch, so the
// next caller gets the new record. Main thread only.
#pragma once

#include <QJsonObject>
#include <QJsonValue>

class ADManager {
public:
    static ADManager& manager();

    // Fetch the records ("/App/Index/cacheInfo", "/App/Index/screenYInfo"): a reply with code
    // 200 stores its "data" (none removes the record); other codes and failures keep it.
    void getCacheTopAdData();
    void getMediaPlatBottomAdData();

    // The valid record, or an empty object after starting a fetch.
    QJsonObject cacheIndexTopAdDic();
    QJsonObject mediaPlayBottomAdDic();

    // Keeps `record` in memory and in the settings; an undefined value removes the key.
    void setCacheIndexTopAdDic(const QJsonValue& record);
    void setMediaPlayBottomAdDic(const QJsonValue& record);

    // Makes these fetches the controller's first-request advertising hooks.
    static void installAdvertisingHooks();

private:
    ADManager() = default;
    QJsonValue m_cacheIndexTopAdDic;
    QJsonValue m_mediaPlayBottomAdDic;
};
