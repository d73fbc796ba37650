// CommentModel: one comment of the play screen's list, built from one item of the comment-list
// reply, carrying the height of its row. The row height is the text as received (before escape
// decoding) measured in the system font 15 at the screen width less 87, rounded up in single
// precision, plus 84 for the row's name, time and margins.
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

struct CommentModel {
    QString comment;    // "vod_comment", as received (escaped)
    QString addTime;    // "add_time", shown unchanged
    bool isVip = false; // "is_vip" reads as the integer 2
    QString userName;   // "username", as received
    QString userId;     // "user_id"
    QString picPath;    // "pic": the author's avatar URL
    double textHeight = 0;

    static constexpr double kFontSize = 15;
    static constexpr double kTextInset = 87; // screen width less the text's width
    static constexpr double kRowExtra = 84;  // the row around the text

    // A new comment for one reply item, its row height measured at the main screen's width.
    static std::shared_ptr<CommentModel> initWithDataDic(const QJsonObject& dic);
    // The row height of `comment` on a screen `screenWidth` wide.
    static double rowHeightFor(const QString& comment, double screenWidth);
};

using CommentModelPtr = std::shared_ptr<CommentModel>;
