// The POST pipeline, the GET of the backup host file, the upload and the host list.
#include "net/QZRequestManager.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/NestedWait.h"
#include "kit/core/WebAddress.h"
#include "model/ReplyValue.h"
#include "net/NetConfig.h"
#include "net/PayloadCipher.h"
#include "net/QZMD5.h"
#include "net/RequestContext.h"
#include "net/RequestFeedback.h"
#include "net/ToolsText.h"

#include <QDebug>
#include <QFile>
#include <QSet>
#include <QUrl>

#include <memory>

namespace {

// Sends the API's encrypted form posts, opens the replies and keeps track of the host that
// requests go to. A post runs through formForParameters() and chooseBaseUrl() to the HTTP client;
// handleReply() then decrypts the data, calls back and remembers or rotates the host. The host
// list merges an API reply with an encrypted backup file and is kept in RequestContext beside the
// preferred host. Reply handlers look the manager up through manger() instead of capturing it,
// because resetShared() can replace it while a request is under way. User actions are tracked so
// that finishRecords() can wait for them.
std::unique_ptr<QZRequestManager>& sharedSlot() {
    static std::unique_ptr<QZRequestManager> slot;
    return slot;
}

const QString& hostListPath() {
    static const QString path = QString::fromLatin1(QZRequestManager::kHostListPath);
    return path;
}

qint64 codeOf(const QJsonObject& reply) {
    return model::ReplyValue::code(reply);
}

void toastMessage(const QJsonObject& reply) {
    const QJsonValue msg = reply.value(QStringLiteral("msg"));
    // A missing, non-text or empty "msg" shows nothing.
    if (msg.isString() && !msg.toString().isEmpty())
        RequestFeedback::current().showToast(msg.toString());
}

kit::HttpError emptyReplyError() {
    kit::HttpError e;
    e.code = -1014; // zero-byte resource
    e.localizedDescription = QStringLiteral("the reply has no body");
    return e;
}

kit::HttpError notADictionaryError() {
    kit::HttpError e;
    e.code = kit::UrlError::CannotParseResponse;
    e.localizedDescription = QStringLiteral("the reply is not a JSON object");
    return e;
}

} // namespace

QZRequestManager& QZRequestManager::manger() {
    auto& slot = sharedSlot();
    if (!slot) {
        slot.reset(new QZRequestManager);
        slot->initAddress();
    }
    return *slot;
}

void QZRequestManager::resetShared() {
    // Destroys the instance, so a reference kept from an earlier manger() call dangles. The next
    // call builds a new one and runs initAddress() again.
    sharedSlot().reset();
}

QZRequestManager::QZRequestManager() = default;

// ---- Envelope -------------------------------------------------------------------------------

QJsonObject QZRequestManager::aesEncryptWithParameters(const Params& parameters) const {
    QJsonObject out;
    const RequestContext& context = RequestContext::current();
    const QString token = context.token();
    const QString tokenId = context.tokenId();
    // The two go together or not at all, and they travel beside the encrypted text, not inside it.
    if (!token.isEmpty() && !tokenId.isEmpty()) {
        out.insert(QStringLiteral("token"), token);
        out.insert(QStringLiteral("token_id"), tokenId);
    }
    // Without parameters there is no request_key. The same holds when conversion or encryption
    // fails: the request still goes out, lacking that field.
    if (parameters) {
        const auto text = ToolsText::convertToJsonData(*parameters);
        if (text) {
            const auto cipher = PayloadCipher::aes256_encrypt(QString::fromUtf8(*text));
            if (cipher)
                out.insert(QStringLiteral("request_key"), *cipher);
        }
    }
    return out;
}

kit::FormFields QZRequestManager::formForParameters(const Params& parameters) const {
    QJsonObject form = aesEncryptWithParameters(parameters);
    // These fields are added after the envelope is built, so they are sent unencrypted.
    form.insert(QStringLiteral("versions_code"), NetConfig::versionsCode());
    form.insert(QStringLiteral("ad_version"), QStringLiteral("3"));
    form.insert(QStringLiteral("phone_type"), QStringLiteral("2"));
    const QString appId = NetConfig::appId();
    if (!appId.isEmpty())
        form.insert(QStringLiteral("app_id"), appId);
    kit::FormFields fields;
    for (auto it = form.begin(); it != form.end(); ++it) // QJsonObject iterates keys sorted
        fields.emplace_back(it.key(), it.value().toString());
    return fields;
}

