// UserCenterHeaderView: the head of the "我的" tab: the avatar (with a camera badge that changes
// it), the name, the counts of follows, favourites and uploads, the settings and messages
// buttons, and the user-centre advertising strip (54 points high while advertising is on, else
// 0). It reads the current user and the advertising from the application core on every refresh.
#pragma once

#include "kit/core/WeakReference.h"
#include "kit/ui/View.h"

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

class UserCenterHeaderDelegate : public kit::WeaklyReferable {
public:
    virtual ~UserCenterHeaderDelegate() = default;
    virtual void userCenterHeaderHeaderImageClick() {}
    virtual void userCenterHeaderSysMsgBtnClick() {}
    virtual void userCenterHeaderSetBtnClick() {}
    virtual void userCenterHeaderLookBtnClick() {}
    virtual void userCenterHeadercolBtnClick() {}
    virtual void userCenterHeaderUploadkBtnClick() {}
    // The camera badge on the avatar.
    virtual void userCenterHeaderChangeImageClick() {}
};

class UserCenterHeaderView : public kit::ui::View {
public:
    explicit UserCenterHeaderView(const QRectF& frame);

    UserCenterHeaderDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(UserCenterHeaderDelegate* delegate) { m_delegate = delegate; }

    void initUI();
    void reloadData();

    // Control actions.
    void userHeaderBtnClick();
    void sysMsgBtnClick();
    void messageBtnClick();
    void lookBtnClick();
    void colBtnClick();
    void uploadBtnClick();
    void changeImageBtnClick();
    void adClick();

    kit::ui::View& userInfoSubView() { return *m_userInfoSubView; }
    kit::ui::Button& userHeaderImageBtn() { return *m_userHeaderImageBtn; }
    kit::ui::Button& changeImageBtn() { return *m_changeImageBtn; }
    kit::ui::Label& userNameLabel() { return *m_userNameLabel; }
    kit::ui::Label& lookCount() { return *m_lookCount; }
    kit::ui::Label& coltCount() { return *m_coltCount; }
    kit::ui::Label& uploadCount() { return *m_uploadCount; }
    kit::ui::Label& lookText() { return *m_lookText; }
    kit::ui::Label& colctText() { return *m_colctText; }
    kit::ui::Label& uploadText() { return *m_uploadText; }
    kit::ui::Label& messageText() { return *m_messageText; }
    kit::ui::Button& messageBtn() { return *m_messageBtn; }
    kit::ui::Button& setBtn() { return *m_setBtn; }
    kit::ui::Button& lookBtn() { return *m_lookBtn; }
    kit::ui::Button& colBtn() { return *m_colBtn; }
    kit::ui::Button& uploadBtn() { return *m_uploadBtn; }
    kit::ui::ImageView& adImageView() { return *m_adImageView; }
    double adHeightConst() const { return m_adHeight; }

    void layoutSubviews() override;

private:
    std::shared_ptr<kit::ui::Button> countButton(std::shared_ptr<kit::ui::Label>& count,
                                                 std::shared_ptr<kit::ui::Label>& caption,
                                                 const QString& text);
    void showAdPicture(const QString& url);

    kit::WeakReference<UserCenterHeaderDelegate> m_delegate;
    std::shared_ptr<kit::ui::View> m_userInfoSubView;
    std::shared_ptr<kit::ui::Button> m_userHeaderImageBtn;
    std::shared_ptr<kit::ui::Button> m_changeImageBtn;
    std::shared_ptr<kit::ui::Label> m_userNameLabel;
    std::shared_ptr<kit::ui::View> m_countsView;
    std::shared_ptr<kit::ui::Label> m_lookCount;
    std::shared_ptr<kit::ui::Label> m_coltCount;
    std::shared_ptr<kit::ui::Label> m_uploadCount;
    std::shared_ptr<kit::ui::Label> m_lookText;
    std::shared_ptr<kit::ui::Label> m_colctText;
    std::shared_ptr<kit::ui::Label> m_uploadText;
    std::shared_ptr<kit::ui::Label> m_messageText;
    std::shared_ptr<kit::ui::Button> m_messageBtn;
    std::shared_ptr<kit::ui::Button> m_setBtn;
    std::shared_ptr<kit::ui::Button> m_lookBtn;
    std::shared_ptr<kit::ui::Button> m_colBtn;
    std::shared_ptr<kit::ui::Button> m_uploadBtn;
    std::shared_ptr<kit::ui::ImageView> m_adImageView;
    double m_adHeight = 0;
    QString m_adUrl; // the picture shown, so a refresh does not fetch it again
};
