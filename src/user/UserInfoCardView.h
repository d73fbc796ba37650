// UserInfoCardView: the short profile card the play screen lays over itself for a comment's
// author or a title's uploader. It shows a loading animation until the play screen hands it a
// profile (setMUserModel) or the failure (requestFaild); a failure offers a retry. Its follow,
// like and more buttons and a tap on its panel open the user's page (pushed on the screen on
// top) and remove the card at once; the backdrop and the close button slide it away.
#pragma once

#include "kit/ui/CollectionView.h"
#include "model/MediaUserModel.h"

#include <memory>
#include <vector>

namespace kit::ui {
class Button;
class GestureRecognizerDelegate;
class ImageView;
class Label;
} // namespace kit::ui

class UserInfoCardView : public kit::ui::View,
                         private kit::ui::CollectionViewDataSource,
                         private kit::ui::CollectionViewDelegate {
public:
    explicit UserInfoCardView(const QRectF& frame);
    ~UserInfoCardView() override;

    // The user the card was opened for, which the retry asks for again.
    void setUser(const QString& userId, const QString& userType);
    QString userId() const { return m_userId; }
    QString userType() const { return m_userType; }

    // The first request for the profile, as the play screen sends it: a profile fills the card,
    // a transport failure shows the failure view. Replies after the card left change nothing.
    void requestProfile();
    void setMUserModel(model::MediaUserModelPtr profile);
    model::MediaUserModelPtr mUserModel() const { return m_mUserModel; }
    void requestFaild();

    void tapGesture();  // the retry
    void tap3Gesture(); // a tap on the panel
    void moreBtnClick();
    void lookBtnClick();
    void starBtnClick();
    void closeSelf();

    kit::ui::View& showSubView() { return *m_showSubView; }
    kit::ui::ImageView& userHeader() { return *m_userHeader; }
    kit::ui::Label& userTitle() { return *m_userTitle; }
    kit::ui::Label& starCount() { return *m_starCount; }
    kit::ui::Label& lookCount() { return *m_lookCount; }
    kit::ui::Label& funCount() { return *m_funCount; }
    kit::ui::Label& totalUploadMedias() { return *m_totalUploadMedias; }
    kit::ui::View& lookSubView() { return *m_lookSubView; }
    double lookSubViewHeight() const { return m_lookSubViewHeight; }
    kit::ui::Button& lookBtn() { return *m_lookBtn; }
    kit::ui::Button& starBtn() { return *m_starBtn; }
    kit::ui::View& mediaSubView() { return *m_mediaSubView; }
    kit::ui::ImageView& noDataView() { return *m_noDataView; }
    kit::ui::Label& noDataLabel() { return *m_noDataLabel; }
    kit::ui::ImageView& loadingView() { return *m_loadingView; }
    kit::ui::Button& moreBtn() { return *m_moreBtn; }
    kit::ui::Button& closeBtn() { return *m_closeBtn; }
    kit::ui::Label& noMediaData() { return *m_noMediaData; }
    kit::ui::CollectionView& collectionView();
    const std::vector<model::MediaModelPtr>& dataArray() const { return m_dataArray; }

    void layoutSubviews() override;
    // On a screen and not on its way out.
    bool isShowing() const { return superview() && !m_leaving; }

private:
    void openUserPage();

    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;

    bool m_leaving = false;
    QString m_userId;
    QString m_userType;
    model::MediaUserModelPtr m_mUserModel;
    std::vector<model::MediaModelPtr> m_dataArray;
    std::shared_ptr<kit::ui::View> m_showSubView;
    std::shared_ptr<kit::ui::ImageView> m_userHeader;
    std::shared_ptr<kit::ui::Label> m_userTitle;
    std::shared_ptr<kit::ui::Label> m_starCount, m_lookCount, m_funCount;
    std::shared_ptr<kit::ui::Label> m_starText, m_lookText, m_funText;
    std::shared_ptr<kit::ui::Label> m_totalUploadMedias;
    std::shared_ptr<kit::ui::View> m_lookSubView;
    double m_lookSubViewHeight = 44;
    std::shared_ptr<kit::ui::Button> m_lookBtn, m_starBtn;
    std::shared_ptr<kit::ui::View> m_mediaSubView;
    std::shared_ptr<kit::ui::ImageView> m_noDataView;
    std::shared_ptr<kit::ui::Label> m_noDataLabel;
    std::shared_ptr<kit::ui::ImageView> m_loadingView;
    std::shared_ptr<kit::ui::Button> m_moreBtn;
    std::shared_ptr<kit::ui::Button> m_closeBtn;
    std::shared_ptr<kit::ui::Label> m_noMediaData;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<kit::ui::GestureRecognizerDelegate> m_backdropGuard;
    std::shared_ptr<kit::ui::GestureRecognizerDelegate> m_panelGuard;
};