QJsonValue QZRequestManager::aesdDecryptWithDic(const QJsonObject& dic) const {
    return decryptPayload(dic);
}

QJsonValue QZRequestManager::decryptPayload(const QJsonObject& dic) {
    const auto text =
        PayloadCipher::aes256_decrypt(dic.value(QStringLiteral("response_key")).toString());
    // A missing response_key ends here too, because an empty cipher text does not decrypt.
    // Undefined tells callers that there is no payload, as distinct from an empty array or object.
    if (!text)
        return QJsonValue(QJsonValue::Undefined);
    if (*text == QLatin1String("null")) {
        RequestFeedback::current().showToast(QStringLiteral("data decry is null"));
        return QJsonValue(QJsonValue::Undefined);
    }
    // Answering the two empty containers directly keeps their type, whatever the JSON helper makes
    // of them.
    if (*text == QLatin1String("[]"))
        return QJsonArray();
    if (*text == QLatin1String("{}"))
        return QJsonObject();
    return ToolsText::dictionaryWithJsonString(text);
}

QJsonObject QZRequestManager::openedReply(QJsonObject reply) {
    // Data that is not an object, such as a plain array, is passed on untouched, as is the data of
    // a reply with another code.
    if (codeOf(reply) == 200 && reply.value(QStringLiteral("data")).isObject()) {
        const QJsonValue payload = decryptPayload(reply.value(QStringLiteral("data")).toObject());
        // The envelope is removed before the outcome is known, so after a failed decryption
        // callers see no "data" at all instead of the cipher text.
        reply.remove(QStringLiteral("data"));
        if (!payload.isUndefined())
            reply.insert(QStringLiteral("data"), payload);
    }
    return reply;
}

// Quiet paths skip the progress display when they are sent. The match is exact and on the
// unencoded path, which is why splashInfo is listed both with and without its closing slash.
bool QZRequestManager::isQuietPath(const QString& path) {
    static const QSet<QString> quiet = {
        "/App/UserInfo/userInfo",     "/App/UserHistory/add",       "/App/VersionInfo/newIndex",
        "/App/Config/splashInfo",     "/App/UserInfo/newShareInfo", "/App/Index/newBanner",
        "/App/Index/indexPid",        "/App/Index/indexList",       "/App/Index/newIndex",
        "/App/UserHistory/index",     "/App/Index/activity0115",    "/App/Index/screenData",
        "/App/VodHots/showHots",      "/App/User/newLogin",         "/App/Index/getPlayAdInfo",
        "/App/Index/getPopulars",     "/App/Index/addVodInfo",      "/App/Index/addAdInfo",
        "/App/Index/addWatchInfo",    "/App/Index/addButInfo",      "/App/UserInfo/backUserAd",
        "/App/Index/cacheInfo",       "/App/Index/screenYInfo",     "/App/Index/backThinkVod",
        "/App/UserInfo/myPopup",      "/App/UserInfo/getUserInfo",  "/App/Index/playCommentTotal",
        "/App/UserInfo/addZan",       "/App/UserInfo/cancelZan",    "/App/UserInfo/addFollow",
        "/App/UserInfo/cancelFollow", "/App/Index/getSearchInfo",   "/App/Index/playComment",
        "/App/Index/findOrder",       "/App/Config/splashInfo/",    "/App/User/backInfo",
        "/App/Config/cacheTime",
    };
    return quiet.contains(path);
}

