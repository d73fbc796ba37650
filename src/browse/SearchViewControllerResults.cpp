// The search screen's searches: the starts, the search step and its reply, the result table
// with its filter bar, the no-result page and the favourite changes.
#include "browse/SearchViewController.h"

#include "app/VazAvaVud.h"
#include "browse/ChildHorTableViewCell.h"
#include "browse/HomeGeometry.h"
#include "browse/SeachHotWordsTableViewCell.h"
#include "browse/SearchSpecialRecommendView.h"
#include "kit/core/DispatchQueue.h"
#include "kit/net/HttpError.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/UIColor.h"

#include <QJsonArray>

using namespace kit::ui;
using namespace HomeGeometry;

namespace {
// Runs a search from its start to the table that shows it. The starts shown here end in
// getDataForWords, which numbers the search; onSearchReply parses the reply into m_dataArray, and
// showSearchReply puts it on screen in a later turn of the main queue. Both compare the search's
// number with m_searchGeneration. m_showDataArray is the part of m_dataArray that passes the type
// filter, while an empty m_dataArray switches the result table to its no-result page. The hot-word
// table and the result table share the data source methods, which tell them apart by address.
QColor hex(const char* text) {
    return UIColor::hexString(QLatin1String(text));
}
} // namespace

// Two lines of cards plus 17: half the width less a gap of 3, a picture in the ratio 186 to 105,
// and 62 of fixed heights beneath it. At w = 375 a card is 186 wide and 105 + 62 = 167 high, so
// the row is 2 * 167 + 17 = 351.
double SearchViewController::recommendedRowHeight(double w) {
    return ((w - 3) * 0.5 / 186 * 105 + 18 + 15 + 8 + 13 + 8) * 2 + 17;
}

// ---- starts ----------------------------------------------------------------------------------

void SearchViewController::startSearch(QString words, Start how) {
    if (how.hideOverlayFirst)
        hiddenAssociaView(true);
    if (how.save)
        saveWord(words);
    // An opener can start a search before the view has loaded, when there is no field yet.
    if (how.setField && m_searchTextFiled)
        m_searchTextFiled->setText(words);
    // Comes after saveWord, so that the chips are laid out from the history that already holds
    // this word.
    if (how.relayoutHistory && isViewLoaded())
        historyViewWilChange();
    // Passes no order and leaves orderChange false, so a reply with results puts the type and the
    // bar back to their first entries.
    getDataForWords(words, QString());
}

void SearchViewController::searchOrderViewSelectedValue(const QJsonValue& value) {
    // "综合" has the empty order value: an order choice all the same, not a new search.
    getDataForWords(m_curSearchWords, model::ReplyValue::text(value), true);
}

void SearchViewController::searchOderViewHidden(bool hidden) {
    // Stored before the reload, because heightForHeaderInSection answers with this value. The
    // bar's frame and the header height have to agree: 45 closed, 90 open.
    m_curSearchTopHeight = hidden ? kTopHeightClosed : kTopHeightOpen;
    searchOrderView().setFrame(QRectF(0, 0, screenWidth(), m_curSearchTopHeight));
    mediaTableView().reloadData();
}

// Filters the records already loaded; no request is sent, and the order of the results stays.
void SearchViewController::searchTypeViewSelectedValue(const QString& tId) {
    m_curMediaType = tId;
    reloadTypeData();
}

// ---- the search step -------------------------------------------------------------------------

void SearchViewController::getDataForWords(const QString& words, const QString& orderWords,
                                           bool orderChange) {
    Keyboard::endEditing();
    // An order change passes m_curSearchWords itself as `words`, so this can be a self-assignment,
    // which QString allows.
    m_curSearchWords = words;
    VazAvaVud::defaultObj().setCurSearchWords(words);
    // Each search takes its own number, and the callbacks carry it. If search 1 is still pending
    // when search 2 starts, the member is 2 and the reply carrying 1 no longer matches.
    const quint64 generation = ++m_searchGeneration;
    // The pending search keeps the screen alive until its reply has been handled.
    auto self = std::static_pointer_cast<SearchViewController>(shared_from_this());
    QZRequestManager::manger().getSearchWithKeyWords(
        words, orderWords,
        [self, orderChange, generation](const QJsonObject& reply) {
            self->onSearchReply(reply, orderChange, generation);
        },
        [self, generation](const kit::HttpError& error) {
            // A failure of an overtaken search is ignored too, or its error page would cover the
            // newer search.
            if (generation == self->m_searchGeneration)
                self->showNoneNetViewWithError(error.localizedDescription);
        });
}

