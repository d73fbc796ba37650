// Which pause notice to show, decided by the day of the last notice view and the network.
#include "download/SysViewTools.h"

#include "download/DownloadEnvironment.h"
#include "download/MediaCacheManager.h"
#include "kit/core/Clock.h"
#include "kit/core/Settings.h"

#include <QDateTime>

// Tells the user that caching is paused for the daily window and when it resumes. The setting
// showLimitCacheAlertViewTimeStr keeps the Unix time of the last full notice: the first call on a
// new local day shows that notice and stores the time, and later calls choose a toast or a
// one-time dialog by network type and cellular permission. Days are compared as calendar dates,
// not as 24-hour spans, so 23:59 and 00:01 two minutes later count as different days.
bool SysViewTools::isSameDay(qint64 time1, qint64 time2) {
    return QDateTime::fromSecsSinceEpoch(time1).date() ==
           QDateTime::fromSecsSinceEpoch(time2).date();
}

void SysViewTools::showLimitCacheAlertView() {
    auto& env = DownloadEnvironment::current();
    auto& manager = MediaCacheManager::manager();
    auto& settings = kit::Settings::standard();
    const qint64 now = kit::nowSeconds();
    // Without a stored time the default 0 falls in 1969 or 1970, so the very first call shows the
    // full notice.
    const qint64 last = settings.integer(QStringLiteral("showLimitCacheAlertViewTimeStr"), 0);
    const qint64 start = manager.limitCacheStartTime();
    const qint64 end = manager.limitCacheEndTime();
    if (!isSameDay(last, now)) {
        // The end hour fills two placeholders: a window from 18 to 23 names 23 as its end and
        // 23:01 as the restart.
        env.showLimitCacheNotice(
            QStringLiteral(
                "每日%1点到%2点暂停视频缓存功能，已加入缓存队列的视频将在%3：01自动开始缓存")
                .arg(start)
                .arg(end)
                .arg(end));
        settings.setValue(QStringLiteral("showLimitCacheAlertViewTimeStr"), now);
        return;
    }
    const int net = env.netType();
    if (net == DownloadEnvironment::Cellular && env.allowCellurCacheMedia()) {
        if (env.isFirstCacheMedia()) {
            env.tipMessage(
                QStringLiteral("当前已允许使用移动网络缓存视频，3G、4G网络下将继续缓存\n如您只想使"
                               "用WiFi缓存视频，请到“设置”中关闭移动数据缓存"),
                QString(), QStringLiteral("去设置"), QStringLiteral("继续缓存"),
                [] { DownloadEnvironment::current().presentSettings(); }, [] {});
            // Clearing this makes later calls skip the dialog and show the toast below.
            env.setIsFirstCacheMedia(false);
            return;
        }
        env.showToast(QStringLiteral("已加入缓存队列，%1:01将开始缓存").arg(end));
    } else if (net == DownloadEnvironment::Cellular) {
        env.showToast(
            QStringLiteral(
                "已加入缓存队列，%1:01将开始缓存\n（请连接WIFI网络或允许移动网络缓存视频）")
                .arg(end));
    } else {
        env.showToast(QStringLiteral("已加入缓存队列，%1:01将开始缓存").arg(end));
    }
}
