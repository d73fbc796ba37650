// The horizontal row: title bar, card grid, advertising strip, looks and taps.
#include "browse/ChildHorTableViewCell.h"

#include "app/VazAvaVud.h"
#include "browse/HomeChildCollectionViewHorizontalCell.h"
#include "browse/MediaListHorViewController.h"
#include "browse/PatternView.h"
#include "browse/SectionGeometry.h"
#include "browse/SectionRowParts.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "util/AdPicture.h"
#include "util/ListItem.h"
#include "util/UIColor.h"

#include <QUrl>

#include <algorithm>

using namespace kit::ui;

namespace {

// Shows one section as a table row: a title bar, a clipped card grid, an optional advertising
// strip and a spacing at the bottom. setHomeChildModel copies what it needs from the section,
// sizes the grid and reloads it; layoutSubviews then divides the real row height among the parts.
// The grid is made on first use, and the row is its data source and delegate, so its callbacks
// read the copied m_dataArray. Taps go out through m_curVc, a weak reference to the hosting
// screen, or through the shared VazAvaVud object.
constexpr double kSideInset = 12;
constexpr double kMoreWidth = 56;
constexpr double kIconSize = 20;

} // namespace

ChildHorTableViewCell::ChildHorTableViewCell(const QString& reuseIdentifier)
    : TableViewCell(reuseIdentifier) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    m_background = std::make_shared<PatternView>();
    // Inserted at index 0 of the cell itself, so it lies behind the content view and can fill the
    // whole row.
    insertSubview(m_background, 0);

    m_topSubview = std::make_shared<View>();
    m_iocn = std::make_shared<ImageView>();
    m_iocn->setContentMode(ContentMode::ScaleAspectFit);
    m_topSubview->addSubview(m_iocn);
    m_cateTitleLabel = std::make_shared<Label>();
    m_cateTitleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 17));
    m_cateTitleLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    m_topSubview->addSubview(m_cateTitleLabel);
    m_moreBtn = SectionRowParts::makeMoreButton();
    m_moreBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { moreBtnClick(); });
    m_topSubview->addSubview(m_moreBtn);
    contentView().addSubview(m_topSubview);

    // The grid's container clips: the last card line's space under its subtitle may reach
    // past the room the section model reserves.
    m_scrollContentView = std::make_shared<View>();
    m_scrollContentView->setClipsToBounds(true);
    m_gridBackground = std::make_shared<PatternView>();
    // Added before the grid, which joins this container later, so the pattern stays beneath the
    // cards.
    m_scrollContentView->addSubview(m_gridBackground);
    contentView().addSubview(m_scrollContentView);

    m_adSubView = std::make_shared<View>();
    m_adSubView->setClipsToBounds(true);
    m_adSubView->setHidden(true);
    m_adImageView = std::make_shared<ImageView>();
    m_adImageView->setContentMode(ContentMode::ScaleAspectFill);
    m_adImageView->setClipsToBounds(true);
    m_adSubView->addSubview(m_adImageView);
    auto tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) {
        // Other gesture states are ignored, so one tap opens the advertisement once.
        if (g.state() == GestureState::Recognized)
            adtapGesture();
    });
    m_adSubView->addGestureRecognizer(tap);
    contentView().addSubview(m_adSubView);

    m_sapceView = std::make_shared<View>();
    contentView().addSubview(m_sapceView);
}

