// The host lists: the API's "data" array and the backup host file's "host" array, both read by
// the same rule.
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
    if (!json)
        return 0;
    (void)QZRequestManager::validBaseUrls(*json);
    if (json->isObject())
        (void)QZRequestManager::validBaseUrls(json->toObject().value(QStringLiteral("host")));
    return 0;
}
