// The application-wide notification names. Every one is posted with no object and no user
// information; receivers read what a notice refers to from VazAvaVud or the managers.
#pragma once

#include <QString>

namespace AppNotification {

inline const QString appEnterBackGround = QStringLiteral("appEnterBackGround");
inline const QString appdidbecome = QStringLiteral("appdidbecome");
inline const QString remotentfreceive = QStringLiteral("remotentfreceive");
inline const QString UrlSchemesVodid = QStringLiteral("UrlSchemesVodid");
inline const QString userinfoUpdate = QStringLiteral("userinfoUpdate");
inline const QString userCenterAdUpdate = QStringLiteral("userCenterAdUpdate");
inline const QString OpenOrCloseAllowCacheMedia = QStringLiteral("OpenOrCloseAllowCacheMedia");
inline const QString iscellulardown_ON = QStringLiteral("iscellulardown_ON");
// The one notice posted off the main thread: from the sleep timer's global queue.
inline const QString hasClosePlayerTimeEnd = QStringLiteral("hasClosePlayerTimeEnd");
inline const QString launchAdDissmissed = QStringLiteral("launchAdDissmissed");
inline const QString cacheModelisok = QStringLiteral("cacheModelisok");
inline const QString cachemediasuccess = QStringLiteral("cachemediasuccess");
inline const QString downarrayshouldupdate = QStringLiteral("downarrayshouldupdate");
inline const QString addcommentsuccess = QStringLiteral("addcommentsuccess");
inline const QString bottomViewCloseBtnClick = QStringLiteral("bottomViewCloseBtnClick");
// The program is ending (posted by applicationWillTerminate, whatever phase it ends in): what
// must outlive it is stored now.
inline const QString appWillTerminate = QStringLiteral("appWillTerminate");

} // namespace AppNotification
