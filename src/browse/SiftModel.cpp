// Filter entries and request fields.
#include "browse/SiftModel.h"

#include "model/ReplyValue.h"

// Turns filter data into entry records and finds the request field a row key feeds. A fixed table
// gives the display order and the keys under which an entry's text and value are read. The field
// lookup spells out the same four row keys itself, so a new kind must be added in both places.
const std::array<SiftRowKind, 4>& SiftModel::rowKinds() {
    static const std::array<SiftRowKind, 4> kinds = {{
        {"screen_type", "type_key", "type_val"},
        {"screen_area", "area_key", "area_val"},
        {"screen_year", "year_key", "year_val"},
        {"screen_play", "play_key", "play_val"},
    }};
    return kinds;
}

const SiftRowKind* SiftModel::kindOf(const QString& rowKey) {
    for (const SiftRowKind& kind : rowKinds())
        if (kind.rowKey == rowKey)
            return &kind;
    return nullptr;
}

std::shared_ptr<SiftModel> SiftModel::initWithDic(const QJsonObject& dic, const QString& subTitle) {
    auto m = std::make_shared<SiftModel>();
    m->subTitle = subTitle;
    if (const SiftRowKind* kind = kindOf(subTitle)) {
        m->title = model::ReplyValue::text(dic, kind->textKey);
        m->value = model::ReplyValue::text(dic, kind->valueKey);
    }
    return m;
}

// The pointer leads into this object, so writing through it changes the next parameters() result.
QString* SiftConditionModel::fieldFor(const QString& rowKey) {
    if (rowKey == QLatin1String("screen_area"))
        return &area_val;
    if (rowKey == QLatin1String("screen_type"))
        return &type_val;
    if (rowKey == QLatin1String("screen_year"))
        return &year_val;
    if (rowKey == QLatin1String("screen_play"))
        return &play_val;
    return nullptr;
}
