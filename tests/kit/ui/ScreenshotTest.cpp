// Writes the view kit's screenshot set (<build>/screenshots/ui/*.png, at @2x) for a person to look
// at, and checks a few pixels of each so a broken render fails here too.
#include "UiTestSupport.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TopLeftLabel.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/Window.h"
#include "support/Pixels.h"

#include <QLinearGradient>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kit::ui;
using uitest::pixel;

namespace {

// Builds the path inside the folder that uitest::screenshotFolder() gives. Each test saves there
// only after its pixel checks, and since those are EXPECTs, a failed colour check still leaves the
// picture on disk to look at.
QString shot(const char* name) {
    return uitest::screenshotFolder() + "/" + name + ".png";
}

// A poster picture of our own: a gradient with a circle, different per seed.
QImage poster(int seed, QSize px = QSize(210, 300)) {
    // The picture is painted in raw pixels and gets its ratio of 2 only at the end, so the default
    // 210 by 300 pixels become a picture of 105 by 150 points. With the ratio set before the
    // painter opens, the same coordinates would be scaled by two and run off the image.
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, px.width(), px.height());
    // Each seed turns the hue by 37 degrees and the far corner lies 60 degrees further on: seed 1
    // runs from 37 to 97, seed 8 from 296 to 356. The remainder keeps the hue below the 360 that
    // fromHsv accepts, for seeds of zero and up.
    g.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 160, 230));
    g.setColorAt(1, QColor::fromHsv((seed * 37 + 60) % 360, 200, 110));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255, 90));
    p.setPen(Qt::NoPen);
    // Both radii come from the width, which keeps this a circle in a tall picture: for 210 by 300
    // the centre is (126, 105) and the radius 52.5. A poster that gets stretched shows it as an
    // ellipse.
    p.drawEllipse(QPointF(px.width() * 0.6, px.height() * 0.35), px.width() * 0.25,
                  px.width() * 0.25);
    p.end();
    img.setDevicePixelRatio(2);
    return img;
}

// Leaves the alignment alone, so callers that want centred or right-aligned text set it on the
// returned label.
std::shared_ptr<Label> label(const QRectF& frame, const QString& text, const QFont& font,
                             QColor color = QColor("#333333")) {
    auto l = std::make_shared<Label>(frame);
    l->setText(text);
    l->setFont(font);
    l->setTextColor(color);
    return l;
}

} // namespace

