// VazAvaVud's routing of payloads (banners, advertising records, push payloads) to screens.
// Screens named by a payload go through the screen registry: only registered screens open, and
// only the fields their registration lists are set; addresses leave the application only for
// http and https.
#include "app/VazAvaVud.h"

#include "app/QRXBaseViewController.h"
#include "app/ScreenFactory.h"
#include "app/ShellServices.h"
#include "kit/ui/NavigationController.h"
#include "model/PushRoute.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"

#include <QDebug>

using namespace kit::ui;
namespace RV = model::ReplyValue;

namespace {

// A target field as text; empty when absent (the code then does nothing).
QString field(const QJsonObject& data, const QString& key) {
    const QString text = RV::rawText(data, key);
    return text.isNull() ? QString() : text;
}

// URL + "?uid=" or "&uid=" + the token id ("(null)" before the device login).
QString withUid(const QString& url) {
    // Picks the joiner by whether the address already has a query: "page" with id 42 gives
    // "page?uid=42", and "page?a=1" gives "page?a=1&uid=42". A missing user and an empty token id
    // both fall back to the placeholder text.
    auto user = model::UserModel::current();
    const QString tokenId =
        user && !user->token_id().isEmpty() ? user->token_id() : QStringLiteral("(null)");
    // All three values go into one arg() call, which fills the places together. With chained
    // calls, a percent escape inside the address, such as "%20", could be taken for a place
    // marker.
    return QStringLiteral("%1%2%3").arg(url, url.contains('?') ? QStringLiteral("&uid=")
                                                               : QStringLiteral("?uid="),
                                        tokenId);
}

// Only writes the log line; the caller must still return or carry on by itself.
void ignored(const char* reader, const QString& why) {
    qInfo().noquote() << "velmora: route ignored by" << reader << "-" << why;
}

// Takes null for either argument and then does nothing, so callers can hand over getCurrentVC()
// and a factory result unchecked.
void pushOn(ViewController* curVc, const std::shared_ptr<ViewController>& screen) {
    if (!curVc || !screen)
        return;
    // The current controller may itself be the navigation controller, in which case it is used
    // directly. Otherwise the one around it is asked for, and if there is none the screen is
    // dropped without being shown.
    NavigationController* nav = dynamic_cast<NavigationController*>(curVc);
    if (!nav)
        nav = curVc->navigationController();
    if (nav)
        nav->pushViewController(screen, true);
}

void browser(const QString& url) {
    if (!url.isEmpty())
        ShellServices::openUrlInBrowser(url);
}

void topicScreen(VazAvaVud& app, const model::PushRoute& route) {
    // The route read from a banner's zt_router reaches this point with its kind unchecked, so one
    // that did not come out as a topic ends here.
    if (route.kind != model::PushRoute::Kind::Topic)
        return;
    auto screen = ScreenFactory::make(QStringLiteral("SpecialDetailViewController"));
    if (!screen)
        return;
    screen->setQztitle(route.topicType);
    screen->setRoutedValue(QStringLiteral("dataDic"),
                           QJsonObject{{QStringLiteral("type"), route.topicType},
                                       {QStringLiteral("pid"), route.topicPid},
                                       {QStringLiteral("tag"), route.topicTag}});
    screen->setHidesBottomBarWhenPushed(true);
    pushOn(app.getCurrentVC(), screen);
}

// Presents the page over the current screen instead of pushing it, so it needs a current
// controller but no navigation controller.
void fullScreenWebPage(VazAvaVud& app, const QString& url) {
    if (url.isEmpty())
        return;
    auto screen = ScreenFactory::make(QStringLiteral("APPHViewController"));
    ViewController* current = app.getCurrentVC();
    if (!screen || !current)
        return;
    screen->setHidesBottomBarWhenPushed(true);
    screen->setRoutedValue(QStringLiteral("loadUrl"), url);
    current->presentViewController(screen, true);
}

// A new registered screen, with `value` at `keypath` when its registration lets a payload set
// that field.
std::shared_ptr<QRXBaseViewController> routedScreen(QString name, const QJsonValue& value,
                                                    const QString& keypath, bool hiddenTabBar) {
    // The name is swapped before the registry lookup, so the field list, the log text and the
    // screen built below all belong to the replacement.
    if (name == QLatin1String("AliFeedbackViewController"))
        name = QStringLiteral("PlayFeedBackViewController");
    // No list means the name is not registered, and nothing opens. A registered screen with an
    // empty list still opens; it just takes no value. The name comes from a payload, so the log
    // keeps at most 80 characters of it.
    const std::optional<QStringList> fields = ScreenFactory::routableFields(name);
    if (!fields) {
        ignored("class-name route", QStringLiteral("unknown screen \"%1\"").arg(name.left(80)));
        return nullptr;
    }
    auto screen = ScreenFactory::make(name);
    if (!screen)
        return nullptr;
    // Only undefined, null and the empty string count as no value. A payload's false or 0 is a
    // real value and is passed on to the screen.
    const bool hasValue = !value.isUndefined() && !value.isNull() &&
                          !(value.isString() && value.toString().isEmpty());
    // The list is checked before setRoutedValue() runs, so a field outside the registration never
    // reaches the screen. A refused field is logged, and the screen is still returned.
    if (hasValue && !keypath.isEmpty()) {
        // The screen opens without a value it does not offer to payloads.
        if (!fields->contains(keypath) || !screen->setRoutedValue(keypath, value))
            ignored("class-name route",
                    QStringLiteral("field \"%1\" of %2").arg(keypath.left(80), name));
    }
    if (hiddenTabBar)
        screen->setHidesBottomBarWhenPushed(true);
    return screen;
}

} // namespace

