// The title record's factories and its update text.
#include "model/MediaModel.h"

#include "model/ReplyValue.h"

namespace model {

namespace RV = ReplyValue;

namespace {

// Search accepts only certain text lengths in updateInfo, while List gives every non-empty length
// a label.
enum class Rule { Search, List };

// Reads m.isEnd, so the caller must set that flag first. The kind is taken from "t_id" again as an
// integer, not parsed back from m.mediaType.
void setUpdateInfo(MediaModel& m, const QJsonObject& dic, Rule rule) {
    m.update_info = MediaModel::updateInfo(RV::raw(dic, "vod_continu"), rule == Rule::Search,
                                           RV::integer(RV::raw(dic, "t_id")), m.isEnd);
}

// The tail shared by the list factories: end flag, episode count and kind kept as given, the
// category id copied from the kind, then the update text by the lists' rule.
void readListTail(MediaModel& m, const QJsonObject& dic) {
    // Must come before setUpdateInfo below, which picks the finished wording from this flag. With
    // the default false, a finished series would still read as being updated.
    m.isEnd = RV::flag(dic, "is_end");
    m.totalCount = RV::rawText(dic, "d_total");
    m.mediaType = RV::rawText(dic, "t_id");
    m.cid = m.mediaType;
    setUpdateInfo(m, dic, Rule::List);
}

// Both list shapes share this body. Without withPid the record's pid stays a null QString, even if
// the item carries a "pid" key.
MediaModelPtr listModel(const QJsonObject& dic, bool withPid) {
    auto m = std::make_shared<MediaModel>();
    m->vod_name = RV::text(dic, "vod_name");
    m->vod_dozozi_name = RV::text(dic, "vod_dozozi_name");
    m->vod_area = RV::text(dic, "vod_area");
    m->vod_pic = RV::text(dic, "vod_pic");
    m->vod_id = RV::text(dic, "vod_id");
    m->vod_scroe = RV::text(dic, "vod_scroe");
    if (withPid)
        m->pid = RV::text(dic, "pid");
    readListTail(*m, dic);
    return m;
}

// Fills four text fields and the card flag. readListTail is not run, so update_info stays null
// here and is not the "0000" marker.
MediaModelPtr cardModel(const QJsonObject& dic, bool card) {
    auto m = std::make_shared<MediaModel>();
    m->vod_name = RV::text(dic, "vod_name");
    m->vod_pic = RV::text(dic, "vod_pic");
    m->vod_id = RV::text(dic, "vod_id");
    m->vod_scroe = RV::text(dic, "vod_scroe");
    m->isMediaUserCardInfo = card;
    return m;
}

} // namespace

// Turns the episode value into display text in three steps: the zero check, the label by text
// length, then the finished wording, which overrides the label. The result is a null QString when
// no step applies.
QString MediaModel::updateInfo(const QJsonValue& vodContinu, bool searchRule,
                               qint64 mediaTypeReading, bool isEnd) {
    // The zero check comes before everything else, so a finished title whose value reads as 0
    // still gives "0000" and not a total.
    const qint64 n = RV::integer(vodContinu);
    if (n == 0)
        return QStringLiteral("0000");
    // A numeric value is counted by the length of its decimal text.
    const QString c = RV::text(vodContinu);
    const qsizetype len = c.size();
    QString result;
    // Under the search rule "20240105" (8 characters) gives "更新至20240105期" and "12" gives
    // "更新至12集". Lengths of 4 to 7, or above 8, get no label at this step.
    if (searchRule) {
        if (len == 8)
            result = QStringLiteral("更新至%1期").arg(c);
        else if (len >= 1 && len <= 3)
            result = QStringLiteral("更新至%1集").arg(c);
    } else {
        // The lists' rule has no gaps: "1024" gives "更新至1024集", where the search rule leaves it
        // blank, and any text of five or more characters takes the 期 form.
        if (len >= 5)
            result = QStringLiteral("更新至%1期").arg(c);
        else if (len >= 1)
            result = QStringLiteral("更新至%1集").arg(c);
    }
    // Runs last so that it replaces the label chosen above. For kind 2, ended, "40" becomes "全40集"
    // instead of "更新至40集"; it also fills lengths the search rule left blank. Other kinds keep the
    // running label even when ended.
    if ((mediaTypeReading == 2 || mediaTypeReading == 4) && isEnd)
        result = QStringLiteral("全%1集").arg(c);
    return result;
}

// The one factory here that uses the search rule. It does not go through readListTail, which would
// apply the lists' rule.
MediaModelPtr MediaModel::mediaModelWithDic(const QJsonObject& dic) {
    auto m = std::make_shared<MediaModel>();
    m->vod_name = RV::text(dic, "vod_name");
    m->vod_dozozi_name = RV::text(dic, "vod_dozozi_name");
    m->vod_scroe = RV::text(dic, "vod_scroe");
    m->vod_director = RV::text(dic, "vod_director");
    m->vod_area = RV::text(dic, "vod_area");
    m->vod_actor = RV::text(dic, "vod_actor");
    m->vod_pic = RV::text(dic, "vod_pic");
    m->vod_addtime = RV::text(dic, "vod_addtime");
    m->vod_id = RV::text(dic, "vod_id");
    m->vod_year = RV::text(dic, "vod_year");
    m->is_collect = RV::flag(dic, "is_collect");
    // The user's own favourite record has its own key in this reply; the history and collection
    // factories take edit_id from "id" instead.
    m->edit_id = RV::rawText(dic, "collect_id");
    m->isEnd = RV::flag(dic, "is_end");
    m->totalCount = RV::text(dic, "d_total");
    m->mediaType = RV::text(dic, "t_id");
    m->cid = m->mediaType;
    setUpdateInfo(*m, dic, Rule::Search);
    return m;
}

// Does not set isEnd, mediaType or update_info, so a record built here keeps their defaults. Code
// that needs them must take them from a list or search record.
MediaModelPtr MediaModel::playModelWithDic(const QJsonObject& dic) {
    auto m = std::make_shared<MediaModel>();
    // The field's default is 0, so normal speed has to be set explicitly.
    m->playBackRate = 1.0;
    m->scalMode = 0;
    m->vod_name = RV::text(dic, "vod_name");
    m->vod_dozozi_name = RV::text(dic, "vod_dozozi_name");
    m->vod_content = RV::text(dic, "vod_use_content");
    m->vod_actor = RV::text(dic, "vod_actor");
    m->vod_director = RV::text(dic, "vod_director");
    m->vod_area = RV::text(dic, "vod_area");
    m->vod_year = RV::text(dic, "vod_year");
    m->vod_addtime = RV::text(dic, "vod_addtime");
    m->vod_id = RV::text(dic, "vod_id");
    // A missing key or a value that is not an array converts to an empty array, which leaves
    // play_urls empty.
    const QJsonArray urls = dic.value("vod_urlArr").toArray();
    m->play_urls.reserve(urls.size());
    // Every element yields an entry, even one that is not an object, so positions in play_urls
    // match positions in the reply.
    for (const QJsonValue& entry : urls)
        m->play_urls.push_back(CollectionModel::initWithDic(entry.toObject()));
    m->vod_scroe = RV::text(dic, "vod_scroe");
    m->recommen = dic.value("recommenData").toArray();
    // The category has its own key in this reply; the list and search factories copy it from the
    // kind.
    m->cid = RV::rawText(dic, "cid");
    return m;
}

MediaModelPtr MediaModel::mediaListModelWithDic(const QJsonObject& dic) {
    return listModel(dic, true);
}

MediaModelPtr MediaModel::mediaSiftListModelWithDic(const QJsonObject& dic) {
    return listModel(dic, false);
}

// This shape names its fields differently: name and picture come from "c_name" and "c_pic", and
// "vod_dozozi_score" goes into vod_scroe, not vod_dozozi_name.
MediaModelPtr MediaModel::mediaListHorModelWithDic(const QJsonObject& dic) {
    auto m = std::make_shared<MediaModel>();
    m->vod_name = RV::text(dic, "c_name");
    m->vod_pic = RV::text(dic, "c_pic");
    m->vod_id = RV::text(dic, "vod_id");
    m->vod_sub_title = RV::text(dic, "cf_name");
    m->vod_scroe = RV::text(dic, "vod_dozozi_score");
    m->pid = RV::text(dic, "pid");
    readListTail(*m, dic);
    return m;
}

// Name and score come from "d_name" and "d_score"; the 2019 variant below reads "vod_name" and
// "vod_scroe".
MediaModelPtr MediaModel::mediaIndexPopluarsWithDic(const QJsonObject& dic) {
    auto m = std::make_shared<MediaModel>();
    m->vod_name = RV::text(dic, "d_name");
    m->vod_pic = RV::text(dic, "vod_pic");
    m->vod_id = RV::text(dic, "vod_id");
    m->vod_scroe = RV::text(dic, "d_score");
    m->pid = RV::text(dic, "pid");
    readListTail(*m, dic);
    return m;
}

MediaModelPtr MediaModel::mediaIndexPopluars2019WithDic(const QJsonObject& dic) {
    auto m = std::make_shared<MediaModel>();
    m->vod_name = RV::text(dic, "vod_name");
    m->vod_pic = RV::text(dic, "vod_pic");
    m->vod_id = RV::text(dic, "vod_id");
    m->vod_scroe = RV::text(dic, "vod_scroe");
    m->pid = RV::text(dic, "pid");
    readListTail(*m, dic);
    return m;
}

// Keeps two ids apart: vod_id names the title, while edit_id, from "id", names the history record
// itself. No update text is built.
MediaModelPtr MediaModel::mediaHistroyListWithDic(const QJsonObject& dic) {
    auto m = std::make_shared<MediaModel>();
    m->vod_name = RV::text(dic, "vod_name");
    m->vod_pic = RV::text(dic, "vod_pic");
    m->vod_id = RV::text(dic, "vod_id");
    m->history_zizi = RV::text(dic, "play_url");
    m->play_progress = RV::text(dic, "play_degree");
    m->nowTime = RV::integer(dic, "nowtime");
    m->totalTime = RV::integer(dic, "totaltime");
    m->play_index = RV::text(dic, "play_title");
    m->edit_id = RV::text(dic, "id");
    return m;
}

// As in the history list, "id" goes to edit_id and must not be confused with the title's vod_id.
MediaModelPtr MediaModel::mediaCollectionListWithDic(const QJsonObject& dic) {
    auto m = std::make_shared<MediaModel>();
    m->vod_name = RV::text(dic, "vod_name");
    m->vod_pic = RV::text(dic, "vod_pic");
    m->vod_id = RV::text(dic, "vod_id");
    m->edit_id = RV::text(dic, "id");
    return m;
}

MediaModelPtr MediaModel::mediaCardInfoWithDic(const QJsonObject& dic) {
    return cardModel(dic, true);
}
MediaModelPtr MediaModel::mediaVcInfoWithDic(const QJsonObject& dic) {
    return cardModel(dic, false);
}

} // namespace model
