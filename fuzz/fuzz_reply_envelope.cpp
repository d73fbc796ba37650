// A reply body from the API: the JSON reading of the body, then the envelope with its payload
// decrypted (code 200 and a "data" dictionary holding "response_key").
#include "FuzzSupport.h"
#include "kit/net/HttpClient.h"
#include "net/QZRequestManager.h"

#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::useTemporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body = fuzz::bytes(data, size);
    if (body.trimmed().isEmpty())
        return 0;
    const auto json = kit::HttpClient::parseJsonBody(body);
    if (json && json->isObject())
        (void)QZRequestManager::openedReply(json->toObject());
    return 0;
}
