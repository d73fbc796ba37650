// UserUploadViewController: "我的上传": the signed-in user's uploads as a three-column grid,
// paged by 30 under the "上传视频" header, with a floating upload button that slides down the
// application panel.
#pragma once

#include "app/QRXBaseViewController.h"
#include "kit/ui/CollectionView.h"
#include "model/MediaUserModel.h"

#include <memory>
#include <vector>

namespace kit::ui {
class Button;
class Label;
class LoadMoreFooter;
} // namespace kit::ui

class UploadApplyUIview;

class UserUploadViewController : public QRXBaseViewController,
                                 private kit::ui::CollectionViewDataSource,
                                 private kit::ui::CollectionViewDelegate {
public:
    ~UserUploadViewController() override;
    QString className() const override { return QStringLiteral("UserUploadViewController"); }

    void viewDidLoad() override;
    void refreshMoreMediaData();
    void footerRefreshAction();
    void initUI();
    void uploadBtnClick();

    // The page number of the last page that arrived (1 until one has).
    unsigned long page() const { return m_page; }
    const std::vector<model::MediaModelPtr>& dataArray() const { return m_dataArray; }
    model::MediaUserModelPtr mediaUserModel() const { return m_mediaUserModel; }
    kit::ui::CollectionView& collectionView();
    kit::ui::View& headerView();
    kit::ui::Button& uploadBtn();
    kit::ui::Label& noDataLabel();
    kit::ui::LoadMoreFooter& footer() { return *m_footer; }
    // The panel the last tap of the upload button made (nullptr before one).
    std::shared_ptr<UploadApplyUIview> applyView() const { return m_applyView.lock(); }

private:
    void requestPage(unsigned long pageNo);
    void onReply(const QJsonObject& reply, unsigned long pageNo);

    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;

    unsigned long m_page = 1;
    std::vector<model::MediaModelPtr> m_dataArray;
    model::MediaUserModelPtr m_mediaUserModel;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<kit::ui::View> m_headerView;
    std::shared_ptr<kit::ui::Button> m_uploadBtn;
    std::shared_ptr<kit::ui::Label> m_noDataLabel;
    std::shared_ptr<kit::ui::LoadMoreFooter> m_footer;
    std::weak_ptr<UploadApplyUIview> m_applyView;
};
