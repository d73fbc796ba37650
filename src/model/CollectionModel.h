// One play entry of a title (an episode, or one source of a film) with its play and download
// URLs.
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

namespace model {

struct CollectionModel {
    QString title;       // the entry's label, such as an episode number (may hold line breaks)
    QString url;         // play URL
    QString downUrl;     // download URL
    bool select = false; // the entry selected in the episode panels

    // A new entry from one element of a play reply's "vod_urlArr".
    static std::shared_ptr<CollectionModel> initWithDic(const QJsonObject& dic);
};

using CollectionModelPtr = std::shared_ptr<CollectionModel>;

} // namespace model
