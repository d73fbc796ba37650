// The exchange centre and the privileged-member page against the local backend, opened as the
// type-2 payloads open them: offers and their button colours, the short-count toast, the
// confirmation, the count floored at 0, the announcement by overlay or toast (also when the
// user-information request fails), records paged by 30 with a failed page asked for again, an
// empty record list, and the member page's way to the share tab.
#include "BindingFixture.h"
#include "FingerDrag.h"
#include "support/Pixels.h"

#include "BackendApi.h"
#include "app/QZAlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/TableView.h"
#include "model/UserModel.h"
#include "user/ActivityInfoDetailViewController.h"
#include "user/ConverDetailModel.h"
#include "user/ConverModel.h"
#include "user/ExchangeDetailTableViewCell.h"
#include "user/ExchangeViewController.h"
#include "user/ExchangerConverTableViewCell.h"

using namespace kit::ui;

namespace usertest {
namespace {

const QColor kGrey("#cccccc");
const QColor kRed("#e55151");
const QColor kOrange("#ffad43");

// The share of a view's pixels in `colour`.
double shareOf(const QImage& image, const kit::ui::View& view, const QColor& colour) {
    const QRect r = pixels::frameOf(view, image);
    return r.isEmpty() ? 0
                       : double(pixels::colourIn(image, r, colour, 30)) / (r.width() * r.height());
}

QJsonObject routeTo(const QString& screen) {
    return QJsonObject{{"type", 2},
                       {"ios_router", QJsonObject{{"vcname", screen}, {"hiddenwhenpush", 1}}}};
}

QZAlertView* findOverlay(View& view) {
    if (auto* overlay = dynamic_cast<QZAlertView*>(&view))
        return overlay;
    for (const auto& sub : view.subviews())
        if (auto* found = findOverlay(*sub))
            return found;
    return nullptr;
}

class ExchangeTest : public BindingTest {
protected:
    // The exchange centre as a banner opens it, with `invitations` on the backend.
    ExchangeViewController& open(int invitations) {
        signIn();
        server->api().setInvitations(invitations);
        showHost();
        VazAvaVud::defaultObj().selectedIndexWithData(routeTo("ExchangeViewController"));
        settleRequests();
        auto* screen = dynamic_cast<ExchangeViewController*>(nav->viewControllers().back().get());
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    void settleRequests() {
        advance(600);
        drainRequests();
        advance(100);
    }
    ExchangerConverTableViewCell& offerRow(ExchangeViewController& s, int row) {
        s.tableView().layoutIfNeeded();
        return dynamic_cast<ExchangerConverTableViewCell&>(
            *s.tableView().cellForRowAtIndexPath({0, row}));
    }
    std::vector<QColor> buttonColours(ExchangeViewController& s) {
        std::vector<QColor> colours;
        for (int i = 0; i < int(s.firstDataArray().size()); ++i)
            colours.push_back(offerRow(s, i).converBtn().backgroundColor());
        return colours;
    }
    QZAlertView* overlay() { return findOverlay(*window->view()); }
    // Scrolls the list to its end, where the load-more footer asks for the next page.
    void pullToEnd(ExchangeViewController& s) {
        TableView& table = s.tableView();
        table.layoutIfNeeded();
        table.setContentOffset(QPointF(0, table.contentSize().height() +
                                              table.contentInset().bottom -
                                              table.bounds().height()));
        settleRequests();
    }
    // Drags the list up through the window, a screen at a time, until its end comes into view
    // (where the load-more footer asks for the next page), and lets the replies come.
    void dragToEnd(ExchangeViewController& s) {
        TableView& table = s.tableView();
        for (int i = 0; i < 20; ++i) {
            window->view()->layoutIfNeeded();
            const double end = table.contentSize().height() + table.contentInset().bottom -
                               table.bounds().height();
            const QRectF r = table.convertRectTo(table.bounds(), nullptr);
            const QPointF from(r.center().x(), r.bottom() - 20);
            const QPointF to(r.center().x(), r.top() + 20);
            pressAndDrag(*window, clock, from, to);
            const bool reached = table.contentOffset().y() >= end - 1;
            window->sendTouch(TouchPhase::Ended, to);
            settleRequests();
            if (reached)
                return;
        }
        ADD_FAILURE() << "the end of the list never came into view";
    }
    std::vector<QString> pagesAsked() {
        std::vector<QString> pages;
        for (const QJsonObject& p : paramsOf("/App/UserInfo/getShareOrderList"))
            pages.push_back(p.value("page").toString());
        return pages;
    }
};

TEST_F(ExchangeTest, OffersColourTheirButtonsByTheCountAndAShortCountOnlyToasts) {
    ExchangeViewController& s = open(5);
    EXPECT_EQ(s.qztitle(), "兑换中心");
    EXPECT_EQ(s.curIndex(), 1);
    EXPECT_TRUE(s.firstBtn().isSelected());
    EXPECT_EQ(s.firstView().backgroundColor(), QColor("#ffffff"));
    EXPECT_EQ(s.secondView().backgroundColor(), QColor("#f2f2f2"));
    EXPECT_TRUE(s.secondControl().isHidden());
    EXPECT_EQ(s.footer(), nullptr);
    EXPECT_EQ(s.sahreCountLabel().text(), "5位");
    EXPECT_EQ(*s.sahreCountLabel().attributedText().runs.front().color, QColor("#ffad43"));
    ASSERT_EQ(s.firstDataArray().size(), 4u);
    EXPECT_EQ(offerRow(s, 0).converInfolabel().text(), "邀请人数：3位     有效期：1个月");
    EXPECT_EQ(offerRow(s, 1).converTitleLabel().text(), "半年特权会员");
    EXPECT_EQ(buttonColours(s), (std::vector<QColor>{kRed, kGrey, kGrey, kRed}));
    EXPECT_EQ(s.tableView().frame().height(), 812 - 81 - 88 - 48);
    const QImage image = userShot("exchange_offers");
    // Each button is drawn in its colour; the count and the chosen tab's mark are orange.
    const QColor drawn[] = {kRed, kGrey, kGrey, kRed};
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(shareOf(image, offerRow(s, i).converBtn(), drawn[i]), 0.4) << i;
    }
    EXPECT_GT(pixels::colourIn(image, pixels::frameOf(s.sahreCountLabel(), image), kOrange, 30),
              100);
    EXPECT_GT(shareOf(image, s.firstControl(), kOrange), 0.5);

