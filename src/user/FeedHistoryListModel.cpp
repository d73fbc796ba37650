// A feedback report from its reply entry.
#include "user/FeedHistoryListModel.h"

#include "model/ReplyValue.h"

// Turns one reply entry into a report. feedStatus has to be filled before status() is called,
// since only status 2 makes it read the answer and its time; otherwise both stay empty.
std::shared_ptr<FeedHistoryListModel> FeedHistoryListModel::initWithDic(const QJsonObject& dic) {
    namespace RV = model::ReplyValue;
    auto m = std::make_shared<FeedHistoryListModel>();
    m->feedID = RV::rawText(dic, QStringLiteral("id"));
    m->feedStatus = RV::rawText(dic, QStringLiteral("status"));
    m->feedType = RV::rawText(dic, QStringLiteral("tag_name"));
    m->feedTime = RV::rawText(dic, QStringLiteral("add_time"));
    m->feedContent = RV::rawText(dic, QStringLiteral("feed_cont"));
    if (m->status() == 2) {
        m->answerContent = RV::rawText(dic, QStringLiteral("feed_back"));
        m->answerTime = RV::rawText(dic, QStringLiteral("save_time"));
    }
    return m;
}

// Parses feedStatus on each call, so a later change to the field takes effect at once.
int FeedHistoryListModel::status() const {
    return static_cast<int>(model::ReplyValue::integerOfText(feedStatus));
}
