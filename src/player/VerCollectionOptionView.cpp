// VerCollectionOptionView: see VerCollectionOptionView.h.
#include "player/VerCollectionOptionView.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/Window.h"
#include "player/EpisodeText.h"
#include "player/VerOptionCollectionViewCell.h"
#include "util/ListItem.h"
#include "util/UIColor.h"

using kit::ui::IndexPath;

// Builds a full-screen episode picker: a tap layer on the left, a dark column on the right, and in
// it a grid of chips that the view feeds as its own data source and delegate. A showing loads the
// episodes first and the playing title second, because marking searches the loaded list; the title
// is then scrolled to and its chips are highlighted after a delay. Taps, choices and idle time
// after scrolling all end in the same removal step. Three cancellable one-shot timers carry the
// delayed work, and restarting one replaces its predecessor.
VerCollectionOptionView::VerCollectionOptionView(const QRectF& frame) : kit::ui::View(frame) {
    m_tapSubview = std::make_shared<kit::ui::View>();
    auto tap = std::make_shared<kit::ui::TapGestureRecognizer>(
        [this](kit::ui::GestureRecognizer&) { tapGesture(); });
    tap->attach(*m_tapSubview);
    addSubview(m_tapSubview);

    m_rightSubview = std::make_shared<kit::ui::View>();
    m_rightSubview->setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.8));
    addSubview(m_rightSubview);

    kit::ui::CollectionViewFlowLayout layout;
    // Three chips fill a line exactly: 3 × 96 plus 2 gaps of 9 is 306, the list's width. With 12
    // points on the left, that also leaves 12 on the right of the 330-point column, so a change to
    // one of these numbers needs the others checked.
    layout.minimumLineSpacing = 9;
    layout.minimumInteritemSpacing = 9;
    layout.itemSize = QSizeF(96, 53);
    m_collectionView =
        std::make_shared<kit::ui::CollectionView>(QRectF(12, 0, 306, frame.height()), layout);
    m_collectionView->setContentInset({27, 0, 0, 0});
    // The offset matches the 27-point top inset, so the list starts with the first line of chips
    // below the gap. It is set before the delegate is attached, so this move cannot start the
    // self-close timer.
    m_collectionView->setContentOffset(QPointF(0, -27));
    m_collectionView->setShowsVerticalScrollIndicator(false);
    m_collectionView->registerClass<VerOptionCollectionViewCell>(
        VerOptionCollectionViewCell::kReuseIdentifier);
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    m_rightSubview->addSubview(m_collectionView);
}

VerCollectionOptionView::~VerCollectionOptionView() {
    // Pending steps are dropped, and the list forgets its raw pointers to this view, because the
    // list is shared and could be held by someone else for longer.
    for (auto* timer : {&m_markTimer, &m_closeTimer, &m_choiceTimer})
        if (*timer)
            (*timer)->cancel();
    m_collectionView->setDataSource(nullptr);
    m_collectionView->setDelegate(nullptr);
}

void VerCollectionOptionView::layoutSubviews() {
    kit::ui::View::layoutSubviews();
    const QSizeF size = bounds().size();
    // The column takes its 330 points first and the tap layer gets the rest: a width of 812 gives
    // 482 and 330. In a view narrower than 330 the tap layer shrinks to zero and the column takes
    // the whole width.
    const double columnLeft = std::max(0.0, size.width() - kColumnWidth);
    m_tapSubview->setFrame(QRectF(0, 0, columnLeft, size.height()));
    m_rightSubview->setFrame(QRectF(columnLeft, 0, size.width() - columnLeft, size.height()));
}

void VerCollectionOptionView::didMoveToWindow() {
    kit::ui::View::didMoveToWindow();
    // The window is null when the picker is being taken away, and there is nothing to install
    // gestures on then.
    if (window())
        kit::ui::installGestures(*window());
}

std::shared_ptr<kit::OneShot>
VerCollectionOptionView::after(std::int64_t ms, void (VerCollectionOptionView::*step)()) {
    // The timer holds only a weak reference, so a pending step neither keeps the picker alive nor
    // runs on a destroyed one. The caller has to store the returned timer to be able to cancel it.
    std::weak_ptr<kit::ui::View> weak = weak_from_this();
    return kit::OneShot::after(ms, kit::mainQueue(), [weak, step] {
        if (auto self = std::static_pointer_cast<VerCollectionOptionView>(weak.lock()))
            ((*self).*step)();
    });
}

void VerCollectionOptionView::setModel(model::MediaModelPtr model) {
    m_model = std::move(model);
    // A null model empties the list instead of leaving the previous title's episodes in it.
    m_dataArray = m_model ? m_model->play_urls : std::vector<model::CollectionModelPtr>{};
    m_collectionView->reloadData();
}

