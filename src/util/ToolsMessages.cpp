// Tools: the toast, the progress indicator, confirmation and go-to-settings alerts, the photo
// permission checks and opening URLs outside the application.
#include "util/Tools.h"

#include "kit/core/DispatchQueue.h"
#include "kit/services/PhotoLibrary.h"
#include "kit/services/UrlOpener.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Toast.h"
#include "kit/ui/Window.h"
#include "util/ToolsHooks.h"
#include "util/UIColor.h"

namespace {

// Shows toasts, the progress indicator and alerts, and passes web addresses and the settings page
// to the system. Toasts and alerts start from the key window's root screen and do nothing when
// there is none. tipMessage() forbids turning once its alert is up, and its buttons run through
// releasingRotation(), which lifts that on the play screen before the caller's callback. A missing
// photo permission leads to the go-to-settings alert, whose button calls getoSysSetting().
const char* const kPlayScreen = "MediaPlaySubViewController";

std::shared_ptr<kit::ui::ViewController> rootScreen() {
    return kit::ui::ViewController::rootViewController(kit::ui::Window::keyWindow());
}

// A tapped alert button: the play screen may turn again, then the caller's callback.
std::function<void()> releasingRotation(std::function<void()> callback) {
    // The returned function owns the callback, so it outlives the call that built the alert.
    return [callback = std::move(callback)] {
        // Looked up at the tap, not when the alert is built, so hooks installed in between are the
        // ones used.
        auto hooks = ToolsHooks::current();
        if (hooks->currentScreenName() == QLatin1String(kPlayScreen))
            hooks->setAllowRotation(true);
        // An empty callback is allowed: the button then only restores turning.
        if (callback)
            callback();
    };
}

} // namespace

void Tools::setHUD() {
    using kit::ui::ProgressHud;
    ProgressHud::setDefaultStyle(kit::ui::ProgressHudStyle::Custom);
    ProgressHud::setBackgroundColor(UIColor::hexString("ffffff", 0));
    ProgressHud::setForegroundColor(UIColor::hexString("333333"));
    ProgressHud::setMinimumDismissTimeInterval(15);
    ProgressHud::setMaximumDismissTimeInterval(30);
    ProgressHud::setInfoImage({});
    ProgressHud::setErrorImage({});
    ProgressHud::setSuccessImage({});
}

void Tools::showHUD() {
    kit::ui::ProgressHud::show();
}

kit::ui::ToastStyle Tools::toastStyle() {
    kit::ui::ToastStyle style;
    style.backgroundColor = UIColor::hexString("333333", 0.9);
    // Title and message get the same colour, font and alignment, so the look does not depend on
    // which of them carries the text.
    style.titleColor = UIColor::hexString("ffffff");
    style.messageColor = UIColor::hexString("ffffff");
    style.titleFont = kit::ui::Fonts::system(14);
    style.messageFont = kit::ui::Fonts::system(14);
    style.titleAlignment = Qt::AlignHCenter;
    style.messageAlignment = Qt::AlignHCenter;
    style.titleNumberOfLines = 0;
    style.messageNumberOfLines = 0;
    style.maxWidthPercentage = 0.8;
    style.maxHeightPercentage = 0.8;
    style.horizontalPadding = 10;
    style.verticalPadding = 10;
    style.cornerRadius = 10;
    style.displayShadow = false;
    style.fadeDuration = 0.2;
    return style;
}

std::shared_ptr<kit::ui::View> Tools::toastHost() {
    auto root = rootScreen();
    // A missing root screen becomes a null host, which showToast() takes as "show nothing".
    return root ? root->viewPtr() : nullptr;
}

void Tools::showToast(const QString& text) {
    // The host is looked up on the main queue: the screens live there.
    kit::onMain([text] {
        // This block may run after showToast() has returned, which is why it holds its own copy of
        // the text.
        auto host = toastHost();
        if (!host)
            return;
        // Clearing first keeps quick successive messages from piling up; the newest one replaces
        // the rest.
        kit::ui::Toast::hideAll(host);
        kit::ui::Toast::show(host, text, toastStyle(), kit::ui::Toast::kDefaultDuration,
                             kit::ui::ToastPosition::Center);
    });
}

