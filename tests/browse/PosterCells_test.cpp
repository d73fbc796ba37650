// The poster cell and the horizontal card: the badge rule (rating, "暂无评分", update text,
// nothing) with each cell's fonts, watch progress, the edit overlay, the user-profile variant,
// both looks, and a nil model leaving a cell as it was. Screenshots of every state.
#include "BrowseFixture.h"

#include "browse/HomeChildCollectionViewCell.h"
#include "browse/HomeChildCollectionViewHorizontalCell.h"
#include "browse/PosterBadge.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TopLeftLabel.h"
#include "util/UIColor.h"

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;

// The two colours a badge text can take in these tests: gold for a rating, white for any other
// text.
const QColor kWhite = UIColor::hexString("ffffff");
const QColor kGold = UIColor::hexString("f7b956");

// Builds a fresh record with fixed title and subtitle, so that only the update text and the rating
// differ between cases. Passing QString() for the update text means the record has none, which is
// a different state from "0000". Edit, profile and progress fields keep their defaults until a
// test sets them.
model::MediaModelPtr media(QString update, QString rating) {
    auto m = std::make_shared<model::MediaModel>();
    m->vod_name = QStringLiteral("长河落日");
    m->vod_sub_title = QStringLiteral("林小雨，马天宇");
    m->update_info = update;
    m->vod_scroe = rating;
    return m;
}

// One row of the badge table. The same rows drive both the rule called directly and the two cells
// that apply it, so a new row is checked in all of these places.
struct BadgeCase {
    const char* name;
    QString update; // a null text: the record has none
    QString rating;
    QString text;
    bool rated; // gold Semibold 12, else white Medium (11 on posters, 10 on cards)
};

// With "0000" as the update text the rating decides: "8.5" is shown as it is, while "0", "0.0", an
// empty text and "abc" all give 暂无评分. Another update text is shown itself, even beside a rating of
// 9.1. A null update text gives an empty badge although the rating is 8.0, so null and "0000" must
// not be merged.
const BadgeCase kBadges[] = {
    {"rating shown", "0000", "8.5", "8.5", true},
    {"rating 0", "0000", "0", "暂无评分", false},
    {"rating 0.0", "0000", "0.0", "暂无评分", false},
    {"no rating", "0000", "", "暂无评分", false},
    {"not a number", "0000", "abc", "暂无评分", false},
    {"update text wins over rating", "更新至12集", "9.1", "更新至12集", false},
    {"no update text", QString(), "8.0", "", false},
};

TEST(PosterBadgeTest, TableOfStates) {
    for (const BadgeCase& c : kBadges) {
        SCOPED_TRACE(c.name);
        // The host may change only the font size of an unrated badge; text and colour are expected
        // to be equal for both.
        for (PosterBadgeHost host : {PosterBadgeHost::Poster, PosterBadgeHost::Card}) {
            const PosterBadge b = posterBadge(*media(c.update, c.rating), host);
            EXPECT_EQ(b.text, c.text);
            EXPECT_EQ(b.color, c.rated ? kGold : kWhite);
            // "8.5" expects 12 on either host, whereas 暂无评分 expects 11 on a poster and 10 on a
            // card. The empty badge is held to the unrated size too.
            const double size = c.rated ? 12 : host == PosterBadgeHost::Poster ? 11 : 10;
            EXPECT_EQ(b.font.pixelSize(), size);
            // Compares the weight with that of a font looked up by name, so the test holds no
            // numeric weight of its own.
            EXPECT_EQ(
                b.font.weight(),
                Fonts::named(c.rated ? "PingFangSC-Semibold" : "PingFangSC-Medium", size).weight());
        }
    }
}

class PosterCellTest : public BrowseTest {};

// Runs the table through setModel, which shows that the cells pass the right host to the rule: an
// unrated text must come out at 11 on the poster and 10 on the card. New cells are made for each
// row, so nothing is left over from the row before.
TEST_F(PosterCellTest, BothCellsShowTheBadgeOfTheirModel) {
    for (const BadgeCase& c : kBadges) {
        SCOPED_TRACE(c.name);
        HomeChildCollectionViewCell poster;
        poster.setModel(media(c.update, c.rating));
        EXPECT_EQ(poster.mediaScoreLabel().text(), c.text);
        EXPECT_EQ(poster.mediaScoreLabel().textColor(), c.rated ? kGold : kWhite);
        EXPECT_EQ(poster.mediaScoreLabel().font().pixelSize(), c.rated ? 12 : 11);
        HomeChildCollectionViewHorizontalCell card;
        card.setModel(media(c.update, c.rating));
        EXPECT_EQ(card.mediaScoreLabel().text(), c.text);
        EXPECT_EQ(card.mediaScoreLabel().font().pixelSize(), c.rated ? 12 : 10);
        EXPECT_EQ(card.mediaSubTitleLabel().text(), QStringLiteral("林小雨，马天宇"));
    }
}

