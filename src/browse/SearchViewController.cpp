// The search screen: loading, the top bar, history chips, hot words, typing and focus, retry.
// The search step, the results and their filter live in SearchViewControllerResults.cpp.
#include "browse/SearchViewController.h"

#include "app/VazAvaVud.h"
#include "browse/HomeGeometry.h"
#include "browse/SeachHotWordsTableViewCell.h"
#include "browse/SearchHistroyCollectionViewCell.h"
#include "browse/SearchSpecialRecommendView.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/net/HttpError.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "store/LocalDBManager.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QJsonArray>

using namespace kit::ui;
using namespace HomeGeometry;

namespace {
QColor hex(const char* text) {
    return UIColor::hexString(QLatin1String(text));
}
// Shared by the search box, the text field in it and the cancel button, which keeps them on one
// line.
constexpr double kBoxHeight = 30;
constexpr double kCancelWidth = 52;
} // namespace

SearchViewController::SearchViewController() = default;

// The views are held by shared pointers and may outlive the screen, so they must let go of it
// here. The members are tested directly: the accessors would build a missing view in the middle of
// destruction.
SearchViewController::~SearchViewController() {
    // A focus still waiting from textFieldShouldClear has nothing left to act on.
    if (m_focusLater)
        m_focusLater->cancel();
    if (m_searchTextFiled)
        m_searchTextFiled->setDelegate(nullptr);
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
    for (auto* table : {m_tableView.get(), m_mediaTableView.get()}) {
        if (table) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        }
    }
    if (m_searchOrderView)
        m_searchOrderView->setDelegate(nullptr);
    if (m_searchAssociateView)
        m_searchAssociateView->setDelegate(nullptr);
}

// Takes "searchWords" itself, which starts a search at once; other fields are left to the base
// class, whose answer is passed on.
bool SearchViewController::setRoutedValue(const QString& field, const QJsonValue& value) {
    if (field == QLatin1String("searchWords")) {
        setSearchWords(model::ReplyValue::text(value));
        return true;
    }
    return QRXBaseViewController::setRoutedValue(field, value);
}

double SearchViewController::topHeight() const {
    return Screen::navigationBarHeight();
}

// May be called before the view is loaded. The word is then saved and searched for all the same,
// while the text field and the history block are brought up to date by viewWillAppear.
void SearchViewController::setSearchWords(const QString& words) {
    m_searchWords = words;
    saveWord(words);
    getDataForWords(words, QString());
    // historyViewWilChange builds and lays out views, so it is left out until the screen has its
    // own.
    if (isViewLoaded())
        historyViewWilChange();
}

// ---- loading and appearing -------------------------------------------------------------------

void SearchViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    const double w = screenWidth();
    const double T = topHeight();
    const double H = screenHeight();
    view()->setBackgroundColor(hex("ffffff"));
    navBar().setHidden(true);
    leftBtn().setHidden(true);
    setContentFrame(QRectF(0, T, w, H - T));
    // Has to come before the end of this method, which adds the bar to the view and attaches the
    // editing action to the text field it creates.
    buildTopBar();
    initData();

    // Holds the history block, the hot words and the results. Their frames count from this view's
    // top, so y = 0 is just below the top bar.
    m_contentView = std::make_shared<View>(QRectF(0, T, w, H - T));
    m_contentView->setBackgroundColor(hex("ffffff"));
    m_contentView->addSubview(collectionView().sharedFromThis());
    m_contentView->addSubview(tableView().sharedFromThis());
    m_contentView->addSubview(mediaTableView().sharedFromThis());
    view()->addSubview(m_contentView);
    // Added after the content and before the top bar: the suggestions cover the lists when shown,
    // and the bar stays above both. This list sits in the screen's own coordinates, so its frame
    // starts at T rather than 0.
    view()->addSubview(searchAssociateView().sharedFromThis());
    view()->addSubview(m_topBar);
    m_searchTextFiled->addTarget(ControlEvent::EditingChanged,
                                 [this](Control&) { changedTextField(); });
}

