// TabBarController: see TabBarController.h.
#include "kit/ui/TabBarController.h"

#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarItem.h"

#include <algorithm>

namespace kit::ui {

// Shows one of several child controllers behind a tab bar and keeps the two in step. Taps come in
// through the bar's selection handler and, like setSelectedIndex, end in select, which brackets
// the change with appearance transitions when the shell is on screen and has showSelected swap the
// child's view into m_content. m_tabs and m_selected may be set before the view exists; loadView
// then builds the bar and fills it from them.
TabBarController::TabBarController() = default;
TabBarController::~TabBarController() = default;

double TabBarController::tabBarHeight() { return TabBar::kBarHeight + Screen::homeIndicatorHeight(); }

// Loads the view first, as m_tabBar is created in loadView; calling this early therefore builds
// the shell's view.
TabBar& TabBarController::tabBar() {
    loadViewIfNeeded();
    return *m_tabBar;
}

void TabBarController::loadView() {
    auto view = std::make_shared<View>(Screen::mainBounds());
    view->setBackgroundColor(Qt::white);
    // The content fills the whole shell and the bar is added after it, lying over its lower edge,
    // so hiding the bar changes no frame.
    m_content = std::make_shared<View>(view->bounds());
    view->addSubview(m_content);
    const double h = tabBarHeight();
    m_tabBar = std::make_shared<TabBar>();
    m_tabBar->setFrame(QRectF(0, view->bounds().height() - h, view->bounds().width(), h));
    m_tabBar->setSelectionHandler([this](int index) { select(index, true); });
    view->addSubview(m_tabBar);
    setView(view);
    // Tabs set before the view was loaded reach the bar and the content here, because
    // refreshTabBar and showSelected return early until those members exist.
    refreshTabBar();
    showSelected();
}

void TabBarController::viewWillTransitionToSize(const QSizeF& size) {
    ViewController::viewWillTransitionToSize(size);
    // Without a loaded view there is nothing to resize, but the tabs below are still told the new
    // size.
    if (m_content) {
        const double h = tabBarHeight();
        m_content->setFrame(QRectF(QPointF(0, 0), size));
        m_tabBar->setFrame(QRectF(0, size.height() - h, size.width(), h));
    }
    // Every tab, shown or not: a tab selected later must not come back at the old size.
    for (const auto& tab : m_tabs)
        tab->viewWillTransitionToSize(size);
}

int TabBarController::preferredInterfaceOrientationForPresentation() const {
    ViewController* selected = selectedViewController();
    return selected ? selected->preferredInterfaceOrientationForPresentation()
                    : ViewController::preferredInterfaceOrientationForPresentation();
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
    const bool onScreen = appearance() == Appearance::Appeared;
    ViewController* old = selectedViewController();
    // The old view is removed between the begin and end calls, so the child sees its disappearance
    // start before the removal and finish after it.
    if (old && onScreen)
        old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded())
        old->view()->removeFromSuperview();
    if (old && onScreen)
        old->endAppearanceTransition();
    for (auto& tab : m_tabs)
        tab->removeFromParentViewController();
    m_tabs = std::move(controllers);
    for (auto& tab : m_tabs) {
        addChildViewController(tab);
        tab->didMoveToParentViewController(this);
    }
    // Index 3 with two new tabs becomes 1. The empty case is split off because clamp would get an
    // upper bound of -1, below its lower one.
    m_selected = m_tabs.empty() ? 0 : std::clamp(m_selected, 0, int(m_tabs.size()) - 1);
    refreshTabBar();
    ViewController* now = selectedViewController();
    if (now && onScreen)
        now->beginAppearanceTransition(true, false);
    showSelected();
    if (now && onScreen)
        now->endAppearanceTransition();
}

ViewController* TabBarController::selectedViewController() const {
    return m_selected >= 0 && m_selected < int(m_tabs.size()) ? m_tabs[m_selected].get() : nullptr;
}

