// AVTransport times as renderers send them, well-formed and hostile.
#include "kit/cast/UpnpSupport.h"

#include <gtest/gtest.h>

TEST(UpnpSupport, ParseDurationReadsTimesAndRefusesWhatDoesNotFit) {
    struct Case {
        const char* name;
        const char* text;
        unsigned seconds;
    };
    const Case cases[] = {
        {"plain", "1:02:03", 3723},
        {"fraction", "0:00:09.75", 9},
        {"padded", " 0:01:00 ", 60},
        {"largest that fits", "1193046:28:15", 4294967295u},
        {"one past the largest", "1193046:28:16", 0},
        {"not implemented", "NOT_IMPLEMENTED", 0},
        {"two fields", "01:02", 0},
        {"negative seconds", "0:0:-1", 0},
        {"seconds out of range", "0:0:1e300", 0},
        {"seconds just past range", "0:0:4294967296", 0},
        {"not a number", "0:0:nan", 0},
        {"infinity", "0:0:inf", 0},
        {"negative infinity", "0:0:-inf", 0},
        {"hours overflow", "4294967295:00:00", 0},
        {"hours past 64 bits", "99999999999999999999:00:00", 0},
        {"minutes overflow", "0:4294967295:00", 0},
        {"fraction near the top", "1193046:28:00.5", 4294967280u},
        {"hours and minutes sum overflows", "1193046:60:00", 0},
        {"sum of fields overflows", "1193046:27:120", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::upnp::parseDuration(QString::fromLatin1(c.text)), c.seconds) << c.name;
}
