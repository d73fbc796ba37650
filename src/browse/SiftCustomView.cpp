// The filter condition rows.
#include "browse/SiftCustomView.h"

#include "app/VazAvaVud.h"
#include "browse/SiftCustmCollectionViewCell.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/net/HttpError.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/ListItem.h"
#include "util/UIColor.h"

#include <QJsonArray>

using namespace kit::ui;

namespace {
// Builds one horizontal collection view per condition kind found in the column's filter data and
// keeps the choices on the entry records. Setting the column does the whole build: it reads the
// app-wide data, makes records, marks defaults, then creates the views, whose tags lead data
// source calls back to their row. A tap rewrites its row's flags, recolours the visible cells and
// hands the record to the delegate. The opener's title must be set before the column, because the
// build reads it.
QJsonObject columnData(const QString& pid) {
    return VazAvaVud::defaultObj().siftDataSource().value(pid).toObject();
}
} // namespace

SiftCustomView::SiftCustomView(const QRectF& frame) : View(frame) {}

SiftCustomView::~SiftCustomView() {
    *m_alive = false;
    // A row view may be held elsewhere and outlive this object, so its links back are cut first.
    for (const auto& row : m_rows) {
        row->setDataSource(nullptr);
        row->setDelegate(nullptr);
    }
}

int SiftCustomView::rowCountFor(const QString& pid) {
    const QJsonObject data = columnData(pid);
    int count = 0;
    // A key with an empty array still counts, and setPid builds a view for it too, so a frame
    // sized from this count matches the rows as long as the data stays the same.
    for (const SiftRowKind& kind : SiftModel::rowKinds())
        if (data.contains(kind.rowKey))
            ++count;
    return count;
}

int SiftCustomView::presetRow() const {
    const QString wanted =
        m_pid.toInt() == 3 ? QStringLiteral("screen_type") : QStringLiteral("screen_area");
    // Searches the built rows because an absent kind shifts the positions: without a type row,
    // area is row 0 instead of 1.
    for (std::size_t i = 0; i < m_keysDataArray.size(); ++i)
        if (m_keysDataArray[i].typeName == wanted)
            return int(i);
    return -1;
}

void SiftCustomView::setPid(const QString& pid) {
    m_pid = pid;
    VazAvaVud& app = VazAvaVud::defaultObj();
    if (app.siftDataSource().isEmpty()) {
        // For the next opening; this one goes on with what is at hand.
        QZRequestManager::manger().getMediaSiftSuccess(
            [](const QJsonObject& reply) {
                // Captures nothing of this view and writes to the app object, so it may run after
                // the view is gone. An unsuccessful reply stores nothing.
                if (model::ReplyValue::isSuccess(reply))
                    VazAvaVud::defaultObj().setSiftDataSource(
                        reply.value(QStringLiteral("data")).toObject());
            },
            [](const kit::HttpError&) {});
    }
    m_dataDic = columnData(pid);
    // Records are made anew on each call, so choices from an earlier call are dropped.
    m_keysDataArray.clear();
    for (const SiftRowKind& kind : SiftModel::rowKinds()) {
        if (!m_dataDic.contains(kind.rowKey))
            continue;
        Row row{kind.rowKey, {}};
        for (const QJsonValue& entry : m_dataDic.value(kind.rowKey).toArray())
            row.typeArray.push_back(SiftModel::initWithDic(entry.toObject(), kind.rowKey));
        m_keysDataArray.push_back(std::move(row));
    }

    // Default choices live on the records, so entries scrolled in later show them too.
    const int preset = m_areaTitle.isEmpty() ? -1 : presetRow();
    int presetIndex = -1;
    for (std::size_t i = 0; i < m_keysDataArray.size(); ++i) {
        auto& entries = m_keysDataArray[i].typeArray;
        if (entries.empty())
            continue;
        // Ordinary rows start on their first entry. The preset row takes its choice from the title
        // search below and has none when no title matches.
        if (int(i) != preset) {
            entries.front()->selected = true;
            continue;
        }
        for (std::size_t j = 0; j < entries.size(); ++j)
            if (entries[j]->title == m_areaTitle) {
                // With duplicate titles the first match wins, which keeps one choice per row.
                entries[j]->selected = true;
                presetIndex = int(j);
                break;
            }
    }

    for (const auto& row : m_rows)
        row->removeFromSuperview();
    m_rows.clear();
    const double w = Screen::mainBounds().width();
    for (std::size_t i = 0; i < m_keysDataArray.size(); ++i) {
        CollectionViewFlowLayout layout;
        layout.scrollDirection = ScrollDirection::Horizontal;
        layout.minimumLineSpacing = 15;
        layout.minimumInteritemSpacing = 9;
        // (42 - 27) / 2 leaves 7.5 above and below, centring the entries in the row.
        const double pad = (kRowHeight - SiftCustmCollectionViewCell::kHeight) / 2;
        layout.sectionInset = EdgeInsets{pad, 0, pad, 0};
        auto row = std::make_shared<CollectionView>(
            QRectF(5, kRowHeight * double(i), w - 5, kRowHeight), layout);
        // The tag ties the view to its index in m_keysDataArray: row 2 gets 202. It is set before
        // the data source because the lookups go through it.
        row->setTag(kRowTagBase + int(i));
        row->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
        row->setShowsHorizontalScrollIndicator(false);
        row->registerClass<SiftCustmCollectionViewCell>(
            SiftCustmCollectionViewCell::kReuseIdentifier);
        row->setDataSource(this);
        row->setDelegate(this);
        addSubview(row);
        m_rows.push_back(row);
    }
    // The preset entry may lie beyond the right edge, so it is scrolled into view.
    if (preset >= 0 && presetIndex >= 0)
        m_rows[std::size_t(preset)]->scrollToItemAtIndexPath(
            IndexPath{0, presetIndex}, CollectionViewScrollPosition::Right, true);
    // The callback uses a plain pointer to this view, so it first checks that the flag the view
    // owns still exists.
    std::weak_ptr<bool> alive = m_alive;
    m_defaultTimer = kit::OneShot::after(300, kit::mainQueue(), [alive, this] {
        if (alive.lock())
            siginDefaultCell();
    });
}

