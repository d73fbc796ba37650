// Building a catalogue section and its row height.
#include "model/HomeChildCellModel.h"

#include "model/ReplyValue.h"
#include "model/ScreenWidth.h"

#include <QJsonArray>

namespace model {

namespace {

// The gold column (page 7) has its own card geometry.
constexpr qint64 kGoldPage = 7;

} // namespace

std::shared_ptr<HomeChildCellModel>
HomeChildCellModel::initChildCellModelwithDic(const QJsonObject& dic) {
    return initChildCellModelwithDic(dic, mainScreenWidth());
}

std::shared_ptr<HomeChildCellModel>
HomeChildCellModel::initChildCellModelwithDic(const QJsonObject& dic, double W) {
    namespace RV = ReplyValue;
    auto m = std::make_shared<HomeChildCellModel>();
    m->title = RV::rawText(dic, "title");
    const qint64 parent = RV::integer(dic, "parent_id");
    m->isHor = parent > 0;
    m->hasAd = RV::flag(dic, "is_ad");
    m->show_id = RV::rawText(dic, "show_id");
    m->tag = RV::rawText(dic, "tag");
    m->pid = RV::rawText(dic, "pid");
    m->parent_id = quint64(parent);
    m->ad_info = dic.value("ad_info").toObject();
    m->type_pic = RV::rawText(dic, "type_pic");
    const QJsonArray list = dic.value("list").toArray(); // null, absent or not a list: none
    const qint64 c = RV::integer(dic, "cateIndex");

    // The items follow the layout: horizontal cards only for a positive parent id, so that a
    // negative one does not build card items for a grid.
    for (const QJsonValue& item : list) {
        m->dataArray.push_back(m->isHor ? MediaModel::mediaListHorModelWithDic(item.toObject())
                                        : MediaModel::mediaListModelWithDic(item.toObject()));
    }

    const qint64 n = list.size();
    qint64 rows = 0;
    double height = 0;
    if (m->isHor) {
        rows = (n + 1) / 2;
        const double block = c == kGoldPage ? ((W - 36) * 0.5 / 170 * 95.19999694824219) + 41
                                            : ((W - 3) * 0.5 / 186 * 105) + 18 + 15 + 8 + 13 + 8;
        // Two card rows whenever there is at least one card.
        height = (rows > 0 ? 2 : 0) * block + 51;
        if (m->hasAd)
            height += 87;
    } else {
        rows = (n + 2) / 3;
        const double block = c == kGoldPage ? ((W - 48) / 3 / 123 * 190) + 56
                                            : ((W - 6) / 3 / 123 * 190) + 10 + 36 + 10;
        height = double(rows) * block + 51;
    }
    m->childCellLines = quint64(rows);
    m->cellHeight = float(height);
    m->cateIndex = quint64(c);
    return m;
}

} // namespace model
