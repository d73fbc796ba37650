// Tools: the clock and time texts.
#include "util/Tools.h"

#include "kit/core/Clock.h"

// Reads the kit clock and turns hours and durations into zero-padded text.
std::int64_t Tools::getNowTimestamp() { return kit::nowSeconds(); }

QString Tools::getCurrentTimes() {
    return QString::asprintf("%02d", kit::Clock::current().localHour());
}

QString Tools::timeformatFromSeconds(std::int64_t seconds) {
    const long long hours = seconds / 3600;
    const QString minutes = QString::asprintf("%02lld", static_cast<long long>(seconds % 3600 / 60));
    const QString secs = QString::asprintf("%02lld", static_cast<long long>(seconds % 60));
    // 3599 gives "59:59" and 3600 gives "01:00:00"; 360000 gives "100:00:00", since %02lld sets a
    // minimum width and not a limit.
    if (hours < 1)
        return minutes + ":" + secs;
    return QString::asprintf("%02lld", hours) + ":" + minutes + ":" + secs;
}
