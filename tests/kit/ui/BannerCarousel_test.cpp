// The banner carousel on the virtual clock: automatic turns that wrap from the last page to the
// first and are held while a finger is down, swipes both ways across the ends, a tap reporting
// the page shown, and the dots (none for a single page).
#include "UiTestHelpers.h"
#include "UiTestSupport.h"
#include "kit/ui/BannerCarousel.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

struct CarouselFixture : ::testing::Test {
    testsupport::ScopedVirtualClock vclock;
    Window window{QSize(375, 667)};
    std::shared_ptr<BannerCarousel> carousel;
    std::vector<int> taps, pages;

    void show(int count) {
        auto root = std::make_shared<View>(QRectF(0, 0, 375, 667));
        carousel = std::make_shared<BannerCarousel>(QRectF(0, 0, 375, 187));
        QStringList urls, titles;
        for (int i = 0; i < count; ++i) {
            urls << QString();
            titles << QStringLiteral("第%1张").arg(i);
        }
        QImage placeholder(QSize(20, 10), QImage::Format_RGB32);
        placeholder.fill(Qt::gray);
        carousel->setPlaceholderImage(placeholder);
        carousel->setImageURLs(urls);
        carousel->setTitles(titles);
        carousel->onSelect = [this](int i) { taps.push_back(i); };
        carousel->onPageChange = [this](int i) { pages.push_back(i); };
        root->addSubview(carousel);
        window.setRootView(root);
        root->layoutIfNeeded();
    }
    void advance(std::int64_t ms) {
        vclock.clock.advance(ms);
        uitest::drainMain();
    }
    void swipe(double dx) {
        uitest::drag(window, vclock.clock, QPointF(187 - dx / 2, 90), QPointF(187 + dx / 2, 90), 6,
                     16);
        advance(1000);
    }
    double offsetX() { return carousel->scrollView().contentOffset().x(); }
};

TEST_F(CarouselFixture, TurnsByItselfAndWrapsToTheFirstPage) {
    show(3);
    EXPECT_EQ(carousel->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(offsetX(), 375); // the first real page, after the copy of the last
    advance(3999);
    EXPECT_EQ(carousel->currentIndex(), 0);
    advance(1000);
    EXPECT_EQ(carousel->currentIndex(), 1);
    advance(4000);
    advance(4000);
    // From the last page on to the first: shown through the copy, then moved to the real page.
    EXPECT_EQ(carousel->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(offsetX(), 375);
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(carousel->titleLabelAt(2)->text(), QStringLiteral("第2张"));
    EXPECT_FALSE(carousel->imageViewAt(0)->image().isNull()); // the placeholder
}

TEST_F(CarouselFixture, AFingerDownHoldsTheTurnAndATapReportsThePage) {
    show(3);
    advance(4500);
    ASSERT_EQ(carousel->currentIndex(), 1);
    window.sendTouch(TouchPhase::Began, QPointF(100, 90));
    advance(12'000);
    EXPECT_EQ(carousel->currentIndex(), 1);
    window.sendTouch(TouchPhase::Ended, QPointF(100, 90));
    EXPECT_EQ(taps, (std::vector<int>{1}));
    advance(4000);
    EXPECT_EQ(carousel->currentIndex(), 2);
}

TEST_F(CarouselFixture, SwipesCrossBothEnds) {
    show(3);
    swipe(200); // finger to the right: back from the first page to the last
    EXPECT_EQ(carousel->currentIndex(), 2);
    EXPECT_DOUBLE_EQ(offsetX(), 3 * 375);
    swipe(-200); // and on again to the first
    EXPECT_EQ(carousel->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(offsetX(), 375);
    swipe(-200);
    EXPECT_EQ(carousel->currentIndex(), 1);
    EXPECT_TRUE(taps.empty()); // a swipe is no tap
}

TEST_F(CarouselFixture, OnePageHasNoDotsAndStaysPut) {
    show(1);
    EXPECT_TRUE(carousel->dotsView().isHidden());
    EXPECT_EQ(carousel->titleLabelAt(0)->text(), QStringLiteral("第0张"));
    EXPECT_DOUBLE_EQ(offsetX(), 0);
    advance(10'000);
    swipe(-200);
    EXPECT_EQ(carousel->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(offsetX(), 0);

    show(4);
    EXPECT_FALSE(carousel->dotsView().isHidden());
    // The dots sit at the right edge, 15 points in: the pixel just left of the inset is a dot,
    // the inset itself is picture.
    carousel->setDotColor(Qt::white);
    carousel->setCurrentDotColor(QColor(0xff, 0xad, 0x43));
    carousel->setDotSize(QSizeF(6, 5));
    carousel->setDotsRightInset(15);
    const QImage shot = window.renderImage(1);
    const QRectF dots = carousel->dotsView().frame();
    const int y = int(dots.center().y());
    EXPECT_EQ(uitest::pixel(shot, 375 - 15 - 3, y), QColor(Qt::white));
    EXPECT_NE(uitest::pixel(shot, 375 - 10, y), QColor(Qt::white));
}

} // namespace
