// The grid row: title bar, poster grid, looks and taps.
#include "browse/HomeChildTableViewCell.h"

#include "app/VazAvaVud.h"
#include "browse/HomeChildCollectionViewCell.h"
#include "browse/PatternView.h"
#include "browse/SectionGeometry.h"
#include "browse/SectionRowParts.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "util/ListItem.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

namespace {

// Distance from the left edge to the icon, also kept free to the right of the title. On a row 375
// points wide the title runs from 38 to 307: 375 less titleX (38), the button column (56) and this
// inset.
constexpr double kSideInset = 12;
constexpr double kMoreWidth = 56;
const QString kGuessTitle = QStringLiteral("猜你喜欢");

} // namespace

HomeChildTableViewCell::HomeChildTableViewCell(const QString& reuseIdentifier)
    : TableViewCell(reuseIdentifier) {
    // Taps belong to the posters and the "更多" button, so the row itself shows no selection.
    setSelectionStyle(TableViewCellSelectionStyle::None);
    m_background = std::make_shared<PatternView>();
    // Index 0 puts the pattern beneath the content view, so the title bar and the grid draw over
    // it.
    insertSubview(m_background, 0);

    m_leftImageView = std::make_shared<ImageView>();
    m_leftImageView->setContentMode(ContentMode::ScaleAspectFit);
    contentView().addSubview(m_leftImageView);

    m_categoryTitleLabel = std::make_shared<Label>();
    m_categoryTitleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 17));
    m_categoryTitleLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    // Stands in until setHomeChildModel puts the section's own title here.
    m_categoryTitleLabel->setText(QStringLiteral("。。。"));
    contentView().addSubview(m_categoryTitleLabel);

    m_moreBtn = SectionRowParts::makeMoreButton();
    // The closure holds a bare `this`, so the button must not fire after the row is gone.
    m_moreBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { moreBtnClick(); });
    contentView().addSubview(m_moreBtn);

    m_contentChildView = std::make_shared<View>();
    m_gridBackground = std::make_shared<PatternView>();
    m_contentChildView->addSubview(m_gridBackground);
    contentView().addSubview(m_contentChildView);

    m_adView = std::make_shared<View>();
    // The ad area has a height of 0 by default; clipping keeps whatever is put into it from
    // spilling over the neighbouring content.
    m_adView->setClipsToBounds(true);
    contentView().addSubview(m_adView);
}

