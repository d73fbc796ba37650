// The topics tab: top bar, page buttons and the two pages.
#include "browse/SpecialViewController.h"

#include "app/ScreenFactory.h"
#include "browse/HomeGeometry.h"
#include "browse/SpecialListViewController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PageContentView.h"
#include "kit/ui/Resources.h"
#include "util/UIColor.h"

using namespace kit::ui;
using namespace HomeGeometry;

// Hosts two topic lists in a pager, with a button for each and a search button in its own top bar.
// viewDidLoad builds the bar first and then the pages. After that a button tap moves the pager,
// and the pager's onSettle callback restyles the buttons, so both ways end in setBtnSelected.
// m_isSearchIN swaps the custom bar for the navigation bar with a title and must be set before the
// view loads.
SpecialViewController::SpecialViewController() = default;

SpecialViewController::~SpecialViewController() = default;

// Accepts "isSearchIN" only as a real boolean; a text or a number goes on to the base class.
bool SpecialViewController::setRoutedValue(const QString& field, const QJsonValue& value) {
    if (field == QLatin1String("isSearchIN") && value.isBool()) {
        setIsSearchIN(value.toBool());
        return true;
    }
    return QRXBaseViewController::setRoutedValue(field, value);
}

void SpecialViewController::buildTopView() {
    const double w = screenWidth();
    const double h = topBarHeight();
    // The bar's lower 44 hold the buttons; what is left above them is the status bar's height,
    // used as the buttons' y.
    const double statusBar = h - 44;
    m_topView = std::make_shared<View>(QRectF(0, 0, w, h));
    auto pageButton = [&](const QString& title, double x) {
        auto btn = std::make_shared<Button>(QRectF(x, statusBar, 64, 44));
        btn->setTitle(title);
        m_topView->addSubview(btn);
        return btn;
    };
    m_bestNewBtn = pageButton(QStringLiteral("最新"), 12);
    // Starts where the first button ends: 12 + 64 = 76.
    m_hotBtn = pageButton(QStringLiteral("最热"), 76);
    m_bestNewBtn->addTarget(ControlEvent::TouchUpInside,
                            [this](Control&) { beatNewBtnClick(*m_bestNewBtn); });
    m_hotBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { hotBtnClick(*m_hotBtn); });

    m_searchBtn = std::make_shared<Button>(QRectF(w - 12 - 44, statusBar, 44, 44));
    m_searchBtn->setImage(Resources::image(QStringLiteral("home_nav_search_default_new")));
    m_searchBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { speRightBtnClick(); });
    m_topView->addSubview(m_searchBtn);
}

void SpecialViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    // The bar is built even when it is about to be hidden, because setBtnSelected uses both page
    // buttons in either mode.
    buildTopView();
    view()->addSubview(m_topView);
    if (m_isSearchIN) {
        m_topView->setHidden(true);
        setQztitle(QStringLiteral("专题推荐"));
    } else {
        const QColor bg = UIColor::hexString(QStringLiteral("fefffe"));
        m_topView->setBackgroundColor(bg);
        view()->setBackgroundColor(bg);
    }

    // The positions are tied to the buttons: page 0 asks with order "2" and belongs to
    // m_bestNewBtn, page 1 asks with "1" and belongs to m_hotBtn. Changing the sequence here means
    // changing onSettle and both click handlers too.
    const std::vector<QString> orders = {QStringLiteral("2"), QStringLiteral("1")};
    std::vector<std::shared_ptr<ViewController>> pages;
    for (const QString& order : orders) {
        auto page = std::make_shared<SpecialListViewController>();
        // Set before the page goes into the pager, since a list page reads its order when it first
        // appears and loads.
        page->setOrder(order);
        m_childAr.push_back(page);
        pages.push_back(page);
    }
    const double nav = topBarHeight();
    const double height =
        m_isSearchIN ? screenHeight() - tabBarHeight() : screenHeight() - tabBarHeight() - nav;
    m_pageContentView =
        std::make_shared<PageContentView>(QRectF(0, nav, screenWidth(), height), pages, this);
    m_pageContentView->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    // Brings the buttons in line with the page the pager has come to rest on; an index other than
    // 0 or 1 changes nothing.
    m_pageContentView->onSettle = [this](int index) {
        if (index == 1)
            setBtnSelected(true, *m_hotBtn);
        else if (index == 0)
            setBtnSelected(true, *m_bestNewBtn);
    };
    view()->addSubview(m_pageContentView);
    m_pageContentView->selectIndex(0);
    // Styles the buttons for the first page directly, so their first look does not depend on
    // onSettle being called.
    setBtnSelected(true, *m_bestNewBtn);
}

// Set on each appearance: the navigation bar shows only in the isSearchIN mode, where the custom
// top bar is hidden, so just one of the two is visible.
void SpecialViewController::viewDidAppear(bool animated) {
    QRXBaseViewController::viewDidAppear(animated);
    navBar().setHidden(!m_isSearchIN);
}

StatusBarStyle SpecialViewController::preferredStatusBarStyle() const {
    return StatusBarStyle::DarkContent;
}

// A list page starts its request in viewWillAppear, so leaving out the page that is not showing
// keeps it from loading along with the tab. The result is empty until viewDidLoad has made the
// pager.
std::vector<ViewController*> SpecialViewController::childrenForAppearance() const {
    // Only the page that shows appears with the tab.
    if (m_pageContentView)
        if (ViewController* page = m_pageContentView->currentPage())
            return {page};
    return {};
}

// Choosing one button also resets the other, so a call with false has nothing to do and returns. A
// button that is not m_hotBtn counts as m_bestNewBtn.
void SpecialViewController::setBtnSelected(bool selected, Button& btn) {
    if (!selected)
        return;
    Button& chosen = &btn == m_hotBtn.get() ? *m_hotBtn : *m_bestNewBtn;
    Button& other = &chosen == m_hotBtn.get() ? *m_bestNewBtn : *m_hotBtn;
    chosen.setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 20));
    chosen.setTitleColor(UIColor::hexString(QStringLiteral("333333")));
    other.setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    other.setTitleColor(UIColor::hexString(QStringLiteral("999999")));
}

// The buttons change at once, before the pager moves; when it settles on page 0, onSettle applies
// the same look again.
void SpecialViewController::beatNewBtnClick(Button& btn) {
    setBtnSelected(true, btn);
    m_pageContentView->selectIndex(0, true);
}

void SpecialViewController::hotBtnClick(Button& btn) {
    setBtnSelected(true, btn);
    m_pageContentView->selectIndex(1, true);
}

// Pushes the search screen only if it could be made and this controller is inside a navigation
// controller; otherwise the tap has no effect.
void SpecialViewController::speRightBtnClick() {
    auto search = ScreenFactory::make(QStringLiteral("SearchViewController"));
    NavigationController* nav = navigationController();
    if (!search || !nav)
        return;
    search->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(search, true);
}