void Tools::tipMessage(const std::optional<QString>& message, const std::optional<QString>& title,
                       const std::optional<QString>& sureTitle,
                       const std::optional<QString>& cancelTitle, std::function<void()> sure,
                       std::function<void()> cancel) {
    // Unlike showToast(), this does not move to the main queue, so it has to be called on the main
    // thread, where the screens live.
    auto root = rootScreen();
    if (!root)
        return;
    auto alert =
        kit::ui::AlertController::make(title.value_or(QString()), message.value_or(QString()));
    // Presence decides, not content: an empty but given title still makes a button, while a
    // missing one makes none.
    if (cancelTitle) {
        alert->addAction(kit::ui::AlertAction::make(
            *cancelTitle, kit::ui::AlertActionStyle::Cancel,
            [run = releasingRotation(std::move(cancel))](kit::ui::AlertAction&) { run(); }));
    }
    if (sureTitle) {
        alert->addAction(kit::ui::AlertAction::make(
            *sureTitle, kit::ui::AlertActionStyle::Default,
            [run = releasingRotation(std::move(sure))](kit::ui::AlertAction&) { run(); }));
    }
    // Keeps the alert in the orientation it appeared in.
    root->presentViewController(alert, true,
                                [] { ToolsHooks::current()->setAllowRotation(false); });
}

void Tools::gotoSetPageWithText(const QString& text, const QString& title,
                                const QString& cancelText) {
    auto root = rootScreen();
    if (!root)
        return;
    // Follows the chain to its end: if the root presents A and A presents B, the alert goes on B.
    // tipMessage() presents on the root itself and has no such walk.
    kit::ui::ViewController* top = root.get();
    while (top->presentedViewController())
        top = top->presentedViewController();
    auto alert = kit::ui::AlertController::make(title, text);
    // This button opens the settings directly and leaves the rotation switch alone, since this
    // alert never forbade turning.
    alert->addAction(kit::ui::AlertAction::make(QStringLiteral("去设置"),
                                                kit::ui::AlertActionStyle::Default,
                                                [](kit::ui::AlertAction&) { getoSysSetting(); }));
    alert->addAction(kit::ui::AlertAction::make(cancelText, kit::ui::AlertActionStyle::Cancel));
    top->presentViewController(alert, true);
}

void Tools::getoSysSetting() {
    auto& opener = kit::UrlOpener::shared();
    const QUrl settings = kit::UrlOpener::settingsUrl();
    // The empty completion means the outcome of opening is not reported to anyone.
    if (opener.canOpenURL(settings))
        opener.openURL(settings, {});
}

void Tools::checkPHAuthorizationStatus() {
    // Not yet asked counts as not granted: the user is sent to the settings rather than asked.
    if (kit::PhotoLibrary::shared().authorizationStatus() == kit::PhotoAuthorization::Authorized)
        return;
    gotoSetPageWithText(QStringLiteral("请在iPhone的“设置-隐私-照片”中允许样例访问您的照片"),
                        QStringLiteral("无法访问相册"), QStringLiteral("不允许"));
}

void Tools::getPhotosPermission(std::function<void()> /*callback*/) {
    // Access is requested only while the status is NotDetermined; a decision the user has already
    // made is left as it is.
    auto& library = kit::PhotoLibrary::shared();
    if (library.authorizationStatus() == kit::PhotoAuthorization::NotDetermined)
        library.requestAuthorization({});
}

bool Tools::assetsLibaryIsAllow() {
    // NotDetermined also gives true, so true does not mean access was granted.
    // checkPHAuthorizationStatus() is stricter and accepts only Authorized.
    const auto status = kit::PhotoLibrary::shared().authorizationStatus();
    return status != kit::PhotoAuthorization::Restricted &&
           status != kit::PhotoAuthorization::Denied;
}

void Tools::openUrlInBrowser(const QString& text) {
    // Strict parsing rejects malformed text, such as one with a raw space, where Qt's tolerant
    // mode would repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return;
    // Addresses come from the backend: only web pages are opened outside the application.
    if (!kit::UrlOpener::isWebUrl(url)) {
        // Reached by well-formed addresses of another scheme, such as "tel:123"; empty or
        // malformed text has already returned without a message.
        showToast(QStringLiteral("URL打开失败"));
        return;
    }
    // The result arrives through the callback. showToast() moves to the main queue itself, so the
    // thread that delivers it does not matter.
    kit::UrlOpener::shared().openURL(url, [](bool success) {
        if (!success)
            showToast(QStringLiteral("URL打开失败"));
    });
}