    tapView(offerRow(s, 1).converBtn());
    EXPECT_EQ(toastText(), "邀请人数不足，请继续努力！");
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(paramsOf("/App/UserInfo/getShareVip").empty());
}

TEST_F(ExchangeTest, AnExchangeIsConfirmedLowersTheCountAndIsAlwaysAnnounced) {
    struct Case {
        const char* name;
        int invitations;
        int row;                // the offer exchanged
        const char* confirm;    // the confirmation's text
        bool failUserInfo;      // the user-information request after the exchange fails
        const char* localCount; // the count on screen while the confirmation shows
        bool overlay;
        const char* toast;
        const char* countAfter;
    };
    const Case cases[] = {
        {"exactly enough: the overlay, every offer grey", 3, 0,
         "是否继续兑换1个月特权会员，这将使用您3个邀请人数？", false, nullptr, true, "", "0"},
        {"the overlay also when the user information fails", 12, 1,
         "是否继续兑换6个月特权会员，这将使用您10个邀请人数？", true, nullptr, true, "", "2"},
        {"no picture: the toast", 4, 3, "是否继续兑换1个月特权会员，这将使用您1个邀请人数？", false,
         nullptr, false, "兑换成功！", "3"},
        {"a count fallen meanwhile shows 0", 3, 0,
         "是否继续兑换1个月特权会员，这将使用您3个邀请人数？", true, "1", true, "", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeViewController& s = open(c.invitations);
        server->clearLog();
        if (c.failUserInfo) {
            backend::Fault fault;
            fault.kind = backend::Fault::Kind::Code;
            fault.code = 500;
            fault.msg = "忙";
            server->setFault("/App/UserInfo/userInfo", fault);
        }
        tapView(offerRow(s, c.row).converBtn());
        advance(500);
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->title(), "提示");
        EXPECT_EQ(alert()->message(), c.confirm);
        if (c.localCount)
            VazAvaVud::defaultObj().userModel()->setShareSucCount(c.localCount);
        tapAlert("兑换");
        settleRequests();
        settleRequests();
        EXPECT_EQ(paramsOf("/App/UserInfo/getShareVip").size(), 1u);
        EXPECT_EQ(VazAvaVud::defaultObj().userModel()->shareSucCount(), c.countAfter);
        EXPECT_EQ(s.sahreCountLabel().text(), QString(c.countAfter) + "位");
        EXPECT_EQ(overlay() != nullptr, c.overlay);
        if (*c.toast) {
            EXPECT_EQ(toastText(), c.toast);
        }
        if (QString(c.countAfter) == "0") {
            for (const QColor& colour : buttonColours(s))
                EXPECT_EQ(colour, kGrey);
        }
        if (c.overlay && !c.failUserInfo) {
            EXPECT_TRUE(overlay()->vipTime().startsWith("有效期至"));
            const QImage image = userShot("exchange_overlay");
            // The card over the darkened page, its period in orange.
            EXPECT_LT(qGray(pixels::at(image, {20, 780}).rgb()), 180);
            EXPECT_GT(pixels::colourIn(image, pixels::frameOf(overlay()->vipTimeLabel(), image),
                                       kOrange, 30),
                      100);
            EXPECT_GT(pixels::darkIn(image, pixels::frameOf(overlay()->vipTitleLabel(), image)),
                      100);
        }
        if (QZAlertView* o = overlay()) {
            o->closeBtnCLick();
            advance(600);
        }
        server->clearFaults();
        drainRequests();
    }
}

TEST_F(ExchangeTest, RecordsComeBy30AFailedPageIsAskedAgainThenNoMoreData) {
    ExchangeViewController& s = open(12);
    tapView(s.secondBtn());
    settleRequests();
    EXPECT_EQ(s.curIndex(), 2);
    EXPECT_TRUE(s.secondBtn().isSelected());
    EXPECT_TRUE(s.firstControl().isHidden());
    ASSERT_NE(s.footer(), nullptr);
    ASSERT_EQ(s.secondDataArray().size(), 30u);
    auto& row =
        dynamic_cast<ExchangeDetailTableViewCell&>(*s.tableView().cellForRowAtIndexPath({0, 0}));
    EXPECT_EQ(row.titleLabel().text(), s.secondDataArray()[0]->title);
    EXPECT_EQ(s.tableView().rectForRowAtIndexPath({0, 0}).height(), 92);
    const QImage image = userShot("exchange_records");
    // The orange mark under the chosen tab only; the rows' titles drawn.
    EXPECT_GT(shareOf(image, s.secondControl(), kOrange), 0.5);
    EXPECT_EQ(shareOf(image, s.firstControl(), kOrange), 0);
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(row.titleLabel(), image)), 100);

    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    drop.times = 1;
    server->setFault("/App/UserInfo/getShareOrderList", drop);
    pullToEnd(s);
    EXPECT_EQ(s.secondDataArray().size(), 30u);
    EXPECT_EQ(s.footer()->state(), LoadMoreFooter::State::Idle);
    s.tableView().setContentOffset(QPointF(0, 0));
    pullToEnd(s);
    EXPECT_EQ(s.secondDataArray().size(), 35u);
    EXPECT_EQ(pagesAsked(), (std::vector<QString>{"1", "2", "2"}));