// Opens what a banner record asks for, chosen by its numeric type. Each branch checks its own
// field, so a record lacking the one it needs opens nothing.
void VazAvaVud::selectedIndexWithData(const QJsonObject& data) {
    const auto type = RV::integer(data, QStringLiteral("type"));
    const QString webUrl = field(data, QStringLiteral("web_url"));
    switch (type) {
    case 1: {
        const QString id = field(data, QStringLiteral("vod_id"));
        if (!id.isEmpty())
            enterMediaPalyerVcWithMediaId(id, getCurrentVC());
        break;
    }
    case 2: {
        const QJsonObject router = data.value(QStringLiteral("ios_router")).toObject();
        const QString name = field(router, QStringLiteral("vcname"));
        // A missing or malformed ios_router turns into an empty object, which gives an empty name
        // and ends here.
        if (name.isEmpty())
            break;
        pushSomthingPageWithVcName(
            name == QLatin1String("ExtendIndexViewController")
                ? QStringLiteral("NewShareIndexViewController")
                : name,
            router.value(QStringLiteral("kvcvalue")), field(router, QStringLiteral("kvcpath")),
            RV::flag(router, QStringLiteral("hiddenwhenpush")),
            RV::flag(router, QStringLiteral("checkislogin")));
        break;
    }
    case 3:
    case 13:
        browser(webUrl);
        break;
    case 21:
        topicScreen(*this,
                    model::topicRouteFrom(data.value(QStringLiteral("zt_router")).toObject()));
        break;
    case 27:
        fullScreenWebPage(*this, webUrl);
        break;
    // The address is tested before withUid(), not after: an empty one would come back as
    // "?uid=..." and slip past the emptiness check in browser().
    case 94:
        if (!webUrl.isEmpty())
            browser(withUid(webUrl));
        break;
    // Both codes open the page inside the application with the user's id added; 98 below opens it
    // there with the address unchanged.
    case 95:
    case 96:
        if (!webUrl.isEmpty())
            pushWebViewWithUrlStr(withUid(webUrl), getCurrentVC());
        break;
    case 98:
        if (!webUrl.isEmpty())
            pushWebViewWithUrlStr(webUrl, getCurrentVC());
        break;
    default:
        break; // 97 closes the pop-up itself; other codes open nothing
    }
}

// Shares some type codes with selectedIndexWithData() but reads other fields, so the two switches
// cannot be merged as they stand. Type 1, for example, opens a title there and the browser here.
void VazAvaVud::selectedWithAd(const QJsonObject& data) {
    const auto type = RV::integer(data, QStringLiteral("type"));
    const QString adUrl = field(data, QStringLiteral("ad_url"));
    switch (type) {
    case 1:
        browser(adUrl);
        break;
    case 2:
        browser(field(data, QStringLiteral("ios_url")));
        break;
    case 94:
        if (!adUrl.isEmpty())
            browser(withUid(adUrl));
        break;
    case 95:
        if (!adUrl.isEmpty())
            pushWebViewWithUrlStr(withUid(adUrl), getCurrentVC());
        break;
    // Unlike 95, which reads ad_url, this code takes its address from web_url.
    case 96: {
        const QString webUrl = field(data, QStringLiteral("web_url"));
        if (!webUrl.isEmpty())
            pushWebViewWithUrlStr(withUid(webUrl), getCurrentVC());
        break;
    }
    case 98:
        if (!adUrl.isEmpty())
            pushWebViewWithUrlStr(adUrl, getCurrentVC());
        break;
    default:
        break;
    }
}

