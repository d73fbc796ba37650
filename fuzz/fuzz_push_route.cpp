// Opened push payloads and deep links: the payload's JSON read into a route, and the link's
// parameter read by its pattern.
#include "FuzzSupport.h"
#include "model/PushRoute.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::useTemporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QJsonDocument document = QJsonDocument::fromJson(input);
    if (document.isObject()) {
        const QJsonObject payload = document.object();
        (void)model::pushRouteFromPayload(payload);
        (void)model::topicRouteFrom(payload.value(QStringLiteral("zt_router")).toObject());
    }
    const QString link = QString::fromUtf8(input);
    (void)model::linkParameter(QStringLiteral("vodId"), link);
    // A parameter name from the input too: the pattern is built from it and must stay literal.
    const qsizetype cut = link.indexOf(QLatin1Char('\n'));
    if (cut > 0)
        (void)model::linkParameter(link.left(cut), link.mid(cut + 1));
    return 0;
}
