// HomeViewController: the root screen of the first tab. The catalogue's columns as a segmented
// title bar over a paged row of category pages; the first-launch loop that asks for the columns
// every second until the first good reply on this installation; the hot words of every page; and
// the start-up work of the first screen (version check, device login, user information, activity
// pop-ups, resuming downloads). A deep-linked title opens from here.
#pragma once

#include "app/QRXBaseViewController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kit {
class RepeatingTimer;
}
namespace kit::ui {
class ImageView;
class PageContentView;
class SegmentTitleBar;
} // namespace kit::ui
class HomeChildViewController;

class HomeViewController : public QRXBaseViewController {
public:
    HomeViewController();
    ~HomeViewController() override;

    QString className() const override { return QStringLiteral("HomeViewController"); }

    const QJsonArray& dataArray() const { return m_dataArray; }
    const QJsonArray& titles() const { return m_titles; }
    QJsonObject indexHotWordsDic() const { return m_indexHotWordsDic; }
    const std::vector<std::shared_ptr<HomeChildViewController>>& childVcArray() const {
        return m_childVcArray;
    }
    bool isRetryTimerRunning() const { return m_timer != nullptr; }

    void initTimer();
    void updateTimer();
    void initData();
    void reloadDataViews();
    void getHomeNavData();
    void getHotWords();
    void getActivityData();

    kit::ui::SegmentTitleBar* segmentView() const { return m_segmentView.get(); }
    kit::ui::PageContentView* pageContentView() const { return m_pageContentView.get(); }
    kit::ui::View& titleView() { return *m_titleView; }
    kit::ui::View& contentView() { return *m_contentView; }

    // What the last step of the first load runs (the download resumption, unless a test puts a
    // recorder in its place).
    static void setStartCacheRunner(std::function<void()> runner);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    kit::ui::StatusBarStyle preferredStatusBarStyle() const override;
    void refreshBtnClick() override;

protected:
    std::vector<kit::ui::ViewController*> childrenForAppearance() const override;

private:
    bool applyColumnReply(const QJsonObject& reply);
    void buildTopViews();
    void selectPage(int index);
    // Gives a page its words from the stored dictionary (column 7 reads column 1's).
    void giveHotWords(HomeChildViewController& page) const;

    QJsonArray m_dataArray;
    QJsonArray m_titles;
    QJsonObject m_indexHotWordsDic;
    bool m_hasHotWords = false;
    std::vector<std::shared_ptr<HomeChildViewController>> m_childVcArray;
    std::unique_ptr<kit::RepeatingTimer> m_timer;
    std::shared_ptr<kit::ui::SegmentTitleBar> m_segmentView;
    std::shared_ptr<kit::ui::PageContentView> m_pageContentView;

    std::shared_ptr<kit::ui::View> m_topView;
    std::shared_ptr<kit::ui::View> m_topSubview;
    std::shared_ptr<kit::ui::View> m_titleView;
    std::shared_ptr<kit::ui::View> m_searchView;
    std::shared_ptr<kit::ui::View> m_contentView;
    std::shared_ptr<kit::ui::ImageView> m_navLog;
};
