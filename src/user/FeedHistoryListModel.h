// FeedHistoryListModel: one report of the feedback history with the backend's answer (the
// answer and its time only for an answered report, status 2).
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

class FeedHistoryListModel {
public:
    static std::shared_ptr<FeedHistoryListModel> initWithDic(const QJsonObject& dic);
    // The status as an integer (0 when it is not a number).
    int status() const;

    QString feedID;        // "id"
    QString feedStatus;    // "status": 1 not answered yet, 2 answered
    QString feedType;      // "tag_name"
    QString feedTime;      // "add_time"
    QString feedContent;   // "feed_cont"
    QString answerContent; // "feed_back" when answered, else empty
    QString answerTime;    // "save_time" when answered, else empty
};