    s.tableView().setContentOffset(QPointF(0, 0));
    pullToEnd(s);
    EXPECT_EQ(pagesAsked().back(), "3");
    EXPECT_EQ(s.secondDataArray().size(), 35u);
    EXPECT_EQ(s.footer()->state(), LoadMoreFooter::State::NoMoreData);

    // The offers tab drops the footer and asks for the offers again.
    const auto offers = paramsOf("/App/UserInfo/shareExchange").size();
    tapView(s.firstBtn());
    settleRequests();
    EXPECT_EQ(s.footer(), nullptr);
    EXPECT_EQ(paramsOf("/App/UserInfo/shareExchange").size(), offers + 1);
}

// All records loaded ("已经全部加载完毕"), a tap on the chosen records tab starts them again at
// page 1 where the list stands (it is not scrolled back to its top), and the footer loads more
// again: scrolling to the end asks for the later pages again and all 35 rows show, the footer
// reading "已经全部加载完毕" only once the last page is in.
TEST_F(ExchangeTest, TappingTheRecordsTabAgainLoadsEveryPageAgain) {
    ExchangeViewController& s = open(12);
    tapView(s.secondBtn());
    settleRequests();
    dragToEnd(s);
    dragToEnd(s);
    ASSERT_EQ(s.secondDataArray().size(), 35u);
    ASSERT_EQ(s.footer()->stateLabel().text(), "已经全部加载完毕");
    ASSERT_EQ(pagesAsked(), (std::vector<QString>{"1", "2", "3"}));

    server->clearLog();
    tapView(s.secondBtn());
    settleRequests();
    EXPECT_EQ(pagesAsked(), (std::vector<QString>{"1"}));
    EXPECT_EQ(s.secondDataArray().size(), 30u);
    EXPECT_GT(s.tableView().contentOffset().y(), 0);
    EXPECT_EQ(s.footer()->stateLabel().text(), "点击或上拉加载更多");
    dragToEnd(s);
    EXPECT_EQ(pagesAsked(), (std::vector<QString>{"1", "2"}));
    EXPECT_EQ(s.footer()->stateLabel().text(), "点击或上拉加载更多");
    dragToEnd(s);
    EXPECT_EQ(pagesAsked(), (std::vector<QString>{"1", "2", "3"}));
    EXPECT_EQ(s.secondDataArray().size(), 35u);
    EXPECT_EQ(s.tableView().numberOfRowsInSection(0), 35);
    EXPECT_EQ(s.footer()->stateLabel().text(), "已经全部加载完毕");
}

