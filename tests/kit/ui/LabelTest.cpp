// Labels: sizing, truncation with an ellipsis, attributed runs, top-left placement; fonts and
// named resources.
#include "UiTestSupport.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TopLeftLabel.h"
#include "kit/ui/ViewRenderer.h"

#include <QFontInfo>

#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

using namespace kit::ui;
using uitest::pixel;

TEST(Fonts, PlatformNamesMapToThePinnedFamilyAndWeight) {
    struct Case {
        const char* name;
        QFont::Weight weight;
    };
    // The last entry is a name outside the PingFang set: it still gets the pinned family, at
    // normal weight.
    for (const Case& c :
         {Case{"PingFangSC-Regular", QFont::Normal}, Case{"PingFangSC-Medium", QFont::Medium},
          Case{"PingFangSC-Semibold", QFont::DemiBold}, Case{"Unknown", QFont::Normal}}) {
        const QFont f = Fonts::named(c.name, 13);
        EXPECT_EQ(f.weight(), c.weight) << c.name;
        EXPECT_EQ(f.pixelSize(), 13);
        // QFontInfo reports the font Qt really matched, where f.family() would only repeat the one
        // asked for. The check fails if the family is not available to the application.
        EXPECT_EQ(QFontInfo(f).family(), QStringLiteral("Noto Sans CJK SC")) << c.name;
    }
}

TEST(Label, SizesAndTruncatesWithAnEllipsis) {
    Label l;
    l.setFont(Fonts::named("PingFangSC-Regular", 14));
    l.setText(QStringLiteral("周末放映"));
    // The height of this single line is the measure for the two-line height below.
    const QSizeF one = l.sizeThatFits(QSizeF(1000, 1000));
    EXPECT_NEAR(one.width(), 56, 2); // four ideographs of 14
    EXPECT_GT(one.height(), 14);

    const QString longText = QStringLiteral("一部很长很长的电影名字需要两行才能放得下还放不下");
    l.setText(longText);
    l.setNumberOfLines(2);
    // Seven ideographs of 14 fit in a width of 100, so these 24 need four lines. The limit of two
    // therefore cuts the text, and 0, which means no limit, must give a greater height.
    const QSizeF two = l.sizeThatFits(QSizeF(100, 1000));
    EXPECT_LE(two.width(), 100);
    EXPECT_NEAR(two.height(), 2 * one.height(), 2);
    l.setNumberOfLines(0);
    EXPECT_GT(l.sizeThatFits(QSizeF(100, 1000)).height(), two.height());

    // One line too wide: the drawing ends in an ellipsis, within the bounds.
    l.setNumberOfLines(1);
    l.setFrame(QRectF(0, 0, 100, 24));
    l.setBackgroundColor(Qt::white);
    const QImage img = ViewRenderer::render(l);
    // Finds the last column holding a dark pixel on the white background. A value above 80 shows
    // that the cut line still fills most of its width of 100.
    int rightmostInk = 0;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (pixel(img, x, y).red() < 128)
                rightmostInk = std::max(rightmostInk, x);
    EXPECT_LT(rightmostInk, 100);
    EXPECT_GT(rightmostInk, 80);
}

TEST(Label, AttributedRunsKeepTheirColours) {
    Label l(QRectF(0, 0, 200, 30));
    l.setFont(Fonts::named("PingFangSC-Semibold", 20));
    AttributedText t;
    t.append(QStringLiteral("■■"), QColor("#ff0000"))
        .append(QStringLiteral("■■"), QColor("#0000ff"));
    l.setAttributedText(t);
    const QImage img = ViewRenderer::render(l);
    int red = 0, blue = 0;
    for (int x = 0; x < img.width(); ++x) {
        // One row through the middle of the label is enough, as the glyphs are solid squares. The
        // label has no background, so the alpha test skips empty pixels, and the colour limits
        // leave out blended edges.
        const QColor c = pixel(img, x, 15);
        if (c.alpha() > 200 && c.red() > 200 && c.blue() < 50)
            ++red;
        if (c.alpha() > 200 && c.blue() > 200 && c.red() < 50)
            ++blue;
    }
    EXPECT_GT(red, 5);
    EXPECT_GT(blue, 5);
}