void SearchViewController::buildTopBar() {
    const double w = screenWidth();
    const double T = topHeight();
    const double status = Screen::statusBarHeight();
    // Centres the 30-high box in the part of the bar below the status bar. With a status bar of 20
    // and a bar of 64, that is 20 + (44 - 30) / 2 = 27.
    const double boxY = status + (T - status - kBoxHeight) / 2;
    m_topBar = std::make_shared<View>(QRectF(0, 0, w, T));
    m_topBar->setBackgroundColor(hex("ffffff"));

    // The box takes what the 12 margin, the cancel button and the 8 on the right leave. On a
    // screen 375 wide it is 303 wide and ends at 315, exactly where the cancel button starts.
    m_searchSubView =
        std::make_shared<View>(QRectF(12, boxY, w - 12 - kCancelWidth - 8, kBoxHeight));
    m_searchSubView->setCornerRadius(15);
    m_searchSubView->setClipsToBounds(true);
    m_searchSubView->setBackgroundColor(hex("F1F5F6"));
    auto icon = std::make_shared<ImageView>(QRectF(12, 7, 16, 16));
    icon->setContentMode(ContentMode::ScaleAspectFit);
    icon->setImage(Resources::image(QStringLiteral("home_nav_search_default_new")));
    m_searchSubView->addSubview(icon);

    // The icon ends at 28, so 34 leaves a gap of 6 after it; taking 38 off the width leaves 4 free
    // at the right end of the box.
    m_searchTextFiled = std::make_shared<TextField>(
        QRectF(34, 0, m_searchSubView->frame().width() - 38, kBoxHeight));
    m_searchTextFiled->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
    m_searchTextFiled->setTextColor(hex("999999"));
    m_searchTextFiled->setPlaceholder(QStringLiteral("搜索影片、演员、导演"));
    m_searchTextFiled->setPlaceholderColor(hex("bbbbbb"));
    m_searchTextFiled->setReturnKeyType(ReturnKeyType::Search);
    m_searchTextFiled->setClearButtonMode(TextFieldViewMode::Always);
    m_searchTextFiled->setDelegate(this);
    m_searchSubView->addSubview(m_searchTextFiled);
    m_topBar->addSubview(m_searchSubView);

    m_cancelSearchBtn =
        std::make_shared<Button>(QRectF(w - 8 - kCancelWidth, boxY, kCancelWidth, kBoxHeight));
    m_cancelSearchBtn->setTitle(QStringLiteral("取消"));
    m_cancelSearchBtn->setTitleColor(hex("333333"), Normal);
    m_cancelSearchBtn->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 16));
    m_cancelSearchBtn->addTarget(ControlEvent::TouchUpInside,
                                 [this](Control&) { cancelSearchBtnClick(); });
    m_topBar->addSubview(m_cancelSearchBtn);
}

void SearchViewController::viewWillAppear(bool animated) {
    QRXBaseViewController::viewWillAppear(animated);
    // Asked for on each appearance, so coming back to the screen also refreshes the hot words. The
    // history is read again too, as it may have changed in the meantime.
    getSearchWords();
    historyViewWilChange();
    // Words that were routed in before the view was loaded had no field to go to; they are put in
    // here. With no such words the field keeps what it holds.
    if (!m_searchWords.isEmpty())
        m_searchTextFiled->setText(m_searchWords);
}

void SearchViewController::viewDidAppear(bool animated) {
    QRXBaseViewController::viewDidAppear(animated);
    // Focus is taken only while the results are hidden. Starting to edit hides them, so focusing
    // here regardless would lose the results on return from another screen.
    if (mediaTableView().isHidden())
        setCorrectFocus();
    applyPlayScreenChange();
}

StatusBarStyle SearchViewController::preferredStatusBarStyle() const {
    return StatusBarStyle::DarkContent;
}

// The navigation bar's left button is hidden in viewDidLoad, so this button runs leftBtnClick in
// its place.
void SearchViewController::cancelSearchBtnClick() {
    leftBtnClick();
}

void SearchViewController::setCorrectFocus() {
    if (m_searchTextFiled)
        m_searchTextFiled->becomeFirstResponder();
}

// ---- history ---------------------------------------------------------------------------------

void SearchViewController::initData() {
    // When the store answers with no list, the history counts as empty. The chips read this copy
    // and not the store, so it has to be read again after each change there.
    m_searchDataArray =
        store::LocalDBManager::manager().getHistoryWordsList().value_or(QStringList());
    m_imageArray = {QStringLiteral("pic_number_1"), QStringLiteral("pic_number_2"),
                    QStringLiteral("pic_number_3")};
}

// Writes to the store first and then reads the whole list back, so the chips follow the store's
// own order and contents.
void SearchViewController::saveWord(const QString& word) {
    store::LocalDBManager::manager().saveHistorySearchKeyWords(word);
    initData();
    // Tests the member instead of calling collectionView(), so that saving a word before the
    // screen is loaded does not build the block.
    if (m_collectionView)
        m_collectionView->reloadData();
}

