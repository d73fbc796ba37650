// Screens by class name, with placeholders for the ones not built yet.
#include "app/ScreenFactory.h"

#include "app/MediaPlayStandIn.h"
#include "app/PlaceholderScreen.h"

#include <QHash>
#include <QStringList>

namespace ScreenFactory {
namespace {

struct Known {
    QString title;
    QStringList fields;
};

// The screens of the other subsystems that the shell and the routes open, with the values a
// route may set on their placeholders.
const QHash<QString, Known>& known() {
    static const QHash<QString, Known> table = {
        {QStringLiteral("AdViewController"), {QStringLiteral("广告"), {}}},
        {QStringLiteral("HomeViewController"), {QStringLiteral("首页"), {}}},
        {QStringLiteral("SpecialViewController"), {QStringLiteral("专题"), {}}},
        {QStringLiteral("NewShareIndexViewController"), {QStringLiteral("分享"), {}}},
        {QStringLiteral("UserCenterViewController"), {QStringLiteral("我的"), {}}},
        {QStringLiteral("SpecialDetailViewController"),
         {QStringLiteral("专题详情"), {QStringLiteral("dataDic")}}},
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

QHash<QString, Maker>& registered() {
    static QHash<QString, Maker> makers;
    return makers;
}

PlayMaker& playMaker() {
    static PlayMaker maker;
    return maker;
}

} // namespace

void registerScreen(const QString& name, Maker maker) {
    if (maker)
        registered().insert(name, std::move(maker));
    else
        registered().remove(name);
}

void registerPlayScreen(PlayMaker maker) {
    playMaker() = std::move(maker);
}

std::shared_ptr<QRXBaseViewController> make(const QString& name) {
    if (auto it = registered().find(name); it != registered().end())
        return it.value()();
    if (name == QLatin1String("MediaPlaySubViewController"))
        return makePlayScreen();
    if (auto it = known().find(name); it != known().end())
        return std::make_shared<PlaceholderScreen>(name, it->title, it->fields);
    return nullptr;
}

std::shared_ptr<MediaPlayScreen> makePlayScreen() {
    if (playMaker())
        return playMaker()();
    return std::make_shared<MediaPlayStandIn>();
}

} // namespace ScreenFactory
