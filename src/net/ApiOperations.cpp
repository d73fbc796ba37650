// The operation table.
#include "net/ApiOperations.h"

#include <cstdlib>
#include <cstring>

// Keeps the fixed table that ties each operation name to its request path, and looks paths up in
// it. all() owns the table and hands out a read-only reference, and pathOf() walks that same
// table, so a row added here is found by lookups and seen by callers that go through the rows
// themselves. An empty path is a valid entry, and is a different outcome from a name with no row,
// which ends the process. Nothing changes the table once it is built.
const std::vector<ApiOperation>& ApiOperations::all() {
    // Built on the first call and kept until the program ends, so references to the rows stay
    // valid; C++ guarantees that simultaneous first calls build it once. The rows hold plain
    // pointers to string literals, which also last for the whole run, so nothing has to be freed.
    static const std::vector<ApiOperation> rows = {
        // Start-up and configuration.
        {"getApiHostUrlsSussess", "/App/User/backInfo"},
        {"getNowSecretSussess", "/App/UserInfo/getUserInfo"},
        {"userLoginWithsuccess", "/App/User/newLogin"},
        {"userGetInfoSuccess", "/App/UserInfo/userInfo"},
        {"getLatestVersionSuccess", "/App/VersionInfo/newIndex"},
        {"getLaunchAdsWithPath", "/App/Config/splashInfo"},
        {"getNewShareInfoSuccess", "/App/UserInfo/newShareInfo"},
        {"getLimitCacheTimeSussess", "/App/Config/cacheTime"},
        {"getUserCenterAdSussess", "/App/UserInfo/backUserAd"},
        {"getCacheIndexTopAdSuccess", "/App/Index/cacheInfo"},
        {"getMediaPlayBottomAd", "/App/Index/screenYInfo"},
        // Home, catalogue and topics.
        {"getIndexPid", "/App/Index/indexPid"},
        {"getIndexBannerDataWithPid", "/App/Index/newBanner"},
        {"getIndexListPid", "/App/Index/newIndex"},
        {"getHorListWithPid", "/App/index/getColumnData"},
        {"getMediaListWithDic", "/App/Index/indexList"},
        {"getSiftDataWithDic", "/App/Index/backScreenData"},
        {"getMediaSiftSuccess", "/App/Index/screenData"},
        {"getIndexPopluarsWithShowId", "/App/Index/getPopulars"},
        {"getActivityDataSuccess", "/App/Index/activity0115"},
        {"addSpecialCollectWithCotId", "/App/UserCollect/addZt"},
        {"deleteSpecialCollectWithCotIds", "/App/UserCollect/deleteZt"},
        // Search.
        {"getIndexHotWordsSuccess", "/App/Index/getSearchInfo"},
        {"getSearchHotwordsSuccess", "/App/VodHots/showHots"},
        {"getSearchOrderWordsSuccess", "/App/Index/findOrder"},
        {"getSearchThinkWords", "/App/Index/backThinkVod"},
        {"getSearchWithKeyWords", "/App/Index/findMoreVod"},
        // Play screen.
        {"getMediaPlayAdSuccess", "/App/Index/getPlayAdInfo"},
        {"getPlayDataWithMeidaId", "/App/UserInfo/indexPlay"},
        {"getCommentWithVodId", "/App/Index/playComment"},
        {"getcommentTotalWithMediaId", "/App/Index/playCommentTotal"},
        {"addCommentWithDataDic", "/App/VodComment/addComment"},
        {"collectionsAddListWithMediaId", "/App/UserCollect/add"},
        {"collectionsDeleListWithMediaIds", "/App/UserCollect/delete"},
        {"getMediaUserCardInfoWithType", "/App/UserInfo/myPopup"},
        {"histroyAddListWithMediaId", "/App/UserHistory/add"},
        // User and account.
        {"userSendCapWithDataDic", "/App/User/sendCap"},
        {"userBindTelWithDataDic", "/App/UserInfo/addMobile"},
        {"userUpdateTelWithDataDic", "/App/UserInfo/saveMobile"},
        {"userUpdateNickName", "/App/UserInfo/updateName1"},
        {"getBackUserPicSuccess", "/App/User/backUserPic"},
        {"updateUserPicWithPicId", "/App/UserInfo/newUpdatePic"},
        {"userUploadHeaderPicWithDataDic", "/App/UserInfo/upload"},
        {"userUpdateHeaderPicWithPicUrl", "/App/UserInfo/updataPic1"},
        {"getSysMsgSuccess", "/App/Index/getSysMess"},
        {"getConverDataSuccess", "/App/UserInfo/shareExchange"},
        {"userConvertVipWithShareId", "/App/UserInfo/getShareVip"},
        {"getUserShareDetaiListWithCurPage", "/App/UserInfo/getShareOrderList"},
        {"getFeedBacTypeSuccess", "/App/Help/feedTag"},
        {"addFeedBackWithfeedId", "/App/FeedInfo/addInfo"},
        {"getFeedBackListSuccess", "/App/FeedInfo/feedHistory"},
        {"getBusinessSuccess", "/App/Config/Business"},
        // Watch history and favourites.
        {"historyGetListWithDic", "/App/UserHistory/index"},
        {"historyDeleListWithMediaIds", "/App/UserHistory/delete"},
        {"collectionsGetListWithDic", "/App/UserCollect/newIndex"},
        // Other users, follows and likes.
        {"getMediaUserInfoMediasWithType", "/App/UserInfo/myInfo"},
        {"getFollowListWithUserId", "/App/UserInfo/myFollowList"},
        {"getFansListWithUserId", "/App/UserInfo/myFansList"},
        {"addFollowWithUserId", "/App/UserInfo/addFollow"},
        {"cancelFollowWithFollowId", "/App/UserInfo/cancelFollow"},
        {"addStarWithUserId", "/App/UserInfo/addZan"},
        {"cancelStarWithStarId", "/App/UserInfo/cancelZan"},
        // Kept for callers; they send nothing and never call back.
        {"addMediaInfoMediaId", ""},
        {"adCountInfoWithId", ""},
        {"adWatchMediaInfoWithId", ""},
        {"addBtnInfoWithType", ""},
    };
    return rows;
}

// The name must be a non-null, zero-terminated string in the exact spelling and case of its row.
// For example, "addStarWithUserId" gives "/App/UserInfo/addZan", and "addBtnInfoWithType" gives an
// empty text, which callers have to expect.
QString ApiOperations::pathOf(const char* name) {
    // A linear scan in table order where the first match wins, so a second row with the same name
    // would never be reached from here. strcmp compares the characters, since equal literals in
    // different places need not share an address.
    for (const ApiOperation& row : all())
        if (std::strcmp(row.name, name) == 0)
            return QString::fromLatin1(row.path);
    // Reached when no row matched. Returning an empty text instead would make a misspelled name
    // look like an operation that sends nothing.
    std::abort();
}