// Built on the first call and then kept. It starts hidden and without height; historyViewWilChange
// shows and sizes it once the chips are known.
CollectionView& SearchViewController::collectionView() {
    if (!m_collectionView) {
        const double w = screenWidth();
        CollectionViewFlowLayout layout;
        layout.lineAlignment = FlowLineAlignment::Left;
        layout.minimumLineSpacing = kChipSpacing;
        layout.minimumInteritemSpacing = kChipSpacing;
        m_collectionView = std::make_shared<CollectionView>(QRectF(12, 0, w - 24, 0), layout);
        m_collectionView->setBackgroundColor(hex("ffffff"));
        m_collectionView->setScrollEnabled(false);
        m_collectionView->setShowsVerticalScrollIndicator(false);
        m_collectionView->setShowsHorizontalScrollIndicator(false);
        // The inset opens a space above the first chip for the header, which lies there at a
        // negative y. The offset scrolls to the top of that space; at offset 0 the header would be
        // out of sight.
        m_collectionView->setContentInset(EdgeInsets{kHistoryHeaderHeight, 0, 0, 0});
        m_collectionView->setContentOffset(QPointF(0, -kHistoryHeaderHeight));
        m_collectionView->registerClass<SearchHistroyCollectionViewCell>(
            SearchHistroyCollectionViewCell::kReuseIdentifier);
        m_collectionView->setDataSource(this);
        m_collectionView->setDelegate(this);
        m_collectionView->setHidden(true);
        // A cell kept for measuring: sizeForItemAtIndexPath fills it with each word to learn the
        // chip's size.
        m_cell = std::make_shared<SearchHistroyCollectionViewCell>();
        // Called after m_collectionView is set, because the header is added to it directly.
        buildHistoryHeader();
    }
    return *m_collectionView;
}

void SearchViewController::buildHistoryHeader() {
    const double w = screenWidth();
    m_historyHeader =
        std::make_shared<View>(QRectF(0, -kHistoryHeaderHeight, w, kHistoryHeaderHeight));
    m_historyHeader->setBackgroundColor(hex("ffffff"));
    auto title = std::make_shared<Label>(
        QRectF(0, 14.5, 200, 25)); // centred as an 18-high box at y 18, tall enough for the line
    title->setText(QStringLiteral("搜索历史"));
    title->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 18));
    title->setTextColor(hex("333333"));
    m_historyHeader->addSubview(title);
    // Ends at w - 104 + 80 = w - 24, which is the right edge of the block, as the block is w - 24
    // wide. The icon is aligned to that edge, and the rest of the 80 only makes the button easier
    // to hit.
    m_cleanBtn = std::make_shared<Button>(QRectF(w - 104, 11, 80, 30));
    m_cleanBtn->setImage(Resources::image(QStringLiteral("ic_delete_history_search")));
    m_cleanBtn->setContentHorizontalAlignment(Button::HorizontalAlignment::Right);
    m_cleanBtn->setTitleColor(hex("888888"));
    m_cleanBtn->setFont(Fonts::system(15));
    m_cleanBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { cleanHistory(); });
    m_historyHeader->addSubview(m_cleanBtn);
    m_collectionView->addSubview(m_historyHeader);
}

// Works in two steps: the chips are reloaded and laid out now, and on the next turn the block gets
// its height and the hot words move up or down to follow it. Call it after any change to the
// history.
void SearchViewController::historyViewWilChange() {
    initData();
    CollectionView& block = collectionView();
    block.setHidden(m_searchDataArray.isEmpty());
    block.reloadData();
    block.layoutIfNeeded();
    // The chips are laid out now; the frames follow on the next turn, as the block's content
    // height is only final then.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The screen may be gone by the time this runs, so the weak pointer is checked before any
    // member is touched.
    kit::mainQueue().async([weak, this] {
        if (!weak.lock() || !m_collectionView)
            return;
        m_collectionView->layoutIfNeeded();
        // An empty history counts as 0 outright, whatever content height the view reports.
        const double chips =
            m_searchDataArray.isEmpty() ? 0 : m_collectionView->contentSize().height();
        double h = chips + kHistoryHeaderHeight + kHistoryBottomSpace;
        // Without chips the header goes as well: the height becomes 0, the block's bottom is 0,
        // and the hot words start at the top of the content area.
        if (chips <= 0) {
            m_collectionView->setHidden(true);
            h = 0;
        }
        const double w = screenWidth();
        m_collectionView->setFrame(QRectF(12, 0, w - 24, h));
        // Set again after the frame, so the header is back in view at the new size.
        m_collectionView->setContentOffset(QPointF(0, -kHistoryHeaderHeight));
        const double bottom = m_collectionView->frame().bottom();
        // Down to the content area's end (the screen's height would reach below it).
        const double room = m_contentView ? m_contentView->bounds().height() : screenHeight();
        // The hot words get the rest: with 600 of room and a block ending at 150 they are 450
        // high. A history taller than the room gives 0, not a negative height.
        tableView().setFrame(QRectF(0, bottom, w, std::max(0.0, room - bottom)));
    });
}

