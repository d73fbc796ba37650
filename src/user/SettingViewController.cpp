// The settings screen: switches, cache size and clearing, version row, own page.
#include "user/SettingViewController.h"

#include "app/AppNotifications.h"
#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Settings.h"
#include "kit/services/PushService.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Switch.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using namespace kit::ui;

namespace {
// Builds a list of setting rows in code and connects each to a stored value or an action.
// viewDidLoad lays out the rows, sets the switches from the app object and the current user, then
// starts the cache measurement and the version request. Switch handlers write the new state back
// at once, except for mobile playback, which asks first. The version reply fills m_updateDic, and
// that decides what a tap on the version row does. Callbacks that arrive later hold the controller
// weakly and do nothing to a closed page.
constexpr double kRowHeight = 50;
// Holds the version whose prompt the user last opened. updateVersionBtnClick writes it and
// getVersionUpdate compares against it to decide on the red dot.
const QString kUpdateVersionKey = QStringLiteral("appupdateversion");
} // namespace

SettingViewController::SettingViewController() = default;
SettingViewController::~SettingViewController() = default;

// Builds a full-width row as a button, adds it to the page and returns it so the caller can put
// more views on it. The action is a member function called on this controller; with a null action
// the row gets no handler.
std::shared_ptr<Button> SettingViewController::addRow(const QString& title, double y,
                                                      void (SettingViewController::*action)()) {
    const double w = Screen::mainBounds().width();
    auto row = View::make<Button>(QRectF(0, y, w, kRowHeight));
    row->setBackgroundColor(Qt::white);
    auto label = View::make<Label>(QRectF(16, 0, 200, kRowHeight));
    label->setText(title);
    label->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 15));
    label->setTextColor(UIColor::hexString("333333"));
    // The label and the line lie on top of the button, so they must not take touches, or a tap on
    // the title would not reach the row.
    label->setUserInteractionEnabled(false);
    row->addSubview(label);
    auto line = View::make<View>(QRectF(16, kRowHeight - 0.5, w - 16, 0.5));
    line->setBackgroundColor(UIColor::hexString("eeeeee"));
    line->setUserInteractionEnabled(false);
    row->addSubview(line);
    if (action)
        row->addTarget(ControlEvent::TouchUpInside,
                       [this, action](Control&) { (this->*action)(); });
    view()->addSubview(row);
    return row;
}

std::shared_ptr<Switch>
SettingViewController::addSwitchRow(const QString& title, double y,
                                    void (SettingViewController::*action)()) {
    // The row gets no action of its own, so only the switch reacts and a tap beside it changes
    // nothing.
    auto row = addRow(title, y, nullptr);
    auto control =
        View::make<Switch>(QPointF(row->frame().width() - 16 - 51, (kRowHeight - 31) / 2));
    control->setOnTintColor(UIColor::hexString("ffad43"));
    if (action)
        control->addTarget(ControlEvent::ValueChanged,
                           [this, action](Control&) { (this->*action)(); });
    row->addSubview(control);
    return control;
}

