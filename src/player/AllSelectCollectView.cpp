// AllSelectCollectView: see AllSelectCollectView.h.
#include "player/AllSelectCollectView.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <cmath>
#include <limits>

using kit::ui::IndexPath;

// The paged collection is not built here, because its height depends on the mode and the number of
// episodes. setIsDown() creates it once both are known, so m_collectionView is null until then and
// other methods check for that.
AllSelectCollectView::AllSelectCollectView(const QRectF& frame)
    : kit::ui::View(frame), m_storedFrame(frame) {
    setBackgroundColor(Qt::white);

    m_pageNameLabel = std::make_shared<kit::ui::Label>();
    m_pageNameLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    m_pageNameLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    addSubview(m_pageNameLabel);

    m_closeBtn = std::make_shared<kit::ui::Button>();
    m_closeBtn->setImage(kit::ui::Resources::image(QStringLiteral("ic_panel_close")));
    m_closeBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                          [this](kit::ui::Control&) { closeBtnClick(); });
    addSubview(m_closeBtn);

    m_topScrollSubview = std::make_shared<kit::ui::View>();
    m_topScrollSubview->setClipsToBounds(true);
    addSubview(m_topScrollSubview);
    m_topView = std::make_shared<AllSelectTopView>(
        QRectF(0, 0, kit::ui::Screen::mainBounds().width(), AllSelectTopView::kHeight));
    m_topView->setDelegate(this);
    m_topScrollSubview->addSubview(m_topView);

    m_contentView = std::make_shared<kit::ui::View>();
    m_contentView->setBackgroundColor(Qt::white);
    addSubview(m_contentView);
}