HomeChildTableViewCell::~HomeChildTableViewCell() {
    // The grid is shared and may outlive the row, which is its data source and delegate, so both
    // links are cut here. The test is needed because a row that was not filled has no grid.
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

CollectionView& HomeChildTableViewCell::collectionView() {
    if (!m_collectionView) {
        m_collectionView = SectionRowParts::makeGrid(false, m_tmplayer, this, this);
        // cellForItemAtIndexPath casts what it dequeues under this identifier to this class
        // without a check, so the registration and the cast must change together.
        m_collectionView->registerClass<HomeChildCollectionViewCell>(
            HomeChildCollectionViewCell::kReuseIdentifier);
    }
    return *m_collectionView;
}

void HomeChildTableViewCell::setTmplayer(bool gold) {
    // Stored before the grid is touched: collectionView() builds a missing grid from this flag.
    // Hosts call this before setHomeChildModel, which also reads it to size the grid.
    m_tmplayer = gold;
    collectionView();
    applyLook();
}

void HomeChildTableViewCell::applyLook() {
    SectionRowParts::applyLook(*this, *m_background, *m_gridBackground, collectionView(),
                               *m_moreBtn, m_tmplayer);
}

void HomeChildTableViewCell::setMoreBtnHidden(bool hidden) {
    m_moreBtnHidden = hidden;
    m_moreBtn->setHidden(hidden);
}

void HomeChildTableViewCell::setSpaceHieght(double height) {
    m_bottomSpaceHeight = height;
    setNeedsLayout();
}

void HomeChildTableViewCell::setHomeChildModel(model::HomeChildCellModelPtr section) {
    CollectionView& grid = collectionView();
    // A reused row already holds its grid, so it is attached on the first fill and skipped on
    // later ones.
    if (grid.superview() != m_contentChildView.get())
        m_contentChildView->addSubview(m_collectionView);
    m_homeChildModel = section;
    // A null section is read as a default model, which spares the lines below a null test for each
    // value.
    const model::HomeChildCellModel empty;
    const model::HomeChildCellModel& m = section ? *section : empty;

    m_categoryTitleLabel->setText(m.title);
    // This title goes without an icon. With both values at 0 the next layout starts the title at x
    // = 12, where it otherwise starts at 12 + 20 + 6 = 38.
    if (m_categoryTitleLabel->text() == kGuessTitle) {
        m_leftImageWidth = 0;
        m_leftImageRightSpace = 0;
        m_categoryTitleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    }
    // Clearing the picture keeps a reused row from showing the icon of the section it held before.
    if (m.type_pic.isEmpty())
        m_leftImageView->setImage(QImage());
    else
        m_leftImageView->setImageWithURL(QUrl(m.type_pic));
    // Must precede reloadData, because the count and cell callbacks read this list.
    m_dataArray = m.dataArray;

    const double W = SectionRowParts::screenWidth();
    const SectionGeometry g = sectionGeometry(false, m_tmplayer, W);
    // The grid does not scroll, so its frame has to hold every line: an item height of 200 and 2
    // lines give 400. layoutSubviews later reads this height back to place what lies below.
    grid.setFrame(QRectF(g.gridX, 0, g.gridWidth, g.itemHeight * double(m.childCellLines)));
    grid.reloadData();
    setNeedsLayout();
}

void HomeChildTableViewCell::moreBtnClick() {
    // There is no fallback as there is for posters: without a delegate that answers, the tap does
    // nothing. The index path is the one last given to setIndexPath, so the host has to renew it
    // whenever it reuses the row.
    if (m_delegate && m_delegate->answersMoreBtnClick())
        m_delegate->homeChildTableCellMoreBtnClick(m_indexPath);
}

int HomeChildTableViewCell::numberOfItemsInSection(CollectionView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<CollectionViewCell>
HomeChildTableViewCell::cellForItemAtIndexPath(CollectionView& grid, IndexPath indexPath) {
    const model::MediaModelPtr* item = listItem(m_dataArray, indexPath.row);
    if (!item)
        return nullptr;
    auto cell = std::static_pointer_cast<HomeChildCollectionViewCell>(
        grid.dequeueReusableCell(HomeChildCollectionViewCell::kReuseIdentifier, indexPath));
    cell->setModel(*item);
    cell->setTmpLayer(m_tmplayer);
    return cell;
}

void HomeChildTableViewCell::didSelectItemAtIndexPath(CollectionView&, IndexPath indexPath) {
    // A delegate that answers gets the index path before the range test below, so it has to check
    // the row itself.
    if (m_delegate && m_delegate->answersMediaListCellClick()) {
        m_delegate->homeChildTableCellMediaListCellClick(indexPath);
        return;
    }
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= m_dataArray.size())
        return;
    // The temporary from lock() keeps the hosting screen alive until the call returns; if the
    // screen is gone or was not set, a null pointer is passed.
    VazAvaVud::defaultObj().enterMediaPalyerVcWithMediaModel(
        *m_dataArray[std::size_t(indexPath.row)], m_curVc.lock().get());
}

void HomeChildTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const QRectF b = bounds();
    m_background->setFrame(b);
    const double w = contentView().bounds().width();
    const double iconSize = 20;
    m_leftImageView->setFrame(
        QRectF(kSideInset, (kTitleBarHeight - iconSize) / 2, m_leftImageWidth, iconSize));
    const double titleX = kSideInset + m_leftImageWidth + m_leftImageRightSpace;
    // The max keeps the width from going negative on a very narrow row.
    m_categoryTitleLabel->setFrame(
        QRectF(titleX, 0, std::max(0.0, w - titleX - kMoreWidth - kSideInset), kTitleBarHeight));
    m_moreBtn->setFrame(QRectF(w - kMoreWidth - kSideInset + 6, 0, kMoreWidth, kTitleBarHeight));
    // Stacks the parts from the top: with a grid 400 high, the grid area covers 41 to 441 and the
    // ad view starts at 441. Before the grid exists the height counts as 0.
    const double gridHeight = m_collectionView ? m_collectionView->frame().height() : 0;
    m_contentChildView->setFrame(QRectF(0, kTitleBarHeight, w, gridHeight));
    if (m_collectionView)
        m_gridBackground->setFrame(m_collectionView->frame());
    m_adView->setFrame(QRectF(0, kTitleBarHeight + gridHeight, w, m_adViewHeight));
}