ChildHorTableViewCell::~ChildHorTableViewCell() {
    // The grid is held by a shared pointer and may outlive this row if something else still holds
    // it. Clearing both links keeps it from calling a destroyed object.
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

CollectionView& ChildHorTableViewCell::collectionView() {
    // Built on demand because makeGrid takes the current m_tmplayer. The cell class is registered
    // at once, so the grid can supply cells as soon as it asks for them.
    if (!m_collectionView) {
        m_collectionView = SectionRowParts::makeGrid(true, m_tmplayer, this, this);
        m_collectionView->registerClass<HomeChildCollectionViewHorizontalCell>(
            HomeChildCollectionViewHorizontalCell::kReuseIdentifier);
    }
    return *m_collectionView;
}

void ChildHorTableViewCell::setTmplayer(bool gold) {
    // Stored before the grid is touched: the first call to collectionView() builds the grid with
    // this value, and applyLook passes it on for a grid that already exists.
    m_tmplayer = gold;
    collectionView();
    applyLook();
}

void ChildHorTableViewCell::applyLook() {
    SectionRowParts::applyLook(*this, *m_background, *m_gridBackground, collectionView(),
                               *m_moreBtn, m_tmplayer);
}

void ChildHorTableViewCell::setSapceHeight(double height) {
    // Must not be negative, as layoutSubviews uses it as the upper limit of a clamp whose lower
    // limit is zero.
    m_bottomSpaceHeight = height;
    setNeedsLayout();
}

void ChildHorTableViewCell::setHomeChildModel(model::HomeChildCellModelPtr section) {
    CollectionView& grid = collectionView();
    // True only until the grid has been placed in its container; a reused row skips this.
    if (grid.superview() != m_scrollContentView.get())
        m_scrollContentView->addSubview(m_collectionView);
    m_homeChildModel = section;
    const model::HomeChildCellModel empty;
    // A null section is shown as a default-constructed one, so the code below needs no null
    // checks. The reference is valid only inside this method, which is why the values used later
    // are copied to members.
    const model::HomeChildCellModel& m = section ? *section : empty;
    m_parentId = QString::number(qint64(m.parent_id));
    m_vcTitle = m.title;

    const bool noTitle = m.title.isEmpty();
    m_topSubview->setHidden(noTitle);
    // The same test hides the bar and picks its height, so a section without a title still keeps
    // kEmptyTitleBarHeight at the top.
    m_topSubviewHeight = noTitle ? kEmptyTitleBarHeight : kTitleBarHeight;
    m_cateTitleLabel->setText(m.title);
    m_iocn->setImageWithURL(QUrl(m.type_pic), QStringLiteral("ic_variety_jio"));

    m_dataArray = m.dataArray;
    m_adDic = m.ad_info;

    const double W = SectionRowParts::screenWidth();
    // Any positive line count gives the grid two card lines, and zero gives none. With an item
    // height of 150 the grid is 300 high, plus the strip's height in the branch with an
    // advertisement.
    const bool hasLines = m.childCellLines > 0;
    // The model reserves the strip's room only for an "is_ad" section: a strip without that
    // room would draw over the next row, so both must hold.
    if (m.hasAd && !m_adDic.isEmpty()) {
        showAdPicture(m_adDic.value(QStringLiteral("ad_pic")).toString());
        // With a strip the plain geometry is used whatever m_tmplayer says, and the grid spans the
        // full width from x 0. The extra strip height reaches below the container, which clips it.
        const SectionGeometry plain = sectionGeometry(true, false, W);
        grid.setFrame(QRectF(0, 0, W, (hasLines ? 2 * plain.itemHeight : 0) + kAdStripHeight));
        m_adSubviewHeight = kAdStripHeight;
        m_adSubView->setHidden(false);
    } else {
        showAdPicture(QString());
        const SectionGeometry g = sectionGeometry(true, m_tmplayer, W);
        grid.setFrame(QRectF(g.gridX, 0, g.gridWidth, hasLines ? 2 * g.itemHeight : 0));
        m_adSubviewHeight = 0;
        m_adSubView->setHidden(true);
    }
    grid.setContentSize(QSizeF(W, grid.frame().height()));
    // The grid reloads with the items, not on a later turn: a paint that came first would lay
    // out the cards of the section shown before against this section's items.
    grid.reloadData();
    setNeedsLayout();
}

void ChildHorTableViewCell::showAdPicture(const QString& address) {
    // The same address again keeps the picture or the load in progress, so a reload of the table
    // does not fetch it anew. An empty address does not stop here, because it has to reach the
    // cancel below.
    if (address == m_adPic && !address.isEmpty())
        return;
    // Storing the empty address too means that a section returning to the earlier picture loads it
    // again.
    m_adPic = address;
    if (address.isEmpty()) {
        // A picture of the section shown before must not land on this one.
        m_adImageView->cancelImageLoad();
        return;
    }
    AdPicture::load(*m_adImageView, address);
}

void ChildHorTableViewCell::moreBtnClick() {
    // The locked pointer keeps the screen alive until the push is done. If the screen is gone, the
    // list made below is simply dropped.
    auto screen = m_curVc.lock();
    auto list = std::make_shared<MediaListHorViewController>();
    list->setHidesBottomBarWhenPushed(true);
    list->setParent_id(m_parentId);
    list->setVctitle(m_vcTitle);
    list->setWhiteNav(true);
    if (!screen)
        return;
    // The hosting screen may itself be a navigation controller; otherwise the stack it sits in is
    // used, and without one nothing opens.
    NavigationController* nav = dynamic_cast<NavigationController*>(screen.get());
    if (!nav)
        nav = screen->navigationController();
    if (nav)
        nav->pushViewController(list, true);
}

void ChildHorTableViewCell::adtapGesture() {
    VazAvaVud::defaultObj().selectedWithAd(m_adDic);
}

int ChildHorTableViewCell::numberOfItemsInSection(CollectionView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<CollectionViewCell>
ChildHorTableViewCell::cellForItemAtIndexPath(CollectionView& grid, IndexPath indexPath) {
    // listItem answers null for a row outside the array, so an index left from an earlier section
    // gives no cell instead of reading past the end.
    const model::MediaModelPtr* item = listItem(m_dataArray, indexPath.row);
    if (!item)
        return nullptr;
    // The static cast relies on collectionView() having registered exactly this class under the
    // identifier; changing one means changing the other.
    auto cell =
        std::static_pointer_cast<HomeChildCollectionViewHorizontalCell>(grid.dequeueReusableCell(
            HomeChildCollectionViewHorizontalCell::kReuseIdentifier, indexPath));
    // Set on each request because a dequeued cell may still carry the look of its previous use.
    cell->setTmpLayer(m_tmplayer);
    cell->setModel(*item);
    return cell;
}

void ChildHorTableViewCell::didSelectItemAtIndexPath(CollectionView&, IndexPath indexPath) {
    const model::MediaModelPtr* item = listItem(m_dataArray, indexPath.row);
    if (!item || !*item)
        return;
    // The temporary from lock() lives until the call has returned, so the raw pointer stays valid
    // throughout. If the screen is gone the pointer is null.
    VazAvaVud::defaultObj().enterMediaPalyerVcWithMediaModel(**item, m_curVc.lock().get());
}

void ChildHorTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const QRectF b = bounds();
    m_background->setFrame(b);
    const double w = contentView().bounds().width();
    const double h = contentView().bounds().height();
    // A row shorter than its parts (an empty section reserves 51 points, the title bar takes
    // 55) keeps them inside: the spacing gives way first, then the strip covers the bottom of
    // the title bar, which is empty there.
    const double top = std::min(m_topSubviewHeight, h);
    const double space = std::clamp(h - top - m_adSubviewHeight, 0.0, m_bottomSpaceHeight);
    const double adTop = std::max(0.0, h - space - m_adSubviewHeight);
    m_topSubview->setFrame(QRectF(0, 0, w, top));
    m_iocn->setFrame(QRectF(kSideInset, (top - kIconSize) / 2, kIconSize, kIconSize));
    const double titleX = kSideInset + kIconSize + 6;
    // At a width of 375 the title runs from 38 to 307 and the button from 313 to 369, so a long
    // title stops 6 points short of it.
    m_cateTitleLabel->setFrame(
        QRectF(titleX, 0, std::max(0.0, w - titleX - kMoreWidth - kSideInset), top));
    m_moreBtn->setFrame(QRectF(w - kMoreWidth - kSideInset + 6, 0, kMoreWidth, top));
    m_sapceView->setFrame(QRectF(0, h - space, w, space));
    m_adSubView->setFrame(QRectF(0, adTop, w, m_adSubviewHeight));
    m_adImageView->setFrame(m_adSubView->bounds());
    m_scrollContentView->setFrame(QRectF(0, top, w, std::max(0.0, adTop - top)));
    // The pattern copies the frame chosen in setHomeChildModel; before the grid exists there is
    // nothing to follow.
    if (m_collectionView)
        m_gridBackground->setFrame(m_collectionView->frame());
}
