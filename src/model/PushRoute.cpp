/*
 * Decides where a JSON payload leads: the integer under "type" picks the kind of destination, and
 * a second key supplies its argument. Kinds with a single text argument go through routeTo, which
 * leaves the route at its defaults when that text is empty. Topics need three values and are built
 * by topicRouteFrom, which also accepts a source of its own. linkParameter stands apart and picks
 * one query value out of a link's text.
 */
#include "model/PushRoute.h"

#include "model/ReplyValue.h"

#include <QRegularExpression>

namespace model {

namespace {

QString field(const QJsonObject& data, const QString& key) {
    const QString text = ReplyValue::rawText(data, key);
    return text.isNull() ? QString() : text;
}

// Kind and value are set together or not at all, so a caller never gets a chosen kind with an
// empty value.
PushRoute routeTo(PushRoute::Kind kind, const QString& value) {
    PushRoute route;
    if (!value.isEmpty()) {
        route.kind = kind;
        route.value = value;
    }
    return route;
}

} // namespace

PushRoute pushRouteFromPayload(const QJsonObject& data) {
    using Kind = PushRoute::Kind;
    const QString webUrl = field(data, QStringLiteral("web_url"));
    switch (ReplyValue::integer(data, QStringLiteral("type"))) {
    case 1:
        return routeTo(Kind::Title, field(data, QStringLiteral("vod_id")));
    case 2: {
        const QString rout = field(data, QStringLiteral("rout"));
        // Stays empty for an unlisted word, which makes routeTo return a default route and
        // triggers the reason below.
        QString name;
        if (rout == QLatin1String("bindtel"))
            name = QStringLiteral("BindChangeTelDViewController");
        else if (rout == QLatin1String("usershare"))
            name = QStringLiteral("NewShareIndexViewController");
        else if (rout == QLatin1String("feedback"))
            name = QStringLiteral("PlayFeedBackViewController");
        PushRoute route = routeTo(Kind::Screen, name);
        // The word comes from the payload, so it is cut to 40 characters to keep the message
        // short.
        if (name.isEmpty())
            route.ignoredWhy = QStringLiteral("unknown route word \"%1\"").arg(rout.left(40));
        return route;
    }
    case 3:
    case 13:
        return routeTo(Kind::Browser, webUrl);
    case 21:
        return topicRouteFrom(data);
    case 27:
        return routeTo(Kind::FullScreenPage, webUrl);
    case 94:
        return routeTo(Kind::BrowserWithUid, webUrl);
    case 95:
    case 96:
        return routeTo(Kind::PageWithUid, webUrl);
    case 98:
        return routeTo(Kind::Page, webUrl);
    default:
        return {};
    }
}

PushRoute topicRouteFrom(const QJsonObject& source) {
    const QJsonValue type = ReplyValue::raw(source, QStringLiteral("zt_type"));
    const QJsonValue tag = ReplyValue::raw(source, QStringLiteral("zt_tag"));
    const QJsonValue pid = ReplyValue::raw(source, QStringLiteral("zt_pid"));
    PushRoute route;
    // All three keys must be present and not null; with one missing, the default route is returned
    // and no topic field is filled.
    if (type.isUndefined() || tag.isUndefined() || pid.isUndefined() || type.isNull() ||
        tag.isNull() || pid.isNull())
        return route;
    route.kind = PushRoute::Kind::Topic;
    route.topicType = ReplyValue::text(type);
    route.topicTag = ReplyValue::text(tag);
    route.topicPid = ReplyValue::text(pid);
    return route;
}

// The name must follow the start, "&" or "?", so "id" does not match inside "uid=7". For
// "p?uid=7&x=2", "UID" gives "7", since case is ignored. Escaping keeps special characters in the
// name literal, and the value is returned without percent-decoding.
QString linkParameter(const QString& name, const QString& linkText) {
    const QRegularExpression pattern(
        QStringLiteral("(^|&|\\?)+%1=+([^&]*)(&|$)").arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(linkText);
    return match.hasMatch() ? match.captured(2) : QString(QLatin1String(""));
}

} // namespace model
