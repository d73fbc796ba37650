// The API client: one POST pipeline (envelope, payload cipher, base-URL choice, reply handling,
// host rotation) under every backend operation, the plain GET of the backup host file, the
// picture upload, and the host list with its two sources. Main thread only. A request ends in one
// callback, on the main thread, except on three paths that end in none: the four operations that
// send nothing, the picture upload without a network (nothing is sent), and the API host list
// answered with a code other than 200.
// The requests that record what the user did (the play history above all) are tracked until
// they end, so that the program's end can wait for them (finishRecords).
#pragma once

#include "kit/net/HttpClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class QZRequestManager {
public:
    // std::nullopt is "no parameters" (no "request_key"); an empty object is sent as "{}".
    using Params = std::optional<QJsonObject>;
    using Success = std::function<void(const QJsonObject&)>;
    using Failed = std::function<void(const kit::HttpError&)>;

    static constexpr const char* kHostListPath = "/App/User/backInfo";
    static constexpr const char* kHistoryAddPath = "/App/UserHistory/add";
    // A larger reply fails as a lost connection; the largest real one is tens of KiB.
    static constexpr qint64 kReplyLimitBytes = 4 * 1024 * 1024;

    static QZRequestManager& manger();
    // Drops the shared client so the next manger() makes a new one (a restart, in tests).
    static void resetShared();

    // ---- Pipeline --------------------------------------------------------------------------
    void requestPostWithUrl(const QString& path, const Params& parameters, Success success,
                            Failed failed);
    // "token", "token_id" (both or neither) and "request_key" for the parameters.
    QJsonObject aesEncryptWithParameters(const Params& parameters) const;
    // The decrypted payload of a dictionary holding "response_key"; undefined when none.
    QJsonValue aesdDecryptWithDic(const QJsonObject& dic) const;
    // A reply envelope as the success callback sees it: with code 200 and a dictionary as
    // "data", the data becomes its decrypted payload (and goes when it does not decrypt).
    // Reads only the configured key and vector.
    static QJsonObject openedReply(QJsonObject reply);
    void requestGetWithUrl(const QString& url, const QJsonObject& parameter, Success success,
                           Failed failed);
    void userUploadHeaderPicWithDataDic(const QJsonObject& dataDic, Success success, Failed failed);

    // The whole form of a POST, fields in ascending order of name.
    kit::FormFields formForParameters(const Params& parameters) const;
    static bool isQuietPath(const QString& path);
    // Percent-encodes the 13 characters # % ^ { } " [ ] | \ < > and the blank.
    static QString encodePath(const QString& path);
    // The time-out for an encoded request path, in milliseconds.
    static int timeoutForPath(const QString& encodedPath);
    // Accepted reply types of the POST pipeline.
    static QStringList acceptedContentTypes();

    // ---- Records of what the user did --------------------------------------------------------
    // Whether a POST to `path` records something the user did (history, favourites, comments,
    // follows, likes, account changes): those must reach the backend before the program ends.
    static bool recordsUserAction(const QString& path);
    // Such requests sent and not yet ended (answered or failed).
    int pendingRecords() const { return int(m_pendingRecords.size()); }
    // Runs the event loop until every pending record has ended or `timeoutMs` has passed on the
    // current clock. Each record that failed meanwhile, and each still unanswered at the end, is
    // logged (path and title, no parameters); returns how many did not reach the backend.
    int finishRecords(std::int64_t timeoutMs);

    // ---- Host list -------------------------------------------------------------------------
    QJsonArray requestHostUrls() const;
    void setRequestHostUrls(const QJsonArray& urls);
    QStringList ApiHostUrls() const { return m_apiHostUrls; }
    QStringList HubHostUrls() const { return m_hubHostUrls; }
    QString currentBaseUrl() const { return m_currentBaseUrl; }
    void setCurrentBaseUrl(const QString& baseUrl) { m_currentBaseUrl = baseUrl; }
    QString currentRequestPath() const { return m_currentRequestPath; }

    void initAddress();
    void getApiHostUrlsSussess(Success success, Failed failed);
    void getHubHostUrlsSussess(Success success, Failed failed);
    void getGithubUrl();
    // Step 3 of the pipeline: sets the current base URL for `path` and returns the base this
    // request goes to.
    QString chooseBaseUrl(const QString& path);
    // Moves the current base URL to the next saved host and clears the preferred host.
    void rotateHost();
    // Keeps only entries that are texts parsing as an http or https base URL.
    static QStringList validBaseUrls(const QJsonValue& list);

    // ---- Operations ------------------------------------------------------------------------
    // Start-up and configuration.
    void getNowSecretSussess(Success s, Failed f);
    void userLoginWithsuccess(Success s, Failed f);
    void userGetInfoSuccess(Success s, Failed f);
    void getLatestVersionSuccess(Success s, Failed f);
    void getLaunchAdsWithPath(const QString& suffix, Success s, Failed f);
    void getNewShareInfoSuccess(Success s, Failed f);
    void getLimitCacheTimeSussess(Success s, Failed f);
    void getUserCenterAdSussess(Success s, Failed f);
    void getCacheIndexTopAdSuccess(Success s, Failed f);
    void getMediaPlayBottomAd(Success s, Failed f);
    // Home, catalogue and topics.
    void getIndexPid(Success s, Failed f);
    void getIndexBannerDataWithPid(const QString& pid, Success s, Failed f);
    void getIndexListPid(const QString& pid, const QString& specialOrder, Success s, Failed f);
    void getHorListWithPid(const QString& pid, Success s, Failed f);
    void getMediaListWithDic(const QJsonObject& dic, Success s, Failed f);
    void getSiftDataWithDic(const QJsonObject& dic, Success s, Failed f);
    void getMediaSiftSuccess(Success s, Failed f);
    void getIndexPopluarsWithShowId(const QString& showId, Success s, Failed f);
    void getIndexPopluarsWithShowId(const QString& showId, const QString& showPid, Success s,
                                    Failed f);
    void getActivityDataSuccess(Success s, Failed f);
    void addSpecialCollectWithCotId(const QString& ztId, Success s, Failed f);
    void deleteSpecialCollectWithCotIds(const QJsonArray& ids, Success s, Failed f);
    // Search.
    void getIndexHotWordsSuccess(Success s, Failed f);
    void getSearchHotwordsSuccess(Success s, Failed f);
    void getSearchOrderWordsSuccess(Success s, Failed f);
    void getSearchThinkWords(const QString& words, Success s, Failed f);
    void getSearchWithKeyWords(const QString& keywords, const QString& orderWords, Success s,
                               Failed f);
    // Play screen.
    void getMediaPlayAdSuccess(Success s, Failed f);
    void getPlayDataWithMeidaId(const QString& vodId, Success s, Failed f);
    void getCommentWithVodId(const QString& vodId, long page, long limit, Success s, Failed f);
    void getcommentTotalWithMediaId(const QString& vodId, Success s, Failed f);
    void addCommentWithDataDic(const QJsonObject& dic, Success s, Failed f);
    void collectionsAddListWithMediaId(const QString& vodId, Success s, Failed f);
    void collectionsDeleListWithMediaIds(const QJsonArray& ids, Success s, Failed f);
    void getMediaUserCardInfoWithType(const QString& userType, const QString& userId, Success s,
                                      Failed f);
    void histroyAddListWithMediaId(const QString& vodId, const QString& title,
                                   const QString& playqzhd, long totalTime, long nowTime, Success s,
                                   Failed f);
    // User and account.
    void userSendCapWithDataDic(const QJsonObject& dic, Success s, Failed f);
    void userBindTelWithDataDic(const QJsonObject& dic, Success s, Failed f);
    void userUpdateTelWithDataDic(const QJsonObject& dic, Success s, Failed f);
    void userUpdateNickName(const QString& name, Success s, Failed f);
    void getBackUserPicSuccess(Success s, Failed f);
    void updateUserPicWithPicId(const QString& picId, Success s, Failed f);
    void userUpdateHeaderPicWithPicUrl(const QString& picUrl, Success s, Failed f);
    void getSysMsgSuccess(Success s, Failed f);
    void getConverDataSuccess(Success s, Failed f);
    void userConvertVipWithShareId(const QString& shareId, Success s, Failed f);
    void getUserShareDetaiListWithCurPage(long page, long limit, Success s, Failed f);
    void getFeedBacTypeSuccess(Success s, Failed f);
    // `vodid` nullopt (no title) is sent as the empty text.
    void addFeedBackWithfeedId(const QString& feedId, const QString& feedInfo,
                               const QString& imageUrl, const QString& contactNumber,
                               const std::optional<QString>& vodid, const QString& playUrl,
                               Success s, Failed f);
    void getFeedBackListSuccess(Success s, Failed f);
    void getBusinessSuccess(Success s, Failed f);
    // Watch history and favourites.
    void historyGetListWithDic(const QJsonObject& dic, Success s, Failed f);
    void historyDeleListWithMediaIds(const QJsonArray& ids, Success s, Failed f);
    void collectionsGetListWithDic(const QJsonObject& dic, Success s, Failed f);
    // Other users, follows and likes.
    void getMediaUserInfoMediasWithType(const QString& userType, const QString& userId,
                                        const QString& page, const QString& limit, Success s,
                                        Failed f);
    void getFollowListWithUserId(const QString& userId, const QString& userType, Success s,
                                 Failed f);
    void getFansListWithUserId(const QString& userId, const QString& userType, const QString& page,
                               const QString& limit, Success s, Failed f);
    void addFollowWithUserId(const QString& userId, const QString& userType, Success s, Failed f);
    void cancelFollowWithFollowId(const QString& followId, const QString& userType, Success s,
                                  Failed f);
    void addStarWithUserId(const QString& userId, const QString& userType, Success s, Failed f);
    void cancelStarWithStarId(const QString& starId, const QString& userType, Success s, Failed f);
    // These send nothing and never call back.
    void addMediaInfoMediaId(const QString& mediaId, const QString& type, Success s, Failed f);
    void adCountInfoWithId(const QString& adId, long adLocation, Success s, Failed f);
    void adWatchMediaInfoWithId(const QString& id, const QString& pid, Success s, Failed f);
    void addBtnInfoWithType(const QString& type, Success s, Failed f);

    // The signature of a signed operation: md5(time text + signing text).
    static QString signature(const QString& timeText, const QString& signText);

private:
    QZRequestManager();
    static QJsonValue decryptPayload(const QJsonObject& dic);
    void post(const char* operation, const Params& parameters, Success s, Failed f);
    void handleReply(const QString& path, const kit::HttpResponse& response, const Success& success,
                     const Failed& failed);

    struct PendingRecord {
        QString path;
        QString vodId; // the title it is about, for the log; may be empty
    };
    std::uint64_t trackRecord(const QString& path, const Params& parameters);
    // Ends a tracked record; `error` is null when the backend answered.
    static void endRecord(std::uint64_t id, const kit::HttpError* error);

    std::map<std::uint64_t, PendingRecord> m_pendingRecords;
    std::uint64_t m_nextRecordId = 0;
    bool m_finishing = false;
    int m_failedWhileFinishing = 0;
    QStringList m_apiHostUrls;
    QStringList m_hubHostUrls;
    QString m_currentBaseUrl;
    QString m_currentRequestPath;
};
