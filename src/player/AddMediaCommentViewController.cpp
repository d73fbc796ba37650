// AddMediaCommentViewController: see AddMediaCommentViewController.h.
#include "player/AddMediaCommentViewController.h"

#include "app/AppNotifications.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Timer.h"
#include "kit/net/HttpError.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QJsonObject>

// Lets the user write one comment and sends it for the title whose id was given through setVod_id,
// which has to happen before sending. Loading the view builds the text field and its counter, and
// each edit reported by the field refreshes the counter. The right button refuses empty text and
// hands the rest to addCommentWithMessage, which checks the length and sends it. Delayed steps and
// the success reply hold a weak pointer to m_alive, and its expiry tells them that the controller
// is gone.
AddMediaCommentViewController::AddMediaCommentViewController() {
    setHidesBottomBarWhenPushed(true);
}

AddMediaCommentViewController::~AddMediaCommentViewController() {
    *m_alive = false;
    // The field is shared and may outlive the controller, so it must not keep a delegate pointer
    // to it. It is null if the view was never loaded.
    if (m_textView)
        m_textView->setDelegate(nullptr);
}

void AddMediaCommentViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    setQztitle(QStringLiteral("我的评论"));
    setWhiteNav(true);
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    kit::ui::Button& send = rightBtn();
    send.setHidden(false);
    send.setTitle(QStringLiteral("发表  "));
    send.setTitleColor(UIColor::hexString(QStringLiteral("ffad43")));

    // On a screen 375 wide the box is 345 wide and the text field 337, leaving 4 on each side. The
    // field ends at 176, and the counter takes 180 to 200 of the box's 210.
    const double width = kit::ui::Screen::mainBounds().width();
    const double top = kit::ui::Screen::navigationBarHeight() + 12;
    m_textBox = std::make_shared<kit::ui::View>(QRectF(15, top, width - 30, 210));
    m_textBox->setBackgroundColor(UIColor::hexString(QStringLiteral("f6f6f6")));
    m_textBox->setCornerRadius(6);
    view()->addSubview(m_textBox);
    m_textView = std::make_shared<kit::ui::TextView>(QRectF(4, 4, width - 38, 172));
    m_textView->setBackgroundColor(Qt::transparent);
    m_textView->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 15));
    m_textView->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    m_textView->setPlaceholder(QStringLiteral("在这里说些什么吧"));
    m_textView->setPlaceholderColor(UIColor::hexString(QStringLiteral("666666")));
    m_textView->setDelegate(this);
    m_textBox->addSubview(m_textView);
    m_textCountLabel = std::make_shared<kit::ui::Label>(QRectF(4, 180, width - 46, 20));
    m_textCountLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 12));
    m_textCountLabel->setTextColor(UIColor::hexString(QStringLiteral("999999")));
    m_textCountLabel->setTextAlignment(Qt::AlignRight);
    m_textBox->addSubview(m_textCountLabel);
    // Comes last because it reads the field and writes the label, so both must exist; it fills the
    // counter before the first edit.
    showCount();
}

void AddMediaCommentViewController::viewDidAppear(bool animated) {
    QRXBaseViewController::viewDidAppear(animated);
    // lock() fails once the controller, the owner of m_alive, is destroyed. The raw `this` in the
    // callback may be used only after that test.
    std::weak_ptr<bool> alive = m_alive;
    kit::OneShot::after(100, kit::mainQueue(), [this, alive] {
        if (alive.lock())
            setCorrectFocus();
    });
}

// Does nothing before the view is loaded.
void AddMediaCommentViewController::setCorrectFocus() {
    if (m_textView)
        m_textView->becomeFirstResponder();
}

void AddMediaCommentViewController::showCount() {
    // QString's length is in UTF-16 units: an emoji outside the basic plane counts 2.
    m_textCountLabel->setText(
        QStringLiteral("%1 / %2").arg(m_textView->text().size()).arg(QStringLiteral("170")));
}

void AddMediaCommentViewController::textViewDidChange(kit::ui::TextView&) {
    showCount();
}

void AddMediaCommentViewController::rightBtnClick(kit::ui::Button&) {
    kit::ui::Keyboard::endEditing();
    const QString text = m_textView ? m_textView->text() : QString();
    if (text.isEmpty()) {
        Tools::showToast(QStringLiteral("您还没有写任何意见哦，请填写后再提交！"));
        return;
    }
    addCommentWithMessage(text);
}

void AddMediaCommentViewController::addCommentWithMessage(const QString& message) {
    // Exactly 170 units pass and 171 are refused. The test sits here and not in the button
    // handler, so direct callers are held to it as well; the test for empty text is the button
    // handler's alone.
    if (message.size() > kMaxLength) {
        Tools::showToast(QStringLiteral("您的评论很长，请保持在170字以内"));
        return;
    }
    const QJsonObject fields{{"vod_id", m_vodId}, {"vod_comment", message}};
    std::weak_ptr<bool> alive = m_alive;
    QZRequestManager::manger().addCommentWithDataDic(
        fields,
        [this, alive](const QJsonObject& reply) {
            // Another code: the API client has shown the reply's message; the text stays.
            if (!model::ReplyValue::isSuccess(reply))
                return;
            // The toast and the notification come before the alive test on purpose: neither uses
            // the controller, so a comment accepted after the user has left is still announced.
            Tools::showToast(QStringLiteral("您的评论添加成功"));
            kit::NotificationCenter::defaultCenter().post(AppNotification::addcommentsuccess);
            if (!alive.lock())
                return;
            // The user may leave during this half second, so the callback tests again; without
            // that, leftBtnClick could run on a destroyed controller.
            kit::OneShot::after(500, kit::mainQueue(), [this, alive] {
                if (alive.lock())
                    leftBtnClick();
            });
        },
        [](const kit::HttpError&) {});
}
