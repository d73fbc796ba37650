// The stand-in screens and the fields a route may set on each.
#include "support/screens/StandInScreens.h"

#include "app/ScreenFactory.h"
#include "support/screens/MediaPlayStandIn.h"
#include "support/screens/PlaceholderScreen.h"

#include <QHash>
#include <QStringList>

namespace StandInScreens {
namespace {

// What a placeholder needs besides its name. An empty field list means it takes no routed values
// beyond those its base class accepts.
struct Known {
    QString title;
    QStringList fields;
};

const QHash<QString, Known>& known() {
    // Built on the first call and kept for the rest of the run, so the returned reference and
    // iterators into the table stay valid.
    static const QHash<QString, Known> table = {
        {QStringLiteral("AdViewController"), {QStringLiteral("广告"), {}}},
        {QStringLiteral("HomeViewController"), {QStringLiteral("首页"), {}}},
        {QStringLiteral("SpecialViewController"), {QStringLiteral("专题"), {}}},
        {QStringLiteral("NewShareIndexViewController"), {QStringLiteral("分享"), {}}},
        {QStringLiteral("UserCenterViewController"), {QStringLiteral("我的"), {}}},
        {QStringLiteral("SpecialDetailViewController"),
         {QStringLiteral("专题详情"), {QStringLiteral("dataDic"), QStringLiteral("qztitle")}}},
        {QStringLiteral("EventViewController"),
         {QStringLiteral("活动"), {QStringLiteral("loadUrl")}}},
        {QStringLiteral("APPHViewController"),
         {QStringLiteral("活动"), {QStringLiteral("loadUrl")}}},
        {QStringLiteral("PrivacyViewController"), {QStringLiteral("隐私政策"), {}}},
        {QStringLiteral("BindChangeTelDViewController"), {QStringLiteral("绑定手机"), {}}},
        {QStringLiteral("PlayFeedBackViewController"),
         {QStringLiteral("意见反馈"), {QStringLiteral("mediaid"), QStringLiteral("playUrl")}}},
        {QStringLiteral("SearchViewController"),
         {QStringLiteral("搜索"), {QStringLiteral("searchWords")}}},
        {QStringLiteral("MediaListViewController"),
         {QStringLiteral("片单"),
          {QStringLiteral("vcType"), QStringLiteral("showId"), QStringLiteral("showPid")}}},
        {QStringLiteral("SiftViewController"),
         {QStringLiteral("筛选"),
          {QStringLiteral("pid"), QStringLiteral("areaTitle"), QStringLiteral("areaValue")}}},
        {QStringLiteral("SettingViewController"), {QStringLiteral("设置"), {}}},
        {QStringLiteral("MyCacheMediaHomeViewController"), {QStringLiteral("我的缓存"), {}}},
        {QStringLiteral("LinkHelperViewController"), {QStringLiteral("投屏贴士"), {}}},
        {QStringLiteral("CollectListViewController"), {QStringLiteral("我的收藏"), {}}},
        {QStringLiteral("UserUploadViewController"), {QStringLiteral("我的上传"), {}}},
        {QStringLiteral("UserLookViewController"),
         {QStringLiteral("关注"),
          {QStringLiteral("indexCate"), QStringLiteral("userId"), QStringLiteral("userType"),
           QStringLiteral("isSelf")}}},
        {QStringLiteral("UserInfoIndexViewController"),
         {QStringLiteral("个人主页"), {QStringLiteral("userType"), QStringLiteral("userId")}}},
    };
    return table;
}

// Kept out of the table because it is not made as a placeholder; install() adds it to the names
// separately.
const QString kPlayScreen = QStringLiteral("MediaPlaySubViewController");

void registerStandIn(const QString& name) {
    if (name == kPlayScreen) {
        ScreenFactory::registerScreen(
            name, [] { return ScreenFactory::makePlayScreen(); }, {QStringLiteral("mediaId")});
        return;
    }
    const auto it = known().find(name);
    // A name outside the table is left alone, so use() with such a name changes nothing.
    if (it == known().end())
        return;
    // Copied so that the creator below can carry the title and fields with it.
    const Known k = *it;
    // The same field list goes to the factory and to the screen, whose setRoutedValue() refuses
    // other fields. Taking both from one entry keeps the two from drifting apart.
    ScreenFactory::registerScreen(
        name, [name, k] { return std::make_shared<PlaceholderScreen>(name, k.title, k.fields); },
        k.fields);
}

} // namespace

void install() {
    // The play screen has two registrations: this one supplies the object that makePlayScreen()
    // hands out, and the loop below makes its name open it.
    if (!ScreenFactory::hasPlayScreen())
        ScreenFactory::registerPlayScreen([] { return std::make_shared<MediaPlayStandIn>(); });
    // QHash returns its keys in no fixed order, which does not matter here because each name is
    // registered independently of the others.
    QStringList names = known().keys();
    names << kPlayScreen;
    for (const QString& name : names)
        if (!ScreenFactory::routableFields(name))
            registerStandIn(name);
}

void use(const QString& name) {
    // Unlike install(), this does not look for an existing registration, because taking the place
    // of one is its purpose.
    registerStandIn(name);
}

} // namespace StandInScreens