TEST_F(ExchangeTest, NoRecordsToastsAndTheHiddenFooterHasNoMoreData) {
    server->replaceData("/App/UserInfo/getShareOrderList",
                        QJsonObject{{"list", QJsonArray()}, {"listCount", 0}});
    ExchangeViewController& s = open(0);
    tapView(s.secondBtn());
    settleRequests();
    EXPECT_EQ(toastText(), "记录为空");
    ASSERT_NE(s.footer(), nullptr);
    EXPECT_TRUE(s.footer()->isHidden());
    EXPECT_EQ(s.footer()->state(), LoadMoreFooter::State::NoMoreData);
    EXPECT_EQ(s.tableView().numberOfRowsInSection(0), 0);
}

TEST_F(ExchangeTest, MemberPageSelectsTheShareTabAndLeaves) {
    showShell();
    VazAvaVud::defaultObj().selectedIndexWithData(routeTo("ActivityInfoDetailViewController"));
    advance(600);
    auto* page = dynamic_cast<ActivityInfoDetailViewController*>(
        selectedNav().viewControllers().back().get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->qztitle(), "特权会员");
    EXPECT_EQ(page->view()->backgroundColor(), QColor("#333333"));
    const QImage image = userShot("exchange_member_page");
    EXPECT_TRUE(pixels::near(pixels::at(image, {10, 780}), QColor("#333333")));
    EXPECT_GT(shareOf(image, page->joinNowBtn(), kOrange), 0.5);
    EXPECT_GT(pixels::lightIn(image, pixels::inPixels({0, 250, 375, 150}, image)), 1000)
        << "the rules in light text";
    auto* home = &selectedNav();
    tapView(page->joinNowBtn());
    advance(600);
    EXPECT_EQ(tabs().selectedIndex(), 2);
    EXPECT_EQ(home->viewControllers().size(), 1u);
}

} // namespace
} // namespace usertest
