// User-centre and account screens.
#include "shell/screens/ScreenTable.h"

#include "user/AbountViewController.h"
#include "user/ActivityInfoDetailViewController.h"
#include "user/BindChangeTelDViewController.h"
#include "user/ChangeNickNameViewController.h"
#include "user/CollectListViewController.h"
#include "user/ExchangeViewController.h"
#include "user/FeedbackHistoryViewController.h"
#include "user/MediaListViewController.h"
#include "user/PlayFeedBackViewController.h"
#include "user/PrivacyViewController.h"
#include "user/SettingViewController.h"
#include "user/SysMsgViewController.h"
#include "user/UserCenterViewController.h"
#include "user/UserHeaderListViewController.h"
#include "user/UserInfoIndexViewController.h"
#include "user/UserLookViewController.h"
#include "user/UserUploadViewController.h"

// Returns the account screens as rows built afresh on each call. No screen is created here: a row
// carries a function that default-constructs its class when called, so building the table costs no
// screen state. Most rows leave routable empty, and the others list the fields that a payload may
// set, such as userType and userId for UserInfoIndexViewController.
ScreenTable userScreens() {
    // The name is a plain string that the compiler does not tie to the class in makerOf, so
    // renaming a class leaves the routed name as it was. Field names must match what the screen's
    // setRoutedValue takes, letter case included: PlayFeedBackViewController lists mediaid, while
    // the play screen's row lists mediaId. A new field needs both an entry here and handling in
    // the screen, since a field missing from the row is refused.
    return {
        {QStringLiteral("UserCenterViewController"), makerOf<UserCenterViewController>()},
        {QStringLiteral("SettingViewController"), makerOf<SettingViewController>()},
        {QStringLiteral("PrivacyViewController"), makerOf<PrivacyViewController>()},
        {QStringLiteral("AbountViewController"), makerOf<AbountViewController>()},
        {QStringLiteral("SysMsgViewController"), makerOf<SysMsgViewController>()},
        {QStringLiteral("BindChangeTelDViewController"), makerOf<BindChangeTelDViewController>()},
        {QStringLiteral("PlayFeedBackViewController"), makerOf<PlayFeedBackViewController>(),
         {QStringLiteral("mediaid"), QStringLiteral("playUrl")}},
        {QStringLiteral("FeedbackHistoryViewController"), makerOf<FeedbackHistoryViewController>()},
        {QStringLiteral("ExchangeViewController"), makerOf<ExchangeViewController>()},
        {QStringLiteral("ActivityInfoDetailViewController"),
         makerOf<ActivityInfoDetailViewController>()},
        {QStringLiteral("MediaListViewController"), makerOf<MediaListViewController>(),
         {QStringLiteral("vcType"), QStringLiteral("showId"), QStringLiteral("showPid")}},
        {QStringLiteral("CollectListViewController"), makerOf<CollectListViewController>()},
        {QStringLiteral("UserInfoIndexViewController"), makerOf<UserInfoIndexViewController>(),
         {QStringLiteral("userType"), QStringLiteral("userId")}},
        {QStringLiteral("UserLookViewController"), makerOf<UserLookViewController>(),
         {QStringLiteral("indexCate"), QStringLiteral("userId"), QStringLiteral("userType")}},
        {QStringLiteral("UserUploadViewController"), makerOf<UserUploadViewController>()},
        {QStringLiteral("UserHeaderListViewController"), makerOf<UserHeaderListViewController>()},
        {QStringLiteral("ChangeNickNameViewController"), makerOf<ChangeNickNameViewController>(),
         {QStringLiteral("vcTitle")}},
    };
}
