/*
 * Joins the utility, request and download code to the application controller and the user
 * interface. Three small classes implement the interfaces which that code calls, and
 * installApplicationHooks makes them current. They keep no state of their own: answers are fetched
 * from VazAvaVud at each call, except the play key, which is read from the settings. In the other
 * direction, the controller receives functions that reach the download manager. Calls made through
 * these interfaces before the installation do not arrive here, so it belongs at the start of the
 * program.
 */
#include "app/ApplicationHooks.h"

#include "app/DownloadQueueHooks.h"
#include "app/ModelStoreHooks.h"
#include "app/QRXBaseViewController.h"
#include "app/ScreenFactory.h"
#include "app/ScreenRouter.h"
#include "app/VazAvaVud.h"
#include "download/DownloadEnvironment.h"
#include "download/LimitCacheCustomAlertView.h"
#include "download/MediaCacheManager.h"
#include "kit/core/Settings.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Screen.h"
#include "net/QZRequestManager.h"
#include "net/RequestFeedback.h"
#include "util/Tools.h"
#include "util/ToolsHooks.h"

namespace {

// The play key lives in the settings, which any thread may read; asking the controller would
// start a play-key request from a download thread.
QString storedPlayKey() {
    // Reads the setting under exactly this spelling; a corrected spelling would look up a
    // different entry.
    return kit::Settings::standard().string("nowsceretplay");
}

class ControllerToolsHooks final : public ToolsHooks {
public:
    QString playRef() const override { return VazAvaVud::defaultObj().playRef(); }
    QString nowSecret() const override { return storedPlayKey(); }
    // Goes through the installed screen router. ShellRouter answers with an empty string when the
    // screen on top is not a QRXBaseViewController, so callers must expect an empty name.
    QString currentScreenName() const override {
        return VazAvaVud::defaultObj().screenRouter().currentScreenClassName();
    }
    void setAllowRotation(bool allow) override { VazAvaVud::defaultObj().setAllowRotation(allow); }
    void alertVersionAlertViewWithDataDic(const QJsonObject& dataDic) override {
        VazAvaVud::defaultObj().alertVersionAlertViewWithDataDic(dataDic);
    }
};

// Lets the request code show progress and messages without depending on the view classes itself.
class KitRequestFeedback final : public RequestFeedback {
public:
    void showHUD() override { Tools::showHUD(); }
    void dismissHUD() override { kit::ui::ProgressHud::dismiss(); }
    void showToast(const QString& text) override { Tools::showToast(text); }
};

class ControllerDownloadEnvironment final : public DownloadEnvironment {
public:
    // The interface carries a plain int, which spares the download code the controller's enum. The
    // enum's numeric values are therefore part of the agreement between the two: renumbering them
    // changes what the download code reads.
    int netType() const override { return static_cast<int>(VazAvaVud::defaultObj().netType()); }
    bool allowCellurCacheMedia() const override {
        return VazAvaVud::defaultObj().allowCellurCacheMedia();
    }
    bool isFirstCacheMedia() const override { return VazAvaVud::defaultObj().isFirstCacheMedia(); }
    void setIsFirstCacheMedia(bool first) override {
        VazAvaVud::defaultObj().setIsFirstCacheMedia(first);
    }
    QString localSeverPath() const override { return VazAvaVud::defaultObj().localSeverPath(); }
    QString nowSecret() const override { return storedPlayKey(); }
    QString playRef() const override { return VazAvaVud::defaultObj().playRef(); }
    void showToast(const QString& text) override { Tools::showToast(text); }
    void showLimitCacheNotice(const QString& text) override {
        auto notice = std::make_shared<LimitCacheCustomAlertView>(
            LimitCacheCustomAlertView::noticeFrame(kit::ui::Screen::mainBounds()), text);
        notice->showAlertViewAndCompeleteHandler([] {});
    }
    void tipMessage(const QString& message, const QString& title, const QString& sureTitle,
                    const QString& cancelTitle, std::function<void()> sure,
                    std::function<void()> cancel) override {
        // The interface passes plain strings, while Tools::tipMessage takes optional ones. Only a
        // null string becomes "not given": QString() turns into nullopt, but QString(\"\") is
        // empty without being null and is passed on as an empty text. A caller that wants to leave
        // out a part must pass a null string.
        auto optional = [](const QString& text) {
            return text.isNull() ? std::nullopt : std::optional<QString>(text);
        };
        Tools::tipMessage(optional(message), optional(title), optional(sureTitle),
                          optional(cancelTitle), std::move(sure), std::move(cancel));
    }
    // The Settings screen over the current screen, so the user can change the cellular switch.
    void presentSettings() override {
        kit::ui::ViewController* current = VazAvaVud::defaultObj().getCurrentVC();
        auto settings = ScreenFactory::make(QStringLiteral("SettingViewController"));
        // Needs both a screen to present on and a screen made by the factory; if either is
        // missing, the request is dropped without a message.
        if (current && settings)
            current->presentViewController(settings, true);
    }
    void requestLimitCacheTime(std::function<void(const QJsonObject&)> success,
                               std::function<void()> failed) override {
        // The callbacks are moved into the two lambdas because the reply may come after this
        // method has returned. Each is tested before its call, since calling an empty
        // std::function throws. The error's details are dropped here: the download code learns
        // only that the request failed.
        QZRequestManager::manger().getLimitCacheTimeSussess(
            [success = std::move(success)](const QJsonObject& reply) {
                if (success)
                    success(reply);
            },
            [failed = std::move(failed)](const kit::HttpError&) {
                if (failed)
                    failed();
            });
    }
};

} // namespace

void installApplicationHooks() {
    ToolsHooks::setCurrent(std::make_shared<ControllerToolsHooks>());
    RequestFeedback::setCurrent(std::make_shared<KitRequestFeedback>());
    // Unlike the two hooks above, which are handed over as shared pointers, this one is passed as
    // a plain address. An ordinary local object would leave that address dangling on return. Being
    // static, it is also made only once if the installation runs again.
    static ControllerDownloadEnvironment environment; // lives for the whole process
    DownloadEnvironment::setCurrent(&environment);

    // Each function asks for the manager when it is called, not when it is installed, so filling
    // the hooks does not itself call the download manager.
    DownloadQueueHooks hooks;
    hooks.getCacheData = [] { MediaCacheManager::manager().getCacheData(); };
    hooks.getLimitCacheMediaTime = [] { MediaCacheManager::manager().getLimitCacheMediaTime(); };
    hooks.stopCacheWithCelluarNet = [] { MediaCacheManager::manager().stopCacheWithCelluarNet(); };
    hooks.startCacheWithAllowCelluarCache = [] {
        MediaCacheManager::manager().startCacheWithAllowCelluarCache();
    };
    // The only one of these hooks with an argument: the host is passed on so that the manager can
    // move its local copies to it.
    hooks.localServerMoved = [](const QString& host) {
        MediaCacheManager::manager().moveLocalCopiesToHost(host);
    };
    // Handed over when complete: the struct is moved from here, so a hook set on the local
    // variable after this line would not reach the controller.
    VazAvaVud::defaultObj().setDownloadQueueHooks(std::move(hooks));

    // Must run before the check below, which asks whether these hooks are in place.
    installModelStoreHooks();
    // A hook left out shows nowhere but in wrong row heights or a cache clear that leaves the
    // downloads: stop at once in a debug build.
    Q_ASSERT_X(modelStoreHooksInstalled(), "installApplicationHooks", "a hook is missing");
}
