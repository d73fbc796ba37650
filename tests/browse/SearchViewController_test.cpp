// The search screen against the backend, through the view tree, simulated touches and typing
// (Chinese through the input method), the suggestions' 1.0 s wait on the virtual clock: the
// history (a long word kept as 14, repeats, 8 chips, clearing), every start of a search (the
// backend's log and the screen), an empty field, the type filter and the orders, the no-result
// page, stale replies, typing and focus, a long suggestion list above the keyboard, favourites
// from the play screen, failure and retry, and the home search bar opening it.
#include "BrowseFixture.h"

#include "app/MediaPlayScreen.h"
#include "app/ScreenFactory.h"
#include "browse/ChildHorTableViewCell.h"
#include "browse/HomeChildCollectionViewHorizontalCell.h"
#include "browse/SeachHotWordsTableViewCell.h"
#include "browse/SearchHistroyCollectionViewCell.h"
#include "browse/SearchMediaListCell.h"
#include "browse/SearchSpecialRecommendView.h"
#include "browse/SearchViewController.h"
#include "browse/SpecialDetailViewController.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Toast.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "store/LocalDBManager.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;

class SearchScreenTest : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        // The orders the launch fetches.
        bool done = false;
        QZRequestManager::manger().getSearchOrderWordsSuccess(
            [&](const QJsonObject& reply) {
                VazAvaVud::defaultObj().setSearchOrderArray(reply.value("data").toArray());
                done = true;
            },
            [&](const kit::HttpError&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_EQ(VazAvaVud::defaultObj().searchOrderArray().size(), 4);
    }
    void TearDown() override {
        Keyboard::endEditing();
        BrowseTest::TearDown();
    }

    // The screen as the registry makes it, pushed over a plain root and settled.
    std::shared_ptr<SearchViewController> open(const QString& words = {}) {
        makeWindowIfNeeded();
        auto root = std::make_shared<QRXBaseViewController>();
        nav = std::make_shared<NavigationController>(root);
        ViewController::setRootViewController(*window, nav);
        settle();
        auto screen = std::dynamic_pointer_cast<SearchViewController>(
            ScreenFactory::make("SearchViewController"));
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        if (!words.isEmpty())
            screen->setRoutedValue("searchWords", words);
        screen->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(screen, true);
        idle();
        return screen;
    }
    // Lets replies arrive (all but `held`), the main queue run and animations end.
    void idle(int held = 0) {
        ASSERT_TRUE(waitFor([held] { return kit::HttpClient::shared().inFlight() == held; }));
        settle(300);
        ASSERT_TRUE(waitFor([held] { return kit::HttpClient::shared().inFlight() == held; }));
        settle(300);
    }
    // Types `text` into the field as the input method commits it (the field takes the focus).
    void type(SearchViewController& s, const QString& text) {
        if (!s.searchTextFiled().isFirstResponder())
            tapView(s.searchTextFiled());
        ASSERT_TRUE(s.searchTextFiled().editor());
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(s.searchTextFiled().editor(), &commit);
    }
    void key(SearchViewController& s, int k) {
        ASSERT_TRUE(s.searchTextFiled().editor());
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(s.searchTextFiled().editor(), &press);
    }
    void deleteAll(SearchViewController& s) {
        while (!s.searchTextFiled().text().isEmpty())
            key(s, Qt::Key_Backspace);
    }
    // The searches the backend saw: "keywords|order_val".
    QStringList searches() const {
        QStringList out;
        for (const auto& e : server->requestLog())
            if (e.path == "/App/Index/findMoreVod")
                out << e.params.toObject().value("keywords").toString() + "|" +
                           e.params.toObject().value("order_val").toString();
        return out;
    }
    int count(const std::string& path) const {
        int n = 0;
        for (const auto& e : server->requestLog())
            n += e.path == path;
        return n;
    }
    QStringList history() const {
        return store::LocalDBManager::manager().getHistoryWordsList().value_or(QStringList());
    }
    QStringList chips(SearchViewController& s) {
        QStringList out;
        CollectionView& block = s.collectionView();
        for (int i = 0; i < block.numberOfItemsInSection(0); ++i)
            if (auto cell = std::dynamic_pointer_cast<SearchHistroyCollectionViewCell>(
                    block.cellForItemAtIndexPath({0, i})))
                out << cell->searchTitlabel().text();
        return out;
    }
    QStringList shownTypes(SearchViewController& s) {
        QStringList out;
        for (const auto& m : s.showDataArray())
            out << m->mediaType;
        return out;
    }
    std::shared_ptr<TableViewCell> visibleRow(TableView& table, IndexPath ip) {
        table.scrollToRowAtIndexPath(ip, TableViewScrollPosition::None, false);
        table.layoutIfNeeded();
        return table.cellForRowAtIndexPath(ip);
    }
};

