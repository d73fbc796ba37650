// The payload of an API reply after decryption: the fuzzed bytes are encrypted with the
// configured key and vector and sent in a well-formed envelope, so that the envelope opens and
// the models built from payloads (titles, users, sections, topics, collections) read them.
#include "FuzzSupport.h"
#include "model/CollectionModel.h"
#include "model/HomeChildCellModel.h"
#include "model/MediaModel.h"
#include "model/MediaUserModel.h"
#include "model/SpecialModel.h"
#include "model/UserModel.h"
#include "net/NetConfig.h"
#include "net/PayloadCipher.h"
#include "net/QZRequestManager.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

void buildModels(const QJsonObject& dic) {
    using model::MediaModel;
    (void)MediaModel::mediaModelWithDic(dic);
    (void)MediaModel::playModelWithDic(dic);
    (void)MediaModel::mediaListModelWithDic(dic);
    (void)MediaModel::mediaSiftListModelWithDic(dic);
    (void)MediaModel::mediaListHorModelWithDic(dic);
    (void)MediaModel::mediaIndexPopluarsWithDic(dic);
    (void)MediaModel::mediaIndexPopluars2019WithDic(dic);
    (void)MediaModel::mediaHistroyListWithDic(dic);
    (void)MediaModel::mediaCollectionListWithDic(dic);
    (void)MediaModel::mediaCardInfoWithDic(dic);
    (void)MediaModel::mediaVcInfoWithDic(dic);
    (void)model::UserModel::initWithDic(dic);
    (void)model::MediaUserModel::initWithDic(dic);
    (void)model::MediaUserModel::initVcWithDic(dic);
    (void)model::SpecialModel::initModelWithDic(dic);
    (void)model::CollectionModel::initWithDic(dic);
    (void)model::HomeChildCellModel::initChildCellModelwithDic(dic, 375.0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::useTemporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto cipher = PayloadCipher::encrypt(
        fuzz::bytes(data, size), PayloadCipher::keyBytes(NetConfig::payloadKey()),
        NetConfig::payloadIv().toLatin1().left(16));
    if (!cipher)
        return 0;
    const QJsonObject envelope{
        {QStringLiteral("code"), 200},
        {QStringLiteral("msg"), QStringLiteral("ok")},
        {QStringLiteral("data"),
         QJsonObject{{QStringLiteral("response_key"), PayloadCipher::toHex(*cipher)}}}};
    const QJsonValue payload = QZRequestManager::openedReply(envelope).value(QStringLiteral("data"));
    if (payload.isObject()) {
        const QJsonObject dic = payload.toObject();
        buildModels(dic);
        // Replies nest their lists one level down ("list", "vod_list", ...).
        for (const QJsonValue& v : dic)
            for (const QJsonValue& item : v.toArray())
                buildModels(item.toObject());
    } else if (payload.isArray()) {
        for (const QJsonValue& item : payload.toArray())
            buildModels(item.toObject());
    }
    return 0;
}
