// The section rows on their own: the four grid geometries at two screen widths, and rows of every
// size laid out at their model's height keeping title bar, cards and strip inside it, in both
// looks; the "猜你喜欢" and empty-title adjustments; the strip only when the model reserved it.
#include "BrowseFixture.h"

#include "browse/HomeChildCollectionViewHorizontalCell.h"
#include "browse/PatternView.h"
#include "browse/SectionGeometry.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TopLeftLabel.h"
#include "util/UIColor.h"

#include <QJsonArray>

namespace {

using namespace kit::ui;

// A section dictionary as the home page hands it to the model.
QJsonObject sectionDic(int items, bool horizontal, bool gold, bool ad,
                       const QString& title = "分区") {
    QJsonArray list;
    for (int i = 0; i < items; ++i)
        list.append(QJsonObject{{"vod_id", QString::number(1001 + i)},
                                {"vod_name", QStringLiteral("片名%1").arg(i)},
                                {"c_name", QStringLiteral("片名%1").arg(i)},
                                {"cf_name", QStringLiteral("主演")},
                                {"vod_scroe", "8.0"},
                                {"vod_dozozi_score", "8.0"}});
    return QJsonObject{
        {"title", title},
        {"parent_id", horizontal ? 9 : 0},
        {"is_ad", ad ? 1 : 0},
        {"ad_info",
         ad ? QJsonObject{{"ad_pic", "http://127.0.0.1:1/a.png"}, {"type", 1}} : QJsonObject()},
        {"cateIndex", gold ? 7 : 1},
        {"list", list}};
}

struct ScreenWidth {
    explicit ScreenWidth(double w) { Screen::setDefaultSize(QSize(int(w), 812)); }
    ~ScreenWidth() { Screen::setDefaultSize(QSize(375, 812)); }
};

// The table of the four geometries, at 375 and 414 points.
TEST(SectionGeometryTest, FourGeometries) {
    struct Case {
        const char* name;
        bool horizontal, gold;
        double W, width, height, spacing, x, gridWidth;
    };
    const Case cases[] = {
        {"grid plain 375", false, false, 375, 123, 246, 3, 0, 375},
        {"grid gold 375", false, true, 375, 109, 109.0 / 123 * 190 + 56, 12, 12, 351},
        {"cards plain 375", true, false, 375, 186, 167, 3, 0, 375},
        {"cards gold 375", true, true, 375, 169.5, 169.5 / 170 * double(95.2f) + 41, 12, 12, 351},
        {"grid plain 414", false, false, 414, 136, 136.0 / 123 * 190 + 56, 3, 0, 414},
        {"grid gold 414", false, true, 414, 122, 122.0 / 123 * 190 + 56, 12, 12, 390},
        {"cards plain 414", true, false, 414, 205.5, 205.5 / 186 * 105 + 62, 3, 0, 414},
        {"cards gold 414", true, true, 414, 189, 189.0 / 170 * double(95.2f) + 41, 12, 12, 390},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SectionGeometry g = sectionGeometry(c.horizontal, c.gold, c.W);
        EXPECT_DOUBLE_EQ(g.itemWidth, c.width);
        EXPECT_NEAR(g.itemHeight, c.height, 1e-4);
        EXPECT_EQ(g.interitemSpacing, c.spacing);
        EXPECT_EQ(g.lineSpacing, 0);
        EXPECT_EQ(g.gridX, c.x);
        EXPECT_EQ(g.gridWidth, c.gridWidth);
        // Three posters (two cards) and their gaps fill the grid exactly.
        const int perLine = c.horizontal ? 2 : 3;
        EXPECT_NEAR(perLine * g.itemWidth + (perLine - 1) * g.interitemSpacing,
                    c.gold ? c.W - 24 : c.W, 1e-9);
    }
}

QRectF inRow(View& view, View& row) {
    return view.convertRectTo(view.bounds(), &row);
}

bool within(const QRectF& inner, const QRectF& outer) {
    const double e = 1e-6;
    return inner.left() >= outer.left() - e && inner.top() >= outer.top() - e &&
           inner.right() <= outer.right() + e && inner.bottom() <= outer.bottom() + e;
}

// Every row laid out at its model's height keeps its title bar, its cards (what they show) and
// its strip inside that height; horizontal rows show at most four cards.
TEST(SectionRowLayoutTest, RowsFitTheirModelsHeight) {
    for (double W : {375.0, 414.0}) {
        ScreenWidth screen(W);
        for (bool gold : {false, true}) {
            for (int n : {0, 1, 3, 7}) {
                SCOPED_TRACE(QStringLiteral("grid W %1 gold %2 items %3")
                                 .arg(W)
                                 .arg(gold)
                                 .arg(n)
                                 .toStdString());
                auto m = model::HomeChildCellModel::initChildCellModelwithDic(
                    sectionDic(n, false, gold, false), W);
                auto row = std::make_shared<HomeChildTableViewCell>();
                row->setFrame(QRectF(0, 0, W, m->cellHeight));
                row->setTmplayer(gold);
                row->setHomeChildModel(m);
                row->layoutIfNeeded();
                const QRectF bounds = row->bounds();
                EXPECT_TRUE(within(inRow(row->categoryTitleLabel(), *row), bounds));
                EXPECT_EQ(row->collectionView().frame().height(),
                          double(m->childCellLines) * sectionGeometry(false, gold, W).itemHeight);
                auto cells = row->collectionView().visibleCells();
                EXPECT_EQ(int(cells.size()), n);
                for (auto& cell : cells)
                    EXPECT_TRUE(within(inRow(*cell, *row), bounds));
            }
            for (int n : {0, 1, 2, 5}) {
                for (bool ad : {false, true}) {
                    SCOPED_TRACE(QStringLiteral("cards W %1 gold %2 items %3 ad %4")
                                     .arg(W)
                                     .arg(gold)
                                     .arg(n)
                                     .arg(ad)
                                     .toStdString());
                    auto m = model::HomeChildCellModel::initChildCellModelwithDic(
                        sectionDic(n, true, gold, ad), W);
                    auto row = std::make_shared<ChildHorTableViewCell>();
                    row->setFrame(QRectF(0, 0, W, m->cellHeight));
                    row->setTmplayer(gold);
                    row->setHomeChildModel(m);
                    QCoreApplication::processEvents(); // the grid reloads on the main queue
                    row->layoutIfNeeded();
                    const QRectF bounds = row->bounds();
                    EXPECT_TRUE(within(inRow(row->topSubview(), *row), bounds));
                    EXPECT_TRUE(within(inRow(row->cateTitleLabel(), *row), bounds));
                    EXPECT_EQ(row->adSubView().isHidden(), !ad);
                    const QRectF container = inRow(row->ScrollContentView(), *row);
                    if (ad) {
                        const QRectF strip = inRow(row->adSubView(), *row);
                        EXPECT_EQ(strip.height(), 87);
                        EXPECT_TRUE(within(strip, bounds));
                        // Only an empty section's strip reaches into the title bar's padding.
                        if (n > 0) {
                            EXPECT_GE(strip.top(), container.bottom() - 1e-6);
                            EXPECT_GE(strip.top(), 55);
                        }
                        // With a strip the cards span the width even in the gold look.
                        EXPECT_EQ(row->collectionView().frame().x(), 0);
                        EXPECT_EQ(row->collectionView().frame().width(), W);
                    }
                    int shown = 0;
                    for (auto& cell : row->collectionView().visibleCells()) {
                        auto& card = dynamic_cast<HomeChildCollectionViewHorizontalCell&>(*cell);
                        const QRectF picture = inRow(card.mediaImageView(), *row);
                        if (picture.top() >= container.bottom())
                            continue; // under the container's edge: not shown
                        ++shown;
                        View& last = gold ? static_cast<View&>(card.mediaTitleLabel())
                                          : static_cast<View&>(card.mediaSubTitleLabel());
                        EXPECT_TRUE(within(picture, container));
                        EXPECT_TRUE(within(inRow(last, *row), container));
                    }
                    EXPECT_EQ(shown, std::min(n, 4));
                }
            }
        }
    }
}

TEST(SectionRowLayoutTest, TitleAdjustmentsAndLooks) {
    // "猜你喜欢": no icon and its own font; the play screen sends no look.
    auto guess = std::make_shared<HomeChildTableViewCell>();
    EXPECT_EQ(guess->categoryTitleLabel().text(), QStringLiteral("。。。"));
    EXPECT_EQ(guess->adViewHeightConst(), 0);
    guess->setMoreBtnHidden(true);
    guess->setHomeChildModel(model::HomeChildCellModel::initChildCellModelwithDic(
        sectionDic(3, false, false, false, "猜你喜欢")));
    guess->setSpaceHieght(1);
    EXPECT_EQ(guess->leftImageWidth(), 0);
    EXPECT_EQ(guess->leftImageRightSpace(), 0);
    EXPECT_EQ(guess->categoryTitleLabel().font(), Fonts::named("PingFangSC-Medium", 16));
    EXPECT_EQ(guess->bottomSpaceHeight(), 1);
    EXPECT_TRUE(guess->moreBtn().isHidden());

    // Horizontal row: the empty title hides the bar and keeps 17 points, any other 55.
    auto cards = std::make_shared<ChildHorTableViewCell>();
    cards->setHomeChildModel(model::HomeChildCellModel::initChildCellModelwithDic(
        sectionDic(2, true, false, false, "")));
    EXPECT_TRUE(cards->topSubview().isHidden());
    EXPECT_EQ(cards->topSubviewHeightConst(), 17);
    cards->setHomeChildModel(model::HomeChildCellModel::initChildCellModelwithDic(
        sectionDic(2, true, false, false, "热播")));
    EXPECT_FALSE(cards->topSubview().isHidden());
    EXPECT_EQ(cards->topSubviewHeightConst(), 55);
    EXPECT_EQ(cards->parent_id(), "9");
    EXPECT_EQ(cards->vcTitle(), QStringLiteral("热播"));

    // Looks: plain white with a grey "更多"; gold on the gradient with a dark one. The look
    // sent before the model sets the grid's item size.
    for (bool gold : {false, true}) {
        auto row = std::make_shared<HomeChildTableViewCell>();
        row->setFrame(QRectF(0, 0, 375, 300));
        row->setTmplayer(gold);
        EXPECT_EQ(row->moreBtn().currentTitleColor(),
                  UIColor::hexString(gold ? "333333" : "aaaaaa"));
        EXPECT_EQ(row->moreBtn().currentTitle(), QStringLiteral("更多"));
        EXPECT_EQ(row->backgroundPattern().pattern().isNull(), !gold);
        if (gold) {
            const QImage g = row->backgroundPattern().pattern();
            EXPECT_EQ(g.size(), QSize(375, 300));
            EXPECT_EQ(QColor(g.pixel(0, 0)), UIColor::hexString("ffc600"));
            EXPECT_NEAR(QColor(g.pixel(187, 0)).green(), UIColor::hexString("ffd500").green(), 2);
        } else {
            EXPECT_EQ(row->backgroundColor(), UIColor::hexString("ffffff"));
        }
        EXPECT_EQ(row->collectionView().collectionViewLayout().minimumInteritemSpacing,
                  gold ? 12 : 3);
    }
}

// An "is_ad" flag without a record, or a record without the flag: no strip (the model's height
// and the strip must agree, or the strip would draw over the next row).
TEST(SectionRowLayoutTest, StripOnlyWhenTheModelReservedIt) {
    auto row = std::make_shared<ChildHorTableViewCell>();
    auto dic = sectionDic(2, true, false, false);
    dic.insert("ad_info", QJsonObject{{"ad_pic", "http://127.0.0.1:1/a.png"}});
    auto recordOnly = model::HomeChildCellModel::initChildCellModelwithDic(dic);
    row->setHomeChildModel(recordOnly);
    EXPECT_TRUE(row->adSubView().isHidden());
    EXPECT_EQ(row->adSubviewHeightConst(), 0);
    dic.insert("is_ad", 1);
    dic.insert("ad_info", QJsonObject());
    row->setHomeChildModel(model::HomeChildCellModel::initChildCellModelwithDic(dic));
    EXPECT_TRUE(row->adSubView().isHidden());
    dic.insert("ad_info", QJsonObject{{"ad_pic", "http://127.0.0.1:1/a.png"}});
    row->setHomeChildModel(model::HomeChildCellModel::initChildCellModelwithDic(dic));
    EXPECT_FALSE(row->adSubView().isHidden());
    EXPECT_EQ(row->adSubviewHeightConst(), 87);
}

} // namespace