TEST_F(SearchScreenTest, HistoryKeepsFourteenCharactersEightChipsAndClears) {
    auto s = open();
    ASSERT_TRUE(s);
    // Idle: no history, the hot words at the top, the field focused.
    EXPECT_TRUE(s->collectionView().isHidden());
    EXPECT_EQ(s->tableView().frame().top(), 0);
    EXPECT_EQ(s->searchHotwords().size(), 5);
    EXPECT_TRUE(s->searchTextFiled().isFirstResponder());
    auto third =
        std::static_pointer_cast<SeachHotWordsTableViewCell>(visibleRow(s->tableView(), {0, 2}));
    EXPECT_EQ(third->searchImageStr(), "pic_number_3");
    EXPECT_EQ(
        std::static_pointer_cast<SeachHotWordsTableViewCell>(visibleRow(s->tableView(), {0, 3}))
            ->searchImageStr(),
        "");

    // A word of 20 characters is searched whole and kept as its first 14.
    const QString longWord = "一二三四五六七八九十一二三四五六七八九十";
    type(*s, longWord);
    key(*s, Qt::Key_Return);
    idle();
    EXPECT_EQ(searches().last(), longWord + "|");
    EXPECT_EQ(history().first(), longWord.left(14));
    EXPECT_EQ(chips(*s), QStringList{longWord.left(14)});
    tapView(s->searchTextFiled()); // back to the history and hot words
    tapView(*s->collectionView().cellForItemAtIndexPath({0, 0}));
    idle();
    EXPECT_EQ(searches().last(), longWord.left(14) + "|");

    // Repeats move to the front; never more than 8 chips.
    const QStringList words{"长河", "星", "小狐仙", "锦绣", "海", "少年", "风起", "归途", "暗流"};
    for (const QString& w : words) {
        s->setSearchWords(w);
        idle();
    }
    s->setSearchWords("星");
    idle();
    s->viewWillAppear(false);
    idle();
    EXPECT_EQ(chips(*s),
              (QStringList{"星", "暗流", "归途", "风起", "少年", "海", "锦绣", "小狐仙"}));
    // The block sits at the top with its header, the hot words below it.
    EXPECT_FALSE(s->collectionView().isHidden());
    const double blockBottom = s->collectionView().frame().bottom();
    EXPECT_EQ(s->tableView().frame().top(), blockBottom);
    EXPECT_EQ(blockBottom, s->collectionView().contentSize().height() + 52 + 15);
    // Chips of varied widths wrap at the block's left edge.
    EXPECT_EQ(s->collectionView().frameForItemAtIndexPath({0, 0}).left(), 0);
    s->textFieldDidBeginEditing(s->searchTextFiled());
    settle(300);
    const QImage idleShot = browseScreenshot("search-idle");
    // Every chip's word is written; the first three hot words carry their rank ribbon, the
    // others none, and every hot word is written.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        auto chip = std::dynamic_pointer_cast<SearchHistroyCollectionViewCell>(
            s->collectionView().cellForItemAtIndexPath({0, i}));
        ASSERT_TRUE(chip);
        EXPECT_GT(pixels::darkIn(idleShot, pixels::frameOf(chip->searchTitlabel(), idleShot)), 20)
            << "the chip's word is written";
    }
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto hot = std::dynamic_pointer_cast<SeachHotWordsTableViewCell>(
            s->tableView().cellForRowAtIndexPath({0, i}));
        ASSERT_TRUE(hot);
        const QRect ribbon = pixels::frameOf(hot->searchIndexImageView(), idleShot);
        EXPECT_EQ(pixels::inkIn(idleShot, ribbon, Qt::white) > pixels::areaOf(ribbon) / 2, i < 3)
            << "a rank ribbon on the first three only";
        EXPECT_GT(pixels::darkIn(idleShot, pixels::frameOf(hot->titleLabel(), idleShot), 200), 20)
            << "the hot word is written";
    }

    tapView(s->cleanHistoryBtn());
    settle(300);
    EXPECT_EQ(toastText(), "清空历史记录成功！");
    EXPECT_TRUE(history().isEmpty());
    EXPECT_TRUE(s->collectionView().isHidden());
    EXPECT_EQ(s->tableView().frame().top(), 0);
}

