// Writes screenshots of the lists, screens, alerts and inputs for a person to look at, under
// build/screenshots/ui2/: a table with section headers, an episode grid, an alert, a toast, a
// navigation push half-way through, a text field showing its placeholder, and the tab bar.
#include "kit/ui/AlertController.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/TabBarItem.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Toast.h"
#include "kit/ui/Window.h"
#include "UiTestHelpers.h"
#include "support/Pixels.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

// Falls back to a build folder under the working directory when the variable is not set. mkpath
// creates missing parents and also succeeds when the folder is already there, so every call may
// repeat it.
QString shotPath(const QString& name) {
    const QString dir = qEnvironmentVariable("VELMORA_BINARY_DIR", "build") + "/screenshots/ui2";
    QDir().mkpath(dir);
    return dir + "/" + name + ".png";
}

// Hands back the very image it wrote, so the checks read the same pixels a person sees. A failed
// write is recorded without stopping the test. At a scale of 2 the fixture's window gives 750 by
// 1624 pixels, hence the doubled coordinates in the tests.
QImage save(Window& window, const QString& name) {
    const QImage image = window.renderImage(2);
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(shotPath(name))) << name.toStdString();
    return image;
}

// Centres its text, so a caller that wants another alignment has to set it afterwards.
std::shared_ptr<Label> label(const QString& text, const QRectF& frame, double size = 17,
                             const QColor& color = QColor(0x33, 0x33, 0x33)) {
    auto l = std::make_shared<Label>(frame);
    l->setText(text);
    l->setFont(Fonts::named("PingFangSC-Medium", size));
    l->setTextColor(color);
    l->setTextAlignment(Qt::AlignHCenter);
    return l;
}

// A simple screen: a coloured page with a big title in the middle.
class Page : public ViewController {
public:
    Page(QString name, QColor color) : m_name(std::move(name)), m_color(color) {}
    // The name and colour wait in the members until the view is loaded. The title takes only the
    // band from 300 to 340, so the tests can sample the plain page colour near the top or at 600.
    void viewDidLoad() override {
        view()->setBackgroundColor(m_color);
        view()->addSubview(label(m_name, QRectF(0, 300, 375, 40), 24, Qt::white));
    }

private:
    QString m_name;
    QColor m_color;
};

// A round icon in one colour, as the tab images are drawn as they are.
QImage icon(const QColor& color, bool filled) {
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Set before the painter opens, so everything below is in points on a canvas of 25 by 25. The
    // square from 3 to 22 plus half of the 2 point pen reaches from 2 to 23 and is not cut. The
    // transparent fill above is needed because a new QImage holds undefined pixels.
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2));
    p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 3, 19, 19), 5, 5);
    return image;
}

struct ShotFixture : ::testing::Test {
    // Declared before the window, so the virtual clock is in place before the window is built and
    // is still there when it is destroyed.
    testsupport::ScopedVirtualClock vclock;
    Window window{QSize(375, 812)};
    void SetUp() override { window.makeKey(); }
    void TearDown() override {
        vclock.clock.advance(3000); // let animations finish on this test's clock
        // Runs while the window still exists, since the fixture's members are destroyed only after
        // TearDown.
        ViewController::setRootViewController(window, nullptr);
    }
};