// Places the rows from top to bottom with a running y, which the later calls advance inside their
// argument. With a bar of 64 the first row is at 74, the next four follow in steps of 50 to 274,
// and the cache row starts at 334 because a group adds a gap of 10. States are filled in only
// after all the views exist.
void SettingViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    m_topLayoutConst = Screen::navigationBarHeight();
    setQztitle(QStringLiteral("用户设置"));
    setWhiteNav(true);
    view()->setBackgroundColor(UIColor::hexString("f2f2f2"));

    double y = m_topLayoutConst + 10;
    m_netSwitch =
        addSwitchRow(QStringLiteral("允许移动网络播放"), y, &SettingViewController::netSwitchClick);
    m_indexTipSwitch = addSwitchRow(QStringLiteral("首页播放记录提示"), y += kRowHeight,
                                    &SettingViewController::indexTipSwitchClick);
    m_autoPlayNextSwitch = addSwitchRow(QStringLiteral("自动播放下一集"), y += kRowHeight,
                                        &SettingViewController::autoPlayNextMediaClick);
    m_allowCellCacheSwitch = addSwitchRow(QStringLiteral("允许移动网络缓存"), y += kRowHeight,
                                          &SettingViewController::allowCellCacheMediaClick);
    // The permission is the system's: the row opens the system settings, the switch only shows.
    auto ntfRow = addRow(QStringLiteral("消息推送通知"), y += kRowHeight,
                         &SettingViewController::pushNtfClick);
    // Same place as in addSwitchRow, but built by hand because here the row takes the tap and not
    // the switch.
    m_allowNtfSwitch = View::make<Switch>(QPointF(ntfRow->frame().width() - 16 - 51, 9.5));
    m_allowNtfSwitch->setOnTintColor(UIColor::hexString("ffad43"));
    m_allowNtfSwitch->setUserInteractionEnabled(false);
    ntfRow->addSubview(m_allowNtfSwitch);

    auto cacheRow = addRow(QStringLiteral("清理缓存"), y += kRowHeight + 10,
                           &SettingViewController::cleanSystemCacheBtnClick);
    m_systemCacheLabel =
        View::make<Label>(QRectF(cacheRow->frame().width() - 16 - 120, 0, 120, kRowHeight));
    m_systemCacheLabel->setTextAlignment(Qt::AlignRight);
    m_systemCacheLabel->setTextColor(UIColor::hexString("999999"));
    m_systemCacheLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
    m_systemCacheLabel->setUserInteractionEnabled(false);
    cacheRow->addSubview(m_systemCacheLabel);

    // The version row: a tap opens the prompt of a newer version, or asks again.
    m_updateBtn = addRow(QStringLiteral("检查更新"), y += kRowHeight, nullptr);
    m_updateBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) {
        if (m_updateDic.isEmpty())
            checkUpdateBtnClick();
        else
            updateVersionBtnClick();
    });
    auto version =
        View::make<Label>(QRectF(m_updateBtn->frame().width() - 16 - 150, 0, 150, kRowHeight));
    version->setText(QStringLiteral("V%1").arg(Tools::getCurVersionString()));
    version->setTextAlignment(Qt::AlignRight);
    version->setTextColor(UIColor::hexString("999999"));
    version->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
    version->setUserInteractionEnabled(false);
    m_updateBtn->addSubview(version);
    // Starts with no width and gets its 21 points from setUpdateIconWidth once a newer version is
    // known.
    m_updateVersionRightIcon = View::make<ImageView>(QRectF(84, (kRowHeight - 14) / 2, 0, 14));
    m_updateVersionRightIcon->setImageNamed(QStringLiteral("ic_new_version"));
    m_updateVersionRightIcon->setUserInteractionEnabled(false);
    m_updateBtn->addSubview(m_updateVersionRightIcon);
    m_hasUpdateIcon = View::make<View>(QRectF(78, 14, 6, 6));
    m_hasUpdateIcon->setBackgroundColor(UIColor::hexString("ff3b30"));
    m_hasUpdateIcon->setCornerRadius(3);
    m_hasUpdateIcon->setUserInteractionEnabled(false);
    m_updateBtn->addSubview(m_hasUpdateIcon);

    addRow(QStringLiteral("个人主页"), y += kRowHeight + 10,
           &SettingViewController::userInfoBtnClick);

    VazAvaVud& app = VazAvaVud::defaultObj();
    auto user = model::UserModel::current();
    // Without a signed-in user the switch shows off. This setting belongs to the user, while the
    // next three are kept by the app object.
    m_netSwitch->setOn(user && user->isCelluar());
    m_indexTipSwitch->setOn(app.indexTipHistory());
    m_autoPlayNextSwitch->setOn(app.autoPlayNextMedia());
    m_allowCellCacheSwitch->setOn(app.allowCellurCacheMedia());
    // The marks are hidden before the request starts, so that its reply has the last word on them.
    m_hasUpdateIcon->setHidden(true);
    m_updateVersionRightIcon->setHidden(true);
    setUpdateIconWidth(0);
    getSysCacheData();
    getVersionUpdate();
    m_observing = true;
    m_observations.observe(AppNotification::appdidbecome, [this] { appdidBecome(); });
}