void SearchViewController::onSearchReply(const QJsonObject& reply, bool orderChange,
                                         quint64 generation) {
    // A slower reply to an earlier search would replace the newer results (and be marked with
    // the newer words).
    if (generation != m_searchGeneration || !model::ReplyValue::isSuccess(reply))
        return;
    view(); // a search started before the screen showed still lands on its views
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    const QJsonValue listValue = data.value(QStringLiteral("list"));
    // A missing or non-array list becomes an empty array here, so it also leads to the no-result
    // page.
    const QJsonArray list = listValue.toArray();
    if (listValue.isArray() && list.isEmpty())
        Keyboard::endEditing();
    // Only the full list changes now; m_showDataArray keeps the earlier records until
    // reloadTypeData runs in showSearchReply.
    m_dataArray.clear();
    for (const QJsonValue& v : list)
        m_dataArray.push_back(model::MediaModel::mediaModelWithDic(v.toObject()));
    const bool hasList = !list.isEmpty();
    if (hasList) {
        mediaTableView().setTableFooterView(defaultBottomView().sharedFromThis());
    } else {
        const QJsonObject cz = data.value(QStringLiteral("czList")).toObject();
        QJsonObject section = cz.value(QStringLiteral("cData")).toObject();
        // insert replaces a title that is already there, so the recommended row's model is built
        // with an empty one.
        section.insert(QStringLiteral("title"), QString());
        m_homeChildModel = model::HomeChildCellModel::initChildCellModelwithDic(section);
        m_specialArray.clear();
        for (const QJsonValue& z : cz.value(QStringLiteral("zData")).toArray())
            m_specialArray.push_back(model::SpecialModel::initModelWithDic(z.toObject()));
        // A new block each time: its height follows the number of topics.
        if (m_bottomSpecialView)
            m_bottomSpecialView->removeFromSuperview();
        m_bottomSpecialView = std::make_shared<SearchSpecialRecommendView>();
        m_bottomSpecialView->setDataArray(m_specialArray);
        m_bottomSpecialView->setHiddenMoreBtn(false);
        // On a notched screen the block is taller by the home indicator's height, which leaves
        // room below the last topic.
        const double extra = Screen::isNotched() ? Screen::homeIndicatorHeight() : 0;
        // One kRowHeight for each topic plus a fixed 67: three topics on a screen without a notch
        // give 3 * kRowHeight + 67.
        m_bottomSpecialView->setFrame(QRectF(
            0, 0, screenWidth(),
            SearchSpecialRecommendView::kRowHeight * double(m_specialArray.size()) + 67 + extra));
        mediaTableView().setTableFooterView(m_bottomSpecialView);
    }
    // Results now on screen were asked for after any favourite change the play screen stored:
    // that change must not be copied over them later.
    VazAvaVud::defaultObj().setCurPlayModel(nullptr);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The queued step does not keep the screen alive, so `this` is used only once the weak pointer
    // has shown that the screen still exists. The generation travels along for a second check.
    kit::mainQueue().async([weak, this, hasList, orderChange, generation] {
        if (weak.lock())
            showSearchReply(hasList, orderChange, generation);
    });
}

void SearchViewController::showSearchReply(bool hasList, bool orderChange, quint64 generation) {
    // Another search may have started between the queuing of this step and its turn.
    if (generation != m_searchGeneration)
        return;
    m_contentView->setHidden(false);
    mediaTableView().setHidden(false);
    // Has to come before reloadTypeData, which filters by m_curMediaType. An order change skips it
    // and so keeps the chosen type.
    if (hasList && !orderChange) {
        m_curMediaType = QStringLiteral("0");
        addSearchTopView();
    }
    reloadTypeData();
    // With results the table header is an empty view, which takes the place of a no-result page
    // left by an earlier search.
    mediaTableView().setTableHeaderView(hasList ? std::make_shared<View>()
                                                : noneSearchDataView().sharedFromThis());
    // The table may still be scrolled down from the earlier results.
    mediaTableView().setContentOffset(QPointF(0, 0));
}

void SearchViewController::addSearchTopView() {
    searchOrderView().initReset();
}

// Rebuilds m_showDataArray from m_dataArray in the same order. Type "0" lets each record through;
// with type "1", records of types 1, 2, 1 leave the first and the third. The two lists share the
// record objects, so a field changed through one shows in the other.
void SearchViewController::reloadTypeData() {
    if (m_curMediaType.isNull())
        m_curMediaType = QStringLiteral("0");
    m_showDataArray.clear();
    for (const auto& record : m_dataArray)
        if (m_curMediaType == QLatin1String("0") || record->mediaType == m_curMediaType)
            m_showDataArray.push_back(record);
    mediaTableView().reloadData();
}

// ---- the result table ------------------------------------------------------------------------

