// Building a topic from a reply item.
#include "model/SpecialModel.h"

#include "model/ReplyValue.h"

namespace model {

// Builds a new topic with its texts read through ReplyValue::text(), so an absent key leaves
// "(null)" in the field, not an empty text; collectId and isCollect are not read and keep their
// defaults.
std::shared_ptr<SpecialModel> SpecialModel::initModelWithDic(const QJsonObject& dic) {
    namespace RV = ReplyValue;
    auto m = std::make_shared<SpecialModel>();
    m->specialId = RV::text(dic, "id");
    m->specialTitle = RV::text(dic, "zt_title");
    m->specialIcon = RV::text(dic, "zt_f_pic");
    m->specialPic = RV::text(dic, "zt_pic");
    m->specialContent = RV::text(dic, "zt_content");
    m->specialMediaCount = RV::text(dic, "zt_num");
    m->specialDetail = RV::text(dic, "zt_detail");
    m->tag = RV::text(dic, "tag");
    return m;
}

} // namespace model