// Reads the push permission again each time the page appears, since it can be changed outside the
// app.
void SettingViewController::viewWillAppear(bool animated) {
    QRXBaseViewController::viewWillAppear(animated);
    appdidBecome();
}

void SettingViewController::viewWillDisappear(bool animated) {
    QRXBaseViewController::viewWillDisappear(animated);
    if (m_observing) {
        kit::NotificationCenter::defaultCenter().removeObserver(this,
                                                                AppNotification::appdidbecome);
        m_observing = false;
    }
}

// Changes only the width and keeps the icon's position and height. m_updateIconWidth records the
// value last set.
void SettingViewController::setUpdateIconWidth(double width) {
    m_updateIconWidth = width;
    QRectF frame = m_updateVersionRightIcon->frame();
    frame.setWidth(width);
    m_updateVersionRightIcon->setFrame(frame);
}

// Switching off is stored straight away. Switching on can cost the user mobile data, so it is
// stored only after the prompt is confirmed; cancelling turns the switch back off.
void SettingViewController::netSwitchClick() {
    auto user = model::UserModel::current();
    if (!m_netSwitch->isOn()) {
        if (user)
            user->setIsCelluar(false);
        return;
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    Tools::tipMessage(
        QStringLiteral("移网络播放视频可能会导致流量超额，确认开启？"), std::nullopt,
        QStringLiteral("确定"), QStringLiteral("取消"),
        [weak] {
            auto self = std::static_pointer_cast<SettingViewController>(weak.lock());
            // The user is fetched again because the account may have changed while the prompt was
            // open. The switch's present state is stored, and with no user nothing is.
            if (auto current = model::UserModel::current(); current && self)
                current->setIsCelluar(self->m_netSwitch->isOn());
        },
        [weak] {
            if (auto self = std::static_pointer_cast<SettingViewController>(weak.lock()))
                self->m_netSwitch->setOn(false);
        });
}

void SettingViewController::indexTipSwitchClick() {
    VazAvaVud::defaultObj().setIndexTipHistory(m_indexTipSwitch->isOn());
}

void SettingViewController::autoPlayNextMediaClick() {
    VazAvaVud::defaultObj().setAutoPlayNextMedia(m_autoPlayNextSwitch->isOn());
}

void SettingViewController::allowCellCacheMediaClick() {
    VazAvaVud::defaultObj().setAllowCellurCacheMedia(m_allowCellCacheSwitch->isOn());
    // Posted after the new value is stored, so an observer that reads the setting gets the new
    // state.
    kit::NotificationCenter::defaultCenter().post(AppNotification::OpenOrCloseAllowCacheMedia);
}

void SettingViewController::pushNtfClick() {
    Tools::getoSysSetting();
}

// Brings the push switch in line with the system's permission. Called when the page appears and on
// the notification registered in viewDidLoad.
void SettingViewController::appdidBecome() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    kit::PushService::shared().getNotificationSettings(
        [weak](kit::PushService::Authorization answer) {
            // Views may only be touched on the main thread, and the answer need not arrive there.
            // The weak pointer is passed on and locked only inside, as the page can close in
            // between.
            kit::onMain([weak, answer] {
                auto self = std::static_pointer_cast<SettingViewController>(weak.lock());
                if (!self)
                    return;
                // Only a clear yes or no moves the switch; with another answer, such as a user not
                // asked yet, it stays as it was.
                if (answer == kit::PushService::Authorization::Denied)
                    self->m_allowNtfSwitch->setOn(false);
                else if (answer == kit::PushService::Authorization::Authorized)
                    self->m_allowNtfSwitch->setOn(true);
            });
        });
}

