// UserInfoCardStandIn: a plain user card the play screen lays over itself until the user centre's
// own card is available to it. It keeps the same operations the screen uses (the frame, the user,
// the profile, the failure state, closing): it shows "加载中…" until a profile or a failure
// arrives, then the user's name and counts or "加载失败"; a tap anywhere removes it.
#pragma once

#include "kit/ui/View.h"
#include "model/MediaUserModel.h"

#include <memory>

namespace kit::ui {
class Label;
class TapGestureRecognizer;
} // namespace kit::ui

class UserInfoCardStandIn : public kit::ui::View {
public:
    explicit UserInfoCardStandIn(const QRectF& frame);
    ~UserInfoCardStandIn() override;

    void setUser(const QString& userId, const QString& userType);
    QString userId() const { return m_userId; }
    QString userType() const { return m_userType; }

    void setMUserModel(model::MediaUserModelPtr profile);
    model::MediaUserModelPtr mUserModel() const { return m_mUserModel; }
    void requestFaild();
    bool failed() const { return m_failed; }
    void closeSelf();

    kit::ui::View& showSubView() { return *m_showSubView; }
    kit::ui::Label& userTitle() { return *m_userTitle; }
    kit::ui::Label& countsLabel() { return *m_counts; }

    void layoutSubviews() override;

private:
    QString m_userId, m_userType;
    model::MediaUserModelPtr m_mUserModel;
    bool m_failed = false;
    std::shared_ptr<kit::ui::View> m_showSubView;
    std::shared_ptr<kit::ui::Label> m_userTitle, m_counts;
    std::shared_ptr<kit::ui::TapGestureRecognizer> m_tap;
};