void TabBarController::setSelectedIndex(int index) { select(index, false); }

void TabBarController::select(int index, bool fromUser) {
    if (index < 0 || index >= int(m_tabs.size()))
        return;
    ViewController* target = m_tabs[index].get();
    // The delegate is asked before anything changes, also when the tapped tab is already selected,
    // so a refusal stops the return to the root too.
    if (fromUser && m_delegate && !m_delegate->shouldSelectViewController(*this, *target))
        return;
    if (fromUser && index == m_selected) {
        // As on the phone: the selected tab tapped again takes its stack back to the root.
        if (auto* nav = dynamic_cast<NavigationController*>(target))
            nav->popToRootViewControllerAnimated(true);
    } else if (index != m_selected) {
        const bool onScreen = appearance() == Appearance::Appeared;
        ViewController* old = selectedViewController();
        // Loading comes before the transitions, so the target has its view by the time it is told
        // that it will appear.
        target->loadViewIfNeeded();
        if (onScreen) {
            // old cannot be null here: a valid index means there are tabs, and m_selected is kept
            // within them.
            old->beginAppearanceTransition(false, false);
            target->beginAppearanceTransition(true, false);
        }
        // Must be set before showSelected, which finds the child to show through m_selected.
        m_selected = index;
        showSelected();
        if (onScreen) {
            old->endAppearanceTransition();
            target->endAppearanceTransition();
        }
    }
    if (m_tabBar)
        m_tabBar->setSelectedIndex(m_selected);
    // Also reached when the selected tab was tapped again.
    if (fromUser && m_delegate)
        m_delegate->didSelectViewController(*this, *target);
}

void TabBarController::showSelected() {
    if (!m_content)
        return;
    // Loops over a copy, since removing a view changes the list being walked.
    for (const auto& sub : std::vector(m_content->subviews()))
        sub->removeFromSuperview();
    if (ViewController* vc = selectedViewController()) {
        vc->view()->setFrame(m_content->bounds());
        m_content->addSubview(vc->viewPtr());
        // The bar is hidden while the chosen stack holds a screen that hides it.
        if (auto* nav = dynamic_cast<NavigationController*>(vc); nav && m_tabBar) {
            const auto& stack = nav->viewControllers();
            // The root screen is skipped: in a stack of root and detail, detail alone is asked.
            // The min keeps the start from passing the end of an empty stack.
            m_tabBar->setHidden(
                std::any_of(stack.begin() + std::min<std::size_t>(1, stack.size()), stack.end(),
                            [](const auto& c) { return c->hidesBottomBarWhenPushed(); }));
        }
    }
    if (m_tabBar)
        m_tabBar->setSelectedIndex(m_selected);
}

// Names the selected tab alone, as the views of the others are not in the shell.
std::vector<ViewController*> TabBarController::childrenForAppearance() const {
    ViewController* vc = selectedViewController();
    return vc ? std::vector<ViewController*>{vc} : std::vector<ViewController*>{};
}

void TabBarController::setTabBarHidden(bool hidden) {
    loadViewIfNeeded();
    m_tabBar->setHidden(hidden);
}

bool TabBarController::isTabBarHidden() const { return m_tabBar && m_tabBar->isHidden(); }

void TabBarController::refreshTabBar() {
    if (!m_tabBar)
        return;
    std::vector<TabBarItem*> items;
    for (auto& tab : m_tabs) {
        TabBarItem& item = tab->tabBarItem();
        // A screen's title names its tab unless the item has its own.
        if (item.title().isEmpty() && !tab->title().isEmpty())
            item.setTitle(tab->title());
        items.push_back(&item);
    }
    m_tabBar->setItems(items);
    // setItems clamps the bar's own earlier index, so the controller's index is written again
    // after it.
    m_tabBar->setSelectedIndex(m_selected);
}

} // namespace kit::ui
