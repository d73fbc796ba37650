// Building an episode entry from a reply item.
#include "model/CollectionModel.h"

#include "model/ReplyValue.h"

namespace model {

std::shared_ptr<CollectionModel> CollectionModel::initWithDic(const QJsonObject& dic) {
    auto entry = std::make_shared<CollectionModel>();
    entry->title = ReplyValue::rawText(dic, "vod_key");
    entry->url = ReplyValue::rawText(dic, "vod_play");
    entry->downUrl = ReplyValue::rawText(dic, "vod_down");
    return entry;
}

} // namespace model
