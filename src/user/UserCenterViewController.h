// UserCenterViewController: the root of the "我的" tab: the header (avatar, name, counts,
// settings, messages, advertising strip) inside a grid of nine items and a version footer. It
// signs the device in when it loads and asks for the profile and the advertising each time it
// appears; the advertising switch changes the grid's top inset and the header's height without
// reloading the grid. The camera badge on the avatar picks, uploads and sets a new avatar.
#pragma once

#include "app/QRXBaseViewController.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/ImagePickerController.h"
#include "user/UserCenterHeaderView.h"

#include <QJsonArray>

#include <memory>

class UserCenterViewController : public QRXBaseViewController,
                                 public UserCenterHeaderDelegate,
                                 public kit::ui::ImagePickerControllerDelegate,
                                 private kit::ui::CollectionViewDataSource,
                                 private kit::ui::CollectionViewDelegate {
public:
    // The pull-down limit and the header's heights with and without advertising.
    static constexpr double kMaxPull = 241;
    static constexpr double kHeaderWithAd = 241;
    static constexpr double kHeaderWithoutAd = 187;

    ~UserCenterViewController() override;
    QString className() const override { return QStringLiteral("UserCenterViewController"); }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void initData();
    void updatePersonView();
    void userCenterAdUpdate();
    void feedBackAction();
    void chnageHeaderImageAction();
    // Opens what the grid item titled `title` leads to; an unknown title does nothing.
    void selectItemWithTitle(const QString& title);

    const QJsonArray& dataArray() const { return m_dataArray; }
    kit::ui::CollectionView& collectionView();
    UserCenterHeaderView& headerView();
    kit::ui::ImagePickerController* imagePickVc() const { return m_imagePickVc.get(); }
    kit::ui::View& subView() { return *m_subView; }

    // UserCenterHeaderDelegate
    void userCenterHeaderHeaderImageClick() override;
    void userCenterHeaderSysMsgBtnClick() override;
    void userCenterHeaderSetBtnClick() override;
    void userCenterHeaderLookBtnClick() override;
    void userCenterHeadercolBtnClick() override;
    void userCenterHeaderUploadkBtnClick() override;
    void userCenterHeaderChangeImageClick() override { chnageHeaderImageAction(); }

    // ImagePickerControllerDelegate
    void didFinishPickingMediaWithInfo(kit::ui::ImagePickerController& picker,
                                       const kit::ui::ImagePickerInfo& info) override;
    bool imagePickerControllerDidCancel(kit::ui::ImagePickerController& picker) override;

private:
    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    std::shared_ptr<kit::ui::CollectionReusableView>
    viewForSupplementaryElementOfKind(kit::ui::CollectionView&, const QString& kind,
                                      kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void scrollViewDidScroll(kit::ui::ScrollView&) override;

    // Pushes `screen` with the tab bar hidden; nothing when it is missing.
    void push(const std::shared_ptr<QRXBaseViewController>& screen);
    void uploadHeaderPicture(const QString& path);
    void applyHeaderHeight();

    kit::Observations m_observations{this};
    QJsonArray m_dataArray;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<UserCenterHeaderView> m_headerView;
    std::shared_ptr<kit::ui::ImagePickerController> m_imagePickVc;
    std::shared_ptr<kit::ui::View> m_subView;
};
