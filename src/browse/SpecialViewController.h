// SpecialViewController: the topics tab. Two pages of topic groups (newest, hot) side by side in
// a paged container under a top bar with a button per page and a search button. Opened from the
// related-topics block instead (isSearchIN), it shows the ordinary navigation bar titled
// "专题推荐" and the pages only swipe.
#pragma once

#include "app/QRXBaseViewController.h"

#include <memory>
#include <vector>

namespace kit::ui {
class PageContentView;
}
class SpecialListViewController;

class SpecialViewController : public QRXBaseViewController {
public:
    SpecialViewController();
    ~SpecialViewController() override;

    QString className() const override { return QStringLiteral("SpecialViewController"); }

    bool isSearchIN() const { return m_isSearchIN; }
    void setIsSearchIN(bool searchIn) { m_isSearchIN = searchIn; }
    bool setRoutedValue(const QString& field, const QJsonValue& value) override;
    const std::vector<std::shared_ptr<SpecialListViewController>>& childAr() const {
        return m_childAr;
    }
    kit::ui::PageContentView* pageContentView() const { return m_pageContentView.get(); }
    kit::ui::View& topView() { return *m_topView; }
    kit::ui::Button& bestNewBtn() { return *m_bestNewBtn; }
    kit::ui::Button& hotBtn() { return *m_hotBtn; }
    kit::ui::Button& searchBtn() { return *m_searchBtn; }

    // Gives `btn` the chosen look and the other page button the plain look; nothing when
    // `selected` is false.
    void setBtnSelected(bool selected, kit::ui::Button& btn);
    void beatNewBtnClick(kit::ui::Button& btn);
    void hotBtnClick(kit::ui::Button& btn);
    void speRightBtnClick();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    kit::ui::StatusBarStyle preferredStatusBarStyle() const override;

protected:
    std::vector<kit::ui::ViewController*> childrenForAppearance() const override;

private:
    void buildTopView();

    bool m_isSearchIN = false;
    std::vector<std::shared_ptr<SpecialListViewController>> m_childAr;
    std::shared_ptr<kit::ui::PageContentView> m_pageContentView;
    std::shared_ptr<kit::ui::View> m_topView;
    std::shared_ptr<kit::ui::Button> m_bestNewBtn;
    std::shared_ptr<kit::ui::Button> m_hotBtn;
    std::shared_ptr<kit::ui::Button> m_searchBtn;
};