// One cell takes all the models in turn, as a reused cell would, so each step also checks that the
// state before it is replaced.
TEST_F(PosterCellTest, HistoryEditAndProfileStates) {
    HomeChildCollectionViewCell cell;
    // A history item: no update text, the watch progress in the badge.
    auto history = media(QString(), "8.0");
    // A non-empty play_progress is what turns the badge into watch progress; its value does not
    // appear in the expected text.
    history->play_progress = "0.13";
    // 754,999 ms. The expected 12:34 shows that the part of a second is cut off, since rounding
    // would give 12:35.
    history->nowTime = (12 * 60 + 34) * 1000 + 999;
    // 5,580,000 ms, or 93 minutes, is written 01:33:00: the hours appear once there is one, while
    // the position under an hour stays at minutes and seconds.
    history->totalTime = (93 * 60) * 1000;
    cell.setModel(history);
    EXPECT_EQ(cell.mediaScoreLabel().text(), QStringLiteral("12:34/01:33:00"));
    EXPECT_EQ(cell.mediaScoreLabel().textColor(), kWhite);
    EXPECT_EQ(cell.mediaScoreLabel().font().pixelSize(), 11);
    // Without progress the badge is empty, although both times and the rating of 8.0 are still in
    // the record. The changed record has to be set again for the cell to show it.
    history->play_progress.clear();
    cell.setModel(history);
    EXPECT_EQ(cell.mediaScoreLabel().text(), QString());

    // Editing: the overlay with the box ticked or not; not editing hides it whatever the tick.
    auto edited = media("0000", "7.5");
    edited->isEdit = true;
    edited->isSelect = true;
    cell.setModel(edited);
    EXPECT_FALSE(cell.selectView().isHidden());
    EXPECT_EQ(cell.selectImageView().image(), Resources::image("ic_checkbox"));
    edited->isSelect = false;
    cell.setModel(edited);
    EXPECT_EQ(cell.selectImageView().image(), Resources::image("ic_checkbox_none"));
    // The tick stays set here on purpose: isEdit alone decides whether the overlay shows.
    edited->isEdit = false;
    edited->isSelect = true;
    cell.setModel(edited);
    EXPECT_TRUE(cell.selectView().isHidden());

    // A user-profile item: small title flush left; the next item resets only the height.
    EXPECT_EQ(cell.mediaTitleHeight(), 40);
    auto profile = media("0000", "7.5");
    profile->isMediaUserCardInfo = true;
    cell.setModel(profile);
    EXPECT_EQ(cell.mediaTitleHeight(), 12);
    EXPECT_EQ(cell.titleLeftSpaceConst(), 0);
    EXPECT_EQ(cell.mediaTitleLabel().font().pixelSize(), 12);
    // An ordinary record after the profile one must bring the title back from 12 to 40. The font
    // and the left space are not checked here, because just the height is reset.
    cell.setModel(media("0000", "7.5"));
    EXPECT_EQ(cell.mediaTitleHeight(), 40);
}

// The look is switched both ways on one cell, since each call has to undo what the other set:
// corners go from 5 to 0 and the title from 333333 to 666666.
TEST_F(PosterCellTest, LooksAndNilModels) {
    HomeChildCollectionViewCell poster;
    poster.setModel(media("0000", "8.5"));
    poster.setTmpLayer(true);
    EXPECT_EQ(poster.mediaImageView().cornerRadius(), 5);
    EXPECT_EQ(poster.mediaScoreView().cornerRadius(), 5);
    EXPECT_EQ(poster.mediaTitleLabel().textColor(), UIColor::hexString("333333"));
    poster.setTmpLayer(false);
    EXPECT_EQ(poster.mediaImageView().cornerRadius(), 0);
    EXPECT_EQ(poster.mediaTitleLabel().textColor(), UIColor::hexString("666666"));
    // The nil model must leave the earlier title and rating in place rather than blank them.
    poster.setModel(nullptr);
    EXPECT_EQ(poster.mediaTitleLabel().text(), QStringLiteral("长河落日"));
    EXPECT_EQ(poster.mediaScoreLabel().text(), QStringLiteral("8.5"));

    HomeChildCollectionViewHorizontalCell card;
    // As the section list shows it, with no look sent.
    EXPECT_EQ(card.mediaTitleLabel().textColor(), UIColor::hexString("333333"));
    EXPECT_EQ(card.mediaSubTitleLabel().textColor(), UIColor::hexString("aaaaaa"));
    // Here the look comes before the model, the reverse of the poster above. The record has a
    // subtitle, so setModel must not bring back the label that the gold look hides.
    card.setTmpLayer(true);
    card.setModel(media("更新至3集", ""));
    EXPECT_TRUE(card.mediaSubTitleLabel().isHidden());
    EXPECT_EQ(card.mediaImageView().cornerRadius(), 5);
    card.setTmpLayer(false);
    EXPECT_FALSE(card.mediaSubTitleLabel().isHidden());
    EXPECT_EQ(card.mediaTitleLabel().textColor(), UIColor::hexString("666666"));
    card.setModel(nullptr);
    EXPECT_EQ(card.mediaScoreLabel().text(), QStringLiteral("更新至3集"));
}