void VerCollectionOptionView::setCurPlayTitle(const QString& title) {
    m_curPlayTitle = EpisodeText::formatted(title);
    signPlayCellTitle();
}

void VerCollectionOptionView::signPlayCellTitle() {
    if (m_curPlayTitle == QStringLiteral("(null)") || m_dataArray.empty())
        return;
    int row = 0;
    // The search runs from the back so that the last of several equal titles wins: for chips 1, 2,
    // 2 and the current title 2 it stops at row 2. Without a match the row stays 0.
    for (int i = int(m_dataArray.size()) - 1; i >= 0; --i) {
        if (EpisodeText::chipText(m_dataArray[i]->title) == m_curPlayTitle) {
            row = i;
            break;
        }
    }
    // The list only scrolls vertically: the right-hand position comes down to the least move
    // that shows the chip.
    m_collectionView->scrollToItemAtIndexPath({0, row}, kit::ui::CollectionViewScrollPosition::None,
                                              true);
    if (m_markTimer)
        m_markTimer->cancel();
    // Only visible cells can be marked, so the marking waits while the animated scroll brings the
    // chip in. A second call within the 300 ms restarts the wait.
    m_markTimer = after(300, &VerCollectionOptionView::signPlayCell);
}

void VerCollectionOptionView::signPlayCell() {
    // Pending layout is carried out first so that the visible cells are those at the current
    // scroll position. Chips are compared by text, so episodes with equal text are all marked.
    m_collectionView->layoutIfNeeded();
    for (const auto& cell : m_collectionView->visibleCells()) {
        auto& chip = static_cast<VerOptionCollectionViewCell&>(*cell);
        chip.setSelected(chip.mediaIndex() == m_curPlayTitle);
    }
}

void VerCollectionOptionView::dissmissFromSubview() {
    // A self-close still pending would otherwise take away the next showing.
    if (m_closeTimer)
        m_closeTimer->cancel();
    removeFromSuperview();
}

void VerCollectionOptionView::tapGesture() {
    dissmissFromSubview();
}

bool VerCollectionOptionView::showOver(kit::ui::View& host, bool fullScreen,
                                       model::MediaModelPtr model, const QString& curPlayTitle) {
    if (!fullScreen)
        return false;
    setIsShow(true);
    // The episodes must be in place before the title is set, since setting the title searches them
    // at once.
    setModel(std::move(model));
    setCurPlayTitle(curPlayTitle);
    host.addSubview(sharedFromThis());
    return true;
}

void VerCollectionOptionView::removeIfShown() {
    if (m_isShow)
        removeFromSuperview();
}

bool VerCollectionOptionView::isSelfClosePending() const {
    return m_closeTimer && m_closeTimer->isPending();
}

int VerCollectionOptionView::numberOfItemsInSection(kit::ui::CollectionView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<kit::ui::CollectionViewCell>
VerCollectionOptionView::cellForItemAtIndexPath(kit::ui::CollectionView& view, IndexPath ip) {
    const model::CollectionModelPtr* item = listItem(m_dataArray, ip.row);
    if (!item || !*item)
        return nullptr;
    auto cell = std::static_pointer_cast<VerOptionCollectionViewCell>(
        view.dequeueReusableCell(VerOptionCollectionViewCell::kReuseIdentifier, ip));
    // The chip keeps this text as the key that signPlayCell compares with the current title. The
    // cell's mark is not set here, which is why marking runs again when scrolling comes to rest.
    cell->setMediaIndex(EpisodeText::chipText((*item)->title));
    return cell;
}

void VerCollectionOptionView::didSelectItemAtIndexPath(kit::ui::CollectionView& view,
                                                       IndexPath ip) {
    for (const auto& cell : view.visibleCells())
        cell->setSelected(false);
    const model::CollectionModelPtr* item = listItem(m_dataArray, ip.row);
    if (!item)
        return;
    // The episode is copied out of the list because the delegate may load another title during the
    // call, which would replace the array that item points into.
    const model::CollectionModelPtr episode = *item;
    // Holds the picker through the callback: the delegate may release it, and the timer is still
    // to be set afterwards.
    auto keep = sharedFromThis();
    if (m_delegate)
        m_delegate->verSelectMediaListPlayColModel(episode, ip.row);
    if (m_choiceTimer)
        m_choiceTimer->cancel();
    m_choiceTimer = after(100, &VerCollectionOptionView::dissmissFromSubview);
}

void VerCollectionOptionView::scrollViewDidScroll(kit::ui::ScrollView&) {
    if (m_closeTimer)
        m_closeTimer->cancel();
    // Each scroll step starts the wait again: movement at 0 s and at 3 s closes the picker at 8 s.
    m_closeTimer = after(kSelfCloseMs, &VerCollectionOptionView::dissmissFromSubview);
}

void VerCollectionOptionView::scrollViewDidEndDecelerating(kit::ui::ScrollView&) {
    signPlayCell();
}
