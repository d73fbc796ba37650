// CommentDetailListTableViewCell: one comment row: the author's round avatar, name (red for
// members) with the member badge, the time and the text, decoded from its escaped form. A tap on
// the avatar or the name tells the delegate the author's user id; a tap elsewhere is the table's.
// The text sits at the screen width less 87 wide, 54 points from the top with 30 below it, the
// geometry CommentModel measures the row height with.
//
// Threads: main thread only.
#pragma once

#include "kit/ui/TableViewCell.h"
#include "player/CommentModel.h"

#include <QString>

#include <memory>
#include <vector>

namespace kit::ui {
class GestureRecognizer;
class ImageView;
class Label;
class TopLeftLabel;
} // namespace kit::ui

class CommentCellDelegate {
public:
    virtual ~CommentCellDelegate() = default;
    virtual void commentCellDidSelectWithUserId(const QString& /*userId*/) {}
};

class CommentDetailListTableViewCell : public kit::ui::TableViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("CommentDetailListTableViewCell");
    static constexpr double kAvatarSize = 36;
    static constexpr double kTextTop = 54;

    explicit CommentDetailListTableViewCell(const QString& reuseIdentifier = kReuseIdentifier);
    ~CommentDetailListTableViewCell() override;

    CommentModelPtr model() const { return m_model; }
    // Stores the comment and fills the row.
    void setModel(CommentModelPtr model);
    // Not owned; the owner clears it before it goes away.
    CommentCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(CommentCellDelegate* delegate) { m_delegate = delegate; }

    // The avatar or name tap.
    void tapGesture();

    kit::ui::ImageView& headerImageView() const { return *m_headerImageView; }
    kit::ui::Label& userNameTitleLabel() const { return *m_userNameTitleLabel; }
    kit::ui::ImageView& vipImageView() const { return *m_vipImageView; }
    kit::ui::Label& commentTimeLabel() const { return *m_commentTimeLabel; }
    kit::ui::TopLeftLabel& commentContentLabel() const { return *m_commentContentLabel; }

    void layoutSubviews() override;

private:
    CommentModelPtr m_model;
    CommentCellDelegate* m_delegate = nullptr;
    std::shared_ptr<kit::ui::ImageView> m_headerImageView;
    std::shared_ptr<kit::ui::Label> m_userNameTitleLabel;
    std::shared_ptr<kit::ui::ImageView> m_vipImageView;
    std::shared_ptr<kit::ui::Label> m_commentTimeLabel;
    std::shared_ptr<kit::ui::TopLeftLabel> m_commentContentLabel;
    std::vector<std::shared_ptr<kit::ui::GestureRecognizer>> m_taps;
};