TEST_F(ShotFixture, TableWithSectionHeaders) {
    struct Source : TableViewDataSource {
        int numberOfSectionsInTableView(TableView&) override { return 3; }
        // Three, six and three rows; the middle section is the longest, so its header can stick
        // while its own rows scroll under it.
        int numberOfRowsInSection(TableView&, int s) override { return s == 1 ? 6 : 3; }
        QString titleForHeaderInSection(TableView&, int s) override {
            return QStringList{"正在缓存", "已缓存", "观看历史"}[s];
        }
        std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath ip) override {
            auto cell = t.dequeueReusableCell("cell", ip);
            cell->textLabel().setText(QString("第%1集 · 片段 %2").arg(ip.row + 1).arg(ip.section + 1));
            // Both cases are set each time, because a dequeued cell may have served another
            // section and would otherwise keep its arrow.
            cell->setAccessoryType(ip.section == 0 ? TableViewCellAccessoryType::DisclosureIndicator
                                                   : TableViewCellAccessoryType::None);
            return cell;
        }
    } source;
    auto table = std::make_shared<TableView>();
    table->registerClass<TableViewCell>("cell");
    table->setDataSource(&source);
    window.setRootView(table);
    table->selectRowAtIndexPath({1, 1}, false);
    // The header's frame is in content coordinates, so a header stuck to the top has its own top
    // at the offset, 200, while in the picture it starts at pixel 0.
    table->setContentOffset(QPointF(0, 200)); // the second section's header sticks to the top
    const QImage image = save(window, "table_sections");
    EXPECT_DOUBLE_EQ(table->headerViewForSection(1)->frame().top(), 200);
    // At the top, the stuck header: its own grey with its title; under it the selected row in
    // the selection grey, the next one white, each with its text.
    View& header = *table->headerViewForSection(1);
    const QRect top = pixels::frameOf(header, image);
    EXPECT_EQ(top.top(), 0);
    EXPECT_TRUE(pixels::near(image.pixelColor(top.right() - 4, top.center().y()),
                             header.backgroundColor(), 4));
    EXPECT_GT(pixels::darkIn(image, top), 50);
    auto selected = table->cellForRowAtIndexPath({1, 1});
    auto next = table->cellForRowAtIndexPath({1, 2});
    // Both cells are dereferenced below, so a row that is not on screen ends the test here instead
    // of crashing it.
    ASSERT_TRUE(selected && next);
    const QRect chosen = pixels::frameOf(*selected, image), plain = pixels::frameOf(*next, image);
    // Sampled 4 pixels from the right edge, clear of the row's text. The limit of 235 lies between
    // the selection grey and the white of the next row.
    EXPECT_LT(qGray(image.pixel(chosen.right() - 4, chosen.center().y())), 235);
    EXPECT_EQ(image.pixelColor(plain.right() - 4, plain.center().y()), QColor(Qt::white));
    EXPECT_GT(pixels::darkIn(image, chosen), 100);
    EXPECT_GT(pixels::darkIn(image, plain), 100);
    // The source lives on this function's stack, while the fixture's window outlives the function,
    // so the table must not keep a pointer to it.
    table->setDataSource(nullptr);
}

