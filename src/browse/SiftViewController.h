// SiftViewController: the filter screen. The titles of one home column narrowed by the condition
// rows above, in a three-column poster grid that loads 30 titles at a time. Openers set `pid` (and,
// from a section's "更多", `areaTitle` and `areaValue`) before the view loads.
#pragma once

#include "app/QRXBaseViewController.h"
#include "browse/SiftCustomView.h"
#include "browse/SiftModel.h"
#include "kit/ui/CollectionView.h"
#include "model/MediaModel.h"

#include <memory>
#include <vector>

namespace kit {
struct HttpError;
}
namespace kit::ui {
class LoadMoreFooter;
}

class SiftViewController : public QRXBaseViewController,
                           public SiftCustomDelegate,
                           public kit::ui::CollectionViewDataSource,
                           public kit::ui::CollectionViewDelegate {
public:
    SiftViewController();
    ~SiftViewController() override;

    QString className() const override { return QStringLiteral("SiftViewController"); }

    QString pid() const { return m_pid; }
    void setPid(const QString& pid) { m_pid = pid; }
    QString areaTitle() const { return m_areaTitle; }
    void setAreaTitle(const QString& title) { m_areaTitle = title; }
    QString areaValue() const { return m_areaValue; }
    void setAreaValue(const QString& value) { m_areaValue = value; }

    qint64 curPage() const { return m_curPage; }
    const std::vector<model::MediaModelPtr>& dataArray() const { return m_dataArray; }
    SiftConditionModel& conditionModel() { return m_conditionModel; }
    SiftCustomView& siftView();
    kit::ui::CollectionView& collectionView();
    kit::ui::LoadMoreFooter& footer() { return *m_footer; }
    kit::ui::View& topView() { return *m_topView; }
    kit::ui::View& contentView() { return *m_contentView; }

    void getSiftDataWithConditionModel(const SiftConditionModel& model);
    void footerRefreshAction();
    void SiftCustomSeletedModel(const SiftModelPtr& model) override;

    bool setRoutedValue(const QString& field, const QJsonValue& value) override;
    void viewDidLoad() override;
    void rightBtnClick(kit::ui::Button&) override;

    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;

private:
    void onReply(const QJsonObject& reply, quint64 generation, bool loadMore);
    void onFailure(quint64 generation, bool loadMore);
    // A load-more that brought nothing: the next pull asks for the same page again.
    void takePageBack();

    QString m_pid;
    QString m_areaTitle;
    QString m_areaValue;
    qint64 m_curPage = 1;
    std::vector<model::MediaModelPtr> m_dataArray;
    SiftConditionModel m_conditionModel;
    // Counts condition sets; replies to requests of an older set are dropped.
    quint64 m_generation = 0;
    bool m_pending = false;
    std::shared_ptr<SiftCustomView> m_siftView;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<kit::ui::LoadMoreFooter> m_footer;
    std::shared_ptr<kit::ui::View> m_topView;
    std::shared_ptr<kit::ui::View> m_contentView;
};
