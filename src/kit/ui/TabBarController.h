// TabBarController: the tab bar shell: one child screen per tab (usually navigation stacks), the
// selected one's view filling the shell under the tab bar. A tap on a tab asks the delegate,
// selects the tab and tells the delegate; setting selectedIndex from code tells nobody.
#pragma once

#include "kit/ui/ViewController.h"

#include <memory>
#include <vector>

namespace kit::ui {

class TabBar;
class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

class TabBarController : public ViewController {
public:
    TabBarController();
    ~TabBarController() override;

    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_tabs; }
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    TabBar& tabBar();

    // Not owned; clear it before the delegate goes away.
    TabBarControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(TabBarControllerDelegate* delegate) { m_delegate = delegate; }

    // Hidden while a pushed screen asks for it (set by navigation stacks).
    void setTabBarHidden(bool hidden);
    bool isTabBarHidden() const;
    static double tabBarHeight(); // 49 plus the home indicator band
    // Items or titles changed.
    void refreshTabBar();

    void loadView() override;
    void viewWillTransitionToSize(const QSizeF& size) override;
    int preferredInterfaceOrientationForPresentation() const override;

protected:
    std::vector<ViewController*> childrenForAppearance() const override;

private:
    void select(int index, bool fromUser);
    void showSelected();

    std::vector<std::shared_ptr<ViewController>> m_tabs;
    int m_selected = 0;
    TabBarControllerDelegate* m_delegate = nullptr;
    ViewPtr m_content;
    std::shared_ptr<TabBar> m_tabBar;
};

} // namespace kit::ui
