// The notice ticker: rows on a paged collection view and the stepping timer.
#include "promo/QZAdScrollView.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "promo/QZAdScrollViewCell.h"

using namespace kit::ui;

namespace {
const QString kCellId = QStringLiteral("QZAdScrollViewCell");
}

QZAdScrollView::QZAdScrollView(const QRectF& frame) : View(frame) {
    setBackgroundColor(Qt::white);
    // collectionView() creates the collection view on this first call, so it exists before any
    // notices arrive.
    addSubview(collectionView().shared_from_this());
}

QZAdScrollView::~QZAdScrollView() {
    // Cancelling stops further ticks; a step already queued for the main queue finds its weak
    // pointer expired.
    if (m_timer)
        m_timer->cancel();
    if (m_collectionView) {
        // The collection view holds this object as data source and delegate and is shared, so it
        // could outlive the ticker; both links are cleared here.
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

CollectionView& QZAdScrollView::collectionView() {
    if (!m_collectionView) {
        CollectionViewFlowLayout layout;
        layout.scrollDirection = ScrollDirection::Vertical;
        // Row height, view height and zero spacing go together: each page is exactly one notice,
        // so row 2 sits at offset 86.
        layout.itemSize = QSizeF(frame().width(), 43);
        layout.minimumLineSpacing = 0;
        layout.minimumInteritemSpacing = 0;
        m_collectionView = View::make<CollectionView>(QRectF(0, 0, frame().width(), 43), layout);
        m_collectionView->setBackgroundColor(Qt::white);
        m_collectionView->setShowsVerticalScrollIndicator(false);
        m_collectionView->setPagingEnabled(true);
        // Users cannot drag the rows; they move only through scrollToIndex().
        m_collectionView->setScrollEnabled(false);
        m_collectionView->registerClass<QZAdScrollViewCell>(kCellId);
        m_collectionView->setDataSource(this);
        m_collectionView->setDelegate(this);
    }
    return *m_collectionView;
}

void QZAdScrollView::setDataArray(const QJsonArray& notices) {
    // An empty list leaves the old rows and their timer running. It also guarantees that
    // initTimer() sees at least one notice, so `last` is never negative.
    if (notices.isEmpty())
        return;
    m_dataArray = notices;
    // The rows are reloaded before the timer starts, so its first step already finds the new list.
    collectionView().reloadData();
    initTimer();
}

void QZAdScrollView::initTimer() {
    m_curIndex = 0;
    struct Steps {
        std::int64_t counter = 0;
        std::int64_t index = 0;
    };
    // Shared by the handler's runs and made anew for each timer, so a new list starts counting
    // from zero.
    auto steps = std::make_shared<Steps>();
    const std::int64_t last = m_dataArray.size() - 1;
    const std::int64_t every = m_refreshTime;
    std::weak_ptr<View> weakSelf = weak_from_this();
    if (m_timer)
        m_timer->cancel();
    m_timer = std::make_shared<kit::RepeatingTimer>(
        1000, kit::globalQueue(), [weakSelf, steps, last, every] {
            // The timer ticks each second but steps only on every third tick. With three notices,
            // ticks 0, 3, 6 and 9 give indexes 1, 2, 0 and 1; with a single notice the index stays
            // 0.
            if (steps->counter % every == 0) {
                if (++steps->index > last)
                    steps->index = 0;
                const std::int64_t index = steps->index;
                kit::onMain([weakSelf, index] {
                    if (auto self = std::static_pointer_cast<QZAdScrollView>(weakSelf.lock()))
                        self->scrollToIndex(index);
                });
            }
            ++steps->counter;
        });
    m_timer->start();
}

void QZAdScrollView::scrollToIndex(std::int64_t index) {
    if (index >= m_dataArray.size())
        return; // a step of a list that has been replaced since
    m_curIndex = index;
    // Returning to row 0 jumps, since an animation would run backwards through all the rows
    // between.
    collectionView().scrollToItemAtIndexPath(IndexPath::forItem(static_cast<int>(index), 0),
                                             CollectionViewScrollPosition::Top, index != 0);
}

int QZAdScrollView::numberOfItemsInSection(CollectionView&, int) {
    return static_cast<int>(m_dataArray.size());
}

std::shared_ptr<CollectionViewCell> QZAdScrollView::cellForItemAtIndexPath(CollectionView& view,
                                                                           IndexPath path) {
    auto cell =
        std::static_pointer_cast<QZAdScrollViewCell>(view.dequeueReusableCell(kCellId, path));
    cell->setDataDic(m_dataArray.at(path.item()).toObject());
    return cell;
}

void QZAdScrollView::didSelectItemAtIndexPath(CollectionView&, IndexPath path) {
    if (auto delegate = m_delegate.lock())
        delegate->qzAdScrollViewSelectIndex(path.item());
}
