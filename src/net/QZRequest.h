// Follow, unfollow, like and unlike another user, reduced to the id of the new record or the
// text "failed". Every failure is reported, whenever it arrives; liking confirms with a toast
// once the backend has accepted it. Main thread only.
#pragma once

#include <QJsonValue>
#include <QString>

#include <functional>

class QZRequest {
public:
    using IdSuccess =
        std::function<void(const QJsonValue& id)>; // undefined when the reply lacks it
    using Failed = std::function<void(const QString& reason)>;

    static QZRequest& request();

    void followWithUserId(const QString& userId, const QString& userType, IdSuccess success,
                          Failed failed);
    void cancelFollowWithFollowId(const QString& followId, const QString& userType, Failed failed);
    void starWithUserId(const QString& userId, const QString& userType, IdSuccess success,
                        Failed failed);
    void cancelStarWithStarId(const QString& starId, const QString& userType, Failed failed);
};
