// Comment rows: the model's member reading and row height, the row's decoded texts, colours,
// badge and avatar placeholder, the avatar and name taps, and the empty and filled comment view.
#include "PlayViewsFixture.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TopLeftLabel.h"
#include "player/CommentDetailListTableViewCell.h"
#include "player/CommentModel.h"
#include "player/CommentView.h"
#include "support/WaitFor.h"

#include <QFontMetricsF>
#include <QJsonArray>

#include <cmath>

namespace {

using namespace kit::ui;

QJsonObject item(const QJsonValue& vip, const QString& text = QStringLiteral("好看！"),
                 const QString& name = QStringLiteral("小鱼")) {
    QJsonObject o{{"vod_comment", text},
                  {"add_time", "2026-12-01 20:15"},
                  {"username", name},
                  {"user_id", 7781},
                  {"pic", ""}};
    if (!vip.isUndefined())
        o.insert("is_vip", vip);
    return o;
}

// "\u" escapes of a text, as the backend sends names and comments.
QString escaped(const QString& text) {
    QString out;
    for (QChar c : text)
        out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    return out;
}

struct Taps : CommentViewDelegate {
    QStringList ids;
    void commentViewDidSelectWithUserId(const QString& id) override { ids << id; }
};

class CommentsTest : public playviews::PlayViewsTest {};

TEST_F(CommentsTest, ModelReadsItsItem) {
    struct Case {
        const char* name;
        QJsonValue vip;
        bool member;
    } cases[] = {
        {"number 2", 2, true},
        {"text 2", "2", true},
        {"number 1", 1, false},
        {"number 0", 0, false},
        {"missing", QJsonValue(QJsonValue::Undefined), false},
        {"not a number", "vip", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommentModel::initWithDataDic(item(c.vip))->isVip, c.member) << c.name;

    auto comment = CommentModel::initWithDataDic(item(2));
    EXPECT_EQ(comment->comment, "好看！");
    EXPECT_EQ(comment->addTime, "2026-12-01 20:15");
    EXPECT_EQ(comment->userName, "小鱼");
    EXPECT_EQ(comment->userId, "7781");
    EXPECT_EQ(comment->picPath, "");

    // One line at width 375: the ceiling of the line's height plus 84.
    const QFontMetricsF metrics(Fonts::system(15));
    EXPECT_EQ(comment->textHeight, std::ceil(float(metrics.height())) + 84);
    // Three lines of a long comment.
    const QString longer = QString(3 * 18, QChar(0x597d));
    const double three = CommentModel::rowHeightFor(longer, 375);
    EXPECT_GT(three, comment->textHeight + 2 * metrics.height() - 1);
    EXPECT_EQ(three, std::ceil(three));
}

TEST_F(CommentsTest, RowShowsDecodedTextsWithTheHeightOfTheEscapedOnes) {
    const QString text = QStringLiteral("这一集拍得真好看");
    auto comment = CommentModel::initWithDataDic(item("2", escaped(text), escaped("小鱼儿")));
    EXPECT_EQ(comment->textHeight, CommentModel::rowHeightFor(escaped(text), 375));
    EXPECT_GT(comment->textHeight, CommentModel::rowHeightFor(text, 375)) << "measured escaped";

    auto cell = std::make_shared<CommentDetailListTableViewCell>();
    cell->setFrame(QRectF(0, 0, 375, comment->textHeight));
    cell->setModel(comment);
    EXPECT_EQ(cell->commentContentLabel().text(), text);
    EXPECT_EQ(cell->userNameTitleLabel().text(), "小鱼儿");
    EXPECT_EQ(cell->userNameTitleLabel().textColor(), UIColor::hexString("f34e4e"));
    EXPECT_FALSE(cell->vipImageView().isHidden());
    EXPECT_EQ(cell->commentTimeLabel().text(), "2026-12-01 20:15");
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->headerImageView().cornerRadius(), 18);
    EXPECT_EQ(cell->commentContentLabel().frame().width(), 375 - 87);

    // Reused for a text escape decoding cannot read, by a user who is not a member.
    cell->setModel(CommentModel::initWithDataDic(item(1, "\\uZZZZ 原样", "\\u12")));
    EXPECT_EQ(cell->commentContentLabel().text(), "\\uZZZZ 原样");
    EXPECT_EQ(cell->userNameTitleLabel().text(), "\\u12");
    EXPECT_EQ(cell->userNameTitleLabel().textColor(), UIColor::hexString("333333"));
    EXPECT_TRUE(cell->vipImageView().isHidden());
}

TEST_F(CommentsTest, AvatarKeepsThePlaceholderWhenItsPictureFails) {
    auto data = item(0);
    data.insert("pic", "http://127.0.0.1:1/avatar.png"); // nothing listens there
    auto cell = std::make_shared<CommentDetailListTableViewCell>();
    cell->setModel(CommentModel::initWithDataDic(data));
    const QImage placeholder = Resources::image(QStringLiteral("pic_user_photo_default"));
    ASSERT_FALSE(placeholder.isNull());
    EXPECT_EQ(cell->headerImageView().image(), placeholder);
    bool done = false;
    auto probe = std::make_shared<ImageView>();
    probe->setImageWithURL(QUrl(data.value("pic").toString()), QImage(),
                           [&done](bool) { done = true; });
    ASSERT_TRUE(testsupport::waitFor([&done] { return done; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(cell->headerImageView().image(), placeholder);
}

TEST_F(CommentsTest, CommentViewEmptyAndFilledAndItsTaps) {
    auto view = std::make_shared<CommentView>(QRectF(0, 0, 375, 168));
    Taps taps;
    view->setDelegate(&taps);
    root().addSubview(view);
    view->setCommentList({});
    EXPECT_TRUE(view->tableView().isHidden());
    EXPECT_FALSE(view->noCommentImageView().isHidden());
    EXPECT_EQ(view->tableView().frame(), QRectF(0, 0, 375, 168 - 52));
    EXPECT_EQ(view->backgroundColor(), UIColor::hexString("ffffff"));

    auto big = std::make_shared<CommentView>(QRectF(0, 200, 375, 500));
    big->setDelegate(&taps);
    root().addSubview(big);
    big->setCommentList({CommentModel::initWithDataDic(item(2)),
                         CommentModel::initWithDataDic(item(0, "第二条评论", "阿木"))});
    settle(10);
    EXPECT_FALSE(big->tableView().isHidden());
    EXPECT_TRUE(big->noCommentImageView().isHidden());
    ASSERT_EQ(big->tableView().numberOfRowsInSection(0), 2);
    auto row = std::static_pointer_cast<CommentDetailListTableViewCell>(
        big->tableView().cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(big->tableView().rectForRowAtIndexPath({0, 0}).height(), row->model()->textHeight);
    EXPECT_EQ(row->selectionStyle(), TableViewCellSelectionStyle::None);

    tapOn(row->headerImageView());
    tapOn(row->userNameTitleLabel());
    tapOn(row->commentContentLabel());
    tapOn(row->commentTimeLabel());
    EXPECT_EQ(taps.ids, (QStringList{"7781", "7781"}));
    view->setDelegate(nullptr);
    big->setDelegate(nullptr);
}

TEST_F(CommentsTest, Screenshots) {
    auto list = std::make_shared<CommentView>(QRectF(0, 44, 375, 600));
    root().addSubview(list);
    list->setCommentList({
        CommentModel::initWithDataDic(item(2,
                                           QStringLiteral("会员的评论：画面和配乐都很用心，"
                                                          "尤其是第二集结尾那段长镜头。"),
                                           QStringLiteral("会员小鱼"))),
        CommentModel::initWithDataDic(
            item(0, QStringLiteral("普通用户的评论，一行。"), QStringLiteral("路人甲"))),
        CommentModel::initWithDataDic(item(1, escaped(QStringLiteral("转义过的评论也能正常显示。")),
                                           escaped(QStringLiteral("阿木")))),
    });
    auto empty = std::make_shared<CommentView>(QRectF(0, 644, 375, 168));
    root().addSubview(empty);
    empty->setCommentList({});
    const QImage image = shot(QStringLiteral("comment-rows-and-empty"));
    // Each row shows its avatar, name and comment; only the member's name is red, with the badge.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        auto* cell =
            dynamic_cast<CommentDetailListTableViewCell*>(list->tableView().cellForRowAtIndexPath({0, row}).get());
        ASSERT_TRUE(cell);
        EXPECT_GT(pixels::inkIn(image, pixels::frameOf(cell->headerImageView(), image), Qt::white),
                  500);
        EXPECT_GT(pixels::darkIn(image, pixels::frameOf(cell->commentContentLabel(), image)), 100);
        const QRect name = pixels::frameOf(cell->userNameTitleLabel(), image);
        EXPECT_EQ(pixels::colourIn(image, name, UIColor::hexString("f34e4e"), 24) > 20, row == 0);
        EXPECT_EQ(pixels::darkIn(image, name) > 20, row != 0);
        const QRect badge = pixels::frameOf(cell->vipImageView(), image);
        EXPECT_EQ(pixels::inkIn(image, badge, Qt::white) > 20, row == 0);
    }
    // The empty list shows its picture.
    EXPECT_GT(pixels::inkIn(image, pixels::frameOf(empty->noCommentImageView(), image), Qt::white),
              200);
}

} // namespace
