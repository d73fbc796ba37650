// CollectListViewController: "我的收藏", the user's favourites in five tabs ("电影", "电视剧",
// "综艺", "动漫", "专题"), each a media list screen of the favourites kind in a paged container
// under a segmented title bar. One request fetches every favourite; the records are split by the
// reply's keys ("1"–"4" titles, "5" topics; other keys are kept but shown in no tab). The edit
// button in the bar follows the tab on show and is forwarded to it.
#pragma once

#include "app/QRXBaseViewController.h"
#include "user/CollectListDelegate.h"

#include <QJsonObject>

#include <map>
#include <memory>
#include <vector>

namespace kit::ui {
class PageContentView;
class SegmentTitleBar;
} // namespace kit::ui
class MediaListViewController;

class CollectListViewController : public QRXBaseViewController, public CollectListDelegate {
public:
    static constexpr int kTabCount = 5;
    static constexpr double kSegmentHeight = 39;

    CollectListViewController();
    ~CollectListViewController() override;

    QString className() const override { return QStringLiteral("CollectListViewController"); }

    const std::vector<std::shared_ptr<MediaListViewController>>& childAr() const {
        return m_childAr;
    }
    unsigned curSelectIndex() const { return m_curSelectIndex; }
    // The records by reply key, as last received or as a deletion left them.
    const std::map<QString, CollectListRecords>& dataDic() const { return m_dataDic; }
    kit::ui::SegmentTitleBar* segmentView() const { return m_segmentView.get(); }
    kit::ui::PageContentView* pageContentView() const { return m_pageContentView.get(); }

    // Splits a reply's "data" by key and hands every tab its records.
    void setDataDic(const QJsonObject& data);
    // Shows tab `index`: it leaves edit mode and the button follows its records.
    void seletedWithIndex(unsigned index);
    void clickRightBtnWithArray(const CollectListRecords& records, unsigned cltType);
    void clickRightBtnWithArray(const CollectListRecords& records);

    void rightBtnClick(kit::ui::Button& button) override;
    void refreshBtnClick() override;
    void collectListCltDataArrayDidChangeWithArray(const CollectListRecords& records,
                                                   unsigned cltType) override;

    void viewDidLoad() override;

protected:
    std::vector<kit::ui::ViewController*> childrenForAppearance() const override;

private:
    void requestFavourites();
    static QString keyOf(unsigned index) { return QString::number(index + 1); }
    CollectListRecords recordsOf(unsigned index) const;

    std::shared_ptr<kit::ui::PageContentView> m_pageContentView;
    std::shared_ptr<kit::ui::SegmentTitleBar> m_segmentView;
    std::map<QString, CollectListRecords> m_dataDic;
    std::vector<std::shared_ptr<MediaListViewController>> m_childAr;
    unsigned m_curSelectIndex = 0;
};