TEST_F(ShotFixture, EpisodeGrid) {
    class Episode : public CollectionViewCell {
    public:
        explicit Episode(const QString& id) : CollectionViewCell(id) {
            setBackgroundColor(QColor(0xf3, 0xf3, 0xf3));
            setCornerRadius(6);
            setClipsToBounds(true);
            // Made with an empty frame, as the size is not known in the constructor;
            // layoutSubviews gives it one.
            title = label("", {}, 14);
            contentView().addSubview(title);
        }
        void layoutSubviews() override {
            // The base class lays out first, so the title is fitted to the content view as it
            // stands after that.
            CollectionViewCell::layoutSubviews();
            title->setFrame(contentView().bounds());
        }
        void setSelected(bool selected) override {
            CollectionViewCell::setSelected(selected);
            // Both colours are written for either value, so a cell that is deselected or reused
            // goes back to grey.
            setBackgroundColor(selected ? QColor(0xff, 0xad, 0x43) : QColor(0xf3, 0xf3, 0xf3));
            title->setTextColor(selected ? Qt::white : QColor(0x33, 0x33, 0x33));
        }
        std::shared_ptr<Label> title;
    };
    class Band : public CollectionReusableView {
    public:
        Band() {
            text = label("", {}, 15);
            text->setTextAlignment(Qt::AlignLeft);
            addSubview(text);
        }
        // Moves only the left edge, so the text starts 4 points in and the label becomes 4 points
        // narrower.
        void layoutSubviews() override { text->setFrame(bounds().adjusted(4, 0, 0, 0)); }
        std::shared_ptr<Label> text;
    };
    struct Source : CollectionViewDataSource {
        int numberOfSectionsInCollectionView(CollectionView&) override { return 2; }
        int numberOfItemsInSection(CollectionView&, int s) override { return s == 0 ? 10 : 5; }
        std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& c, IndexPath ip) override {
            // The cast is not checked; it holds because "ep" is registered with Episode below. The
            // same goes for "band" and Band.
            auto cell = std::static_pointer_cast<Episode>(c.dequeueReusableCell("ep", ip));
            // Numbers run on across the sections: the first holds 1 to 10, and the second starts
            // at 1 * 10 + 0 + 1 = 11. The 10 has to match the first section's item count.
            cell->title->setText(QString("第%1集").arg(ip.section * 10 + ip.row + 1));
            return cell;
        }
        std::shared_ptr<CollectionReusableView>
        viewForSupplementaryElementOfKind(CollectionView& c, const QString& kind, IndexPath ip) override {
            auto band = std::static_pointer_cast<Band>(c.dequeueReusableSupplementaryView(kind, "band", ip));
            band->text->setText(ip.section == 0 ? "全部选集" : "花絮");
            return band;
        }
    } source;
    CollectionViewFlowLayout layout;
    // The side insets of 10 leave 355 points. Three items of 108.3 take 325, and the other 30
    // cover two gaps of at least 5; a fourth item would need about 448, so each row holds three.
    layout.itemSize = QSizeF((355 - 30) / 3.0, 54);
    layout.minimumInteritemSpacing = 5;
    layout.minimumLineSpacing = 9;
    layout.headerReferenceSize = QSizeF(0, 44);
    layout.sectionInset = EdgeInsets{0, 10, 10, 10};
    auto root = std::make_shared<View>();
    root->setBackgroundColor(Qt::white);
    window.setRootView(root);
    auto grid = std::make_shared<CollectionView>(QRectF(0, 44, 375, 700), layout);
    grid->registerClass<Episode>("ep");
    grid->registerSupplementaryClass<Band>(kElementKindSectionHeader, "band");
    grid->setDataSource(&source);
    root->addSubview(grid);
    // Index 4 is the second row's middle item, as 4 / 3 and 4 % 3 are both 1. No animation and no
    // scrolling, so the picture shows the final state at once.
    grid->selectItemAtIndexPath({0, 4}, false, CollectionViewScrollPosition::None);
    const QImage image = save(window, "grid");
    // The fifth episode (second row, middle) is filled orange, its neighbour is not.
    auto corner = [&](IndexPath ip) {
        const auto cell = grid->cellForItemAtIndexPath(ip);
        EXPECT_TRUE(cell);
        // The point (6, 6) is past the rounding of the corner and left of the centred text, so it
        // hits plain fill. A missing cell is reported by the line above and then yields (0, 0),
        // which avoids a null dereference.
        const QPointF p = cell ? cell->convertPointTo(QPointF(6, 6), nullptr) : QPointF();
        return QPoint(int(2 * p.x()), int(2 * p.y()));
    };
    const QPoint selected = corner({0, 4});
    const QPoint neighbour = corner({0, 3});
    EXPECT_EQ(QColor(image.pixel(selected)), QColor(0xff, 0xad, 0x43));
    EXPECT_EQ(QColor(image.pixel(neighbour)), QColor(0xf3, 0xf3, 0xf3));
    grid->setDataSource(nullptr);
}

TEST_F(ShotFixture, AlertOverAScreen) {
    auto page = std::make_shared<Page>("首页", QColor(0x33, 0x33, 0x33));
    ViewController::setRootViewController(window, page);
    auto alert = AlertController::make("提示", "此功能仅对特权会员用户开放");
    alert->addAction(AlertAction::make("取消", AlertActionStyle::Cancel));
    alert->addAction(AlertAction::make("赚取特权", AlertActionStyle::Default));
    page->presentViewController(alert, true);
    // The alert is presented with animation, and only moving the virtual clock carries it forward;
    // a picture taken straight away would catch the start.
    vclock.clock.advance(1000);
    const QImage image = save(window, "alert");
    // A light card in the middle over the page, which is dimmed around it.
    EXPECT_GT(qGray(image.pixel(375, 812)), 200);
    // The page itself has a grey value of exactly 0x33, so anything below that can only come from
    // the dimming.
    EXPECT_LT(qGray(image.pixel(10, 10)), 0x33);
}