void SearchViewController::cleanHistory() {
    // The store is emptied before initData, which would otherwise read the old words back.
    store::LocalDBManager::manager().cleanAllHistoryWordList();
    Tools::showToast(QStringLiteral("清空历史记录成功！"));
    initData();
    collectionView().reloadData();
    historyViewWilChange();
}

int SearchViewController::numberOfItemsInSection(CollectionView&, int) {
    return int(m_searchDataArray.size());
}

std::shared_ptr<CollectionViewCell>
SearchViewController::cellForItemAtIndexPath(CollectionView& view, IndexPath ip) {
    auto chip = std::static_pointer_cast<SearchHistroyCollectionViewCell>(
        view.dequeueReusableCell(SearchHistroyCollectionViewCell::kReuseIdentifier, ip));
    // A cell has to be returned for any index, so one outside the list yields a chip without a new
    // word. That can happen because initData replaces the list before the view is reloaded.
    if (ip.row >= 0 && ip.row < int(m_searchDataArray.size()))
        chip->setKeyword(m_searchDataArray.at(ip.row));
    return chip;
}

std::optional<QSizeF> SearchViewController::sizeForItemAtIndexPath(CollectionView&, IndexPath ip) {
    if (ip.row < 0 || ip.row >= int(m_searchDataArray.size()))
        return QSizeF(0, SearchHistroyCollectionViewCell::kHeight);
    // Measures with the same cell class that draws the chips, so the size and the drawing agree.
    // The word has to be set before the size is asked for.
    m_cell->setKeyword(m_searchDataArray.at(ip.row));
    return m_cell->sizeForCell();
}

void SearchViewController::didSelectItemAtIndexPath(CollectionView& view, IndexPath ip) {
    // Done before the range check, so the chip does not stay selected whatever happens next.
    view.deselectItemAtIndexPath(ip, false);
    if (ip.row < 0 || ip.row >= int(m_searchDataArray.size()))
        return;
    startSearch(m_searchDataArray.at(ip.row), Start{true, true, false, true});
}

// ---- hot words -------------------------------------------------------------------------------

TableView& SearchViewController::tableView() {
    if (!m_tableView) {
        const double w = screenWidth();
        // A first frame that fills the area below the top bar; historyViewWilChange later moves it
        // under the history block.
        m_tableView = std::make_shared<TableView>(QRectF(0, 0, w, screenHeight() - topHeight()),
                                                  TableViewStyle::Plain);
        m_tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
        m_tableView->setRowHeight(SeachHotWordsTableViewCell::kHeight);
        // As the table's header, this line scrolls with the rows and separates them from the
        // history above.
        auto line = std::make_shared<View>(QRectF(0, 0, w, 1));
        line->setBackgroundColor(hex("f2f2f2"));
        m_tableView->setTableHeaderView(line);
        m_tableView->registerClass<SeachHotWordsTableViewCell>(
            SeachHotWordsTableViewCell::kReuseIdentifier);
        m_tableView->setDataSource(this);
        m_tableView->setDelegate(this);
    }
    return *m_tableView;
}

// The two failures differ: a reply that does not report success leaves the earlier hot words in
// place without a message, while a failed request brings up the no-network view with the error's
// text.
void SearchViewController::getSearchWords() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getSearchHotwordsSuccess(
        [weak, this](const QJsonObject& reply) {
            if (!weak.lock() || !model::ReplyValue::isSuccess(reply))
                return;
            // Collected in a local list and swapped in at the end, so the table never sees half a
            // list. A successful reply without a "data" array gives an empty list and clears the
            // table.
            QStringList words;
            for (const QJsonValue& v : reply.value(QStringLiteral("data")).toArray())
                words << model::ReplyValue::text(v.toObject(), QStringLiteral("vod_keyword"));
            m_searchHotwords = words;
            tableView().reloadData();
        },
        [weak, this](const kit::HttpError& error) {
            if (weak.lock())
                showNoneNetViewWithError(error.localizedDescription);
        });
}

// ---- typing and focus ------------------------------------------------------------------------