TEST_F(SearchScreenTest, EachStartOfASearchAsTheStartTableSays) {
    struct Case {
        const char* name;
        std::function<void(SearchViewController&)> act;
        QString search; // "keywords|order"
        bool saved;
        QString field; // the field's text afterwards
        bool overlayHidden;
    };
    const Case cases[] = {
        {"return key",
         [this](SearchViewController& s) {
             type(s, "长河");
             key(s, Qt::Key_Return);
         },
         "长河|", true, "长河", true},
        {"search action",
         [this](SearchViewController& s) {
             type(s, "长河");
             s.searchBtnClick();
         },
         "长河|", true, "长河", false},
        {"history chip",
         [this](SearchViewController& s) {
             type(s, "长"); // the overlay lies over the chips: the chip's own report
             s.didSelectItemAtIndexPath(s.collectionView(), {0, 0});
         },
         "锦绣|", true, "锦绣", false},
        {"hot word",
         [this](SearchViewController& s) {
             type(s, "长");
             s.didSelectRowAtIndexPath(s.tableView(), {0, 2});
         },
         "小狐仙|", true, "小狐仙", false},
        {"suggestion",
         [this](SearchViewController& s) {
             type(s, "长");
             settle(1000);
             idle();
             tapView(*visibleRow(s.searchAssociateView().tableview(), {0, 1}));
         },
         "风起长安|", true, "风起长安", true},
        {"the no-suggestion line",
         [this](SearchViewController& s) {
             type(s, "无此片");
             settle(1000);
             idle();
             tapView(s.searchAssociateView().noAssoicateWordsView());
         },
         "无此片|", true, "无此片", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store::LocalDBManager::manager().cleanAllHistoryWordList();
        store::LocalDBManager::manager().saveHistorySearchKeyWords("锦绣");
        server->clearLog();
        auto s = open();
        ASSERT_TRUE(s);
        c.act(*s);
        idle();
        ASSERT_FALSE(searches().isEmpty());
        EXPECT_EQ(searches().last(), c.search);
        EXPECT_EQ(history().first() == c.search.section('|', 0, 0), c.saved);
        EXPECT_EQ(s->searchTextFiled().text(), c.field);
        EXPECT_EQ(s->searchAssociateView().isHidden(), c.overlayHidden);
        EXPECT_EQ(s->curSearchWords(), c.search.section('|', 0, 0));
        EXPECT_EQ(VazAvaVud::defaultObj().curSearchWords(), c.search.section('|', 0, 0));
        EXPECT_FALSE(Keyboard::isVisible());
        EXPECT_FALSE(s->mediaTableView().isHidden());
    }

    // An empty field: the toast, no request, no history change.
    store::LocalDBManager::manager().cleanAllHistoryWordList();
    store::LocalDBManager::manager().saveHistorySearchKeyWords("锦绣");
    server->clearLog();
    auto s = open();
    key(*s, Qt::Key_Return);
    idle();
    EXPECT_EQ(toastText(), "请输入您想搜索的内容");
    s->searchBtnClick();
    idle();
    EXPECT_TRUE(searches().isEmpty());
    EXPECT_EQ(history(), QStringList{"锦绣"});

    // Opened with a word: saved, searched at once, in the field once the screen appears.
    server->clearLog();
    auto opened = open("星海");
    EXPECT_EQ(searches(), QStringList{"星海|"});
    EXPECT_EQ(history().first(), "星海");
    EXPECT_EQ(opened->searchTextFiled().text(), "星海");
    EXPECT_EQ(opened->dataArray().size(), 1u);
}

TEST_F(SearchScreenTest, TypesFilterWithoutARequestAndOrdersSearchTheSameWordsAgain) {
    auto s = open("星");
    ASSERT_EQ(shownTypes(*s).size(), 4);
    const QStringList types = shownTypes(*s);
    EXPECT_EQ(QSet<QString>(types.begin(), types.end()), (QSet<QString>{"1", "2", "3", "4"}));
    const int before = count("/App/Index/findMoreVod");
    SearchTopView& bar = s->searchOrderView();
    tapView(*bar.typeButtons()[1]); // 电影
    EXPECT_EQ(shownTypes(*s), QStringList{"1"});
    EXPECT_EQ(count("/App/Index/findMoreVod"), before);

    // The order row opens the bar to 90; an order searches "星" again and keeps 电影.
    tapView(bar.toggleButton());
    EXPECT_EQ(s->curSearchTopHeight(), 90);
    tapView(*bar.orderButtons()[3]); // 评分
    idle();
    EXPECT_EQ(searches().last(), "星|3");
    EXPECT_EQ(shownTypes(*s), QStringList{"1"});
    EXPECT_TRUE(bar.typeButtons()[1]->isSelected());
    EXPECT_TRUE(bar.orderButtons()[3]->isSelected());
    tapView(*bar.typeButtons()[0]);
    // Best rated first.
    EXPECT_EQ(s->showDataArray().front()->vod_name, "星海迷航");
    tapView(*bar.typeButtons()[2]);
    const QImage results = browseScreenshot("search-results");
    // The chosen type and order are the orange pills, the first entries are not; the result
    // shows its cover and its name.
    const QColor orange("#ffad43");
    for (const Button* chosen : {bar.typeButtons()[2].get(), bar.orderButtons()[3].get()}) {
        const QRect pill = pixels::frameOf(*chosen, results);
        EXPECT_GT(pixels::colourIn(results, pill, orange), pixels::areaOf(pill) / 2)
            << "the chosen entry is orange";
    }
    for (const Button* first : {bar.typeButtons()[0].get(), bar.orderButtons()[0].get()}) {
        EXPECT_EQ(pixels::colourIn(results, pixels::frameOf(*first, results), orange), 0)
            << "the first entry is not chosen";
    }
    auto result = std::dynamic_pointer_cast<SearchMediaListCell>(
        s->mediaTableView().cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(result);
    EXPECT_TRUE(browsetest::showsItsPicture(results, result->mediaImageView()))
        << "the result's cover";
    EXPECT_GT(pixels::darkIn(results, pixels::frameOf(result->nameLabel(), results)), 30)
        << "the result's name is written";

    // A new search puts both back.
    s->searchTextFiled().becomeFirstResponder();
    deleteAll(*s);
    type(*s, "海");
    key(*s, Qt::Key_Return);
    idle();
    EXPECT_EQ(searches().last(), "海|");
    EXPECT_TRUE(bar.typeButtons()[0]->isSelected());
    EXPECT_TRUE(bar.orderButtons()[0]->isSelected());
    EXPECT_EQ(s->curMediaType(), "0");
    EXPECT_EQ(s->showDataArray().size(), s->dataArray().size());
    // A type that no result has: the bar and the end-of-list footer, no rows.
    tapView(*bar.typeButtons()[3]);
    EXPECT_TRUE(s->showDataArray().empty());
    EXPECT_EQ(s->mediaTableView().tableFooterView().get(), &s->defaultBottomView());
    EXPECT_EQ(s->mediaTableView().headerViewForSection(0).get(), &s->searchOrderView());
}

// "综合" has the empty order value; choosing it after another order is an order choice all the
// same: the chosen type and the bar stay (only a new search puts them back).
TEST_F(SearchScreenTest, TheFirstOrderKeepsTheChosenType) {
    auto s = open("星");
    SearchTopView& bar = s->searchOrderView();
    clickView(*bar.typeButtons()[1]); // 电影
    clickView(bar.toggleButton());
    clickView(*bar.orderButtons()[3]); // 评分
    idle();
    ASSERT_EQ(shownTypes(*s), QStringList{"1"});
    clickView(*bar.orderButtons()[0]); // 综合
    idle();
    EXPECT_EQ(searches().last(), "星|");
    EXPECT_EQ(s->curMediaType(), "1");
    EXPECT_EQ(shownTypes(*s), QStringList{"1"});
    EXPECT_TRUE(bar.typeButtons()[1]->isSelected());
    EXPECT_FALSE(bar.typeButtons()[0]->isSelected());
    EXPECT_TRUE(bar.orderButtons()[0]->isSelected());
    EXPECT_FALSE(bar.orderButtons()[3]->isSelected());
}

TEST_F(SearchScreenTest, NoResultsShowTheHeaderTheRecommendedRowAndTheTopics) {
    auto s = open("没有这部片");
    EXPECT_TRUE(s->dataArray().empty());
    EXPECT_EQ(s->mediaTableView().tableHeaderView().get(), &s->noneSearchDataView());
    EXPECT_EQ(s->mediaTableView().numberOfSections(), 2);
    auto row =
        std::dynamic_pointer_cast<ChildHorTableViewCell>(visibleRow(s->mediaTableView(), {1, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->homeChildModel()->dataArray.size(), 4u);
    EXPECT_EQ(row->homeChildModel()->title, "");
    EXPECT_TRUE(row->homeChildModel()->isHor);
    ASSERT_TRUE(s->bottomSpecialView());
    EXPECT_EQ(s->specialArray().size(), 6u);
    EXPECT_EQ(s->specialArray()[0]->specialId, "300");
    EXPECT_EQ(s->bottomSpecialView()->frame().height(), 87 * 6 + 67 + 34);
    EXPECT_EQ(s->mediaTableView().tableFooterView().get(), s->bottomSpecialView());
    s->mediaTableView().setContentOffset(QPointF(0, 0));
    const QImage noResult = browseScreenshot("search-noresult");
    // The empty state's picture and message, the recommended titles' covers under it and the
    // topics' title further down.
    for (const auto& part : s->noneSearchDataView().subviews()) {
        const QRect at = pixels::frameOf(*part, noResult);
        if (dynamic_cast<ImageView*>(part.get())) {
            // Light grey on white for the most part: its outline and lens are about a tenth.
            EXPECT_GT(pixels::inkIn(noResult, at, Qt::white), pixels::areaOf(at) / 20)
                << "the empty state's picture";
        } else if (dynamic_cast<Label*>(part.get())) {
            EXPECT_GT(pixels::darkIn(noResult, at, 220), 20) << "the empty state's message";
        }
    }
    for (const auto& card : row->collectionView().visibleCells()) {
        auto* shown = dynamic_cast<HomeChildCollectionViewHorizontalCell*>(card.get());
        ASSERT_TRUE(shown);
        EXPECT_TRUE(browsetest::showsItsPicture(noResult, shown->mediaImageView()))
            << "a recommended title's cover";
    }
    EXPECT_GT(
        pixels::darkIn(noResult, pixels::frameOf(s->bottomSpecialView()->titleLabel(), noResult)),
        30)
        << "the topics' title is written";

    // A topic opens its detail, asked by its id.
    server->clearLog();
    s->bottomSpecialView()->didSelectRowAtIndexPath(s->bottomSpecialView()->tableView(), {0, 0});
    idle();
    ASSERT_TRUE(dynamic_cast<SpecialDetailViewController*>(nav->viewControllers().back().get()));
    bool askedById = false;
    for (const auto& e : server->requestLog())
        askedById |= e.path == "/App/Index/indexList" && e.params.toObject().value("tag") == "300";
    EXPECT_TRUE(askedById);
    nav->popViewControllerAnimated(false);
    idle();

    // Without "czList": the same page, with no titles and no topics.
    server->replaceData("/App/Index/findMoreVod", QJsonObject{{"list", QJsonValue::Null}});
    s->searchBtnClick();
    idle();
    EXPECT_EQ(s->mediaTableView().tableHeaderView().get(), &s->noneSearchDataView());
    EXPECT_TRUE(s->specialArray().empty());
    EXPECT_EQ(s->bottomSpecialView()->frame().height(), 67 + 34);
    EXPECT_TRUE(s->homeChildModel()->dataArray.empty());
}

TEST_F(SearchScreenTest, OnlyTheLatestSearchIsShown) {
    auto s = open();
    backend::Fault hold;
    hold.kind = backend::Fault::Kind::Hold;
    hold.times = 1;
    server->setFault("/App/Index/findMoreVod", hold);
    s->setSearchWords("长河");
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    s->setSearchWords("星");
    idle(1);
    ASSERT_EQ(s->dataArray().size(), 4u);
    server->releaseHeld();
    idle();
    EXPECT_EQ(s->dataArray().size(), 4u);
    EXPECT_EQ(s->curSearchWords(), "星");
    EXPECT_EQ(VazAvaVud::defaultObj().curSearchWords(), "星");
}

TEST_F(SearchScreenTest, TypingFocusAndALongSuggestionListAboveTheKeyboard) {
    auto s = open("长河");
    EXPECT_FALSE(s->mediaTableView().isHidden());
    // Tapping into the field hides the results; they stay hidden without a new search.
    tapView(s->searchTextFiled());
    EXPECT_TRUE(s->mediaTableView().isHidden());
    EXPECT_FALSE(s->contentView().isHidden());
    EXPECT_EQ(s->dataArray().size(), 1u);

    deleteAll(*s);
    QJsonArray many;
    for (int i = 1; i <= 30; ++i)
        many.append(QStringLiteral("长河第%1部").arg(i));
    server->replaceData("/App/Index/backThinkVod", QJsonObject{{"list", many}});
    type(*s, "长");
    EXPECT_FALSE(s->searchAssociateView().isHidden());
    EXPECT_EQ(s->searchAssociaWord(), "长");
    type(*s, "河");
    settle(1000);
    idle();
    EXPECT_EQ(count("/App/Index/backThinkVod"), 1);
    const QImage suggestions = browseScreenshot("search-suggestions");
    {
        TextField& field = s->searchTextFiled();
        const QRect text =
            pixels::inPixels(field.convertRectTo(field.textRect(), nullptr), suggestions);
        EXPECT_GT(pixels::colourIn(suggestions, text, field.textColor(), 40), 40)
            << "the typed words show in the field";
    }
    // The overlay lists the suggestions with the typed words in orange and the rest dark.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto line = s->searchAssociateView().tableview().cellForRowAtIndexPath({0, i});
        ASSERT_TRUE(line);
        const QRect text = pixels::frameOf(line->textLabel(), suggestions);
        EXPECT_GT(pixels::colourIn(suggestions, text, QColor("#ffad43"), 40), 20)
            << "the typed words are orange";
        EXPECT_GT(pixels::darkIn(suggestions, text), 20) << "the rest is written dark";
    }
    // The last suggestion can be brought above the keyboard.
    TableView& list = s->searchAssociateView().tableview();
    ASSERT_TRUE(Keyboard::isVisible());
    list.setContentOffset(list.maximumContentOffset());
    list.layoutIfNeeded();
    auto last = list.cellForRowAtIndexPath({0, 29});
    ASSERT_TRUE(last);
    EXPECT_LE(last->convertRectTo(last->bounds(), nullptr).bottom(), Keyboard::frame().top() + 0.5);

    // Clearing: the overlay goes, history and hot words show again, no request follows.
    deleteAll(*s);
    EXPECT_TRUE(s->searchAssociateView().isHidden());
    settle(2000);
    idle();
    EXPECT_EQ(count("/App/Index/backThinkVod"), 1);
    EXPECT_TRUE(s->searchAssociateView().dataArray().isEmpty());

    // The clear button: the overlay hides and the field takes the focus 0.5 s later.
    type(*s, "星");
    Keyboard::endEditing();
    window->view()->layoutIfNeeded();
    Button& clear = s->searchTextFiled().clearButton();
    ASSERT_FALSE(clear.isHidden());
    window->tap(clear.convertRectTo(clear.bounds(), nullptr).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(s->searchTextFiled().text(), "");
    EXPECT_TRUE(s->searchAssociateView().isHidden());
    EXPECT_FALSE(s->searchTextFiled().isFirstResponder());
    clock.clock.advance(499);
    QCoreApplication::processEvents();
    EXPECT_FALSE(s->searchTextFiled().isFirstResponder());
    clock.clock.advance(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(s->searchTextFiled().isFirstResponder());
}

TEST_F(SearchScreenTest, FavouritesFromThePlayScreenShowOnReturnButNeverOverNewerResults) {
    auto s = open("星");
    ASSERT_FALSE(s->showDataArray().empty());
    const model::MediaModelPtr shown = s->showDataArray().front();
    ASSERT_FALSE(shown->is_collect);
    tapView(*visibleRow(s->mediaTableView(), {0, 0}));
    auto* play = dynamic_cast<MediaPlayScreen*>(nav->viewControllers().back().get());
    ASSERT_TRUE(play);
    EXPECT_EQ(play->mediaId(), shown->vod_id);
    // The play screen confirmed a favourite and left its record.
    auto record = std::make_shared<model::MediaModel>(*shown);
    record->is_collect = true;
    record->edit_id = "4242";
    VazAvaVud::defaultObj().setCurPlayModel(record);
    nav->popViewControllerAnimated(false);
    idle();
    EXPECT_TRUE(shown->is_collect);
    EXPECT_EQ(shown->edit_id, "4242");
    auto row =
        std::static_pointer_cast<SearchMediaListCell>(visibleRow(s->mediaTableView(), {0, 0}));
    EXPECT_TRUE(row->collectBtn().isSelected());
    // Applied once; the play screen's own record keeps its id.
    EXPECT_EQ(VazAvaVud::defaultObj().curPlayModel(), nullptr);
    EXPECT_EQ(record->vod_id, shown->vod_id);

    // A change stored before newer results arrived does not override them.
    auto stale = std::make_shared<model::MediaModel>(*shown);
    stale->is_collect = false;
    stale->edit_id = "1";
    VazAvaVud::defaultObj().setCurPlayModel(stale);
    s->setSearchWords("星");
    idle();
    const model::MediaModelPtr fresh = s->showDataArray().front();
    const bool fromBackend = fresh->is_collect;
    tapView(*visibleRow(s->mediaTableView(), {0, 0}));
    nav->popViewControllerAnimated(false);
    idle();
    EXPECT_EQ(fresh->is_collect, fromBackend);
    EXPECT_NE(fresh->edit_id, "1");
}

TEST_F(SearchScreenTest, AFailedSearchShowsTheNoNetworkViewAndRetrySearchesTheFieldAgain) {
    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    drop.times = 1;
    server->setFault("/App/Index/findMoreVod", drop);
    auto s = open("长河");
    ASSERT_NE(s->hasNONetWorkSubView(), nullptr);
    EXPECT_TRUE(s->dataArray().empty());
    s->refreshBtnClick();
    idle();
    EXPECT_EQ(s->hasNONetWorkSubView(), nullptr);
    EXPECT_EQ(searches(), (QStringList{"长河|", "长河|"}));
    EXPECT_EQ(s->dataArray().size(), 1u);
    EXPECT_EQ(history(), QStringList{"长河"}); // a retry saves nothing

    // With an empty field the hot words are asked for again.
    s->searchTextFiled().setText(QString());
    const int hot = count("/App/VodHots/showHots");
    s->refreshBtnClick();
    idle();
    EXPECT_EQ(count("/App/VodHots/showHots"), hot + 1);
}

TEST_F(SearchScreenTest, TheHomeSearchBarOpensTheScreen) {
    auto page = showSections("1");
    page->searchNavBarSearchKeyWordsClicked("长河");
    idle();
    auto* s = dynamic_cast<SearchViewController*>(nav->viewControllers().back().get());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->hidesBottomBarWhenPushed());
    EXPECT_EQ(s->searchTextFiled().text(), "长河");
    EXPECT_EQ(searches(), QStringList{"长河|"});
    EXPECT_FALSE(s->mediaTableView().isHidden());
    s->cancelSearchBtnClick();
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    page->searchNavBarShouldBeginEditing(QString());
    idle();
    s = dynamic_cast<SearchViewController*>(nav->viewControllers().back().get());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->mediaTableView().isHidden());
    EXPECT_TRUE(s->searchTextFiled().isFirstResponder());
}

} // namespace
