// CommentView: a self-contained comment list with an empty state: a table of comment rows, or,
// when the list is empty, only the empty-state picture. The table is made on first access, the
// view's width by its height less 52, and does not scroll. Avatar and name taps in its rows go
// on to the view's own delegate.
//
// Threads: main thread only.
#pragma once

#include "kit/ui/TableView.h"
#include "player/CommentDetailListTableViewCell.h"
#include "player/CommentModel.h"

#include <memory>
#include <vector>

namespace kit::ui {
class ImageView;
} // namespace kit::ui

class CommentViewDelegate {
public:
    virtual ~CommentViewDelegate() = default;
    virtual void commentViewDidSelectWithUserId(const QString& /*userId*/) {}
};

class CommentView : public kit::ui::View,
                    private kit::ui::TableViewDataSource,
                    private kit::ui::TableViewDelegate,
                    private CommentCellDelegate {
public:
    static constexpr double kTableBottom = 52; // the view's height the table leaves free
    static constexpr double kEstimatedRowHeight = 132;

    explicit CommentView(const QRectF& frame);
    ~CommentView() override;

    const std::vector<CommentModelPtr>& commentList() const { return m_commentList; }
    // Stores the list, shows the table or the empty-state picture, and reloads.
    void setCommentList(std::vector<CommentModelPtr> list);
    // Not owned; the owner clears it before it goes away.
    void setDelegate(CommentViewDelegate* delegate) { m_delegate = delegate; }

    kit::ui::TableView& tableView();
    kit::ui::View& contentInfoView() const { return *m_contentInfoView; }
    kit::ui::ImageView& noCommentImageView() const { return *m_noCommentImageView; }
    QRectF selfframe() const { return m_selfframe; }

    void layoutSubviews() override;

private:
    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView& table,
                                                                  kit::ui::IndexPath ip) override;
    std::optional<double> heightForRowAtIndexPath(kit::ui::TableView&,
                                                  kit::ui::IndexPath ip) override;
    void commentCellDidSelectWithUserId(const QString& userId) override;

    std::vector<CommentModelPtr> m_commentList;
    CommentViewDelegate* m_delegate = nullptr;
    QRectF m_selfframe;
    std::shared_ptr<kit::ui::View> m_contentInfoView;
    std::shared_ptr<kit::ui::ImageView> m_noCommentImageView;
    std::shared_ptr<kit::ui::TableView> m_tableView;
};