TEST_F(ShotFixture, Toast) {
    auto page = std::make_shared<Page>("首页", QColor(0x9a, 0xb8, 0xd8));
    ViewController::setRootViewController(window, page);
    ToastStyle style; // as the application sets it up
    style.backgroundColor = QColor(0x33, 0x33, 0x33, 230);
    style.messageFont = Fonts::system(14);
    // The page's grey value is about 178 and the box covers it at 230 of 255, so the mix comes to
    // about 63, under the limit of 80 checked below. A page this light is what makes the box stand
    // out.
    style.messageAlignment = Qt::AlignHCenter;
    Toast::show(page->viewPtr(), "网络连接失败，请检查网络设置后重试", style);
    vclock.clock.advance(500);
    const QImage image = save(window, "toast");
    // The box shows in the picture: its dark background left of the text.
    ASSERT_TRUE(Toast::current());
    // The frame is in points, so it is doubled for the picture. The sample lies 4 points inside
    // the left edge at half height, away from the text and the corners.
    const QRectF box = Toast::current()->frame();
    EXPECT_LT(qGray(image.pixel(QPoint(2 * (int(box.left()) + 4), 2 * int(box.center().y())))),
              80);
}

TEST_F(ShotFixture, NavigationPushHalfWay) {
    auto a = std::make_shared<Page>("A 首页", QColor(0xff, 0xad, 0x43));
    auto b = std::make_shared<Page>("B 详情", QColor(0x3a, 0x6e, 0xa5));
    a->setTitle("首页");
    b->setTitle("详情");
    auto nav = std::make_shared<NavigationController>(a);
    ViewController::setRootViewController(window, nav);
    nav->pushViewController(b, true);
    // The duration is in seconds and the clock counts milliseconds, so this stops the push
    // half-way in time. Easing can put the page elsewhere than half-way across, which is why the
    // checks below accept any shift between 50 and 325 of the 375 points.
    vclock.clock.advance(int(NavigationController::kTransitionDuration * 1000 / 2));
    const QImage image = save(window, "navigation_push_halfway");
    const double dx = b->view()->transform().dx();
    EXPECT_GT(dx, 50);
    EXPECT_LT(dx, 325);
    // Both pages on screen, meeting where the new one's left edge is.
    EXPECT_EQ(pixels::at(image, {dx + 4, 600}), QColor(0x3a, 0x6e, 0xa5));
    const QColor old = pixels::at(image, {dx - 4, 600});
    // The first page is orange, with red 188 above blue. Dimming lowers both, and at half strength
    // the gap is still about 94, while the second page has more blue than red and would fail.
    EXPECT_GT(old.red(), old.blue() + 60) << "the first page, maybe dimmed";
    // Lets the push finish while both pages are still held here.
    vclock.clock.advance(1000);
}

