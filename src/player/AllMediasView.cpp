// AllMediasView: see AllMediasView.h.
#include "player/AllMediasView.h"

#include "download/MediaCacheManager.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "player/EpisodeText.h"
#include "player/SelectionsCollectionViewCell.h"
#include "util/ListItem.h"
#include "util/UIColor.h"

using kit::ui::IndexPath;

AllMediasView::AllMediasView(const QRectF& frame) : kit::ui::View(frame), m_storedFrame(frame) {
    setBackgroundColor(Qt::white);
    m_topSpaceView = std::make_shared<kit::ui::View>();
    m_topSpaceView->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    addSubview(m_topSpaceView);
    m_titleLabel = std::make_shared<kit::ui::Label>();
    m_titleLabel->setText(QStringLiteral("全部选集"));
    m_titleLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    m_titleLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    m_topSpaceView->addSubview(m_titleLabel);
    m_closeBtn = std::make_shared<kit::ui::Button>();
    m_closeBtn->setImage(kit::ui::Resources::image(QStringLiteral("ic_panel_close")));
    m_closeBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                          [this](kit::ui::Control&) { closeMediaAllSectionsBtnClick(); });
    m_topSpaceView->addSubview(m_closeBtn);

    m_sectionsContentView = std::make_shared<kit::ui::View>();
    addSubview(m_sectionsContentView);
    // The grid's width comes from the screen and its height from the frame passed in. With a
    // 375-point screen and a 400-point frame it is 355 by 346. layoutSubviews() does not resize
    // it, so the frame must have its real height at construction.
    const double width = kit::ui::Screen::mainBounds().width();
    kit::ui::CollectionViewFlowLayout layout;
    layout.minimumLineSpacing = 9;
    layout.minimumInteritemSpacing = 5;
    m_collectionView = std::make_shared<kit::ui::CollectionView>(
        QRectF(10, 0, width - 20, frame.height() - kTopHeight), layout);
    m_collectionView->setBackgroundColor(Qt::white);
    m_collectionView->setShowsVerticalScrollIndicator(false);
    m_collectionView->registerClass<SelectionsCollectionViewCell>(
        SelectionsCollectionViewCell::kReuseIdentifier);
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    m_sectionsContentView->addSubview(m_collectionView);
}

AllMediasView::~AllMediasView() {
    // Several marking steps can be waiting at once, so each is cancelled. The grid is shared and
    // may outlive the panel, so its pointers back to this object are cleared too.
    for (const auto& timer : m_timers)
        timer->cancel();
    m_collectionView->setDataSource(nullptr);
    m_collectionView->setDelegate(nullptr);
}

void AllMediasView::layoutSubviews() {
    kit::ui::View::layoutSubviews();
    const QSizeF size = bounds().size();
    m_topSpaceView->setFrame(QRectF(0, 0, size.width(), kTopHeight));
    // The title stops short of the close button: at a width of 375 it is 303 wide and ends at 317,
    // while the button begins at 331. The lower limit of 0 prevents a negative width in a very
    // narrow panel.
    m_titleLabel->setFrame(QRectF(14, 0, std::max(0.0, size.width() - 72), kTopHeight));
    m_closeBtn->setFrame(QRectF(size.width() - 44, 0, 44, kTopHeight));
    m_sectionsContentView->setFrame(
        QRectF(0, kTopHeight, size.width(), std::max(0.0, size.height() - kTopHeight)));
}

void AllMediasView::setModel(model::MediaModelPtr model) {
    m_model = std::move(model);
    // The vector is copied but its elements are shared pointers, so the episodes remain the
    // model's own. A null model empties the grid.
    m_dataArray = m_model ? m_model->play_urls : std::vector<model::CollectionModelPtr>{};
    m_collectionView->reloadData();
}

// The title is stored in formatted form because signPlayCellTitle() formats each episode title
// before comparing. The model must be set first, since the search runs at once over the current
// episodes.
void AllMediasView::setCurPlayTitle(const QString& title) {
    m_curPlayTitle = EpisodeText::formatted(title);
    signPlayCellTitle();
}

