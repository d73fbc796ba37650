// The follows and fans pager.
#include "user/UserLookViewController.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/PageContentView.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "user/LookListViewController.h"
#include "util/UIColor.h"

using namespace kit::ui;

namespace {

std::shared_ptr<Button> titleButton(const QString& title, Button::HorizontalAlignment align) {
    auto b = View::make<Button>();
    b->setFrame(QRectF(0, 0, 85, 44));
    b->setTitle(title);
    b->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    b->setTitleColor(UIColor::hexString(QStringLiteral("999999")));
    b->setContentHorizontalAlignment(align);
    return b;
}

} // namespace

// Values come one at a time and in any order. The first field other than "indexCate" creates the
// user model, and later ones fill the same object. Whichever of "userId" and "isSelf" comes last
// decides isSelf. The fields must be set before viewDidLoad, because the titles are chosen when
// the buttons are first made.
bool UserLookViewController::setRoutedValue(const QString& field, const QJsonValue& value) {
    const QString text = model::ReplyValue::rawText(value);
    if (field == QLatin1String("indexCate")) {
        m_indexCate = text;
        return true;
    }
    if (!m_mediaUserModel)
        m_mediaUserModel = std::make_shared<model::MediaUserModel>();
    if (field == QLatin1String("userId")) {
        auto user = model::UserModel::current();
        m_mediaUserModel->userId = text;
        // An empty id never counts as the own one, even if the signed-in user's token_id is empty
        // too; with nobody signed in the result is false.
        m_mediaUserModel->isSelf = user && !text.isEmpty() && text == user->token_id();
        return true;
    }
    if (field == QLatin1String("userType")) {
        m_mediaUserModel->userType = text;
        return true;
    }
    if (field == QLatin1String("isSelf")) {
        m_mediaUserModel->isSelf = model::ReplyValue::flag(value);
        return true;
    }
    return QRXBaseViewController::setRoutedValue(field, value);
}

// Made on first use, and the title is fixed then: a user set later changes neither this title nor
// the one of fanBtn.
Button& UserLookViewController::lookBtn() {
    if (!m_lookBtn) {
        const bool own = m_mediaUserModel && m_mediaUserModel->isSelf;
        m_lookBtn = titleButton(own ? QStringLiteral("我的关注") : QStringLiteral("Ta的关注"),
                                Button::HorizontalAlignment::Right);
        m_lookBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { lookBtnClick(); });
    }
    return *m_lookBtn;
}

Button& UserLookViewController::fanBtn() {
    if (!m_fanBtn) {
        const bool own = m_mediaUserModel && m_mediaUserModel->isSelf;
        m_fanBtn = titleButton(own ? QStringLiteral("我的粉丝") : QStringLiteral("Ta的粉丝"),
                               Button::HorizontalAlignment::Left);
        m_fanBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { fanBtnClick(); });
    }
    return *m_fanBtn;
}

void UserLookViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    initUI();
}

void UserLookViewController::initUI() {
    const QRectF screen = Screen::mainBounds();
    const double w = screen.width();
    const double bar = Screen::navigationBarHeight();
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    // The light bar gives the back button its dark image; the bar itself goes, the button stays.
    setWhiteNav(true);
    navBar().setHidden(true);
    view()->addSubview(leftBtn().sharedFromThis());

    const double centreY = leftBtn().frame().center().y();
    // Each title is 85 wide, so the left one ends at w/2 - 8.5 and the right one starts at w/2 +
    // 8.5. With the texts aligned towards the middle, the gap stays 17 and a title that grows from
    // 16 to 20 points grows outwards.
    lookBtn().setCenter(QPointF(w / 2 - 51, centreY));
    fanBtn().setCenter(QPointF(w / 2 + 51, centreY));
    view()->addSubview(m_lookBtn);
    view()->addSubview(m_fanBtn);

    std::vector<std::shared_ptr<ViewController>> pages;
    // The order is fixed: index 0 is the follows list and index 1 the fans list, as onSettle,
    // lookBtnClick and fanBtnClick assume. Both lists share the one user model.
    for (const char* cate : {"1", "2"}) {
        auto list = std::make_shared<LookListViewController>();
        list->setIndexCate(QString::fromLatin1(cate));
        list->setMuModel(m_mediaUserModel);
        m_childAr.push_back(list);
        pages.push_back(list);
    }
    m_pageContentView =
        std::make_shared<PageContentView>(QRectF(0, bar, w, screen.height() - bar), pages, this);
    m_pageContentView->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    // A swipe reaches the titles through here. It restyles them only and does not call
    // selectIndex, since the page has already settled.
    m_pageContentView->onSettle = [this](int index) {
        if (index == 0)
            setBtnSelected(true, lookBtn());
        else if (index == 1)
            setBtnSelected(true, fanBtn());
    };
    view()->addSubview(m_pageContentView);

    // Must stay after the pager is made: the click handlers are reused to set the first page, and
    // they use m_pageContentView without a check.
    if (m_indexCate == QLatin1String("1"))
        lookBtnClick();
    else
        fanBtnClick();
}

// Selecting one title also resets the other, so passing false has nothing to do. A button other
// than lookBtn is treated as fanBtn.
void UserLookViewController::setBtnSelected(bool selected, Button& button) {
    if (!selected)
        return;
    Button& other = &button == m_lookBtn.get() ? fanBtn() : lookBtn();
    button.setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 20));
    button.setTitleColor(UIColor::hexString(QStringLiteral("333333")));
    other.setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    other.setTitleColor(UIColor::hexString(QStringLiteral("999999")));
}

void UserLookViewController::lookBtnClick() {
    setBtnSelected(true, lookBtn());
    m_pageContentView->selectIndex(0);
}

void UserLookViewController::fanBtnClick() {
    setBtnSelected(true, fanBtn());
    m_pageContentView->selectIndex(1);
}

// Names the page on display alone, not both lists; before initUI has made the pager there is none
// to name.
std::vector<ViewController*> UserLookViewController::childrenForAppearance() const {
    if (m_pageContentView)
        if (ViewController* page = m_pageContentView->currentPage())
            return {page};
    return {};
}
