// The play screen's receiver list (AlertListView with its rows) and the casting tips page: the
// table's size and rows, a row tap, cancel and help, the list's own removal after a connection,
// and the tips page's frames at two screen widths and its copy button. Screenshots of both.
#include "CastFixture.h"

#include "app/ShareActions.h"
#include "kit/services/RecordingPasteboard.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Resources.h"
#include "kit/ui/ScrollView.h"
#include "player/AlertLinkListTableViewCell.h"
#include "player/AlertListView.h"
#include "player/LinkHelperViewController.h"
#include "player/VerLinkOptionView.h"
#include "util/UIColor.h"

namespace playertest {
namespace {

// Exercises the receiver list, the full-screen option panel and the casting tips page against the
// scripted sender of CastTest, so no real receiver is needed. List tests call showList() first;
// taps, cancel and help then pass through the shared glue, and their effect is read from the
// sender's browser, connection and player. The recorder here writes down the state of list and
// browser at the moment help is reported, which makes the order of the steps testable. The tips
// tests push the page onto a navigation controller in the test window and check its frames, pixels
// and copied text.
class HelpRecorder : public AlertListViewDelegate {
public:
    void alertListViewLinkHelperBtnClick() override {
        seen << QStringLiteral("help: in window %1, searching %2")
                    .arg(list->superview() != nullptr)
                    .arg(browser->searching);
    }
    QStringList seen;
    // Both pointers are borrowed and must be set before the help button is tapped, since the
    // callback reads through them.
    AlertListView* list = nullptr;
    kit::FakeCastBrowser* browser = nullptr;
};

class CastingListTest : public CastTest {
protected:
    // Starts a search through the glue, so that cancel and help have one to end, but fills in the
    // two receivers by hand. The final layout gives the rows their rectangles before a test taps
    // or reads them.
    AlertListView& showList() {
        list = std::make_shared<AlertListView>(QRectF(0, 0, 375, 812));
        root->view()->addSubview(list);
        glue().setPlayerUrl(episodeUrl(1));
        glue().searchLinkBrower();
        list->setLinkServices({receiver("客厅电视"), receiver("Velmora demo TV")});
        list->tableView().reloadData();
        window->view()->layoutIfNeeded();
        return *list;
    }
    // Taps through the window, so the touch takes the normal hit-testing path. The row's rectangle
    // is in the table's coordinates and its centre is converted to the window's first.
    void tapRow(int row) {
        window->view()->layoutIfNeeded();
        const QRectF r = list->tableView().rectForRowAtIndexPath({0, row});
        window->tap(list->tableView().convertPointTo(r.center(), nullptr));
    }
    // The row must be on screen, as the result is dereferenced at once.
    AlertLinkListTableViewCell& cell(int row) {
        return static_cast<AlertLinkListTableViewCell&>(
            *list->tableView().cellForRowAtIndexPath({0, row}));
    }
    // Compares the image itself with a fresh load of the named resource, since a view does not
    // tell which name its image came from.
    static bool sameImage(const QImage& a, const char* name) {
        return a == kit::ui::Resources::image(QString::fromLatin1(name));
    }
    std::shared_ptr<AlertListView> list;
};

TEST_F(CastingListTest, TheTableTakesTheContentSizeOnceAndShowsOneRowPerReceiver) {
    AlertListView& l = showList();
    const QSizeF content = l.contentView().bounds().size();
    EXPECT_EQ(l.tableView().frame().size(), content);
    EXPECT_EQ(l.tableView().rowHeight(), 46);
    EXPECT_TRUE(l.tableView().tableHeaderView());
    EXPECT_TRUE(l.tableView().tableFooterView());
    // A larger frame must leave the table at the size it took in the first layout.
    l.setFrame(QRectF(0, 0, 414, 896));
    l.layoutIfNeeded();
    EXPECT_EQ(l.tableView().frame().size(), content);
    ASSERT_EQ(l.tableView().numberOfRowsInSection(0), 2);
    EXPECT_EQ(cell(1).titleLabel().text(), "Velmora demo TV");
    EXPECT_TRUE(sameImage(cell(1).selectImageView().image(), "ic_vedio_ssl"));
}

TEST_F(CastingListTest, ARowTapConnectsAndStaysMarkedUntilAnotherIsTapped) {
    showList();
    tapRow(0);
    EXPECT_TRUE(kit::ui::ProgressHud::isVisible());
    EXPECT_EQ(sender->connection->receiver()->displayName(), "客厅电视");
    // The tapped row changes its image at once, before any connection is reported.
    EXPECT_TRUE(sameImage(cell(0).selectImageView().image(), "ic_vedio_sslp"));
    // The scripted connection does not report success here, so the indicator is taken down by hand
    // before the second tap.
    kit::ui::ProgressHud::dismiss();
    tapRow(1);
    EXPECT_EQ(sender->connection->receiver()->displayName(), "Velmora demo TV");
    EXPECT_TRUE(sameImage(cell(0).selectImageView().image(), "ic_vedio_ssl"));
    EXPECT_TRUE(sameImage(cell(1).selectImageView().image(), "ic_vedio_sslp"));
    EXPECT_EQ(list->superview(), root->view()); // the owner removes it once connected
}

TEST_F(CastingListTest, CancelEndsTheConnectionWithoutStoppingTheReceiver) {
    showList();
    // Waits until an item has been cast, so there is a player whose command list can be checked
    // below.
    connectTo();
    list->cancelBtnCluck();
    EXPECT_FALSE(sender->browser->searching);
    EXPECT_EQ(sender->connection->disconnectCount, 1);
    // No command at all reached the player: cancel drops the connection and leaves the receiver
    // playing.
    EXPECT_TRUE(sender->player->commands.isEmpty());
    EXPECT_EQ(list->superview(), nullptr);
}

TEST_F(CastingListTest, HelpCancelsFirstThenTellsTheDelegate) {
    showList();
    HelpRecorder help;
    help.list = list.get();
    help.browser = sender->browser;
    list->setDelegate(&help);
    // Only started, never reported as connected; help must still end it exactly once.
    glue().connectionLBLinkWithService(receiver("客厅电视"));
    window->tap(list->helpBtn().convertPointTo(list->helpBtn().bounds().center(), nullptr));
    // Both zeros show that the list had left its superview and the search had stopped before the
    // delegate was told.
    EXPECT_EQ(help.seen, QStringList{"help: in window 0, searching 0"});
    EXPECT_EQ(sender->connection->disconnectCount, 1);
}

TEST_F(CastingListTest, AsTheGluesDelegateTheListGoesTwoSecondsAfterAConnection) {
    showList();
    list->linkManagerLinkSuccess("客厅电视");
    // One millisecond short of the two seconds the list must still be there; the next step reaches
    // 2000 and removes it.
    advance(1999);
    EXPECT_NE(list->superview(), nullptr);
    advance(1);
    EXPECT_EQ(list->superview(), nullptr);
}

TEST_F(CastingListTest, TheFullScreenPanelHasItsColumnTitleLineAndRows) {
    // A phone held sideways. The right column is 330 points wide, which leaves 812 - 330 = 482 for
    // the left one.
    const QSizeF screen(812, 375);
    VerLinkOptionView panel(QRectF(QPointF(0, 0), screen));
    panel.layoutIfNeeded();
    EXPECT_EQ(panel.leftSubview().frame(), QRectF(0, 0, 812 - 330, 375));
    EXPECT_EQ(panel.rightSubview().frame(), QRectF(812 - 330, 0, 330, 375));
    EXPECT_EQ(panel.rightSubview().backgroundColor(), UIColor::hexString("000000", 0.7));
    EXPECT_EQ(panel.titleLabel().text(), "请选择投屏设备");
    // Only the centre is compared, here (87, 34.5), so the label's own size may differ from the
    // 150 × 15 box.
    EXPECT_EQ(panel.titleLabel().frame().center(), QRectF(12, 27, 150, 15).center());
    EXPECT_EQ(panel.lineView().frame(), QRectF(0, 63, 330, 1));
    EXPECT_EQ(panel.tableView().frame(), QRectF(0, 74, 330, 375 - 74));
    EXPECT_EQ(panel.tableView().rowHeight(), 46);
    EXPECT_EQ(panel.tableView().numberOfRowsInSection(0), 0); // nothing found: an empty table
    panel.setLinkServices({receiver("客厅电视")});
    panel.tableView().reloadData();
    // Rows are made during layout, so without this call the lookup below would find no cell.
    panel.tableView().layoutIfNeeded();
    auto row = panel.tableView().cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->reuseIdentifier(), "uitableViewcell");
    EXPECT_EQ(row->textLabel().text(), "客厅电视");
    EXPECT_EQ(row->textLabel().textColor(), QColor(Qt::white));
    EXPECT_EQ(row->selectionStyle(), kit::ui::TableViewCellSelectionStyle::None);
}

class TipsPageTest : public CastTest {
protected:
    // Pushes the page on top of a root controller, without animation, as a user would reach it
    // from another screen. The zero-length step runs work that is already due, so the page is
    // ready when it is returned.
    std::shared_ptr<LinkHelperViewController> openTips() {
        auto page = std::make_shared<LinkHelperViewController>();
        auto nav = std::make_shared<kit::ui::NavigationController>(root);
        kit::ui::ViewController::setRootViewController(*window, nav);
        nav->pushViewController(page, false);
        advance(0);
        return page;
    }
};

TEST_F(TipsPageTest, ThePictureStripAndButtonFollowTheScreenWidth) {
    const QImage picture = kit::ui::Resources::image("pic_help");
    ASSERT_FALSE(picture.isNull());
    for (const int w : {375, 414}) {
        SCOPED_TRACE(w);
        const int h = w == 375 ? 812 : 896;
        // The old window gives up its controllers before it is replaced. Window, key state,
        // default screen size and root are then renewed together, so that the page is built wholly
        // for the new width.
        kit::ui::ViewController::setRootViewController(*window, nullptr);
        window = std::make_unique<kit::ui::Window>(QSize(w, h));
        window->makeKey();
        kit::ui::Screen::setDefaultSize(QSize(w, h));
        root = std::make_shared<kit::ui::ViewController>();
        auto page = openTips();
        // The picture fills the width and keeps its proportions, so its height, and with it the
        // top of the strip, changes with the screen.
        const double ph = double(w) * picture.height() / picture.width();
        EXPECT_EQ(page->qztitle(), "投屏贴士");
        EXPECT_TRUE(page->whiteNav());
        EXPECT_EQ(page->helpImageView().frame(), QRectF(0, 0, w, ph));
        EXPECT_EQ(page->linkStrip().frame(), QRectF(0, ph, w, 60));
        EXPECT_EQ(page->linkLabel().frame().center(), QRectF(29, 21, 196, 16).center());
        EXPECT_EQ(page->linkLabel().frame().width(), 196);
        // The button keeps 39 points to the right edge: its left is 246 on the 375-point screen
        // and 285 on the 414-point one.
        EXPECT_EQ(page->copyBtn().frame(), QRectF(w - 39 - 90, 12, 90, 36));
        EXPECT_EQ(page->copyBtn().cornerRadius(), 18);
        // The content ends exactly where the 60-point strip does.
        EXPECT_EQ(page->scrollview().contentSize(), QSizeF(w, ph + 60));
        if (w == 375) {
            const QImage shot = screenshot("cast_tips_page");
            const QColor orange("#ffad43");
            // The help picture's orange header takes the same share of its frame as of the
            // picture itself.
            const QRect help = pixels::frameOf(page->helpImageView(), shot);
            const auto orangeShare = [&](const QImage& image, const QRect& r) {
                // A share and not a pixel count, because the screenshot and the source picture
                // differ in size.
                return double(pixels::colourIn(image, r, orange, 24)) / (r.width() * r.height());
            };
            EXPECT_NEAR(orangeShare(shot, help), orangeShare(picture, picture.rect()), 0.02)
                << "the help picture is drawn";
            const QRect copy = pixels::frameOf(page->copyBtn(), shot);
            EXPECT_GT(pixels::colourIn(shot, copy, orange, 24), copy.width() * copy.height() / 2)
                << "the copy button is drawn in orange";
            const QRect link = pixels::frameOf(page->linkLabel(), shot);
            // Text covers little of its box, so one dark pixel in a hundred is enough to show that
            // it was drawn.
            EXPECT_GT(pixels::darkIn(shot, link, 160), link.width() * link.height() / 100)
                << "the address is drawn";
        }
    }
}

TEST_F(TipsPageTest, CopyPutsTheShownAddressOnThePasteboardWithAToast) {
    auto board = std::make_shared<kit::RecordingPasteboard>();
    // Installed before the page opens, so the copy lands in the recorder. It is removed again at
    // the end, as the pasteboard is shared by the whole process.
    kit::Pasteboard::install(board);
    auto page = openTips();
    EXPECT_TRUE(page->linkLabel().text().startsWith(ShareActions::placeholderLink()));
    window->tap(page->copyBtn().convertPointTo(page->copyBtn().bounds().center(), nullptr));
    EXPECT_EQ(board->text, page->linkLabel().text());
    EXPECT_EQ(toastText(), "复制链接成功");

    // Once the setting is there, a newly opened page shows its value in place of the placeholder
    // link. The first page is not expected to change.
    kit::Settings::standard().setValue(LinkHelperViewController::kLinkSettingKey,
                                       "https://help.example/tv");
    EXPECT_EQ(openTips()->linkLabel().text(), "https://help.example/tv");
    kit::Pasteboard::install(nullptr);
}

} // namespace
} // namespace playertest