TEST(Screenshots, LabelsInEachWeight) {
    auto root = View::make(QRectF(0, 0, 375, 420));
    root->setBackgroundColor(Qt::white);
    // A running top edge for the rows, moved on by hand after each one: the rows start at 10, 40,
    // 70, 100, 130, 164, 198, 268 and 308. The pixel checks at the end count on these numbers, so
    // a new row in between shifts them.
    double y = 10;
    for (const char* name : {"PingFangSC-Regular", "PingFangSC-Medium", "PingFangSC-Semibold"}) {
        root->addSubview(label(QRectF(15, y, 345, 24),
                               QString("%1 17 周末电影 Weekend 8.5").arg(name),
                               Fonts::named(name, 17)));
        y += 30;
    }
    root->addSubview(
        label(QRectF(15, y, 345, 24), QStringLiteral("系统字体 14 System"), Fonts::system(14)));
    y += 30;
    root->addSubview(label(QRectF(15, y, 345, 24), QStringLiteral("粗体系统字体 14 Bold"),
                           Fonts::boldSystem(14)));
    y += 34;
    // Twenty-one full-width characters at 14 points need about 294 points, well over the 200 of
    // this frame, so the text has to be cut. The grey fill shows where the frame ends.
    auto truncated =
        label(QRectF(15, y, 200, 24), QStringLiteral("一个很长很长的标题在一行里放不下所以被截断"),
              Fonts::named("PingFangSC-Medium", 14));
    truncated->setBackgroundColor(QColor("#f2f2f2"));
    root->addSubview(truncated);
    y += 34;
    // The frame is taller than two lines of 13 points, so the picture shows both that the text
    // starts at the top and that the limit of two lines ends it, not the frame's height.
    auto two = std::make_shared<TopLeftLabel>(QRectF(15, y, 200, 60));
    two->setFont(Fonts::named("PingFangSC-Regular", 13));
    two->setNumberOfLines(2);
    two->setTextColor(QColor("#666666"));
    two->setBackgroundColor(QColor("#f2f2f2"));
    two->setText(QStringLiteral(
        "顶部对齐的两行标签：这段文字会换行，并在第二行末尾用省略号截断，不会出现第三行"));
    root->addSubview(two);
    y += 70;
    auto centred = label(QRectF(15, y, 345, 30), QStringLiteral("居中 Centered"),
                         Fonts::named("PingFangSC-Semibold", 17), Qt::white);
    centred->setTextAlignment(Qt::AlignHCenter);
    centred->setBackgroundColor(QColor("#333333"));
    root->addSubview(centred);
    y += 40;
    auto attributed = std::make_shared<Label>(QRectF(15, y, 345, 24));
    // The first run names only a colour, while the second brings its own font at 15 points, so one
    // line mixes two sizes, weights and colours.
    AttributedText t;
    t.append(QStringLiteral("网络无连接, "), QColor("#333333"))
        .append(QStringLiteral("查看解决方案"), QColor("#ffad43"),
                Fonts::named("PingFangSC-Semibold", 15));
    attributed->setFont(Fonts::named("PingFangSC-Regular", 13));
    attributed->setAttributedText(t);
    root->addSubview(attributed);
    const QImage img = ViewRenderer::render(*root, 2, Qt::white);
    // Every weight draws its line: dark pixels in each of the first three rows.
    for (int row = 0; row < 3; ++row) {
        int dark = 0;
        for (int x = 2 * 15; x < 2 * 200; ++x)
            dark += qGray(img.pixel(x, 2 * (10 + 30 * row + 12))) < 128;
        EXPECT_GT(dark, 10) << "row " << row;
    }
    // y is still 308 here, the top of the last row, so taking off 40 gives the centred label's top
    // at 268. The point (17, 270) is two points inside its corner, far from the text in the
    // middle.
    EXPECT_EQ(pixel(img, 2 * 17, 2 * (y - 40 + 2)), QColor("#333333")); // the centred label's fill
    ASSERT_TRUE(img.save(shot("labels")));
}