void SearchViewController::changedTextField() {
    // Runs on each edit of the field. Any text shows the suggestions and asks for new ones for
    // exactly that text.
    const QString text = m_searchTextFiled->text();
    if (!text.isEmpty()) {
        hiddenAssociaView(false);
        m_searchAssociaWord = text;
        searchAssociate();
    } else {
        // An emptied field hands the list its own exit word instead of an empty text, and then
        // hides it.
        searchAssociateView().reloadWithCurWords(SearchAssociateListView::kExitWord);
        hiddenAssociaView(true);
    }
}

void SearchViewController::searchAssociate() {
    searchAssociateView().reloadWithCurWords(m_searchAssociaWord);
}

void SearchViewController::hiddenAssociaView(bool hidden) {
    searchAssociateView().setHidden(hidden);
}

SearchAssociateListView& SearchViewController::searchAssociateView() {
    if (!m_searchAssociateView) {
        const double T = topHeight();
        m_searchAssociateView = std::make_shared<SearchAssociateListView>(
            QRectF(0, T, screenWidth(), screenHeight() - T));
        m_searchAssociateView->setDelegate(this);
        m_searchAssociateView->setHidden(true);
    }
    return *m_searchAssociateView;
}

// Editing brings back the history and hot words and hides the results. The suggestions are left
// alone here; they appear when the text changes.
void SearchViewController::textFieldDidBeginEditing(TextField&) {
    m_contentView->setHidden(false);
    mediaTableView().setHidden(true);
}

bool SearchViewController::textFieldShouldReturn(TextField&) {
    // Hidden before the text is checked, so the return key closes the suggestions even when there
    // is nothing to search for.
    hiddenAssociaView(true);
    const QString text = m_searchTextFiled->text();
    if (text.isEmpty()) {
        Tools::showToast(QStringLiteral("请输入您想搜索的内容"));
        return true;
    }
    startSearch(text, Start{true, false, false, true});
    return true;
}

// Makes the same check and the same search as the return key, but does not touch the suggestions.
void SearchViewController::searchBtnClick() {
    const QString text = m_searchTextFiled->text();
    if (text.isEmpty()) {
        Tools::showToast(QStringLiteral("请输入您想搜索的内容"));
        return;
    }
    startSearch(text, Start{true, false, false, true});
}

bool SearchViewController::textFieldShouldClear(TextField&) {
    hiddenAssociaView(true);
    TableView& results = mediaTableView();
    // With no results at all the list scrolls to section 1, and with rows on show to section 0.
    // When there are results but m_showDataArray is empty, it stays where it is.
    if (m_dataArray.empty())
        results.scrollToRowAtIndexPath({1, 0}, TableViewScrollPosition::Bottom, true);
    else if (!m_showDataArray.empty())
        results.scrollToRowAtIndexPath({0, 0}, TableViewScrollPosition::Bottom, true);
    // Clearing twice in a row leaves one pending focus, the later one.
    if (m_focusLater)
        m_focusLater->cancel();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The focus comes after a delay and not within the clearing itself. The timer is kept so that
    // the next clear or the destructor can cancel it, and the weak pointer guards the case where
    // the screen has gone.
    m_focusLater = kit::OneShot::after(500, kit::mainQueue(), [weak, this] {
        if (weak.lock())
            setCorrectFocus();
    });
    // Lets the field go on and empty itself.
    return true;
}

void SearchViewController::scrollViewDidScroll(ScrollView& scroll) {
    // Only the user's own scrolling puts the keyboard away, not the screen's layout.
    if (scroll.isDragging() || scroll.isDecelerating())
        Keyboard::endEditing();
}

void SearchViewController::searchAssociateListViewSelectedAssicateWords(const QJsonValue& words) {
    // A suggestion that is a string is used exactly as it is; another kind of JSON value is turned
    // into text first.
    const QString text = words.isString() ? words.toString() : model::ReplyValue::text(words);
    startSearch(text, Start{true, true, true, true});
}

void SearchViewController::searchAssociateListViewNoAssoicateWordsBtnClick() {
    // There is no suggestion to take the word from, so the search uses what the user has typed.
    startSearch(m_searchTextFiled->text(), Start{true, false, true, false});
}

// ---- retry -----------------------------------------------------------------------------------

void SearchViewController::refreshBtnClick() {
    QRXBaseViewController::refreshBtnClick();
    // With a net type of 0 nothing is requested again, and only the base class's part of the retry
    // has run.
    if (VazAvaVud::defaultObj().netType() == 0)
        return;
    // The field decides what is retried: with text in it the search for that text runs again,
    // otherwise the hot words are loaded. A field that is not built yet counts as empty.
    const QString text = m_searchTextFiled ? m_searchTextFiled->text() : QString();
    if (!text.isEmpty())
        getDataForWords(text, QString());
    else
        getSearchWords();
}
