// What the share buttons do before they reach the controller's share operations, and where the
// share texts come from.
#pragma once

#include <QString>

#include <functional>

namespace ShareActions {

// The fixed description and text of every share.
QString shareDescription();
// The link shared when the user has no invitation link yet (before the user record arrived).
QString placeholderLink();
// The signed-in user's invitation link, or the placeholder when it is empty.
QString invitationLink();
// The application's display name (the share title).
QString displayName();

// A share-sheet button: types 1 and 2 need WeChat ("您还未安装微信" otherwise); type 4 goes
// straight to the share. Then VazAvaVud::shareWithType(type, no URL).
void shareFromSheet(unsigned type);

// Where share messages go: Tools::showToast unless a test installed a sink (nullptr restores).
void showToast(const QString& text);
void setToastSink(std::function<void(const QString&)> sink);

} // namespace ShareActions