QString QZRequestManager::encodePath(const QString& path) {
    static const QString special = QStringLiteral("#%^{}\"[]|\\<> ");
    QString out;
    out.reserve(path.size());
    for (QChar c : path) {
        // A space becomes %20 and "|" becomes %7C. "%" is in the set as well, so text that is
        // already encoded is encoded again: %20 turns into %2520. Slashes, "?" and "&" pass
        // through.
        if (special.contains(c))
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

int QZRequestManager::timeoutForPath(const QString& encodedPath) {
    // The host list gets 8 seconds and other paths 30. The splash path gets 3 seconds only in its
    // form with a closing slash; without the slash it keeps 30.
    int ms = encodedPath == hostListPath() ? 8000 : 30000;
    if (encodedPath.contains(QLatin1String("/App/Config/splashInfo")) &&
        encodedPath.endsWith(QLatin1Char('/')))
        ms = 3000;
    return ms;
}

bool QZRequestManager::recordsUserAction(const QString& path) {
    static const QSet<QString> records = {
        "/App/UserHistory/add",       "/App/UserHistory/delete",  "/App/UserCollect/add",
        "/App/UserCollect/delete",    "/App/UserCollect/addZt",   "/App/UserCollect/deleteZt",
        "/App/VodComment/addComment", "/App/UserInfo/addFollow",  "/App/UserInfo/cancelFollow",
        "/App/UserInfo/addZan",       "/App/UserInfo/cancelZan",  "/App/UserInfo/updateName1",
        "/App/UserInfo/newUpdatePic", "/App/UserInfo/updataPic1", "/App/UserInfo/addMobile",
        "/App/UserInfo/saveMobile",   "/App/FeedInfo/addInfo",    "/App/UserInfo/getShareVip",
    };
    return records.contains(path);
}

std::uint64_t QZRequestManager::trackRecord(const QString& path, const Params& parameters) {
    // An id of 0 means untracked, and endRecord() ignores it.
    if (!recordsUserAction(path))
        return 0;
    const std::uint64_t id = ++m_nextRecordId;
    // Going through QVariant lets vod_id be a number or a text: 42 and "42" are both kept as "42".
    m_pendingRecords[id] = PendingRecord{
        path, parameters ? parameters->value(QStringLiteral("vod_id")).toVariant().toString()
                         : QString()};
    return id;
}

namespace {
QString recordText(const QString& path, const QString& vodId) {
    return vodId.isEmpty() ? path : QStringLiteral("%1 (vod_id %2)").arg(path, vodId);
}
} // namespace

// A null error means that the host answered, whatever code the reply carries; a refused action
// therefore counts as delivered.
void QZRequestManager::endRecord(std::uint64_t id, const kit::HttpError* error) {
    if (id == 0)
        return;
    // The shared manager may have been replaced meanwhile (a restart in tests): then the record
    // is not in its table.
    QZRequestManager& self = manger();
    const auto it = self.m_pendingRecords.find(id);
    if (it == self.m_pendingRecords.end())
        return;
    // Failures are counted only while finishRecords() is waiting. Before that, the record is just
    // dropped and the failed callback is the sole report.
    if (error && self.m_finishing) {
        ++self.m_failedWhileFinishing;
        qWarning().noquote() << "request: not delivered before the end:"
                             << recordText(it->second.path, it->second.vodId) << "-"
                             << error->localizedDescription;
    }
    self.m_pendingRecords.erase(it);
}

// Waits for the tracked user actions and returns how many were lost, either by failing during the
// wait or by staying unanswered. With three pending, of which one is answered, one fails and one
// stays silent, the result is 1 + 1 = 2.
int QZRequestManager::finishRecords(std::int64_t timeoutMs) {
    m_finishing = true;
    m_failedWhileFinishing = 0;
    // endRecord() empties the table as answers arrive, which ends the wait before the timeout.
    kit::waitUntil([this] { return m_pendingRecords.empty(); }, timeoutMs);
    for (const auto& entry : m_pendingRecords)
        qWarning().noquote() << "request: no answer before the end:"
                             << recordText(entry.second.path, entry.second.vodId);
    const int lost = m_failedWhileFinishing + int(m_pendingRecords.size());
    // An answer that arrives later finds no record in endRecord(), so it is not counted a second
    // time.
    m_pendingRecords.clear();
    m_finishing = false;
    return lost;
}

QStringList QZRequestManager::acceptedContentTypes() {
    return {QStringLiteral("application/json"), QStringLiteral("application/text"),
            QStringLiteral("text/json"),        QStringLiteral("text/javascript"),
            QStringLiteral("text/html"),        QStringLiteral("text/plain")};
}

// ---- POST pipeline --------------------------------------------------------------------------

void QZRequestManager::requestPostWithUrl(const QString& path, const Params& parameters,
                                          Success success, Failed failed) {
    if (!isQuietPath(path))
        RequestFeedback::current().showHUD();
    const kit::FormFields form = formForParameters(parameters);
    // This can start the host list request, which runs this method again and overwrites
    // m_currentRequestPath. Storing this request's path first would therefore send its form to the
    // host list's path.
    const QString base = chooseBaseUrl(path);
    m_currentRequestPath = encodePath(path);

    kit::HttpOptions options;
    options.timeoutMs = timeoutForPath(m_currentRequestPath);
    options.acceptedContentTypes = acceptedContentTypes();
    options.maxReplyBytes = kReplyLimitBytes;
    const QUrl url(base + m_currentRequestPath);
    // Tracked under the unencoded path, which is how recordsUserAction() lists them, and before
    // sending so that the handlers have an id to close.
    const std::uint64_t record = trackRecord(path, parameters);
    kit::HttpClient::shared().postForm(
        url, form, options,
        [path, success, failed, record](const kit::HttpResponse& response) {
            endRecord(record, nullptr);
            manger().handleReply(path, response, success, failed);
        },
        [path, failed, record](const kit::HttpError& error) {
            endRecord(record, &error);
            RequestFeedback::current().dismissHUD();
            if (failed)
                failed(error);
            // Rotation follows the failed callback, so a retry started inside that callback still
            // chooses its host from the state before it. The host list is asked of the fallback
            // host, so its failure says nothing about the listed hosts.
            if (path != hostListPath())
                manger().rotateHost();
        });
}

void QZRequestManager::handleReply(const QString& path, const kit::HttpResponse& response,
                                   const Success& success, const Failed& failed) {
    RequestFeedback::current().dismissHUD();
    // A reply without a body ends in the failed callback so that every request ends in exactly
    // one callback and no waiting caller hangs.
    if (response.json.isUndefined() || response.json.isNull()) {
        if (failed)
            failed(emptyReplyError());
        return;
    }
    if (!response.json.isObject()) {
        if (failed)
            failed(notADictionaryError());
        return;
    }
    const QJsonObject reply = openedReply(response.json.toObject());
    const qint64 code = codeOf(reply);
    // Called for every reply that is a JSON object, whatever its code; callers have to check the
    // code themselves. Host changes and toasts come afterwards.
    if (success)
        success(reply);
    const bool hostList = path == hostListPath();
    switch (code) {
    case 200:
        // The host list comes from the fallback host, which must not become the preferred host
        // merely by serving it.
        if (!hostList)
            RequestContext::current().setLastSuccessHostPath(m_currentBaseUrl);
        break;
    // Accepted silently: no toast and no change of host.
    case 301:
        break;
    // Shows the message and moves on to the next host, as a transport failure does, although the
    // host did answer.
    case 309:
        toastMessage(reply);
        if (!hostList)
            rotateHost();
        break;
    default:
        // Adding to the history stays silent, so a refused entry raises no toast.
        if (path != QLatin1String(kHistoryAddPath))
            toastMessage(reply);
    }
}

// ---- GET and upload -------------------------------------------------------------------------

void QZRequestManager::requestGetWithUrl(const QString& url, const QJsonObject& parameter,
                                         Success success, Failed failed) {
    QUrl target(url);
    if (!parameter.isEmpty()) {
        kit::FormFields query;
        for (auto it = parameter.begin(); it != parameter.end(); ++it)
            query.emplace_back(it.key(), it.value().toVariant().toString());
        // Replaces a query already present in the address; with no parameters that query stays.
        // Strict mode fits because encodeForm() has already done the escaping.
        target.setQuery(QString::fromLatin1(kit::HttpClient::encodeForm(query)), QUrl::StrictMode);
    }
    kit::HttpOptions options;
    options.timeoutMs = 60'000;
    // The body is hexadecimal cipher text, not JSON.
    options.parseJson = false;
    options.maxReplyBytes = kReplyLimitBytes;
    options.acceptedContentTypes = {QStringLiteral("application/json"), QStringLiteral("text/json"),
                                    QStringLiteral("text/javascript"), QStringLiteral("text/html"),
                                    QStringLiteral("text/plain")};
    kit::HttpClient::shared().get(
        target, options,
        [success, failed](const kit::HttpResponse& response) {
            if (response.body.isEmpty()) {
                if (failed)
                    failed(emptyReplyError());
                return;
            }
            // Wrapping the body as a response_key lets it take the same decryption path as a POST
            // reply. A single line break after the hex digits does no harm, since fromHex()
            // ignores an odd last character.
            QJsonObject holder{{QStringLiteral("response_key"), QString::fromUtf8(response.body)}};
            const QJsonValue payload = manger().aesdDecryptWithDic(holder);
            QJsonObject result;
            // A body that cannot be decrypted still ends in success, with an object that has no
            // "host".
            if (!payload.isUndefined())
                result.insert(QStringLiteral("host"), payload);
            if (success)
                success(result);
        },
        [failed](const kit::HttpError& error) {
            if (failed)
                failed(error);
        });
}

void QZRequestManager::userUploadHeaderPicWithDataDic(const QJsonObject& dataDic, Success success,
                                                      Failed failed) {
    const RequestContext& context = RequestContext::current();
    if (context.netType() == 0)
        return;
    RequestFeedback::current().showHUD();
    // Falls back to the current base URL without consulting the saved list or starting a refresh,
    // unlike chooseBaseUrl().
    const QString preferred = context.lastSuccessHostPath();
    const QString base = preferred.isEmpty() ? m_currentBaseUrl : preferred;

    QFile file(dataDic.value(QStringLiteral("path")).toString());
    if (!file.open(QIODevice::ReadOnly)) {
        // A picture that cannot be read is not the host's fault: no rotation.
        RequestFeedback::current().dismissHUD();
        RequestFeedback::current().showToast(QStringLiteral("图片上传失败，请稍后重试"));
        kit::HttpError e;
        e.code = kit::UrlError::FileDoesNotExist;
        e.localizedDescription = QStringLiteral("the picture cannot be read");
        if (failed)
            kit::onMain([failed, e] { failed(e); });
        return;
    }
    // The part's name and type are fixed, whatever the picture file is called or contains.
    kit::FilePart part{QStringLiteral("pic"), QStringLiteral("header.jpeg"),
                       QStringLiteral("image/jpeg"), file.readAll()};
    // The upload bypasses the encrypted envelope, and both token fields are sent even when empty.
    kit::FormFields fields{{QStringLiteral("token"), context.token()},
                           {QStringLiteral("token_id"), context.tokenId()}};
    const QString appId = NetConfig::appId();
    if (!appId.isEmpty())
        fields.emplace_back(QStringLiteral("app_id"), appId);
    kit::HttpOptions options;
    options.timeoutMs = 60'000; // the platform session's default
    options.acceptedContentTypes = acceptedContentTypes();

    // Shared by transport failures and by replies that are not JSON objects, so both rotate the
    // host and show the same toast.
    auto onFailure = [failed](const kit::HttpError& error) {
        if (failed)
            failed(error);
        manger().rotateHost();
        RequestFeedback::current().dismissHUD();
        RequestFeedback::current().showToast(QStringLiteral("图片上传失败，请稍后重试"));
    };
    kit::HttpClient::shared().postMultipart(
        QUrl(base + QStringLiteral("/App/UserInfo/upload")), fields, part, options,
        [success, onFailure](const kit::HttpResponse& response) {
            if (!response.json.isObject()) {
                onFailure(response.json.isUndefined() ? emptyReplyError() : notADictionaryError());
                return;
            }
            RequestFeedback::current().dismissHUD();
            const QJsonObject reply = response.json.toObject();
            if (success)
                success(reply);
            // A JSON object with any code counts as a working host here, whereas handleReply()
            // asks for code 200.
            RequestContext::current().setLastSuccessHostPath(manger().currentBaseUrl());
            if (codeOf(reply) != 200)
                toastMessage(reply);
        },
        onFailure);
}

// ---- Host list ------------------------------------------------------------------------------

QJsonArray QZRequestManager::requestHostUrls() const {
    return RequestContext::current().hostUrls();
}

void QZRequestManager::setRequestHostUrls(const QJsonArray& urls) {
    RequestContext::current().setHostUrls(urls);
}

void QZRequestManager::initAddress() {
    const QJsonArray saved = requestHostUrls();
    // The first saved host replaces the remembered preferred one whenever a manager is created;
    // with an empty list the remembered one stays.
    if (!saved.isEmpty())
        RequestContext::current().setLastSuccessHostPath(saved.first().toString());
}

QStringList QZRequestManager::validBaseUrls(const QJsonValue& list) {
    QStringList out;
    // Anything but an array reads as empty and gives no hosts. Order and duplicates are kept, and
    // order matters because the first entry is tried first.
    for (const QJsonValue& entry : list.toArray()) {
        if (!entry.isString())
            continue;
        const QString text = entry.toString();
        const QUrl url(text, QUrl::StrictMode);
        // Paths are appended to the base as plain text, so a base with a query or fragment would
        // swallow the path into that part.
        if (!kit::isWebAddress(url) || url.hasQuery() || url.hasFragment() ||
            !url.userInfo().isEmpty())
            continue;
        out << text;
    }
    return out;
}

void QZRequestManager::getApiHostUrlsSussess(Success success, Failed failed) {
    requestPostWithUrl(
        hostListPath(), std::nullopt,
        [success](const QJsonObject& reply) {
            if (codeOf(reply) != 200)
                return;
            QZRequestManager& self = manger();
            // Only the API half is replaced; the hosts last read from the backup file are joined
            // on again behind it.
            self.m_apiHostUrls = validBaseUrls(reply.value(QStringLiteral("data")));
            self.setRequestHostUrls(
                QJsonArray::fromStringList(self.m_apiHostUrls + self.m_hubHostUrls));
            if (success)
                success(reply);
            // The backup file is fetched after a failed refresh as well, so either source can fill
            // the list alone.
            self.getGithubUrl();
        },
        [failed](const kit::HttpError& error) {
            if (failed)
                failed(error);
            manger().getGithubUrl();
        });
}

void QZRequestManager::getHubHostUrlsSussess(Success success, Failed failed) {
    requestGetWithUrl(
        NetConfig::backupHostFile(), QJsonObject(),
        [success](const QJsonObject& result) {
            QZRequestManager& self = manger();
            // A result without "host" empties this half, and the stored list is then the API hosts
            // alone. A failed download skips this handler and leaves the list untouched.
            self.m_hubHostUrls = validBaseUrls(result.value(QStringLiteral("host")));
            self.setRequestHostUrls(
                QJsonArray::fromStringList(self.m_apiHostUrls + self.m_hubHostUrls));
            if (success)
                success(result);
        },
        std::move(failed));
}

void QZRequestManager::getGithubUrl() {
    getHubHostUrlsSussess(nullptr, nullptr);
}

// Picks the base for one request and stores it as the current one. The preferred host comes first,
// then a current base reached by rotation, then the first saved host.
QString QZRequestManager::chooseBaseUrl(const QString& path) {
    const QString fallback = NetConfig::fallbackHost();
    if (path == hostListPath()) {
        // Moving the current base to the fallback is a lasting side effect; the comparison with
        // fallback below recognises it and turns to the saved list.
        m_currentBaseUrl = fallback;
        return m_currentBaseUrl;
    }
    const QString preferred = RequestContext::current().lastSuccessHostPath();
    if (!preferred.isEmpty()) {
        m_currentBaseUrl = preferred;
        return m_currentBaseUrl;
    }
    // Any other base is kept. After rotateHost() has moved from the first host to the second and
    // cleared the preferred one, the next request skips this block and uses the second.
    if (m_currentBaseUrl.isEmpty() || m_currentBaseUrl == fallback) {
        const QJsonArray saved = requestHostUrls();
        if (!saved.isEmpty()) {
            m_currentBaseUrl = saved.first().toString();
        } else {
            // The refresh moves the current base URL to the fallback host; this request still
            // goes out with the base it had (an empty one fails at once as an unusable address).
            const QString unchanged = m_currentBaseUrl;
            // The nested call cannot recurse further, because the host list path returns from the
            // first branch above.
            getApiHostUrlsSussess(nullptr, nullptr);
            return unchanged;
        }
    }
    return m_currentBaseUrl;
}

void QZRequestManager::rotateHost() {
    const QJsonArray saved = requestHostUrls();
    const qsizetype n = saved.size();
    if (n == 0)
        return;
    // A base that is not in the list leaves the index at 0, so the second entry is chosen next.
    qsizetype i = 0;
    for (qsizetype k = 0; k < n; ++k) {
        if (saved.at(k).toString() == m_currentBaseUrl) {
            i = k;
            break;
        }
    }
    // Wraps at the end: with three hosts, index 2 leads to (2 + 1) % 3 = 0. A list of one yields
    // the same host again.
    m_currentBaseUrl = saved.at((i + 1) % n).toString();
    // chooseBaseUrl() puts the preferred host first, so without this the next request would go
    // back to the host just left.
    RequestContext::current().setLastSuccessHostPath(QString());
}

QString QZRequestManager::signature(const QString& timeText, const QString& signText) {
    // The time text comes first; swapping the two parts would give a different digest.
    return QZMD5::md5(timeText + signText);
}