TEST(Screenshots, ButtonsInEveryState) {
    auto root = View::make(QRectF(0, 0, 375, 260));
    root->setBackgroundColor(Qt::white);
    struct Case {
        const char* name;
        unsigned state;
    };
    // Each entry sets one state, but the flags are read with a bitwise and, and the enabled flag
    // is the inverse of its bit.
    const Case states[] = {{"normal", Normal},
                           {"highlighted", Highlighted},
                           {"selected", Selected},
                           {"disabled", Disabled}};
    double x = 10;
    std::shared_ptr<Button> highlighted;
    for (const Case& c : states) {
        auto b = std::make_shared<Button>(QRectF(x, 20, 80, 30));
        // All four buttons get the same titles and colours for the states; only the three flags
        // set further down decide which of them is shown.
        b->setTitle(QStringLiteral("轻击重试"));
        b->setTitle(QStringLiteral("已选中"), Selected);
        b->setTitleColor(QColor("#ffad43"));
        b->setTitleColor(QColor("#333333"), Highlighted);
        b->setTitleColor(QColor("#ffffff"), Selected);
        b->setTitleColor(QColor("#cccccc"), Disabled);
        b->setFont(Fonts::named("PingFangSC-Semibold", 13));
        // Half of the button's height of 30, which makes the short sides full half circles.
        b->setCornerRadius(15);
        b->setClipsToBounds(true);
        b->setBorderWidth(1);
        b->setBorderColor(QColor("#ffad43"));
        // The fill belongs to the view and not to a button state, so the test paints it on the
        // selected button itself. The other three stay without one, and the checks on the picture
        // rely on that.
        if (c.state == Selected)
            b->setBackgroundColor(QColor("#ffad43"));
        b->setHighlighted(c.state & Highlighted);
        b->setSelected(c.state & Selected);
        b->setEnabled(!(c.state & Disabled));
        if (c.state == Highlighted)
            highlighted = b;
        root->addSubview(b);
        root->addSubview(
            label(QRectF(x, 52, 80, 16), c.name, Fonts::system(10), QColor("#999999")));
        x += 90;
    }
    // Image buttons: the back arrow on the dark bar, normal and pressed (darkened).
    auto bar = View::make(QRectF(0, 80, 375, 64));
    bar->setBackgroundColor(QColor("#333333"));
    root->addSubview(bar);
    // The frames are in the bar's coordinates: a top of 10 centres 44 points in the bar's 64 and
    // lands at 90 in the root.
    for (int i = 0; i < 2; ++i) {
        auto back = std::make_shared<Button>(QRectF(10 + 60 * i, 10, 44, 44));
        back->setImage(Resources::image("ic_nav_back"));
        back->setHighlighted(i == 1);
        bar->addSubview(back);
    }
    auto right = std::make_shared<Button>(QRectF(140, 10, 120, 44));
    right->setImage(Resources::image("ic_checkbox"));
    right->setTitle(QStringLiteral("全选"));
    right->setFont(Fonts::named("PingFangSC-Medium", 14));
    // Puts a gap of 6 points between the checkbox picture and the title.
    right->setTitleEdgeInsets(EdgeInsets{0, 6, 0, 0});
    bar->addSubview(right);
    // Attributed title, left-aligned.
    auto link = std::make_shared<Button>(QRectF(10, 160, 355, 30));
    AttributedText t;
    t.append(QStringLiteral("网络无连接, "), QColor("#333333"))
        .append(QStringLiteral("查看解决方案"), QColor("#ffad43"));
    link->setAttributedTitle(t);
    link->setFont(Fonts::named("PingFangSC-Semibold", 13));
    // The text is much narrower than the 355 points of the frame, so the picture tells left
    // alignment from centred.
    link->setContentHorizontalAlignment(Button::HorizontalAlignment::Left);
    root->addSubview(link);
    // Background image stretched.
    auto filled = std::make_shared<Button>(QRectF(10, 200, 160, 44));
    // A tall picture of 105 by 150 points goes into a frame of 160 by 44, so its circle comes out
    // as a flat ellipse and the stretching is easy to see.
    filled->setBackgroundImage(poster(3));
    filled->setTitle(QStringLiteral("背景图片"));
    filled->setFont(Fonts::named("PingFangSC-Semibold", 15));
    root->addSubview(filled);

    const QImage img = ViewRenderer::render(*root, 2);
    // The highlighted button starts at x 100, so (110, 35) is at half its height, between the
    // border and the text. The selected one starts at 190, and (210, 24) is four points under its
    // top edge, above the text.
    EXPECT_EQ(pixel(img, 2 * 110, 2 * 35), QColor(Qt::white)); // highlighted: no background
    EXPECT_EQ(pixel(img, 2 * 210, 2 * 24), QColor("#ffad43")); // selected fill
    ASSERT_TRUE(img.save(shot("buttons")));
}