TEST_F(ShotFixture, TextFieldWithPlaceholder) {
    auto root = std::make_shared<View>();
    root->setBackgroundColor(QColor(0xf5, 0xf5, 0xf5));
    window.setRootView(root);
    auto field = std::make_shared<TextField>(QRectF(20, 120, 335, 44));
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setPlaceholder("请输入手机号");
    field->setPlaceholderColor(QColor(0xaa, 0xaa, 0xaa));
    field->setFont(Fonts::named("PingFangSC-Regular", 15));
    auto prefix = label("+86", QRectF(0, 0, 56, 44), 15);
    // The prefix takes the first 56 points, so the placeholder can start no earlier than x 76. The
    // area searched for it below begins at 80, which keeps the dark prefix out of the count.
    field->setLeftView(prefix);
    field->setLeftViewMode(TextFieldViewMode::Always);
    root->addSubview(field);
    auto filled = std::make_shared<TextField>(QRectF(20, 180, 335, 44));
    filled->setBorderStyle(TextBorderStyle::RoundedRect);
    filled->setSecureTextEntry(true);
    filled->setText("secret");
    filled->setFont(Fonts::named("PingFangSC-Regular", 15));
    root->addSubview(filled);
    const QImage image = save(window, "textfield_placeholder");
    // White boxes on the grey page; the prefix in dark text, the placeholder in its light grey,
    // the secure text as dots.
    EXPECT_EQ(pixels::at(image, {25, 142}), QColor(Qt::white));
    EXPECT_EQ(pixels::at(image, {10, 142}), QColor(0xf5, 0xf5, 0xf5));
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(*prefix, image), 100), 30);
    const QRect hint = pixels::inPixels(QRectF(80, 120, 250, 44), image);
    EXPECT_GT(pixels::colourIn(image, hint, QColor(0xaa, 0xaa, 0xaa), 20), 30);
    // The placeholder's grey of 170 is above the limit of 100, so any dark pixel here would be
    // real text or a placeholder in the wrong colour.
    EXPECT_EQ(pixels::darkIn(image, hint, 100), 0);
    // Shrunk by 4 pixels on each side, so the field's border is not counted as dots.
    const QRect dots = pixels::frameOf(*filled, image).adjusted(4, 4, -4, -4);
    EXPECT_GT(pixels::darkIn(image, dots), 50);
}

TEST_F(ShotFixture, TabBar) {
    const QColor normal(0x33, 0x33, 0x33), selected(0xff, 0xad, 0x43);
    std::vector<std::shared_ptr<ViewController>> stacks;
    const QStringList titles{"首页", "专题", "分享", "我的"};
    for (int i = 0; i < 4; ++i) {
        auto nav = std::make_shared<NavigationController>(
            std::make_shared<Page>(titles[i], QColor(0xfa, 0xfa, 0xfa)));
        nav->setTitle(titles[i]);
        TabBarItem& item = nav->tabBarItem();
        // Grey outline for the normal state and an orange filled square for the selected one, so
        // the two differ in shape as well as colour.
        item.setImage(icon(QColor(0x99, 0x99, 0x99), false));
        item.setSelectedImage(icon(selected, true));
        item.setTitleTextAttributes(Fonts::named("PingFangSC-Medium", 10), normal, ControlState::Normal);
        item.setTitleTextAttributes(Fonts::named("PingFangSC-Medium", 10), selected, ControlState::Selected);
        stacks.push_back(nav);
    }
    stacks[3]->tabBarItem().setBadgeValue("3");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers(stacks);
    // A single white pixel as the background gives the bar a known colour, which the ink count
    // below is measured against.
    QImage white(1, 1, QImage::Format_ARGB32);
    white.fill(Qt::white);
    tabs->tabBar().setBackgroundImage(white);
    ViewController::setRootViewController(window, tabs);
    const QImage image = save(window, "tabbar");
    // The first tab is selected: its icon and title in the selected colour, the others' not;
    // the last carries its red badge.
    TabBar& bar = tabs->tabBar();
    for (int i = 0; i < 4; ++i) {
        // itemRect is in the bar's coordinates; it goes to the window's first and then to picture
        // pixels.
        const QRect item = pixels::inPixels(bar.convertRectTo(bar.itemRect(i), nullptr), image);
        // Compares two booleans, so it checks both ways: the first tab must have more than 100
        // orange pixels and the others must not. The filled icon alone covers about 38 by 38
        // pixels, far over the limit.
        EXPECT_EQ(pixels::colourIn(image, item, selected, 20) > 100, i == 0) << i;
        EXPECT_GT(pixels::inkIn(image, item, Qt::white), 100) << i;
    }
    // Stops here if the badge is missing, because the next line dereferences it.
    ASSERT_TRUE(bar.badgeView(3));
    const QRect badge = pixels::frameOf(*bar.badgeView(3), image);
    EXPECT_GT(pixels::colourIn(image, badge, QColor(0xff, 0x3b, 0x30), 60), 50);
}

} // namespace
