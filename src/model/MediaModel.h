// One title (film, series or show) as every screen sees it, and the factories that build it from
// the items of the backend's replies, one per reply shape.
#pragma once

#include "model/CollectionModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

namespace model {

// A plain record: fields are public and writing one only stores the value. Text fields hold no
// value (a null QString) until set. Records are shared (std::shared_ptr) because screens fill
// state fields on the record that several lists show.
struct MediaModel {
    QString vod_name;
    QString vod_letters;
    QString vod_keywords;
    QString vod_dozozi_name; // grade text of the outside rating service
    QString vod_content;     // synopsis
    QString vod_director;
    QString vod_area;
    QString vod_actor;
    QString vod_pic; // cover image URL
    QString vod_title;
    QString vod_year;
    QString vod_addtime;
    QString vod_hits;
    QString vod_reurl;
    QString vod_id;  // the key of every play, favourite, history and comment request
    QString edit_id; // id of the user's own favourite or history record for this title
    std::vector<CollectionModelPtr> play_urls;
    QJsonArray playURL;
    QString vod_scroe;   // score text
    QString update_info; // derived update text; "0000" means there is none
    QJsonArray recommen; // the play reply's "recommenData", raw
    bool is_collect = false;
    bool is_lengthMax = false;
    QString history_zizi; // play URL stored in a server history item
    QString play_index;   // title of the play entry last watched or now playing
    qint64 nowTime = 0;
    qint64 totalTime = 0;
    QString play_progress;
    QString uLoginAdStr;
    QString uVipAdStr;
    bool isHavePlayingAd = false;
    bool isSelect = false;
    bool isEdit = false;
    QString cid; // category id
    QString pid; // id of the home column the title was reached from
    QString vod_sub_title;
    double playBackRate = 0;
    qint64 scalMode = 0;
    quint64 historyPalySeconds = 0; // last locally saved position, to resume from
    bool hasAd = false;
    bool hasSpecial = false;
    QString totalCount; // number of episodes
    QString mediaType;  // kind of title ("t_id")
    bool isEnd = false;
    bool isMediaUserCardInfo = false;

    // Factories, one per reply shape. Each returns a new record.
    static std::shared_ptr<MediaModel> mediaModelWithDic(const QJsonObject& dic); // search results
    static std::shared_ptr<MediaModel> playModelWithDic(const QJsonObject& dic);  // play reply
    static std::shared_ptr<MediaModel> mediaListModelWithDic(const QJsonObject& dic);
    static std::shared_ptr<MediaModel> mediaSiftListModelWithDic(const QJsonObject& dic);
    static std::shared_ptr<MediaModel> mediaListHorModelWithDic(const QJsonObject& dic);
    static std::shared_ptr<MediaModel> mediaIndexPopluarsWithDic(const QJsonObject& dic);
    static std::shared_ptr<MediaModel> mediaIndexPopluars2019WithDic(const QJsonObject& dic);
    static std::shared_ptr<MediaModel> mediaHistroyListWithDic(const QJsonObject& dic);
    static std::shared_ptr<MediaModel> mediaCollectionListWithDic(const QJsonObject& dic);
    static std::shared_ptr<MediaModel> mediaCardInfoWithDic(const QJsonObject& dic);
    static std::shared_ptr<MediaModel> mediaVcInfoWithDic(const QJsonObject& dic);

    // The update text of a "vod_continu" value. `searchRule` selects the search results' length
    // rule, otherwise the lists' rule; `mediaTypeReading` is the integer reading of the kind.
    static QString updateInfo(const QJsonValue& vodContinu, bool searchRule,
                              qint64 mediaTypeReading, bool isEnd);
};

using MediaModelPtr = std::shared_ptr<MediaModel>;

} // namespace model