TEST(Screenshots, RoundedPosterWithBadgeOutsideAndShadowedBar) {
    auto root = View::make(QRectF(0, 0, 375, 330));
    root->setBackgroundColor(QColor("#f2f2f2"));
    // The shadowed bar.
    auto bar = View::make(QRectF(0, 0, 375, 64));
    bar->setBackgroundColor(QColor("#333333"));
    // The shadow falls outside the bar's bounds, so the bar must not clip to them.
    bar->setShadowOffset({0, 5});
    bar->setShadowColor(QColor("#000000"));
    bar->setShadowOpacity(0.6);
    bar->setShadowRadius(6);
    auto title = label(QRectF(44, 34, 287, 25), QStringLiteral("片库"),
                       Fonts::named("PingFangSC-Semibold", 17), Qt::white);
    title->setTextAlignment(Qt::AlignHCenter);
    bar->addSubview(title);
    auto back = std::make_shared<Button>(QRectF(10, 20, 44, 44));
    back->setImage(Resources::image("ic_nav_back"));
    bar->addSubview(back);

    // A rounded, clipped poster and a badge that sticks out of its container's frame.
    auto cell = View::make(QRectF(30, 110, 105, 190));
    auto image = std::make_shared<ImageView>(QRectF(0, 0, 105, 150));
    // The poster measures 105 by 150 points, exactly the frame, so aspect fill crops nothing and
    // the corners are cut by the radius alone.
    image->setImage(poster(1));
    image->setContentMode(ContentMode::ScaleAspectFill);
    image->setCornerRadius(12);
    image->setClipsToBounds(true);
    cell->addSubview(image);
    // Reaches 10 points above the cell and, ending at 114, 9 points past its width of 105. The
    // cell therefore does not clip; the poster inside it clips for itself.
    auto badge = View::make(QRectF(80, -10, 34, 20));
    badge->setBackgroundColor(QColor("#e83e3e"));
    badge->setCornerRadius(10);
    badge->addSubview(label(QRectF(0, 0, 34, 20), "NEW", Fonts::boldSystem(10), Qt::white));
    // The label is the only child added so far, so index 0 is that label and the unchecked cast
    // holds. A subview added before it would break this.
    static_cast<Label*>(badge->subviews()[0].get())->setTextAlignment(Qt::AlignHCenter);
    cell->addSubview(badge);
    auto score = View::make(QRectF(60, 128, 40, 18));
    score->setBackgroundColor(QColor(0, 0, 0, 140));
    score->setCornerRadius(5);
    score->setClipsToBounds(true);
    auto scoreLabel = label(QRectF(0, 0, 40, 18), "8.5", Fonts::named("PingFangSC-Semibold", 12),
                            QColor("#f7b956"));
    scoreLabel->setTextAlignment(Qt::AlignHCenter);
    score->addSubview(scoreLabel);
    cell->addSubview(score);
    auto name = std::make_shared<TopLeftLabel>(QRectF(0, 155, 105, 40));
    // Eleven full-width characters at 13 points need over 143 points, so the name wraps in its
    // 105.
    name->setText(QStringLiteral("流浪地球：第二部 特别版"));
    name->setNumberOfLines(2);
    name->setFont(Fonts::named("PingFangSC-Regular", 13));
    name->setTextColor(QColor("#333333"));
    cell->addSubview(name);
    root->addSubview(cell);

    // Group alpha: a half-transparent card whose overlapping children blend as one.
    auto card = View::make(QRectF(180, 110, 160, 150));
    card->setBackgroundColor(QColor("#3d7bd9"));
    card->setCornerRadius(16);
    card->setClipsToBounds(true);
    // The alpha applies to the finished card. Where the two squares overlap, from 60 to 100 both
    // ways, only the red one on top shows, mixed half and half with the page: about (237, 152,
    // 152). Alpha applied to each child alone would let the orange shine through.
    card->setAlpha(0.5);
    card->addSubview([] {
        auto v = View::make(QRectF(20, 20, 80, 80));
        v->setBackgroundColor(QColor("#ffad43"));
        return v;
    }());
    card->addSubview([] {
        auto v = View::make(QRectF(60, 60, 80, 80));
        v->setBackgroundColor(QColor("#e83e3e"));
        return v;
    }());
    root->addSubview(card);
    // Built first but added last, so the bar and its shadow are drawn over the siblings.
    root->addSubview(bar);

    const QImage img = ViewRenderer::render(*root, 2);
    EXPECT_EQ(pixel(img, 2 * (30 + 95), 2 * 102), QColor("#e83e3e"));  // badge above the cell
    // Half a point inside the corner of the poster's frame, where a radius of 12 leaves the page
    // showing.
    EXPECT_EQ(pixel(img, 2 * 30 + 1, 2 * 110 + 1), QColor("#f2f2f2")); // poster corner cut
    const QColor under = pixel(img, 2 * 100, 2 * 68);                  // shadow below the bar
    // Only asks for something darker than the page; how strong the shadow is stays open.
    EXPECT_LT(under.red(), 0xf2);
    ASSERT_TRUE(img.save(shot("poster-badge-shadow")));
}

