// Another user's public card: counts, follow and like state and the user's uploaded titles.
#pragma once

#include "model/MediaModel.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

namespace model {

struct MediaUserModel {
    QString userId;
    QString userType; // sent back as user_type with follow, like and page requests
    QString pic;
    QString userName;
    QString zanNum;
    QString followNum;
    QString fansNum;
    QString uploadTotal;
    std::vector<MediaModelPtr> uploadMedias;
    bool isFollow = false;
    QString followId;
    bool isZan = false;
    QString zanId;
    bool isSelf = false; // the card shows the signed-in user

    // A card from a user-card reply; its titles are built as profile-card records.
    static std::shared_ptr<MediaUserModel> initWithDic(const QJsonObject& dic);
    // The same for a user-page reply; its titles are built as page records.
    static std::shared_ptr<MediaUserModel> initVcWithDic(const QJsonObject& dic);
};

using MediaUserModelPtr = std::shared_ptr<MediaUserModel>;

} // namespace model
