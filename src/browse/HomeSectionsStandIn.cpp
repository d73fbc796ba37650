// The home tab's stand-in: hot words and sections from the backend in the catalogue's views.
#include "browse/HomeSectionsStandIn.h"

#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"
#include "browse/ChildHorTableViewCell.h"
#include "browse/HomeChildTableViewCell.h"
#include "kit/net/HttpError.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBar.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/UIColor.h"

#include <QJsonArray>

using namespace kit::ui;

namespace {

// Shows the sections of several columns in one table under a search bar. viewDidLoad places the
// bar and the table, both made on first use, then load() asks for the hot words and for the
// sections of each column. A column's reply becomes section models in that column's own slot of
// m_byColumn; m_sections is then rebuilt from the slots in column order, and the table callbacks
// read m_sections alone. Request callbacks hold a weak reference and do nothing once the screen is
// gone.
constexpr double kBarHeight = 47;
const QString kGoldColumn = QStringLiteral("7");

} // namespace

HomeSectionsStandIn::HomeSectionsStandIn(QStringList columns) : m_columns(std::move(columns)) {}

// Tests the members instead of calling tableView() and navBarView(), which would build the views
// just to detach them. The view tree shares ownership of both, so they may outlive this object and
// must not keep pointing at it.
HomeSectionsStandIn::~HomeSectionsStandIn() {
    if (m_table) {
        m_table->setDataSource(nullptr);
        m_table->setDelegate(nullptr);
    }
    if (m_bar)
        m_bar->setDelegate(nullptr);
}

SearchNavBarView& HomeSectionsStandIn::navBarView() {
    if (!m_bar) {
        m_bar = std::make_shared<SearchNavBarView>(
            QRectF(0, Screen::statusBarHeight(), Screen::mainBounds().width(), kBarHeight));
        m_bar->setDelegate(this);
        // The first column offers history and share rather than the filter.
        m_bar->hiddenSiftBtn(true);
    }
    return *m_bar;
}

TableView& HomeSectionsStandIn::tableView() {
    if (!m_table) {
        const QRectF screen = Screen::mainBounds();
        // The table fills what the bar and the tab bar leave. With a status bar of 20 it starts at
        // 20 + 47 = 67.
        const double top = Screen::statusBarHeight() + kBarHeight;
        const double bottom = TabBar::kBarHeight + Screen::homeIndicatorHeight();
        m_table = std::make_shared<TableView>(
            QRectF(0, top, screen.width(), screen.height() - top - bottom));
        m_table->setSeparatorStyle(TableViewSeparatorStyle::None);
        m_table->setBackgroundColor(UIColor::hexString(QStringLiteral("f5f5f5")));
        // Both row classes must be registered before the first reload, because
        // cellForRowAtIndexPath dequeues by these identifiers and casts the result without a
        // check.
        m_table->registerClass<HomeChildTableViewCell>(HomeChildTableViewCell::kReuseIdentifier);
        m_table->registerClass<ChildHorTableViewCell>(ChildHorTableViewCell::kReuseIdentifier);
        m_table->setDataSource(this);
        m_table->setDelegate(this);
    }
    return *m_table;
}

void HomeSectionsStandIn::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    setQztitle(QStringLiteral("首页"));
    setWhiteNav(true);
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("fefffe")));
    view()->addSubview(navBarView().sharedFromThis());
    view()->addSubview(tableView().sharedFromThis());
    const QRectF table = tableView().frame();
    setContentFrame(table);
    load();
}

// Asks for the words of all columns but shows those of the first one. The failure flag is cleared
// before the request, so it reflects the latest attempt; load() reads it to decide on a retry.
void HomeSectionsStandIn::loadHotWords() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_wordsFailed = false;
    QZRequestManager::manger().getIndexHotWordsSuccess(
        [weak, this](const QJsonObject& reply) {
            if (!weak.lock() || m_columns.isEmpty())
                return;
            QStringList words;
            const QJsonArray list =
                reply.value(QStringLiteral("data")).toObject().value(m_columns.first()).toArray();
            for (const QJsonValue& v : list) {
                const QString word =
                    model::ReplyValue::text(v.toObject(), QStringLiteral("vod_name"));
                // Entries without a vod_name are dropped, so the bar gets no blank word.
                if (!word.isEmpty())
                    words << word;
            }
            navBarView().setDataArray(words);
            navBarView().setCateNum(quint64(m_columns.first().toInt()));
        },
        [weak, this](const kit::HttpError&) {
            if (weak.lock())
                m_wordsFailed = true;
        });
}

