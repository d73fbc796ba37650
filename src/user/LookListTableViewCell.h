// LookListTableViewCell: one row of the follows and fans lists: avatar, name and, in the
// signed-in user's own follows list only, a follow button that unfollows through the sheet and
// follows again. A follow waiting for its record id takes no taps, so an unfollow never goes out
// without the id.
#pragma once

#include "kit/ui/TableViewCell.h"
#include "user/FollowHandleView.h"
#include "user/FollowModel.h"

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

class LookListTableViewCell : public kit::ui::TableViewCell, public FollowHandleDelegate {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("LookListTableViewCell");
    explicit LookListTableViewCell(const QString& reuseIdentifier = kReuseIdentifier);

    FollowModelPtr model() const { return m_model; }
    void setModel(FollowModelPtr model);
    bool isFansCell() const { return m_isFansCell; }
    void setIsFansCell(bool fans);
    bool isOtherList() const { return m_isOtherList; }
    void setIsOtherList(bool other);
    void lookBtnClick();
    void followHandleCacnelFollowClick() override;

    kit::ui::ImageView& headerImage() { return *m_headerImage; }
    kit::ui::Label& userTitle() { return *m_userTitle; }
    kit::ui::Button& lookBtn() { return *m_lookBtn; }
    FollowHandleView* followHandle() const { return m_followHandle.get(); }

    void layoutSubviews() override;

private:
    void updateButton();

    FollowModelPtr m_model;
    bool m_isFansCell = false;
    bool m_isOtherList = false;
    FollowModelPtr m_pending; // the record whose follow waits for its id
    std::shared_ptr<kit::ui::ImageView> m_headerImage;
    std::shared_ptr<kit::ui::Label> m_userTitle;
    std::shared_ptr<kit::ui::Button> m_lookBtn;
    std::shared_ptr<FollowHandleView> m_followHandle;
};
