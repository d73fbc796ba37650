// The plain user card: a white panel in the middle of a dimmed backdrop.
#include "player/UserInfoCardStandIn.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "util/UIColor.h"

// Builds a white panel with a name line and a counts line, which opens on a loading text.
// setMUserModel() replaces that text with the profile and requestFaild() with a failure text; the
// later of the two decides what is shown. The tap recognizer belongs to the whole card and leads
// to closeSelf().
UserInfoCardStandIn::UserInfoCardStandIn(const QRectF& frame) : kit::ui::View(frame) {
    m_showSubView = std::make_shared<kit::ui::View>();
    m_showSubView->setBackgroundColor(Qt::white);
    m_showSubView->setCornerRadius(8);
    addSubview(m_showSubView);
    m_userTitle = std::make_shared<kit::ui::Label>();
    m_userTitle->setFont(kit::ui::Fonts::system(17));
    m_userTitle->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    m_userTitle->setTextAlignment(Qt::AlignHCenter);
    m_userTitle->setText(QStringLiteral("加载中…"));
    m_showSubView->addSubview(m_userTitle);
    m_counts = std::make_shared<kit::ui::Label>();
    m_counts->setFont(kit::ui::Fonts::system(13));
    m_counts->setTextColor(UIColor::hexString(QStringLiteral("999999")));
    m_counts->setTextAlignment(Qt::AlignHCenter);
    m_showSubView->addSubview(m_counts);
    m_tap = std::make_shared<kit::ui::TapGestureRecognizer>(
        [this](kit::ui::GestureRecognizer&) { closeSelf(); });
    addGestureRecognizer(m_tap);
}

UserInfoCardStandIn::~UserInfoCardStandIn() {
    // The recognizer's callback holds a bare pointer to this card, so it is detached before the
    // card is gone.
    removeGestureRecognizer(m_tap.get());
}

// Only records whose card this is: it starts no request and leaves the shown text alone.
void UserInfoCardStandIn::setUser(const QString& userId, const QString& userType) {
    m_userId = userId;
    m_userType = userType;
}

void UserInfoCardStandIn::setMUserModel(model::MediaUserModelPtr profile) {
    m_mUserModel = std::move(profile);
    // A null profile is stored, but the text and the failure mark stay as they were.
    if (!m_mUserModel)
        return;
    m_failed = false;
    const model::MediaUserModel& u = *m_mUserModel;
    m_userTitle->setText(u.userName);
    // Passing all four strings to one arg() call fills the places in a single pass, so a "%2"
    // inside a value is not replaced in turn.
    m_counts->setText(QStringLiteral("获赞 %1 · 关注 %2 · 粉丝 %3 · 作品 %4")
                          .arg(u.zanNum, u.followNum, u.fansNum, u.uploadTotal));
}

void UserInfoCardStandIn::requestFaild() {
    m_failed = true;
    m_userTitle->setText(QStringLiteral("加载失败"));
    m_counts->setText(QString());
}

void UserInfoCardStandIn::closeSelf() {
    // Leaving the superview may drop the last reference, so one is held until the function
    // returns.
    auto keep = sharedFromThis();
    removeFromSuperview();
}

void UserInfoCardStandIn::layoutSubviews() {
    const QRectF b = bounds();
    const double w = b.width() - 60;
    // On a card of 375 by 667 the panel is 315 wide and starts at 30, 258.5; the labels are placed
    // in the panel's coordinates.
    m_showSubView->setFrame(QRectF(30, (b.height() - 150) / 2, w, 150));
    m_userTitle->setFrame(QRectF(10, 40, w - 20, 24));
    m_counts->setFrame(QRectF(10, 80, w - 20, 20));
}
