// The full-screen episode picker on the virtual clock: marking the playing chip, closing by
// itself after the list rests, a choice, the closing tap, and how the player shows and removes
// it (only in full screen).
#include "EpisodePanelFixture.h"
#include "support/Pixels.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "player/VerCollectionOptionView.h"
#include "player/VerOptionCollectionViewCell.h"

#include <QLinearGradient>
#include <QPainter>

using namespace episodetest;

namespace {

// Drives the full-screen episode picker over a plain player view, with Chooser recording each
// choice it reports. A test shows the picker with the title being played, moves the virtual clock
// so that the scroll, the marks and the delayed closing can happen, and then reads the chips or
// whether the picker still has a superview. The superview tells whether it is on screen, since
// isShow stays true after it closes. The picker closes through a choice, a tap beside the column,
// a rest of five seconds after the list moved, or a call to remove it.
struct Chooser : VerSelectPlayColDelegate {
    std::vector<std::pair<model::CollectionModelPtr, qint64>> chosen;
    void verSelectMediaListPlayColModel(const model::CollectionModelPtr& m, qint64 i) override {
        chosen.emplace_back(m, i);
    }
};

class EpisodePicker : public EpisodePanelTest {
protected:
    void SetUp() override {
        EpisodePanelTest::SetUp();
        // The window is turned before the picker is built, because the picker takes its frame from
        // the screen bounds and has to come out 812 by 375.
        window->setLandscape(true);
        player = std::make_shared<kit::ui::View>(QRectF(0, 0, 812, 375));
        player->setBackgroundColor(Qt::black);
        root->addSubview(player);
        picker = std::make_shared<VerCollectionOptionView>(kit::ui::Screen::mainBounds());
        picker->setDelegate(&chooser);
        // Forty episodes; the 25th and 28th carry the same title once line breaks are gone.
        title = numberedTitle(40, QStringLiteral("第"));
        // Rows count from 0, so these are rows 24 and 27. The second title equals "SP" only after
        // its line break is removed, which the marking has to do.
        title->play_urls[24]->title = QStringLiteral("SP");
        title->play_urls[27]->title = QStringLiteral("S\nP");
    }
    void TearDown() override {
        // Detached first because the player view may still hold the picker as a subview, in which
        // case dropping this reference does not destroy it.
        picker->setDelegate(nullptr);
        picker.reset();
        EpisodePanelTest::TearDown();
    }

    bool show(const QString& playing) {
        const bool shown = picker->showOver(*player, true, title, playing);
        settle();
        return shown;
    }
    // Rows of the marked chips, in ascending order. Only rows that have a cell at the moment can
    // appear, so a marked row scrolled out of the list is missing from the result.
    QStringList markedChips() {
        QStringList texts;
        for (int row = 0; row < int(title->play_urls.size()); ++row)
            if (auto cell = picker->collectionView().cellForItemAtIndexPath({0, row}))
                if (cell->isSelected())
                    texts << QString::number(row);
        return texts;
    }
    // The list returns a cell only for rows it currently shows, so a null cell means the row is
    // scrolled away.
    bool chipVisible(int row) {
        return bool(picker->collectionView().cellForItemAtIndexPath({0, row}));
    }

    Chooser chooser;
    kit::ui::ViewPtr player;
    std::shared_ptr<VerCollectionOptionView> picker;
    model::MediaModelPtr title;
};

TEST_F(EpisodePicker, LayoutAndChips) {
    EXPECT_EQ(picker->frame(), QRectF(0, 0, 812, 375));
    ASSERT_TRUE(show(QStringLiteral("第2集")));
    auto& list = picker->collectionView();
    EXPECT_EQ(list.frame(), QRectF(12, 0, 306, 375));
    EXPECT_EQ(list.contentInset().top, 27);
    EXPECT_EQ(list.frameForItemAtIndexPath({0, 0}).size(), QSizeF(96, 53));
    // Row 3 opens the second line: three chips of 96 and two gaps of 9 fill the width of 306. Its
    // top is one chip height and one gap down, 53 + 9 = 62.
    EXPECT_EQ(list.frameForItemAtIndexPath({0, 3}).top(), 53 + 9);
    EXPECT_EQ(list.frameForItemAtIndexPath({0, 2}).right(), 306);
    auto chip =
        std::static_pointer_cast<VerOptionCollectionViewCell>(list.cellForItemAtIndexPath({0, 1}));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->backgroundColor(),
              QColor::fromRgbF(243 / 255.f, 243 / 255.f, 243 / 255.f, 0.15f));
    EXPECT_EQ(chip->cornerRadius(), 6);
    // Still white although this is the episode being played, because the mark comes a moment after
    // showing. The same label is checked again in orange once the clock has moved.
    EXPECT_EQ(chip->titleLabel().textColor(), QColor("#ffffff"));
    EXPECT_EQ(chip->titleLabel().font(), kit::ui::Fonts::named("PingFangSC-Medium", 15));
    EXPECT_EQ(
        std::static_pointer_cast<VerOptionCollectionViewCell>(list.cellForItemAtIndexPath({0, 1}))
            ->mediaIndex(),
        QStringLiteral("第2集"));
    advance(300);
    EXPECT_EQ(markedChips(), QStringList{"1"});
    EXPECT_EQ(
        std::static_pointer_cast<VerOptionCollectionViewCell>(list.cellForItemAtIndexPath({0, 1}))
            ->titleLabel()
            .textColor(),
        QColor("#ffad43"));
}