void AllMediasView::signPlayCellTitle() {
    if (m_curPlayTitle == QStringLiteral("(null)"))
        return;
    // Timers that have fired are dropped here, so the list does not grow with each title change.
    // Pending ones stay, and they mark whatever title is current when they fire.
    std::erase_if(m_timers, [](const auto& timer) { return !timer->isPending(); });
    std::weak_ptr<kit::ui::View> weak = weak_from_this();
    // The loop does not stop at the first match: episodes with the same formatted title each queue
    // a scroll and a marking step, and the scroll queued last goes to the last of them.
    for (int i = 0; i < int(m_dataArray.size()); ++i) {
        if (EpisodeText::formatted(m_dataArray[i]->title) != m_curPlayTitle)
            continue;
        kit::onMain([weak, i] {
            if (auto self = std::static_pointer_cast<AllMediasView>(weak.lock()))
                // A vertical grid: the right-hand position is the least move that shows it.
                self->m_collectionView->scrollToItemAtIndexPath(
                    {0, i}, kit::ui::CollectionViewScrollPosition::None, true);
        });
        // Marking waits 100 ms after the scroll is requested because signPlayCell() reaches only
        // cells that are visible. The weak reference lets the panel close in the meantime.
        m_timers.push_back(kit::OneShot::after(100, kit::mainQueue(), [weak] {
            if (auto self = std::static_pointer_cast<AllMediasView>(weak.lock()))
                self->signPlayCell();
        }));
    }
}

void AllMediasView::signPlayCell() {
    // Pending layout is finished first so that visibleCells() matches the current scroll position.
    // Cells off screen are not touched; they are marked after a later scroll or title change.
    m_collectionView->layoutIfNeeded();
    for (const auto& cell : m_collectionView->visibleCells()) {
        auto& episode = static_cast<SelectionsCollectionViewCell&>(*cell);
        episode.setSelected(episode.mediaIndex() == m_curPlayTitle);
    }
}

void AllMediasView::closeMediaAllSectionsBtnClick() {
    removeFromSuperview();
}

int AllMediasView::numberOfItemsInSection(kit::ui::CollectionView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<kit::ui::CollectionViewCell>
AllMediasView::cellForItemAtIndexPath(kit::ui::CollectionView& view, IndexPath ip) {
    const model::CollectionModelPtr* item = listItem(m_dataArray, ip.row);
    if (!item || !*item)
        return nullptr;
    auto cell = std::static_pointer_cast<SelectionsCollectionViewCell>(
        view.dequeueReusableCell(SelectionsCollectionViewCell::kReuseIdentifier, ip));
    const model::CollectionModel& episode = **item;
    cell->setMediaIndex(EpisodeText::chipText(episode.title));
    // In download mode the cell's play address is the download address. didSelectItemAtIndexPath()
    // relies on this when it compares cells with the download tasks.
    cell->setPlayUrl(m_isDown ? episode.downUrl : episode.url);
    cell->setDownUrl(episode.downUrl);
    return cell;
}

std::optional<QSizeF> AllMediasView::sizeForItemAtIndexPath(kit::ui::CollectionView&, IndexPath) {
    // Long titles get exactly three columns: on a 375-point screen (375 - 30) / 3 = 115, and 3 *
    // 115 plus two gaps of 5 fills the grid's 355 points.
    if (m_model && m_model->is_lengthMax)
        return QSizeF((kit::ui::Screen::mainBounds().width() - 30) / 3, 54);
    return QSizeF(96, 54);
}

void AllMediasView::didSelectItemAtIndexPath(kit::ui::CollectionView& view, IndexPath ip) {
    // Marks are cleared on every tap. In play mode none is set again here; that happens through
    // setCurPlayTitle() or after the next scroll. In download mode the visible episodes already in
    // the task list are marked, before the delegate hears of the tap.
    for (const auto& cell : view.visibleCells())
        cell->setSelected(false);
    if (m_isDown) {
        const auto& tasks = MediaCacheManager::manager().downLoadArray();
        for (const auto& cell : view.visibleCells()) {
            auto& episode = static_cast<SelectionsCollectionViewCell&>(*cell);
            for (const auto& task : tasks) {
                if (task && task->downUrl() == episode.playUrl()) {
                    episode.setSelected(true);
                    break;
                }
            }
        }
    }
    const model::CollectionModelPtr* item = listItem(m_dataArray, ip.row);
    if (!item)
        return;
    // The delegate may replace the model and with it the vector that item points into, so the
    // episode is held by its own shared pointer. The panel is held as well, in case the delegate
    // removes it.
    const model::CollectionModelPtr episode = *item;
    auto keep = sharedFromThis();
    if (m_delegate)
        m_delegate->allMediasSelectedPlayDic(episode, ip.row);
}

void AllMediasView::scrollViewDidEndDecelerating(kit::ui::ScrollView&) {
    // Cells that scrolled into view have not been marked yet. Download mode is left out because
    // signPlayCell() would replace the download marks with the playing one.
    if (!m_isDown)
        signPlayCell();
}
