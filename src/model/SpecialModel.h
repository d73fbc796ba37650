// One curated topic: its pictures, texts, number of titles and favourite state.
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

namespace model {

struct SpecialModel {
    QString specialId;
    QString specialTitle;
    QString specialIcon; // small icon URL
    QString specialPic;  // picture URL
    QString specialContent;
    QString specialDetail;
    QString specialMediaCount;
    QString tag;
    QString collectId; // id of the user's favourite record for the topic
    bool isCollect = false;

    // A topic from one reply item, every value in its text form.
    static std::shared_ptr<SpecialModel> initModelWithDic(const QJsonObject& dic);
};

using SpecialModelPtr = std::shared_ptr<SpecialModel>;

} // namespace model