TEST(Screenshots, WholeWindowWithPosterGrid) {
    Window window;
    auto root = View::make();
    root->setBackgroundColor(Qt::white);
    window.setRootView(root);
    auto bar = View::make(QRectF(0, 0, 375, 88));
    bar->setBackgroundColor(QColor("#333333"));
    auto title = label(QRectF(44, 55, 287, 25), QStringLiteral("首页"),
                       Fonts::named("PingFangSC-Semibold", 17), Qt::white);
    title->setTextAlignment(Qt::AlignHCenter);
    bar->addSubview(title);
    const char* names[] = {"流浪地球", "长安三万里", "满江红：加长版",
                           "深海",     "热辣滚烫",   "封神第一部"};
    for (int i = 0; i < 9; ++i) {
        // Three columns 120 points apart and rows 230 apart: poster 4 sits at (130, 330). The last
        // row's names end at 770, inside the window's height of 812.
        const double x = 10 + (i % 3) * 120, y = 100 + (i / 3) * 230;
        auto image = std::make_shared<ImageView>(QRectF(x, y, 115, 165));
        image->setImage(poster(i));
        image->setContentMode(ContentMode::ScaleAspectFill);
        image->setCornerRadius(5);
        image->setClipsToBounds(true);
        root->addSubview(image);
        auto score =
            label(QRectF(x + 70, y + 145, 40, 16), i % 2 ? "8.5" : QStringLiteral("更新至12集"),
                  Fonts::named("PingFangSC-Medium", 11), i % 2 ? QColor("#f7b956") : Qt::white);
        score->setTextAlignment(Qt::AlignRight);
        // The episode text is too wide for 40 points, so the even cells get 80. Both frames end at
        // x + 110, which keeps the right-aligned text 5 points inside the poster's edge.
        score->setFrame(i % 2 ? QRectF(x + 70, y + 145, 40, 16) : QRectF(x + 30, y + 145, 80, 16));
        root->addSubview(score);
        auto name = std::make_shared<TopLeftLabel>(QRectF(x, y + 170, 115, 40));
        // Six names serve nine cells, so the last three repeat the first three, while their
        // pictures still differ because the poster is seeded with i.
        name->setText(names[i % 6]);
        name->setNumberOfLines(2);
        name->setFont(Fonts::named("PingFangSC-Regular", 13));
        name->setTextColor(QColor("#666666"));
        root->addSubview(name);
    }
    root->addSubview(bar);
    const QImage img = window.renderImage(2);
    EXPECT_EQ(img.size(), QSize(750, 1624));
    EXPECT_EQ(pixel(img, 2 * 10, 2 * 20), QColor("#333333")) << "the dark bar across the top";
    int titleInk = 0; // the white title in the middle of the bar
    // The title's frame is centred on x 187.5 and y 67.5, so this line crosses its characters.
    // White ink passes 200, the bar's grey of 51 does not.
    for (int x = 2 * 160; x < 2 * 215; ++x)
        titleInk += qGray(img.pixel(x, 2 * 67)) > 200;
    EXPECT_GT(titleInk, 4) << "the bar's title";
    for (int i = 0; i < 9; ++i) {
        const int x = 10 + (i % 3) * 120, y = 100 + (i / 3) * 230;
        // Filled at 1.1 points a picture point: (20, 120) in the cell is (37, 218) in the picture.
        const QColor drawn = pixel(img, 2 * (x + 20), 2 * (y + 120));
        // Aspect fill takes the larger of 115/105 and 165/150, which is 1.1, and crops a quarter
        // point on each side: 20.25 / 1.1 * 2 is about 37, and 120 / 1.1 * 2 about 218. The spot
        // is below the circle, which ends at 157.5, so plain gradient is compared, and the
        // tolerance covers the resampling.
        const QColor expected = poster(i).pixelColor(37, 218);
        EXPECT_TRUE(pixels::near(drawn, expected, 15)) << "poster " << i << " is drawn in its cell";
    }
    ASSERT_TRUE(img.save(shot("window")));
}
