// AVTransport times as renderers send them, well-formed and hostile.
#include "kit/cast/UpnpSupport.h"

#include <gtest/gtest.h>

// Both tests run a table of named rows through one function of kit::upnp and compare the result
// with the row's expected value. The first turns a time text into whole seconds, where 0 also
// stands for a refused text; the second decides whether an address echoed by a renderer is the one
// it was given. The rows share no state, so a new case needs only a new row.
TEST(UpnpSupport, ParseDurationReadsTimesAndRefusesWhatDoesNotFit) {
    struct Case {
        const char* name;
        const char* text;
        unsigned seconds;
    };
    // The upper limit is the largest 32-bit unsigned value: 1193046 hours are 4294965600 s, 28
    // minutes bring that to 4294967280, and 15 seconds reach 4294967295 exactly. One second more
    // must give 0, not wrap around. The fields can each fit and still overflow when multiplied or
    // added, as 1193046:27:120 does with 4294967340. A fraction is dropped, not rounded, so 9.75
    // gives 9.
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

TEST(UpnpSupport, SameAddressComparesWhatARendererMayRespell) {
    const char* ours = "http://10.77.0.1:41234/cast/Ab9_tok/1.m3u8";
    struct Case {
        const char* name;
        const char* echoed;
        bool same;
    };
    // Escapes are decoded before paths are compared: %63 is c, %5F is an underscore and %2E is a
    // dot. Letter case still counts in the path, though not in the scheme, and an added query is
    // ignored.
    const Case cases[] = {
        {"as sent", "http://10.77.0.1:41234/cast/Ab9_tok/1.m3u8", true},
        {"scheme in capitals", "HTTP://10.77.0.1:41234/cast/Ab9_tok/1.m3u8", true},
        {"path percent-encoded", "http://10.77.0.1:41234/%63ast/Ab9%5Ftok/1%2Em3u8", true},
        {"port with a leading zero", "http://10.77.0.1:041234/cast/Ab9_tok/1.m3u8", true},
        {"IPv4 mapped in IPv6", "http://[::ffff:10.77.0.1]:41234/cast/Ab9_tok/1.m3u8", true},
        {"with a query", "http://10.77.0.1:41234/cast/Ab9_tok/1.m3u8?x=1", true},
        {"surrounded by spaces", " http://10.77.0.1:41234/cast/Ab9_tok/1.m3u8\n", true},
        {"another item of ours", "http://10.77.0.1:41234/cast/Ab9_tok/2.m3u8", false},
        {"another token", "http://10.77.0.1:41234/cast/Ab9_tol/1.m3u8", false},
        {"path in other case", "http://10.77.0.1:41234/CAST/Ab9_tok/1.m3u8", false},
        {"another port", "http://10.77.0.1:41235/cast/Ab9_tok/1.m3u8", false},
        {"another host", "http://10.77.0.2:41234/cast/Ab9_tok/1.m3u8", false},
        {"another scheme", "https://10.77.0.1:41234/cast/Ab9_tok/1.m3u8", false},
        {"no scheme", "10.77.0.1:41234/cast/Ab9_tok/1.m3u8", false},
        {"empty", "", false},
        {"garbage", "http://[::1/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::upnp::sameAddress(QString::fromLatin1(ours), QString::fromLatin1(c.echoed)),
                  c.same)
            << c.name;
    // A name's case does not matter, and the scheme's default port is the port.
    EXPECT_TRUE(kit::upnp::sameAddress(QStringLiteral("http://tv.local/a"),
                                       QStringLiteral("http://TV.Local:80/a")));
    // Without a port, http means 80, so an explicit 8080 is a different address.
    EXPECT_FALSE(kit::upnp::sameAddress(QStringLiteral("http://tv.local/a"),
                                        QStringLiteral("http://tv.local:8080/a")));
}
