// The details popup: the fields as they are mapped (director and actors crossed), the rating
// colours on reuse, the synopsis height with its line breaks and limit, the counting of a text
// in another, and the close button.
#include "PlayViewsFixture.h"

#include "kit/ui/Button.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TopLeftLabel.h"
#include "player/MediaDetailInfoView.h"

namespace {

using namespace kit::ui;

model::MediaModelPtr details(const QString& score, const QString& synopsis) {
    auto media = std::make_shared<model::MediaModel>();
    media->vod_name = QStringLiteral("长河落日");
    media->vod_dozozi_name = QStringLiteral("影评网 8.1");
    media->vod_scroe = score;
    media->vod_director = QStringLiteral("林远");
    media->vod_actor = QStringLiteral("周青 / 韩梅 / 赵一鸣");
    media->vod_area = QStringLiteral("大陆");
    media->vod_addtime = QStringLiteral("2026-11-02");
    media->vod_year = QStringLiteral("2025");
    media->vod_content = synopsis;
    return media;
}

class DetailsTest : public playviews::PlayViewsTest {
protected:
    // The play screen's frame for the popup: under the player, above the home indicator.
    std::shared_ptr<MediaDetailInfoView> open() {
        auto view = std::make_shared<MediaDetailInfoView>(
            QRectF(0, 255, 375, 812 - 375 * 9.0 / 16 - 44 - 34));
        root().addSubview(view);
        return view;
    }
};

TEST_F(DetailsTest, FieldsRatingOnReuseAndClose) {
    auto view = open();
    EXPECT_EQ(view->dozoziGradeLabel().textColor(), UIColor::hexString("ffad43"));
    view->setModel(details(QStringLiteral("0"), QStringLiteral("一段简介。")));
    EXPECT_EQ(view->mediaTitleLabel().text(), "长河落日");
    EXPECT_EQ(view->mediaTypleLabel().text(), "影评网 8.1");
    EXPECT_EQ(view->mediaActorLabel().text(), "林远");                    // the director
    EXPECT_EQ(view->MediaDirectorLabel().text(), "周青 / 韩梅 / 赵一鸣"); // the actors
    EXPECT_EQ(view->mediaRegionLabel().text(), "大陆");
    EXPECT_EQ(view->mediaUpdateDateLabel().text(), "2026-11-02");
    EXPECT_EQ(view->mediaYearLabel().text(), "2025");
    EXPECT_EQ(view->detailInfoLabel().text(), "一段简介。");
    EXPECT_EQ(view->dozoziGradeLabel().text(), "暂无");
    EXPECT_EQ(view->dozoziGradeLabel().textColor(), UIColor::hexString("777777"));

    tapOn(view->closeBtn());
    EXPECT_EQ(view->superview(), nullptr);
    // Opened again for a rated title.
    root().addSubview(view);
    view->setModel(details(QStringLiteral("9.1"), QStringLiteral("另一段简介。")));
    EXPECT_EQ(view->dozoziGradeLabel().text(), "9.1");
    EXPECT_EQ(view->dozoziGradeLabel().textColor(), UIColor::hexString("ffad43"));
}

TEST_F(DetailsTest, SynopsisHeightCountsItsLineBreaksAndHasALimit) {
    const QString crlf = QStringLiteral("第一段。\r\n第二段。\r\n第三段。\r\n第四段。");
    QString lf = crlf;
    lf.remove(QLatin1Char('\r'));
    const double plain = MediaDetailInfoView::getHeightWithStr(lf);
    EXPECT_GT(plain, 0);
    EXPECT_DOUBLE_EQ(MediaDetailInfoView::getHeightWithStr(crlf), plain + 45);

    auto view = open();
    view->setModel(details(QStringLiteral("8"), crlf));
    EXPECT_DOUBLE_EQ(view->deatilInfoHeight(), plain + 45 + 20);
    settle(10);
    // The scrolling area reaches the end of the synopsis area.
    EXPECT_DOUBLE_EQ(view->bgScrollView().contentSize().height(),
                     view->detailInfoLabel().frame().top() + plain + 65);

    // A synopsis taller than the limit counts 1000, then its breaks.
    QString longText;
    for (int i = 0; i < 300; ++i)
        longText += QStringLiteral("很长的简介文字，") + (i % 50 == 0 ? "\r\n" : "");
    EXPECT_DOUBLE_EQ(MediaDetailInfoView::getHeightWithStr(longText), 1000 + 6 * 15);
    EXPECT_EQ(MediaDetailInfoView::getHeightWithStr(QString()), 0);
}

TEST_F(DetailsTest, CountingATextInAnother) {
    struct Case {
        const char* text;
        const char* pattern;
        int count;
    } cases[] = {
        {"a\r\nb\r\nc\r\n", "\r\n", 3}, {"aaaa", "aa", 2},       {"aaa", "aa", 1},
        {"abcabc", "abc", 2},           {"", "\r\n", 0},         {"abc", "", 0},
        {"\r\r\n\n", "\r\n", 1},        {"简介简介", "简介", 2}, {"xyz", "q", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MediaDetailInfoView::getStrCount(QString::fromUtf8(c.text),
                                                   QString::fromUtf8(c.pattern)),
                  c.count)
            << c.text << " / " << c.pattern;
}

TEST_F(DetailsTest, Screenshot) {
    auto player = std::make_shared<View>(QRectF(0, 44, 375, 211));
    player->setBackgroundColor(Qt::black);
    root().addSubview(player);
    auto view = open();
    view->setModel(
        details(QStringLiteral("8.6"),
                QStringLiteral(
                    "江南小镇的老船工在长河边守了一辈子渡口。一场百年不遇的大水之后，渡口要拆了，"
                    "他的孙女从城里回来，想把爷爷接走。\r\n祖孙二人在最后一个夏天里重新认识了彼此，"
                    "也重新认识了这条河。\r\n本剧改编自同名小说，全剧共二十四集。")));
    const QImage image = shot(QStringLiteral("details-popup"));
    // Over the player, on white: the title, the people, and all three paragraphs of the synopsis.
    EXPECT_EQ(pixels::at(image, {10, 60}), QColor(Qt::black));
    EXPECT_EQ(pixels::at(image, view->frame().bottomRight() - QPointF(2, 2)), QColor(Qt::white));
    for (Label* label : {&view->mediaTitleLabel(), &view->mediaActorLabel(),
                         &view->MediaDirectorLabel(), &view->mediaYearLabel()})
        EXPECT_GT(pixels::darkIn(image, pixels::frameOf(*label, image), 160), 30)
            << label->text().toStdString();
    const QRect synopsis = pixels::frameOf(view->detailInfoLabel(), image);
    const QRect lastLine = synopsis.adjusted(0, synopsis.height() - 36, 0, 0);
    EXPECT_GT(pixels::darkIn(image, synopsis, 180), 1000);
    EXPECT_GT(pixels::darkIn(image, lastLine, 180), 50);
    // The rating in its colour, and the close button's icon.
    EXPECT_GT(pixels::colourIn(image, pixels::frameOf(view->dozoziGradeLabel(), image),
                               UIColor::hexString("ffad43"), 24),
              20);
    EXPECT_GT(pixels::inkIn(image, pixels::frameOf(view->closeBtn(), image), Qt::white), 20);
}

} // namespace
