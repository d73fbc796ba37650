// UserInfoHeaderView: the head of a user page: avatar, name, the likes, follows and fans counts,
// the number of uploads and, for another user, the follow block with the follow and like buttons.
// It forwards its controls to its delegate; the follows and fans counts and the two buttons only
// once it shows a profile. The follow and like buttons stay disabled until then.
#pragma once

#include "kit/core/WeakReference.h"
#include "kit/ui/View.h"
#include "model/MediaUserModel.h"

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

class UserInfoHeaderDelegate : public kit::WeaklyReferable {
public:
    virtual ~UserInfoHeaderDelegate() = default;
    virtual void userInfoHeaderUserLeftBtnClick() {}
    virtual void userInfoHeaderUserHeaderClick() {}
    virtual void userInfoHeaderStarBtnClick() {}
    virtual void userInfoHeaderLookBtnClick() {}
    virtual void userInfoHeaderFanBtnClick() {}
    virtual void userInfoHeaderUserLookBtnClick(kit::ui::Button&) {}
    virtual void userInfoHeaderUserStarBtnClick(kit::ui::Button&) {}
};

class UserInfoHeaderView : public kit::ui::View {
public:
    static constexpr double kHeight = 328;
    static constexpr double kLookSubViewHeight = 58;

    explicit UserInfoHeaderView(const QRectF& frame);

    void setMediaUserModel(model::MediaUserModelPtr profile);
    model::MediaUserModelPtr mediaUserModel() const { return m_mediaUserModel; }
    void userCancelFollow();

    UserInfoHeaderDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(UserInfoHeaderDelegate* delegate) { m_delegate = delegate; }

    // The header's controls' actions.
    void leftBtnClick();
    void tapGesture();
    void starBtnClick();
    void lookBtnClick();
    void fanBtnClick();
    void userLookBtnClick();
    void userStarBtnClick();

    kit::ui::ImageView& userHeader() { return *m_userHeader; }
    kit::ui::Label& userTitle() { return *m_userTitle; }
    kit::ui::Label& starCount() { return *m_starCount; }
    kit::ui::Label& lookCount() { return *m_lookCount; }
    kit::ui::Label& funCount() { return *m_funCount; }
    kit::ui::Button& starCountBtn() { return *m_starCountBtn; }
    kit::ui::Button& lookCountBtn() { return *m_lookCountBtn; }
    kit::ui::Button& funCountBtn() { return *m_funCountBtn; }
    kit::ui::View& lookSubView() { return *m_lookSubView; }
    double lookSubViewHeight() const { return m_lookSubViewHeight; }
    kit::ui::Button& lookBtn() { return *m_lookBtn; }
    kit::ui::Button& starBtn() { return *m_starBtn; }
    kit::ui::Label& totalMediaCountLabel() { return *m_totalMediaCountLabel; }
    kit::ui::Button& backBtn() { return *m_backBtn; }

    void layoutSubviews() override;

private:
    std::shared_ptr<kit::ui::Button> countButton(std::shared_ptr<kit::ui::Label>& count,
                                                 std::shared_ptr<kit::ui::Label>& caption,
                                                 const QString& text);

    kit::WeakReference<UserInfoHeaderDelegate> m_delegate;
    model::MediaUserModelPtr m_mediaUserModel;
    std::shared_ptr<kit::ui::ImageView> m_background;
    std::shared_ptr<kit::ui::Button> m_backBtn;
    std::shared_ptr<kit::ui::ImageView> m_userHeader;
    std::shared_ptr<kit::ui::Label> m_userTitle;
    std::shared_ptr<kit::ui::Label> m_starCount, m_lookCount, m_funCount;
    std::shared_ptr<kit::ui::Label> m_starText, m_lookText, m_funText;
    std::shared_ptr<kit::ui::Button> m_starCountBtn, m_lookCountBtn, m_funCountBtn;
    std::shared_ptr<kit::ui::View> m_lookSubView;
    double m_lookSubViewHeight = 0;
    std::shared_ptr<kit::ui::Button> m_lookBtn;
    std::shared_ptr<kit::ui::Button> m_starBtn;
    std::shared_ptr<kit::ui::Label> m_totalMediaCountLabel;
    std::shared_ptr<kit::ui::View> m_bottomCap;
};