// The payload is first turned into a PushRoute, and the switch then acts on its kind alone.
// Supporting a new kind needs a case here as well as in the parser.
void VazAvaVud::remoteJumpPageWithData(const QJsonObject& data) {
    using Kind = model::PushRoute::Kind;
    const model::PushRoute route = model::pushRouteFromPayload(data);
    // Logging a reason does not end the method; the switch still acts on whatever kind the parser
    // returned.
    if (!route.ignoredWhy.isEmpty())
        ignored("push route", route.ignoredWhy);
    switch (route.kind) {
    case Kind::None:
        break;
    case Kind::Title:
        presentMediaPalyerVcWithMediaId(route.value);
        break;
    case Kind::Screen:
        // Only the screen's name comes from the route, so no field is set on it. If the factory
        // returns nothing, nothing opens.
        if (auto screen = ScreenFactory::make(route.value)) {
            screen->setHidesBottomBarWhenPushed(true);
            pushOn(getCurrentVC(), screen);
        }
        break;
    case Kind::Browser:
        browser(route.value);
        break;
    case Kind::BrowserWithUid:
        browser(withUid(route.value));
        break;
    case Kind::Topic:
        topicScreen(*this, route);
        break;
    case Kind::FullScreenPage:
        fullScreenWebPage(*this, route.value);
        break;
    case Kind::PageWithUid:
        pushWebViewWithUrlStr(withUid(route.value), getCurrentVC());
        break;
    case Kind::Page:
        // The null controller is deliberate: it makes pushWebViewWithUrlStr() present the page
        // from the root controller instead of pushing it.
        pushWebViewWithUrlStr(route.value, nullptr);
        break;
    }
}

// routedScreen() does the checking and filling, and a null result opens nothing.
// presentSomthingPageWithVcName() shares that step and differs only in how the screen is shown.
void VazAvaVud::pushSomthingPageWithVcName(const QString& name, const QJsonValue& value,
                                           const QString& keypath, bool hiddenTabBar,
                                           bool /*checkIsLogin*/) {
    if (auto screen = routedScreen(name, value, keypath, hiddenTabBar))
        pushOn(getCurrentVC(), screen);
}

void VazAvaVud::presentSomthingPageWithVcName(const QString& name, const QJsonValue& value,
                                              const QString& keypath, bool hiddenTabBar,
                                              bool /*checkIsLogin*/) {
    // Checked here because the controller is dereferenced below, whereas pushOn() makes that check
    // for the push variant.
    ViewController* current = getCurrentVC();
    if (!current)
        return;
    if (auto screen = routedScreen(name, value, keypath, hiddenTabBar))
        current->presentViewController(screen, true);
}

void VazAvaVud::pushWebViewWithUrlStr(const QString& url, ViewController* curVc) {
    auto screen = ScreenFactory::make(QStringLiteral("EventViewController"));
    if (!screen)
        return;
    screen->setRoutedValue(QStringLiteral("loadUrl"), url);
    screen->setHidesBottomBarWhenPushed(true);
    // The argument picks the way of showing. A given controller gets a push, and if it has no
    // navigation controller nothing appears, with no fallback to the root. A null one, including a
    // null getCurrentVC(), leads to presenting from the root.
    if (curVc) {
        pushOn(curVc, screen);
    } else if (auto root = ViewController::rootViewController()) {
        root->presentViewController(screen, true);
    }
}

void VazAvaVud::presentPrivacyPage() {
    auto root = ViewController::rootViewController();
    auto screen = ScreenFactory::make(QStringLiteral("PrivacyViewController"));
    // Either pointer may be null, and in that case the page is not shown.
    if (root && screen)
        root->presentViewController(screen, true);
}

void VazAvaVud::pushPrivacyPageWithCurVc(ViewController* curVc) {
    pushOn(curVc, ScreenFactory::make(QStringLiteral("PrivacyViewController")));
}

// Sends the count and forgets it: both callbacks are empty, so neither the reply nor a failure
// reaches the caller. The request takes the id first and the location second, the reverse of this
// method's order.
void VazAvaVud::addAdinfoWithLocation(int location, const QString& adId) {
    QZRequestManager::manger().adCountInfoWithId(adId, location, [](const QJsonObject&) {},
                                                 [](const kit::HttpError&) {});
}
