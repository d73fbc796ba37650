// CommentModel: see CommentModel.h.
#include "player/CommentModel.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextLayout.h"
#include "model/ReplyValue.h"

#include <cmath>

namespace RV = model::ReplyValue;

// Builds the item in one pass. The row height is stored rather than computed on demand, so a later
// change to the text or the screen width leaves it as it was.
std::shared_ptr<CommentModel> CommentModel::initWithDataDic(const QJsonObject& dic) {
    auto comment = std::make_shared<CommentModel>();
    comment->comment = RV::rawText(dic, QStringLiteral("vod_comment"));
    comment->addTime = RV::rawText(dic, QStringLiteral("add_time"));
    comment->isVip = RV::integer(dic, QStringLiteral("is_vip")) == 2;
    comment->userName = RV::rawText(dic, QStringLiteral("username"));
    comment->userId = RV::rawText(dic, QStringLiteral("user_id"));
    comment->picPath = RV::rawText(dic, QStringLiteral("pic"));
    // Has to follow the assignment of the comment text, which it measures.
    comment->textHeight = rowHeightFor(comment->comment, kit::ui::Screen::mainBounds().width());
    return comment;
}

double CommentModel::rowHeightFor(const QString& comment, double screenWidth) {
    float measured = 0;
    // An empty comment skips the layout and gets a row of exactly 84.
    if (!comment.isEmpty()) {
        // The row's text label lays its text out with the same kit layout, so the row fits
        // what it draws.
        kit::ui::TextLayout layout;
        layout.set(kit::ui::AttributedText{comment}, kit::ui::Fonts::system(kFontSize), Qt::black,
                   Qt::AlignLeft, 0);
        // A 375-wide screen leaves 288 for the text; the clamp keeps the width from going negative
        // on a screen narrower than 87.
        measured = float(layout.sizeFor(std::max(0.0, screenWidth - kTextInset)).height());
    }
    // A measured 35.2 rounds up to 36 and gives a row of 120.
    return double(std::ceil(measured)) + kRowExtra;
}