AllSelectCollectView::~AllSelectCollectView() {
    if (m_pageTimer)
        m_pageTimer->cancel();
    // The strip, the collection and the page cells hold pointers back to this panel and are shared
    // objects that may outlive it, so each link is cut. Cells exist only if setIsDown() has run.
    m_topView->setDelegate(nullptr);
    if (m_collectionView) {
        for (const auto& cell : m_collectionView->visibleCells())
            static_cast<AllSelectContentCollectionViewCell&>(*cell).setDelegate(nullptr);
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

void AllSelectCollectView::layoutSubviews() {
    kit::ui::View::layoutSubviews();
    const QSizeF size = bounds().size();
    m_pageNameLabel->setFrame(QRectF(14, 0, std::max(0.0, size.width() - 72), kTitleBarHeight));
    m_closeBtn->setFrame(QRectF(size.width() - 44, 0, 44, kTitleBarHeight));
    // With the strip shown the pages begin at 42 + 6 + 45 + 6 = 99. With one page the strip's
    // height is 0 and they begin at 42 + 6 + 0 + 6 = 54.
    const double stripTop = kTitleBarHeight + m_topSpaceConst;
    m_topScrollSubview->setFrame(QRectF(0, stripTop, size.width(), m_heightConst));
    const double contentTop = stripTop + m_heightConst + m_bottomSpaceConst;
    m_contentView->setFrame(QRectF(10, contentTop, std::max(0.0, size.width() - 20),
                                   std::max(0.0, size.height() - contentTop)));
}

// Reads leading digits only: "12a" gives 12, while "a12" and an empty text give 0.
qint64 AllSelectCollectView::integerValue(const QString& digits) {
    qint64 value = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        const int d = c.unicode() - '0';
        // Tested before multiplying, since signed overflow is undefined. If value * 10 + d would
        // pass the largest qint64, that largest value is returned instead.
        if (value > (std::numeric_limits<qint64>::max() - d) / 10)
            return std::numeric_limits<qint64>::max();
        value = value * 10 + d;
    }
    return value;
}

// Exactly 50 episodes still fit one page; 51 make two. Download mode is one page whatever the
// count, and the page count, page contents and layout all follow this answer.
bool AllSelectCollectView::isPaged() const {
    return !m_isDown && m_dataArray.size() > std::size_t(kPageSize);
}

// Call after setModel() and before setCurPlayTitle(): the episodes are copied from the model here,
// and the ranges that setCurPlayTitle() searches are built here.
void AllSelectCollectView::setIsDown(bool isDown) {
    m_isDown = isDown;
    m_pageNameLabel->setText(isDown ? QStringLiteral("缓存选择") : QStringLiteral("全部选集"));
    m_dataArray = m_model ? m_model->play_urls : std::vector<model::CollectionModelPtr>{};
    // Comes after the mode and the episodes are set, because the height it fixes depends on
    // isPaged().
    makeCollectionView();
    if (!isPaged()) {
        m_topView->setHidden(true);
        m_topScrollSubview->setHidden(true);
        m_heightConst = 0;
        m_topSpaceConst = 6;
        m_bottomSpaceConst = 6;
    } else {
        buildRanges();
        m_topView->setDataArray(m_topArray);
    }
    setNeedsLayout();
    m_collectionView->reloadData();
}

void AllSelectCollectView::buildRanges() {
    m_topArray.clear();
    m_topIndexArray.clear();
    const int count = int(m_dataArray.size());
    // With 120 episodes titled 1 to 120 this yields "1 - 50", "51 - 100" and "101 - 120"; the last
    // block is cut at the final episode. The bounds come from the titles, not the positions, so a
    // list starting at episode 11 gets "11 - 60" first.
    for (int first = 0; first < count; first += kPageSize) {
        const int last = std::min(first + kPageSize - 1, count - 1);
        const Range range{Tools::getNumberFromStr(m_dataArray[first]->title),
                          Tools::getNumberFromStr(m_dataArray[last]->title)};
        const QString title = QStringLiteral("%1 - %2").arg(range.startIndex, range.endIndex);
        // A block with the same bounds as an earlier one is left out of both arrays. This keeps
        // tab n and range n describing the same page, which numberOfPages() and pageEpisodes()
        // depend on.
        if (!m_topArray.contains(title))
            m_topArray << title;
        if (std::find(m_topIndexArray.begin(), m_topIndexArray.end(), range) ==
            m_topIndexArray.end())
            m_topIndexArray.push_back(range);
    }
}

void AllSelectCollectView::makeCollectionView() {
    if (m_collectionView)
        return;
    // The geometry is fixed here, from the height the panel has now; a later frame (the shorter
    // download panel) keeps it.
    const double width = kit::ui::Screen::mainBounds().width() - 20;
    // The 99 and 54 equal the top of the content view in layoutSubviews() with and without the
    // strip, so a play-mode page reaches the panel's bottom edge. A panel 400 points high gets
    // pages of 301 or 346.
    const double height = std::max(0.0, m_storedFrame.height() - (m_isDown    ? 104
                                                                  : isPaged() ? 99
                                                                              : 54));
    kit::ui::CollectionViewFlowLayout layout;
    layout.scrollDirection = kit::ui::ScrollDirection::Horizontal;
    layout.minimumLineSpacing = 0;
    layout.minimumInteritemSpacing = 0;
    // Each item is as large as the collection and the spacing is 0, so one paging step is exactly
    // one item. scrollViewDidEndDecelerating() needs this to turn an offset into a page.
    layout.itemSize = QSizeF(width, height);
    m_collectionView =
        std::make_shared<kit::ui::CollectionView>(QRectF(0, 0, width, height), layout);
    m_collectionView->setPagingEnabled(true);
    m_collectionView->setBackgroundColor(Qt::white);
    m_collectionView->setShowsHorizontalScrollIndicator(false);
    m_collectionView->registerClass<AllSelectContentCollectionViewCell>(
        AllSelectContentCollectionViewCell::kReuseIdentifier);
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    m_contentView->addSubview(m_collectionView);
}

int AllSelectCollectView::numberOfPages() const {
    // A single page is reported even when there are no episodes, so the collection then shows one
    // empty page.
    return isPaged() ? int(m_topArray.size()) : 1;
}

std::vector<model::CollectionModelPtr> AllSelectCollectView::pageEpisodes(int page) const {
    if (!isPaged())
        return m_dataArray;
    std::vector<model::CollectionModelPtr> episodes;
    if (page < 0 || page >= int(m_topIndexArray.size()))
        return episodes;
    // Episodes are chosen by the number in their title, both bounds included, not by position.
    // Page 1 with the range 51 to 100 takes each episode numbered 51 to 100, repeated numbers too.
    // A title without digits counts as 0.
    const qint64 low = integerValue(m_topIndexArray[page].startIndex);
    const qint64 high = integerValue(m_topIndexArray[page].endIndex);
    for (const auto& episode : m_dataArray) {
        const qint64 n = integerValue(Tools::getNumberFromStr(episode->title));
        if (n >= low && n <= high)
            episodes.push_back(episode);
    }
    return episodes;
}

int AllSelectCollectView::numberOfItemsInSection(kit::ui::CollectionView&, int) {
    return numberOfPages();
}

std::shared_ptr<kit::ui::CollectionViewCell>
AllSelectCollectView::cellForItemAtIndexPath(kit::ui::CollectionView& view, IndexPath ip) {
    auto cell = std::static_pointer_cast<AllSelectContentCollectionViewCell>(
        view.dequeueReusableCell(AllSelectContentCollectionViewCell::kReuseIdentifier, ip));
    cell->setDelegate(this);
    cell->setIsDown(m_isDown);
    std::vector<model::CollectionModelPtr> episodes = pageEpisodes(ip.row);
    // The mark is an index within this page, not in the whole list: episode 73 on a page starting
    // at 51 has index 22. The title must match exactly, and the first match wins.
    std::optional<quint64> marked;
    for (std::size_t i = 0; i < episodes.size(); ++i) {
        if (episodes[i]->title == m_curPlayTitle) {
            marked = i;
            break;
        }
    }
    // The search above has to be finished by now because the list is moved away. The cell gets its
    // episodes before the mark, since the mark is an index into them.
    cell->setDataArray(std::move(episodes));
    // A page without the current title leaves the flags as they are.
    if (marked)
        cell->setCurPlayTitleIndex(*marked);
    return cell;
}

void AllSelectCollectView::setCurPlayTitle(const QString& title) {
    m_curPlayTitle = title;
    // With 50 episodes or fewer there is no page to turn to, so only the title is stored. Cells
    // read it when they are next filled, so a reload is needed to show the new mark.
    if (m_dataArray.size() <= std::size_t(kPageSize))
        return;
    const qint64 n = integerValue(Tools::getNumberFromStr(title));
    int page = 0;
    // The first range containing the number wins: 73 lies in 51 to 100 and gives page 1. If ranges
    // overlap, the earlier page is used.
    for (int r = 0; r < int(m_topIndexArray.size()); ++r) {
        if (n >= integerValue(m_topIndexArray[r].startIndex) &&
            n <= integerValue(m_topIndexArray[r].endIndex)) {
            page = r;
            break;
        }
    }
    m_topView->setCurIndex(page);
    // Only the latest request may turn the page; a turn still waiting from an earlier title would
    // otherwise move the collection to the wrong place.
    if (m_pageTimer)
        m_pageTimer->cancel();
    std::weak_ptr<kit::ui::View> weak = weak_from_this();
    m_pageTimer = kit::OneShot::after(100, kit::mainQueue(), [weak, page] {
        auto self = std::static_pointer_cast<AllSelectCollectView>(weak.lock());
        if (self && self->m_collectionView)
            self->m_collectionView->scrollToItemAtIndexPath(
                {0, page}, kit::ui::CollectionViewScrollPosition::None, true);
    });
}

void AllSelectCollectView::allSelectTopChangedCurIndex(qint64 index) {
    if (m_collectionView)
        m_collectionView->scrollToItemAtIndexPath(
            {0, int(index)}, kit::ui::CollectionViewScrollPosition::None, true);
}

// Keeps the strip in step with a swipe: an offset of 710 in a view 355 wide is page 2. A width of
// 0 is refused because it would be a divisor.
void AllSelectCollectView::scrollViewDidEndDecelerating(kit::ui::ScrollView& view) {
    const double width = view.bounds().width();
    if (width <= 0)
        return;
    m_topView->setCurIndex(qint64(std::floor(view.contentOffset().x() / width)));
}

void AllSelectCollectView::allselectContentCellDidSelectedWithModel(
    const model::CollectionModelPtr& episode, quint64 /*curPlayTitleIndex*/) {
    if (!episode)
        return;
    // The delegate may remove the panel during the call, and the members are still used
    // afterwards.
    auto keep = sharedFromThis();
    // The episode is looked up by identity, not title, so two episodes with the same title stay
    // distinct. The loop runs to the end even after a match because it also clears every select
    // flag.
    qint64 index = -1;
    for (std::size_t i = 0; i < m_dataArray.size(); ++i) {
        m_dataArray[i]->select = false;
        if (m_dataArray[i] == episode && index < 0)
            index = qint64(i);
    }
    // Set before the delegate is called, so it already sees the new selection. An episode outside
    // the list keeps index -1: it is flagged and becomes current, but is not reported.
    episode->select = true;
    if (m_delegate && index >= 0)
        m_delegate->allCollectMediasSelectedCollectionModel(episode, index);
    setCurPlayTitle(episode->title);
    // Refills the pages so that their marks follow the title just stored.
    if (m_collectionView)
        m_collectionView->reloadData();
}

void AllSelectCollectView::closeBtnClick() {
    // Removal may drop the last strong reference, yet the delegate is still to be called. It is
    // told after the panel has left its superview.
    auto keep = sharedFromThis();
    removeFromSuperview();
    if (m_delegate)
        m_delegate->allCollectMediasSelectedDissmiss();
}

void AllSelectCollectView::reloadCollectionView() {
    // Only the stored frame changes. An existing collection keeps the page size it was created
    // with, since makeCollectionView() does nothing the second time.
    m_storedFrame = frame();
    if (m_collectionView)
        m_collectionView->reloadData();
}