void HomeSectionsStandIn::load() {
    m_requested = true;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // On a fresh installation the first request goes out before any host is known and fails;
    // the words are asked again once the sections have come.
    loadHotWords();
    // One empty slot per column, filled by index. m_sections is left alone here, so on a refresh
    // the old rows stay up until the first column answers.
    m_byColumn.assign(std::size_t(m_columns.size()), {});
    m_pending = int(m_columns.size());
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        const QString pid = m_columns.at(i);
        QZRequestManager::manger().getIndexListPid(
            pid, QString(),
            [weak, this, i, pid](const QJsonObject& reply) {
                if (!weak.lock())
                    return;
                --m_pending;
                std::vector<model::HomeChildCellModelPtr> sections;
                const QJsonArray vod = reply.value(QStringLiteral("data"))
                                           .toObject()
                                           .value(QStringLiteral("vod"))
                                           .toArray();
                for (const QJsonValue& v : vod) {
                    // As the category pages build them: the section's "type" is its title.
                    QJsonObject dic = v.toObject();
                    dic.insert(QStringLiteral("title"), dic.value(QStringLiteral("type")));
                    dic.insert(QStringLiteral("cateIndex"), pid.toInt());
                    sections.push_back(model::HomeChildCellModel::initChildCellModelwithDic(dic));
                }
                // The slot keeps the column order whatever the order of the replies. With columns
                // 1 and 7, if 7 answers first the table shows 7's sections; when 1 arrives its
                // sections go in front of them.
                m_byColumn[std::size_t(i)] = std::move(sections);
                // loadHotWords() clears the flag at once, so the next column's reply does not ask
                // again unless this retry has failed too.
                if (m_wordsFailed)
                    loadHotWords();
                m_sections.clear();
                for (const auto& column : m_byColumn)
                    m_sections.insert(m_sections.end(), column.begin(), column.end());
                tableView().reloadData();
            },
            [weak, this](const kit::HttpError& error) {
                if (!weak.lock())
                    return;
                // A failed column counts down like an answered one; otherwise a single failure
                // would keep isLoaded() false. Its slot stays empty and the other columns still
                // show.
                --m_pending;
                showNoneNetViewWithError(error.localizedDescription);
            });
    }
}

// While netType() is 0 nothing is requested and the present rows stay.
void HomeSectionsStandIn::refreshBtnClick() {
    QRXBaseViewController::refreshBtnClick();
    if (VazAvaVud::defaultObj().netType() != 0)
        load();
}

int HomeSectionsStandIn::numberOfRowsInSection(TableView&, int) {
    return int(m_sections.size());
}

std::optional<double> HomeSectionsStandIn::heightForRowAtIndexPath(TableView&, IndexPath ip) {
    return double(m_sections.at(std::size_t(ip.row))->cellHeight);
}

std::shared_ptr<TableViewCell> HomeSectionsStandIn::cellForRowAtIndexPath(TableView& table,
                                                                          IndexPath ip) {
    const auto& section = m_sections.at(std::size_t(ip.row));
    // The look follows the section's own cateIndex, which load() wrote from the column id, because
    // rows of different columns share one table.
    const bool gold = section->cateIndex == quint64(kGoldColumn.toInt());
    auto self = shared_from_this();
    if (section->isHor) {
        auto row = std::static_pointer_cast<ChildHorTableViewCell>(
            table.dequeueReusableCell(ChildHorTableViewCell::kReuseIdentifier, ip));
        // Set for true and false alike, since a reused row may last have shown a section of
        // another column.
        row->setTmplayer(gold);
        row->setCurVc(self);
        row->setCategoryIndex(section->cateIndex);
        row->setHomeChildModel(section);
        return row;
    }
    auto row = std::static_pointer_cast<HomeChildTableViewCell>(
        table.dequeueReusableCell(HomeChildTableViewCell::kReuseIdentifier, ip));
    row->setTmplayer(gold);
    row->setCurVc(self);
    row->setIndexPath(ip);
    row->setHomeChildModel(section);
    return row;
}

// Does nothing when the factory has no such screen or this one is not in a navigation controller.
// The tab bar flag has to be set before the push to count for it.
void HomeSectionsStandIn::openSearch() {
    auto search = ScreenFactory::make(QStringLiteral("SearchViewController"));
    NavigationController* nav = navigationController();
    if (!search || !nav)
        return;
    search->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(search, true);
}

// The text only decides whether to open the search screen; it is not handed on.
void HomeSectionsStandIn::searchNavBarSearchKeyWordsClicked(const QString& text) {
    if (!text.isEmpty())
        openSearch();
}

void HomeSectionsStandIn::searchNavBarShouldBeginEditing(const QString&) {
    openSearch();
}
