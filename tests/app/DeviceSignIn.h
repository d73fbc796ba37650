// The device login through the API host in use, as the home tab signs a device in.
#pragma once

#include "app/VazAvaVud.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "support/WaitFor.h"

#include <QJsonObject>

#include <optional>

namespace shelltest {

// Signs the device in; the reply's token pair becomes the current user's. The user's id (the
// token id), or nothing when no answer came.
inline std::optional<QString> signInDevice() {
    std::optional<QString> userId;
    QZRequestManager::manger().userLoginWithsuccess(
        [&](const QJsonObject& reply) {
            const QJsonObject data = reply.value("data").toObject();
            auto user = VazAvaVud::defaultObj().userModel();
            user->setToken(model::ReplyValue::rawText(data, "token"));
            user->setToken_id(model::ReplyValue::rawText(data, "token_id"));
            userId = model::ReplyValue::rawText(data, "token_id");
        },
        [&](const kit::HttpError&) { userId = QString(); });
    testsupport::waitFor([&] { return userId.has_value(); });
    return userId;
}

} // namespace shelltest
