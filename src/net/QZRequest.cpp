// Follow and like requests over the API client.
#include "net/QZRequest.h"

#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "net/RequestFeedback.h"

#include <QJsonObject>

namespace {

// Success with code 200 hands on data[idKey]; any other code and a transport failure end in
// failed("failed").
QZRequestManager::Success onReply(const char* idKey, QZRequest::IdSuccess success,
                                  QZRequest::Failed failed, bool confirmLike) {
    // idKey is captured as a pointer, not as text, so it must outlive the request; the callers
    // below pass string literals.
    return [idKey, success, failed, confirmLike](const QJsonObject& reply) {
        if (!model::ReplyValue::isSuccess(reply)) {
            if (failed)
                failed(QStringLiteral("failed"));
            return;
        }
        // The toast comes before the success callback and is asked for by starWithUserId() alone.
        if (confirmLike)
            RequestFeedback::current().showToast(QStringLiteral("点赞成功"));
        // When "data" is missing or not an object, toObject() gives an empty one and the id
        // arrives as undefined.
        if (success)
            success(
                reply.value(QStringLiteral("data")).toObject().value(QString::fromLatin1(idKey)));
    };
}

QZRequestManager::Failed onFailure(QZRequest::Failed failed) {
    // The transport error's details are dropped here.
    return [failed](const kit::HttpError&) {
        if (failed)
            failed(QStringLiteral("failed"));
    };
}

} // namespace

QZRequest& QZRequest::request() {
    static QZRequest shared;
    return shared;
}

void QZRequest::followWithUserId(const QString& userId, const QString& userType, IdSuccess success,
                                 Failed failed) {
    // failed is copied into both handlers because either may have to report. Moving it into one
    // could leave the other empty, since the order in which arguments are evaluated is
    // unspecified.
    QZRequestManager::manger().addFollowWithUserId(
        userId, userType, onReply("follow_id", std::move(success), failed, false),
        onFailure(failed));
}

void QZRequest::cancelFollowWithFollowId(const QString& followId, const QString& userType,
                                         Failed failed) {
    // The null success callback means that an accepted cancellation is not reported to the caller.
    QZRequestManager::manger().cancelFollowWithFollowId(
        followId, userType, onReply("follow_id", nullptr, failed, false), onFailure(failed));
}

void QZRequest::starWithUserId(const QString& userId, const QString& userType, IdSuccess success,
                               Failed failed) {
    QZRequestManager::manger().addStarWithUserId(
        userId, userType, onReply("zan_id", std::move(success), failed, true), onFailure(failed));
}

void QZRequest::cancelStarWithStarId(const QString& starId, const QString& userType,
                                     Failed failed) {
    QZRequestManager::manger().cancelStarWithStarId(
        starId, userType, onReply("zan_id", nullptr, failed, false), onFailure(failed));
}