// Picks the unit by size: 1023 gives "1023B", 2048 gives "2K" and 1,048,576 gives "1.0M".
QString SettingViewController::fileSizeWithInterge(std::int64_t bytes) {
    if (bytes <= 1023)
        return QStringLiteral("%1B").arg(bytes);
    if (bytes < 1'048'576)
        return QString::asprintf("%.0fK", static_cast<double>(bytes / 1024));
    if (bytes <= 1'073'741'823)
        return QString::asprintf("%.1fM", static_cast<double>(bytes / 1'048'576));
    return QString::asprintf("%.1fG", static_cast<double>(bytes / 1'073'741'824));
}

// The figure shown covers the image cache alone, as ImageCache reports it at the time of the call.
void SettingViewController::getSysCacheData() {
    m_systemCacheLabel->setText(fileSizeWithInterge(ImageCache::shared().totalBytes()));
}

// Starts the disk clearing in the background and does not wait for it, so the toast appears at
// once. The size label is set here and again when the disk clearing reports that it is done.
void SettingViewController::cleanSystemCacheBtnClick() {
    Tools::removeAllUDF();
    // The size is measured again once the files are gone, so it never counts a removal under way.
    std::weak_ptr<ViewController> weak = weak_from_this();
    ImageCache::shared().clearDiskInBackground([weak] {
        if (auto self = std::static_pointer_cast<SettingViewController>(weak.lock()))
            self->getSysCacheData();
    });
    ImageCache::shared().clearMemory();
    Tools::showToast(QStringLiteral("清理缓存成功"));
    getSysCacheData();
}

// Asks for the latest version and updates the marks on the version row. A failed request or an
// unsuccessful reply leaves the row as it is.
void SettingViewController::getVersionUpdate() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getLatestVersionSuccess(
        [weak](const QJsonObject& reply) {
            auto self = std::static_pointer_cast<SettingViewController>(weak.lock());
            if (!self || !model::ReplyValue::isSuccess(reply))
                return;
            // A missing level in the reply gives an empty object in Qt, so the chain needs no
            // checks in between.
            const QJsonObject ios = reply.value(QStringLiteral("data"))
                                        .toObject()
                                        .value(QStringLiteral("iOS"))
                                        .toObject();
            const QString versions = model::ReplyValue::rawText(ios, QStringLiteral("versions"));
            if (Tools::isNewerVersion(versions)) {
                // Kept whole because the prompt is opened with it later. From now on a tap on the
                // row opens the prompt instead of asking the server again.
                self->m_updateDic = ios;
                const QString seen = kit::Settings::standard().string(kUpdateVersionKey);
                // The dot marks a version the user has not opened yet. If "2.1.0" is offered and
                // "2.1.0" was stored earlier, the dot stays hidden while the icon for a new
                // version still shows.
                self->m_hasUpdateIcon->setHidden(seen == versions);
                self->m_updateBtn->setSelected(true);
                self->m_updateVersionRightIcon->setHidden(false);
                self->setUpdateIconWidth(21);
            } else {
                self->m_updateVersionRightIcon->setHidden(true);
                self->setUpdateIconWidth(0);
            }
        },
        [](const kit::HttpError&) {});
}

// Opens the prompt for the version found by getVersionUpdate and does nothing before one is known.
// Storing the version first keeps the dot away the next time the same version is offered.
void SettingViewController::updateVersionBtnClick() {
    if (m_updateDic.isEmpty())
        return;
    kit::Settings::standard().setReplyValue(kUpdateVersionKey,
                                       m_updateDic.value(QStringLiteral("versions")));
    VazAvaVud::defaultObj().alertVersionAlertViewWithDataDic(m_updateDic);
    m_hasUpdateIcon->setHidden(true);
}

// Opens the current user's own page. If the factory returns no screen, nothing happens.
void SettingViewController::userInfoBtnClick() {
    auto page = ScreenFactory::make(QStringLiteral("UserInfoIndexViewController"));
    if (!page)
        return;
    auto user = model::UserModel::current();
    // Both values are handed over before the push, so the page has them when it is shown. Without
    // a signed-in user the id is a null string.
    page->setRoutedValue(QStringLiteral("userType"), QStringLiteral("1"));
    page->setRoutedValue(QStringLiteral("userId"), user ? user->token_id() : QString());
    page->setHidesBottomBarWhenPushed(true);
    if (NavigationController* nav = navigationController())
        nav->pushViewController(page, true);
}
