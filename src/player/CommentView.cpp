// CommentView: see CommentView.h.
#include "player/CommentView.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "util/ListItem.h"

namespace {
constexpr QSizeF kPictureSize{150, 110};
} // namespace

// The frame is saved in the initialiser list because the tableView() call in the body sizes the
// table from it. The picture is added after the container that holds the table, as its sibling, so
// hiding the table doesn't hide the picture.
CommentView::CommentView(const QRectF& frame) : kit::ui::View(frame), m_selfframe(frame) {
    setBackgroundColor(Qt::white);
    m_contentInfoView = std::make_shared<kit::ui::View>();
    addSubview(m_contentInfoView);
    m_noCommentImageView = std::make_shared<kit::ui::ImageView>();
    m_noCommentImageView->setImageNamed(QStringLiteral("pic_no_comment"));
    m_noCommentImageView->setContentMode(kit::ui::ContentMode::ScaleAspectFit);
    addSubview(m_noCommentImageView);
    m_contentInfoView->addSubview(tableView().sharedFromThis());
}

// The table and its cells are shared objects that another holder may keep alive longer than this
// view, so their plain pointers back to it are cleared here. m_tableView is tested directly
// because tableView() would create a table just to tear it down.
CommentView::~CommentView() {
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
        for (const auto& cell : m_tableView->visibleCells())
            static_cast<CommentDetailListTableViewCell&>(*cell).setDelegate(nullptr);
    }
}

kit::ui::TableView& CommentView::tableView() {
    if (!m_tableView) {
        // The height comes from the construction frame, not the current bounds: 600 gives 548, and
        // anything under 52 gives 0. layoutSubviews() doesn't resize the table, so a later change
        // of the view's size leaves it as made.
        m_tableView = std::make_shared<kit::ui::TableView>(
            QRectF(0, 0, kit::ui::Screen::mainBounds().width(),
                   std::max(0.0, m_selfframe.height() - kTableBottom)));
        m_tableView->setDataSource(this);
        m_tableView->setDelegate(this);
        m_tableView->setScrollEnabled(false);
        // The casts to CommentDetailListTableViewCell in this class rely on this being the one
        // cell class registered.
        m_tableView->registerClass<CommentDetailListTableViewCell>(
            CommentDetailListTableViewCell::kReuseIdentifier);
        m_tableView->setRowHeight(kEstimatedRowHeight);
        m_tableView->setTableFooterView(std::make_shared<kit::ui::View>());
        m_tableView->setSeparatorStyle(kit::ui::TableViewSeparatorStyle::None);
    }
    return *m_tableView;
}

// The list is stored first because the reload reads its row count and heights back from
// m_commentList through the data source and delegate methods.
void CommentView::setCommentList(std::vector<CommentModelPtr> list) {
    m_commentList = std::move(list);
    tableView().setHidden(m_commentList.empty());
    m_noCommentImageView->setHidden(!m_commentList.empty());
    tableView().reloadData();
}

void CommentView::layoutSubviews() {
    kit::ui::View::layoutSubviews();
    const QSizeF size = bounds().size();
    m_contentInfoView->setFrame(QRectF(QPointF(0, 0), size));
    // Centres the picture: in a 375 by 600 view its origin is (112.5, 245). In a view smaller than
    // the picture the origin turns negative and it overhangs both sides equally.
    m_noCommentImageView->setFrame(QRectF((size.width() - kPictureSize.width()) / 2,
                                          (size.height() - kPictureSize.height()) / 2,
                                          kPictureSize.width(), kPictureSize.height()));
}

int CommentView::numberOfRowsInSection(kit::ui::TableView&, int) {
    return int(m_commentList.size());
}

std::shared_ptr<kit::ui::TableViewCell>
CommentView::cellForRowAtIndexPath(kit::ui::TableView& table, kit::ui::IndexPath ip) {
    auto cell = std::static_pointer_cast<CommentDetailListTableViewCell>(
        table.dequeueReusableCell(CommentDetailListTableViewCell::kReuseIdentifier, ip));
    cell->setSelectionStyle(kit::ui::TableViewCellSelectionStyle::None);
    if (const CommentModelPtr* item = listItem(m_commentList, ip.row)) {
        cell->setModel(*item);
        // Set on each pass, since a dequeued cell may be new or reused.
        cell->setDelegate(this);
    }
    return cell;
}

// A row outside the list, or one whose entry is null, falls back to 132 instead of being
// dereferenced.
std::optional<double> CommentView::heightForRowAtIndexPath(kit::ui::TableView&,
                                                           kit::ui::IndexPath ip) {
    // The kit's table has no self-sizing rows: each comment carries its measured row height.
    if (ip.row < 0 || ip.row >= int(m_commentList.size()) || !m_commentList[ip.row])
        return kEstimatedRowHeight;
    return m_commentList[ip.row]->textHeight;
}

// Last step of a tap's path from the cell to this view's delegate; with no delegate set the tap is
// dropped.
void CommentView::commentCellDidSelectWithUserId(const QString& userId) {
    if (m_delegate)
        m_delegate->commentViewDidSelectWithUserId(userId);
}