CollectionView* SiftCustomView::rowView(int index) const {
    return index >= 0 && index < int(m_rows.size()) ? m_rows[std::size_t(index)].get() : nullptr;
}

SiftCustomView::Row* SiftCustomView::rowOf(CollectionView& view) {
    const int index = view.tag() - kRowTagBase;
    // A tag outside the built range gives null, as with 199, which yields index -1. Callers treat
    // that as a row without entries.
    return index >= 0 && index < int(m_keysDataArray.size()) ? &m_keysDataArray[std::size_t(index)]
                                                             : nullptr;
}

void SiftCustomView::siginDefaultCell() {
    for (const auto& row : m_rows)
        for (const auto& cell : row->visibleCells())
            if (auto* entry = dynamic_cast<SiftCustmCollectionViewCell*>(cell.get()))
                entry->updateSeletedType(entry->model() && entry->model()->selected);
}

int SiftCustomView::numberOfItemsInSection(CollectionView& view, int) {
    const Row* row = rowOf(view);
    return row ? int(row->typeArray.size()) : 0;
}

std::shared_ptr<CollectionViewCell> SiftCustomView::cellForItemAtIndexPath(CollectionView& view,
                                                                           IndexPath ip) {
    const Row* row = rowOf(view);
    const SiftModelPtr* item = row ? listItem(row->typeArray, ip.row) : nullptr;
    if (!item)
        return nullptr;
    // The cast relies on setPid having registered this cell class under the same identifier.
    auto cell = std::static_pointer_cast<SiftCustmCollectionViewCell>(
        view.dequeueReusableCell(SiftCustmCollectionViewCell::kReuseIdentifier, ip));
    cell->setModel(*item);
    return cell;
}

std::optional<QSizeF> SiftCustomView::sizeForItemAtIndexPath(CollectionView& view, IndexPath ip) {
    const Row* row = rowOf(view);
    const SiftModelPtr* item = row ? listItem(row->typeArray, ip.row) : nullptr;
    if (!item || !*item)
        return {};
    return QSizeF(SiftCustmCollectionViewCell::widthFor((*item)->title),
                  SiftCustmCollectionViewCell::kHeight);
}

void SiftCustomView::didSelectItemAtIndexPath(CollectionView& view, IndexPath ip) {
    Row* row = rowOf(view);
    if (!row || ip.row < 0 || ip.row >= int(row->typeArray.size()))
        return;
    // Clears the whole row, including entries scrolled out of sight; their cells read the flag
    // when they are next given a record.
    for (const auto& entry : row->typeArray)
        entry->selected = false;
    // This copy keeps the record alive through the delegate call, even if the delegate rebuilds
    // the rows.
    const SiftModelPtr chosen = row->typeArray[std::size_t(ip.row)];
    chosen->selected = true;
    for (const auto& cell : view.visibleCells())
        if (auto* entry = dynamic_cast<SiftCustmCollectionViewCell*>(cell.get()))
            entry->updateSeletedType(entry->model() && entry->model()->selected);
    if (m_delegate)
        m_delegate->SiftCustomSeletedModel(chosen);
}