TableView& SearchViewController::mediaTableView() {
    // Built on first use and kept. It starts hidden, and showSearchReply uncovers it with the
    // first reply it shows.
    if (!m_mediaTableView) {
        const double w = screenWidth();
        m_mediaTableView = std::make_shared<TableView>(
            QRectF(0, 0, w, screenHeight() - topHeight()), TableViewStyle::Plain);
        m_mediaTableView->setSeparatorStyle(TableViewSeparatorStyle::None);
        m_mediaTableView->registerClass<SearchMediaListCell>(SearchMediaListCell::kReuseIdentifier);
        m_mediaTableView->registerClass<ChildHorTableViewCell>(
            ChildHorTableViewCell::kReuseIdentifier);
        m_mediaTableView->setDataSource(this);
        m_mediaTableView->setDelegate(this);
        m_mediaTableView->setHidden(true);
    }
    return *m_mediaTableView;
}

SearchTopView& SearchViewController::searchOrderView() {
    if (!m_searchOrderView) {
        m_searchOrderView =
            std::make_shared<SearchTopView>(QRectF(0, 0, screenWidth(), kTopHeightClosed));
        m_searchOrderView->setBackgroundColor(Qt::white);
        m_searchOrderView->setDataArray(VazAvaVud::defaultObj().searchOrderArray());
        m_searchOrderView->setDelegate(this);
    }
    return *m_searchOrderView;
}

View& SearchViewController::defaultBottomView() {
    if (!m_defaultBottomView) {
        const double w = screenWidth();
        m_defaultBottomView = std::make_shared<View>(QRectF(0, 0, w, kFooterHeight));
        m_defaultBottomView->setBackgroundColor(hex("f2f2f2"));
        // Centred across the screen: at w = 375 the image starts at (375 - 247) / 2 = 64.
        auto image = std::make_shared<ImageView>(QRectF((w - 247) / 2, 15, 247, 13));
        image->setImage(Resources::image(QStringLiteral("pic_bottom")));
        m_defaultBottomView->addSubview(image);
    }
    return *m_defaultBottomView;
}

View& SearchViewController::noneSearchDataView() {
    if (!m_noneSearchDataView) {
        const double w = screenWidth();
        m_noneSearchDataView = std::make_shared<View>(QRectF(0, 0, w, kNoResultHeaderHeight));
        m_noneSearchDataView->setBackgroundColor(Qt::white);
        auto line = std::make_shared<View>(QRectF(0, 0, w, 1));
        line->setBackgroundColor(hex("f2f2f2"));
        m_noneSearchDataView->addSubview(line);
        auto image = std::make_shared<ImageView>(QRectF((w - 140) / 2, 50, 140, 105));
        image->setImage(Resources::image(QStringLiteral("search_nonedata")));
        m_noneSearchDataView->addSubview(image);
        // Starts 9 below the image, which ends at 50 + 105 = 155, so at y 164.
        auto label = std::make_shared<Label>(QRectF(0, 50 + 105 + 9, w, 13));
        label->setText(QStringLiteral("没有找到搜索结果"));
        label->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 12));
        label->setTextColor(hex("b3b3b3"));
        label->setTextAlignment(Qt::AlignHCenter);
        m_noneSearchDataView->addSubview(label);
    }
    return *m_noneSearchDataView;
}

int SearchViewController::numberOfSectionsInTableView(TableView& table) {
    if (&table == m_tableView.get())
        return 1;
    // Asks the full list, not the filtered one. A type without matches thus gives an empty result
    // section that keeps the bar as its header, and the user can pick another type.
    return m_dataArray.empty() ? 2 : 1;
}

int SearchViewController::numberOfRowsInSection(TableView& table, int section) {
    if (&table == m_tableView.get())
        return int(m_searchHotwords.size());
    if (!m_dataArray.empty())
        return int(m_showDataArray.size());
    // On the no-result page section 0 has no rows and section 1 holds the single recommended row.
    return section == 1 ? 1 : 0;
}

std::shared_ptr<TableViewCell> SearchViewController::cellForRowAtIndexPath(TableView& table,
                                                                           IndexPath ip) {
    if (&table == m_tableView.get()) {
        auto row = std::static_pointer_cast<SeachHotWordsTableViewCell>(
            table.dequeueReusableCell(SeachHotWordsTableViewCell::kReuseIdentifier, ip));
        row->setSelectionStyle(TableViewCellSelectionStyle::None);
        if (ip.row >= 0 && ip.row < int(m_searchHotwords.size()))
            row->setSearchWord(m_searchHotwords.at(ip.row));
        // The image list can be shorter than the word list. The empty string then also replaces
        // the image name a reused row had from its earlier word.
        row->setSearchImageStr(ip.row < int(m_imageArray.size()) ? m_imageArray.at(ip.row)
                                                                 : QString());
        return row;
    }
    if (m_dataArray.empty()) {
        auto row = std::static_pointer_cast<ChildHorTableViewCell>(
            table.dequeueReusableCell(ChildHorTableViewCell::kReuseIdentifier, ip));
        row->setCurVc(shared_from_this());
        row->setHomeChildModel(m_homeChildModel);
        row->setSapceHeight(1);
        return row;
    }
    auto row = std::static_pointer_cast<SearchMediaListCell>(
        table.dequeueReusableCell(SearchMediaListCell::kReuseIdentifier, ip));
    row->setDelegate(this);
    row->setSelectionStyle(TableViewCellSelectionStyle::None);
    if (ip.row >= 0 && ip.row < int(m_showDataArray.size()))
        row->setModel(m_showDataArray[std::size_t(ip.row)]);
    return row;
}

