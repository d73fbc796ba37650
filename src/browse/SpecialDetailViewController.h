// SpecialDetailViewController: one topic: its header above a three-column poster grid of at most
// its first 30 titles. The navigation bar starts transparent and fades in once the grid scrolls
// past its first rows, out again at the top. Openers set the title and `dataDic` ("type", "pid",
// "tag") before the view loads.
#pragma once

#include "app/QRXBaseViewController.h"
#include "browse/SpecailDetailHeaderView.h"
#include "kit/ui/CollectionView.h"
#include "model/MediaModel.h"
#include "model/SpecialModel.h"

#include <QJsonObject>

#include <memory>
#include <vector>

namespace kit {
struct HttpError;
}

class SpecialDetailViewController : public QRXBaseViewController,
                                    public SpecailDetailHeaderDelegate,
                                    public kit::ui::CollectionViewDataSource,
                                    public kit::ui::CollectionViewDelegate {
public:
    static constexpr double kFadeOffset = 44;
    static constexpr double kFadeDuration = 0.5;

    SpecialDetailViewController();
    ~SpecialDetailViewController() override;

    QString className() const override { return QStringLiteral("SpecialDetailViewController"); }

    QJsonObject dataDic() const { return m_dataDic; }
    void setDataDic(const QJsonObject& dic) { m_dataDic = dic; }
    const std::vector<model::MediaModelPtr>& dataArray() const { return m_dataArray; }
    model::SpecialModel& specailModel();
    SpecailDetailHeaderView& detailHeaderView();
    kit::ui::CollectionView& collectionView();
    kit::ui::View& listContentSubview() { return *m_listContentSubview; }

    void getData();

    bool setRoutedValue(const QString& field, const QJsonValue& value) override;
    void viewDidLoad() override;
    void refreshBtnClick() override;
    void SpecailDetailHeaderViewLeftBtnClick() override;

    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void scrollViewDidScroll(kit::ui::ScrollView&) override;

private:
    void onReply(const QJsonObject& reply);
    void onFailure(const kit::HttpError& error);
    void fadeNavBar(double alpha);

    QJsonObject m_dataDic;
    std::vector<model::MediaModelPtr> m_dataArray;
    model::SpecialModelPtr m_specailModel;
    std::shared_ptr<SpecailDetailHeaderView> m_detailHeaderView;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<kit::ui::View> m_listContentSubview;
    double m_navTarget = 0;
};
