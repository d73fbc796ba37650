// UserInfoIndexViewController: the page of one user (the signed-in user's own page or another
// user's): the header inside a three-column grid of the user's uploads, paged by 30, under a
// navigation bar that fades in once the header has scrolled away. Likes and follows change the
// header at once and come back when the request fails; unfollowing asks first with the sheet.
#pragma once

#include "app/QRXBaseViewController.h"
#include "kit/ui/CollectionView.h"
#include "model/MediaUserModel.h"
#include "user/FollowHandleView.h"
#include "user/UserInfoHeaderView.h"

#include <memory>
#include <set>
#include <vector>

namespace kit::ui {
class Label;
class LoadMoreFooter;
} // namespace kit::ui

class UserInfoIndexViewController : public QRXBaseViewController,
                                    public UserInfoHeaderDelegate,
                                    public FollowHandleDelegate,
                                    private kit::ui::CollectionViewDataSource,
                                    private kit::ui::CollectionViewDelegate {
public:
    UserInfoIndexViewController();
    ~UserInfoIndexViewController() override;
    QString className() const override { return QStringLiteral("UserInfoIndexViewController"); }

    // The shown user: at least its id and type until the first profile arrives.
    model::MediaUserModelPtr mediaUserModel() const { return m_mediaUserModel; }
    void setMediaUserModel(model::MediaUserModelPtr user) { m_mediaUserModel = std::move(user); }
    // "userId" and "userType" (screens that open the page by name).
    bool setRoutedValue(const QString& field, const QJsonValue& value) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void refreshMoreMediaData();
    void footerRefreshAction();
    void initUI();
    void cancelFollow();

    // The page number of the last page that arrived (1 until one has).
    unsigned long page() const { return m_page; }
    const std::vector<model::MediaModelPtr>& dataArray() const { return m_dataArray; }
    kit::ui::CollectionView& collectionView();
    UserInfoHeaderView& headerView();
    kit::ui::Label& noDataLabel();
    FollowHandleView& followHandle();
    kit::ui::LoadMoreFooter& footer() { return *m_footer; }
    bool hasProfile() const { return m_hasProfile; }

    // UserInfoHeaderDelegate
    void userInfoHeaderUserLeftBtnClick() override;
    void userInfoHeaderUserHeaderClick() override;
    void userInfoHeaderStarBtnClick() override {}
    void userInfoHeaderLookBtnClick() override;
    void userInfoHeaderFanBtnClick() override;
    void userInfoHeaderUserLookBtnClick(kit::ui::Button& button) override;
    void userInfoHeaderUserStarBtnClick(kit::ui::Button& button) override;
    // FollowHandleDelegate
    void followHandleCacnelFollowClick() override;

private:
    void requestPage(unsigned long pageNo);
    void onReply(const QJsonObject& reply, unsigned long pageNo);
    void fillHeader();
    void openLook(const QString& indexCate);
    void fadeNavBar();

    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void scrollViewDidScroll(kit::ui::ScrollView&) override;

    model::MediaUserModelPtr m_mediaUserModel;
    bool m_hasProfile = false;
    unsigned long m_page = 1;
    std::vector<model::MediaModelPtr> m_dataArray;
    std::set<QString> m_listed; // title ids in the grid
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<UserInfoHeaderView> m_headerView;
    std::shared_ptr<kit::ui::Label> m_noDataLabel;
    std::shared_ptr<FollowHandleView> m_followHandle;
    std::shared_ptr<kit::ui::LoadMoreFooter> m_footer;
    // A like or follow whose record id has not come back: its button takes no taps meanwhile.
    bool m_likePending = false;
    bool m_followPending = false;
    double m_barTarget = 0; // the alpha the bar is at or animating to
};