// Every badge state side by side, plain and gold, and a list in edit mode.
TEST_F(PosterCellTest, Screenshot) {
    makeWindowIfNeeded();
    auto root = std::make_shared<View>(QRectF(0, 0, 375, 812));
    root->setBackgroundColor(Qt::white);
    // Three columns with two gaps of 3 give w = 369 / 3 = 123 and h = 190 + 56 = 246. Three rows
    // from y = 20 end at 758, inside the window's 812.
    const double w = (375 - 6) / 3.0, h = w / 123 * 190 + 56;
    // Two columns with one gap of 3 give cw = 186 and ch = 105 + 62 = 167.
    const double cw = (375 - 3) / 2.0, ch = cw / 186 * 105 + 62;
    const QString cover = server->baseUrl() + "/static/cover/%1.png";
    struct Item {
        QString update, rating, progress;
        bool edit, select, gold;
    };
    // Later checks go by position in this list: entries 4 and 5 are the ticked and unticked edit
    // cells, and the last three have the gold look. Reordering it means changing those indexes as
    // well.
    const std::vector<Item> items = {
        {"0000", "8.5", "", false, false, false},
        {"0000", "0", "", false, false, false},
        {"更新至12集", "", "", false, false, false},
        {QString(), "", "0.1", false, false, false},
        {"0000", "9.3", "", true, true, false},
        {"0000", "", "", true, false, false},
        {"0000", "8.5", "", false, false, true},
        {"更新至20261108期", "", "", false, false, true},
        {QString(), "", "", false, false, true},
    };
    std::vector<std::shared_ptr<HomeChildCollectionViewCell>> posters;
    std::vector<std::shared_ptr<HomeChildCollectionViewHorizontalCell>> cards;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto cell = std::make_shared<HomeChildCollectionViewCell>();
        auto m = media(items[i].update, items[i].rating);
        m->vod_pic = cover.arg(1001 + int(i));
        m->play_progress = items[i].progress;
        // Both times are set on every item, 12:34 of 01:33:00, but they are shown just for the one
        // item that has progress text.
        m->nowTime = 754'000;
        m->totalTime = 5'580'000;
        m->isEdit = items[i].edit;
        m->isSelect = items[i].select;
        cell->setModel(m);
        cell->setTmpLayer(items[i].gold);
        // Column is i % 3 and row is i / 3: item 4 lands at x = 126, y = 266.
        cell->setFrame(QRectF(double(i % 3) * (w + 3), 20 + double(i / 3) * h, w, h));
        root->addSubview(cell);
        posters.push_back(cell);
    }
    for (int i = 0; i < 2; ++i) {
        auto card = std::make_shared<HomeChildCollectionViewHorizontalCell>();
        card->setTmpLayer(i == 1);
        // Both cards have a rating of 8.5, but the first also has an update text, so only the
        // second may show gold.
        auto m = media(i ? "0000" : "更新至12集", "8.5");
        m->vod_pic = server->baseUrl() + QStringLiteral("/static/card/%1.png").arg(1011 + i);
        card->setModel(m);
        // The cards start at y = 20 + 738 + 10 = 768 and are 167 high, so they run past the
        // window's end and are moved up before their own screenshot.
        card->setFrame(QRectF(i * (cw + 3), 20 + 3 * h + 10, cw, ch));
        root->addSubview(card);
        cards.push_back(card);
    }
    window->setRootView(root);
    const QImage image = browseScreenshot("poster_cells");
    // Each picture is its cover (a point a fifth into the picture shows the cover's colour
    // there, away from the number in its middle), whitened under the edit overlay; each title is
    // written.
    auto coverMiddle = [](ImageView& v) {
        const QImage& img = v.image();
        return img.pixelColor(img.width() / 5, img.height() / 5);
    };
    // Takes the same relative point as coverMiddle, but from the screenshot, so the two colours
    // can be compared whatever size the cover is drawn at.
    auto shownMiddle = [](ImageView& v, const QImage& shot) {
        const QRect r = pixels::frameOf(v, shot);
        return shot.pixelColor(r.left() + r.width() / 5, r.top() + r.height() / 5);
    };
    for (std::size_t i = 0; i < posters.size(); ++i) {
        SCOPED_TRACE(i);
        HomeChildCollectionViewCell& cell = *posters[i];
        // A cover that did not load has no pixels to read, so the test stops here instead of going
        // on to compare colours.
        ASSERT_FALSE(cell.mediaImageView().image().isNull());
        const QColor shown = shownMiddle(cell.mediaImageView(), image);
        const QColor coverColour = coverMiddle(cell.mediaImageView());
        if (items[i].edit) {
            EXPECT_GT(shown.lightness(), coverColour.lightness() + 20);
        } else {
            EXPECT_TRUE(pixels::near(shown, coverColour, 16)) << shown.name().toStdString();
        }
        // The edit overlay lightens the title as well, hence the higher limit of 220 for what
        // still counts as dark.
        EXPECT_GT(pixels::darkIn(image, pixels::frameOf(cell.mediaTitleLabel(), image),
                                 items[i].edit ? 220 : 170),
                  30);
        // Outside edit mode: a rating in gold, other badge texts in white, no badge without one.
        const QRect badge = pixels::frameOf(cell.mediaScoreView(), image);
        EXPECT_EQ(badge.isEmpty(), cell.mediaScoreLabel().text().isEmpty());
        // Works out from the item's fields whether gold is expected, separately from the code
        // under test. It knows just the ratings used in this list; "0.0" or a text that is no
        // number would need another condition.
        const bool rated = !items[i].rating.isEmpty() && items[i].rating != "0" &&
                           items[i].update == "0000" && items[i].progress.isEmpty();
        if (!items[i].edit) {
            // Checks both directions: enough gold where a rating is shown, and none to speak of
            // where it is not.
            EXPECT_EQ(pixels::colourIn(image, badge, kGold, 30) > 10, rated);
        }
        if (!items[i].edit && !rated && !badge.isEmpty()) {
            EXPECT_GT(pixels::lightIn(image, badge, 230), 10);
        }
        // The gold look rounds the picture's corners: the page shows at the very corner.
        const QRect picture = pixels::frameOf(cell.mediaImageView(), image);
        // With square corners the cover reaches the corner pixel, so white there can only be the
        // page behind a rounded picture.
        EXPECT_EQ(image.pixelColor(picture.topLeft()) == QColor(Qt::white), items[i].gold);
    }
    // The edit marks: ticked and not ticked differ.
    const QRect ticked = pixels::frameOf(posters[4]->selectImageView(), image);
    const QRect open = pixels::frameOf(posters[5]->selectImageView(), image);
    EXPECT_NE(image.copy(ticked), image.copy(open));
    // The cards below the window's end: a picture of their own, at the top.
    for (auto& poster : posters)
        poster->removeFromSuperview();
    // Keeps x and moves the top from 768 to 20, into the space the removed posters leave.
    for (auto& card : cards)
        card->setFrame(card->frame().translated(0, 20 - card->frame().top()));
    const QImage cardImage = browseScreenshot("poster_cards");
    for (auto& card : cards) {
        ASSERT_FALSE(card->mediaImageView().image().isNull());
        EXPECT_TRUE(pixels::near(shownMiddle(card->mediaImageView(), cardImage),
                                 coverMiddle(card->mediaImageView()), 16));
        EXPECT_GT(pixels::darkIn(cardImage, pixels::frameOf(card->mediaTitleLabel(), cardImage), 170),
                  30);
        // The 8.5 card must have gold in its badge; the card with the update text must not,
        // although its record holds the same rating.
        EXPECT_EQ(pixels::colourIn(cardImage, pixels::frameOf(card->mediaScoreSubView(), cardImage),
                                   kGold, 30) > 10,
                  card->mediaScoreLabel().text() == "8.5");
    }
}

} // namespace