TEST_F(EpisodePicker, PlayingMark) {
    struct Case {
        const char* name;
        QString playing;
        int visibleRow; // a chip the list shows afterwards
        QStringList marked;
        bool scrolled;
    };
    // A null title is stored as the text "(null)" and matches nothing. Episode 99 does not exist
    // among the forty, so it matches nothing either. "SP" matches rows 24 and 27, marks both and
    // scrolls to the later one.
    const Case cases[] = {
        {"no title: neither scrolls nor marks", QString(), 0, {}, false},
        {"no match: the first chip, nothing marked", QStringLiteral("第99集"), 0, {}, false},
        {"two equal titles: the later one, both marked",
         QStringLiteral("SP"),
         27,
         {"24", "27"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the list back at its top, which is -27 because of the top inset, so an offset above
        // 0 can only come from this case's own scrolling.
        picker->collectionView().setContentOffset(QPointF(0, -27));
        ASSERT_TRUE(show(c.playing));
        EXPECT_EQ(picker->curPlayTitle(),
                  c.playing.isNull() ? QStringLiteral("(null)") : c.playing);
        // Long enough for the scroll and marks to finish, and far short of the five seconds after
        // which the picker would close itself.
        advance(600);
        EXPECT_TRUE(chipVisible(c.visibleRow));
        EXPECT_EQ(picker->collectionView().contentOffset().y() > 0, c.scrolled);
        EXPECT_EQ(markedChips(), c.marked);
        EXPECT_EQ(picker->isSelfClosePending(), c.scrolled) << "only a movement arms the close";
        // Takes the picker down so that the next case starts by showing it afresh.
        picker->dissmissFromSubview();
    }
}

TEST_F(EpisodePicker, ClosesFiveSecondsAfterTheListLastMoved) {
    ASSERT_TRUE(show(QStringLiteral("SP")));
    auto& list = picker->collectionView();
    // Moving once a second for eight seconds keeps it open.
    for (int i = 1; i <= 8; ++i) {
        // Eight seconds in all, more than the five-second limit, so the picker survives only if
        // each movement starts the wait again.
        advance(1000);
        list.setContentOffset(QPointF(0, 40.0 * i));
        ASSERT_TRUE(picker->superview()) << "after " << i << " s";
    }
    // A finger drag counts as movement too.
    const QPointF mid = list.convertPointTo(list.bounds().center(), nullptr);
    // The drag needs window coordinates, hence the conversion of the list's centre to no
    // particular view.
    drag(mid, mid + QPointF(0, 60));
    // The list may coast after the finger lifts, and that is movement too. Stepping by 16 ms keeps
    // the moment it comes to rest known closely enough for the check that follows.
    while (list.isDecelerating() || list.isDragging())
        advance(16);
    // Brackets the five seconds: still open at 4.9 s after the list came to rest, gone by 5.1 s.
    advance(4900);
    EXPECT_TRUE(picker->superview());
    advance(200);
    EXPECT_FALSE(picker->superview());
    EXPECT_TRUE(picker->isShow()) << "the picker never clears the flag";
}

TEST_F(EpisodePicker, AChoiceReportsAndClosesAMomentLater) {
    ASSERT_TRUE(show(QStringLiteral("SP")));
    advance(600);
    ASSERT_TRUE(picker->isSelfClosePending());
    auto& list = picker->collectionView();
    // Row 25 lies between the two marked rows, so it is on screen after the scroll, and its own
    // title is not "SP".
    window->tap(centreOf(list, 25));
    ASSERT_EQ(chooser.chosen.size(), 1u);
    EXPECT_EQ(chooser.chosen[0].first, title->play_urls[25]);
    EXPECT_EQ(chooser.chosen[0].second, 25);
    // The choice clears both old marks at once and does not mark the tapped chip. The picker
    // itself stays up a little longer and is gone within 100 ms.
    EXPECT_EQ(markedChips(), QStringList{});
    EXPECT_TRUE(picker->superview());
    advance(100);
    EXPECT_FALSE(picker->superview());

    // Shown again at once (with nothing to scroll to): the earlier self-close does not take it.
    ASSERT_TRUE(show(QString()));
    // Six seconds is past the point where the close armed by the first showing would have fired.
    // The null title causes no scrolling, so this showing arms no close of its own.
    advance(6000);
    EXPECT_TRUE(picker->superview());

    // A tap on the layer beside the column closes it.
    window->tap(QPointF(200, 200));
    EXPECT_FALSE(picker->superview());
    EXPECT_EQ(chooser.chosen.size(), 1u);
}

TEST_F(EpisodePicker, ShownOnlyInFullScreenAndRemovedOnLeavingIt) {
    // A refused call has to leave the picker untouched: no superview, no flag and no model.
    EXPECT_FALSE(picker->showOver(*player, false, title, QStringLiteral("第2集")));
    EXPECT_FALSE(picker->superview());
    EXPECT_FALSE(picker->isShow());
    EXPECT_FALSE(picker->model());

    ASSERT_TRUE(show(QStringLiteral("第2集")));
    EXPECT_EQ(picker->superview(), player.get());
    EXPECT_EQ(player->subviews().back().get(), picker.get()) << "on top of the player";
    EXPECT_TRUE(picker->isShow());
    EXPECT_EQ(picker->model(), title);
    EXPECT_EQ(picker->dataArray().size(), 40u);

    picker->removeIfShown();
    EXPECT_FALSE(picker->superview());
    // Removal leaves the flag set, so code that needs to know whether the picker is on screen
    // cannot rely on it.
    EXPECT_TRUE(picker->isShow());
}

TEST_F(EpisodePicker, Screenshot) {
    // A stand-in frame of video under the picker.
    QImage frame(812, 375, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the gradient is painted over the whole frame before
    // any of it is compared.
    QPainter painter(&frame);
    QLinearGradient gradient(0, 0, 812, 375);
    gradient.setColorAt(0, QColor(40, 70, 110));
    gradient.setColorAt(1, QColor(150, 90, 60));
    painter.fillRect(frame.rect(), gradient);
    painter.end();
    auto video = std::make_shared<kit::ui::ImageView>(QRectF(0, 0, 812, 375));
    video->setImage(frame);
    player->addSubview(video);
    ASSERT_TRUE(show(QStringLiteral("第8集")));
    advance(600);
    const QImage image = kit::ui::ViewRenderer::render(*window->view(), 2);
    EXPECT_TRUE(image.save(screenshotPath("episode-picker-fullscreen.png")));
    // The video shows as it is beside the column and darkened under it.
    const QPointF open(picker->tapSubview().frame().center());
    // The picture is rendered at twice the size, while the frame has one pixel per point, so the
    // point is used directly to read the frame.
    EXPECT_TRUE(pixels::near(pixels::at(image, open), frame.pixelColor(open.toPoint()), 8));
    const QPointF under = picker->rightSubview().frame().bottomRight() - QPointF(3, 3);
    // Under the column less than 30% of the frame's own brightness may remain at the same point.
    EXPECT_LT(qGray(pixels::at(image, under).rgb()),
              qGray(frame.pixel(under.toPoint())) * 3 / 10);
    // The playing episode's title is in the selection colour, the others in white.
    for (int row : {7, 0}) {
        auto cell = picker->collectionView().cellForItemAtIndexPath({0, row});
        ASSERT_TRUE(cell) << row;
        const QRect chip = pixels::frameOf(*cell, image);
        // Row 7 is episode 8, the one being played. Each chip must pass one colour test and fail
        // the other: more than 30 orange pixels only in row 7, more than 30 near-white ones only
        // in row 0.
        EXPECT_EQ(pixels::colourIn(image, chip, QColor(0xff, 0xad, 0x43), 30) > 30, row == 7)
            << row;
        EXPECT_EQ(pixels::lightIn(image, chip, 235) > 30, row == 0) << row;
    }
}

} // namespace