// Titles from the backend may hold emoji: they fall back from the pinned family to the colour
// emoji font and draw in colour, not as a box in the text colour.
TEST(Label, AnEmojiInATitleDrawsInColour) {
    Label l(QRectF(0, 0, 120, 30));
    l.setBackgroundColor(Qt::white);
    l.setFont(Fonts::named("PingFangSC-Medium", 20));
    l.setTextColor(QColor("#333333"));
    l.setText(QStringLiteral("约\U0001F30A定"));
    // Drawn at scale 2, so the 120 x 30 label gives 240 x 60 pixels to count in.
    const QImage img = ViewRenderer::render(l, 2);
    img.save(uitest::screenshotFolder() + "/label-emoji.png");
    int coloured = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = pixel(img, x, y);
            // The spread between the strongest and weakest channel is 0 for any grey. White, the
            // #333333 text and the blends between them count for nothing, which leaves the emoji's
            // own colours.
            if (std::max({c.red(), c.green(), c.blue()}) -
                    std::min({c.red(), c.green(), c.blue()}) >
                80)
                ++coloured;
        }
    EXPECT_GT(coloured, 100); // the wave's blues; a grey box has none
}

TEST(Label, TopLeftLabelStartsAtTheTop) {
    Label centred(QRectF(0, 0, 100, 100));
    TopLeftLabel top(QRectF(0, 0, 100, 100));
    // The braced list needs one element type, hence the cast of the subclass pointer to Label*.
    for (Label* l : {&centred, static_cast<Label*>(&top)})
        l->setText("Title");
    // In a height of 100, a centred line starts below 30 as long as it is less than 40 high.
    EXPECT_GT(centred.textRectForBounds(centred.bounds(), 1).top(), 30);
    EXPECT_EQ(top.textRectForBounds(top.bounds(), 1).top(), 0);
}

TEST(Resources, NamedImagesLoadAndMissingOnesAreReported) {
    const QImage back = Resources::image("ic_nav_back");
    ASSERT_FALSE(back.isNull());
    // QImage::size() counts device pixels. Dividing by the pixel ratio gives points, so a 48-pixel
    // image with ratio 2 also passes as 24.
    EXPECT_EQ(QSizeF(back.size()) / back.devicePixelRatio(), QSizeF(24, 24));

    QStringList reported;
    // The handler is set through a static call and refers to the local list, so it must not stay
    // installed once this test returns.
    Resources::setMissingHandler([&](const QString& name) { reported << name; });
    EXPECT_TRUE(Resources::image("no_such_picture").isNull());
    ImageView view;
    view.setImageNamed("another_missing_picture");
    // Comparing whole lists also checks the order and that each name is reported just once,
    // whether asked for directly or through an ImageView.
    EXPECT_EQ(reported, QStringList({"no_such_picture", "another_missing_picture"}));
    uitest::installMissingResourceCheck();
}

// A label as tall as its font's size (13 pt for 13-pt text) is shorter than the text's line:
// the line still shows whole, centred on the label, its glyphs reaching past the label's edges.
TEST(Label, ALabelShorterThanItsLineShowsTheLineWhole) {
    // Draws the same text in a label of the given height, centred on y = 30 whatever that height
    // is: 30 spans 15 to 45, 13 spans 23.5 to 36.5. The root is 60 high, which leaves room for
    // glyphs that reach past the label. Returns the number of dark pixels and the first and last
    // rows holding one, in pixels at scale 2.
    auto inkOf = [](double height) {
        auto root = View::make(QRectF(0, 0, 240, 60));
        root->setBackgroundColor(Qt::white);
        // Sixteen ideographs of 13 take 208, so a width of 210 keeps them on one line.
        auto l = View::make<Label>(QRectF(15, 30 - height / 2, 210, height));
        l->setFont(Fonts::named("PingFangSC-Semibold", 13));
        l->setTextColor(Qt::black);
        l->setText(QStringLiteral("广告是为了我们提供更好的高清观影"));
        root->addSubview(l);
        const QImage img = ViewRenderer::render(*root, 2);
        // The starting values lie outside the image on opposite sides, so the first dark pixel
        // sets both.
        int top = img.height(), bottom = -1, n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 128) {
                    ++n;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return std::tuple(n, top, bottom);
    };
    const auto [wholeInk, wholeTop, wholeBottom] = inkOf(30);
    const auto [shortInk, shortTop, shortBottom] = inkOf(13);
    // Without this floor two blank drawings would agree on everything below and pass.
    EXPECT_GT(wholeInk, 500);
    EXPECT_EQ(shortInk, wholeInk) << "no part of the glyphs is cut";
    EXPECT_EQ(shortTop, wholeTop) << "centred on the label like a tall one";
    EXPECT_EQ(shortBottom, wholeBottom);
}
