// FollowModel: one row of the follows and fans lists: the follow record and the listed user.
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

struct FollowModel {
    QString followId;       // "follow_id": sent to cancel the follow
    QString userId;         // "user_id"
    QString userName;       // "username"
    QString userHeaderPath; // "pic"
    QString userType;       // "user_type"

    static std::shared_ptr<FollowModel> initWithDic(const QJsonObject& dic);
};

using FollowModelPtr = std::shared_ptr<FollowModel>;
