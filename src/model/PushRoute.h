// What an opened push payload or a deep link asks for, read without touching any screen: the
// routing code acts on the result, and the fuzz target feeds these readers raw input.
#pragma once

#include <QJsonObject>
#include <QString>

namespace model {

struct PushRoute {
    enum class Kind {
        None,           // nothing to open (unknown type or a missing field)
        Title,          // the play screen for `value` (a title id)
        Screen,         // the screen named `value`, from the fixed route words
        Browser,        // `value` in the system browser
        BrowserWithUid, // `value` plus the user's id, in the system browser
        Topic,          // a topic's detail: `topicType`, `topicTag`, `topicPid`
        FullScreenPage, // `value` in the full-screen web page
        PageWithUid,    // `value` plus the user's id, in the in-application web page
        Page,           // `value` in the in-application web page
    };
    Kind kind = Kind::None;
    QString value;
    QString topicType;
    QString topicTag;
    QString topicPid;
    // Why a payload that named something was not routed, for the log; empty otherwise.
    QString ignoredWhy;
};

// The route of an opened push payload: its "type" and the fields that type reads ("vod_id",
// "rout", "web_url", "zt_type"/"zt_tag"/"zt_pid").
PushRoute pushRouteFromPayload(const QJsonObject& payload);

// A topic route from the "zt_type", "zt_tag" and "zt_pid" of `source`; none when one is missing
// or null.
PushRoute topicRouteFrom(const QJsonObject& source);

// The value of the query-like parameter `name` in a link's text ("…?vodId=12&…"), matched without
// regard to case and not decoded; empty when it is not there.
QString linkParameter(const QString& name, const QString& linkText);

} // namespace model