std::optional<double> SearchViewController::heightForRowAtIndexPath(TableView& table, IndexPath) {
    if (&table == m_tableView.get())
        return SeachHotWordsTableViewCell::kHeight;
    if (m_dataArray.empty())
        return recommendedRowHeight(screenWidth());
    return SearchMediaListCell::kHeight;
}

std::optional<double> SearchViewController::heightForHeaderInSection(TableView& table, int) {
    if (&table == m_tableView.get())
        return kHotHeaderHeight;
    // The no-result page has no bar, so its sections get no header height, in step with the null
    // view below.
    return m_dataArray.empty() ? 0 : m_curSearchTopHeight;
}

ViewPtr SearchViewController::viewForHeaderInSection(TableView& table, int) {
    if (&table == m_tableView.get()) {
        const double w = screenWidth();
        auto header = std::make_shared<View>(QRectF(0, 0, w, kHotHeaderHeight));
        header->setBackgroundColor(hex("ffffff"));
        auto label = std::make_shared<Label>(QRectF(
            12, 14.5, 200, 25)); // centred as an 18-high box at y 18, tall enough for the line
        label->setText(QStringLiteral("热门搜索"));
        label->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 18));
        label->setTextColor(hex("333333"));
        header->addSubview(label);
        return header;
    }
    if (m_dataArray.empty())
        return nullptr;
    // Hands out the same bar each time, so its state outlives the table's reloads.
    return searchOrderView().sharedFromThis();
}

void SearchViewController::didSelectRowAtIndexPath(TableView& table, IndexPath ip) {
    table.deselectRowAtIndexPath(ip, false);
    if (&table == m_tableView.get()) {
        // Saves the word, puts it into the field and lays the history out again, but leaves the
        // overlay as it is.
        if (ip.row >= 0 && ip.row < int(m_searchHotwords.size()))
            startSearch(m_searchHotwords.at(ip.row), Start{true, true, false, true});
        return;
    }
    // On the no-result page the tapped row is the recommended one, which has no entry in
    // m_showDataArray.
    if (m_dataArray.empty() || ip.row < 0 || ip.row >= int(m_showDataArray.size()))
        return;
    VazAvaVud::defaultObj().enterMediaPalyerVcWithMediaId(
        m_showDataArray[std::size_t(ip.row)]->vod_id, this);
}

// ---- favourites ------------------------------------------------------------------------------

void SearchViewController::searchMediaCellCollectBtnClickModel(const model::MediaModelPtr& media) {
    if (!media)
        return;
    // By reference, so that the assignment replaces the pointer inside the list. m_showDataArray
    // is not touched here; the next reloadTypeData fills it from the updated list.
    for (auto& record : m_dataArray) {
        if (record->vod_id == media->vod_id) {
            record = media;
            return;
        }
    }
}

void SearchViewController::applyPlayScreenChange() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    // Without a match among the shown titles the stored change stays, and a later call can still
    // apply it.
    const model::MediaModelPtr playing = app.curPlayModel();
    if (!playing || playing->vod_id.isEmpty() || mediaTableView().isHidden() ||
        m_showDataArray.empty())
        return;
    for (std::size_t i = 0; i < m_showDataArray.size(); ++i) {
        model::MediaModel& record = *m_showDataArray[i];
        if (record.vod_id != playing->vod_id)
            continue;
        record.edit_id = playing->edit_id;
        record.is_collect = playing->is_collect;
        // Applied once: the stored change is dropped, and the play screen's own record (which
        // it may still hold) is left as it is.
        app.setCurPlayModel(nullptr);
        std::weak_ptr<ViewController> weak = weak_from_this();
        const int row = int(i);
        // The list may be replaced or filtered before this runs, so the row is checked again: row
        // 7 is left alone if only 3 records remain.
        kit::mainQueue().async([weak, this, row] {
            if (weak.lock() && row < int(m_showDataArray.size()))
                mediaTableView().reloadRowsAtIndexPaths({IndexPath{0, row}});
        });
        return;
    }
}
