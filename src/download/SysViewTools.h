// The daily-pause notice: the notice view once per calendar day, a toast for the rest of the day.
#pragma once

#include <QtGlobal>

class SysViewTools {
public:
    static void showLimitCacheAlertView();
    // True when both Unix times (seconds) fall on the same local calendar day.
    static bool isSameDay(qint64 time1, qint64 time2);
};
