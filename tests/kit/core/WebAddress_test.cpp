// The one rule for web addresses that every fetch, open, cast and play asks.
#include "kit/core/WebAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(WebAddressTest, OnlyAbsoluteHttpOrHttpsWithAHost) {
    const struct {
        const char* text;
        bool web;
    } cases[] = {
        {"http://127.0.0.1:8080/a.m3u8", true},
        {"https://example.org", true},
        {"HTTPS://Example.org/x", true},
        {"http:///no-host", false},
        {"httpx://example.org/", false},
        {"http", false},
        {"file:///etc/passwd", false},
        {"ftp://example.org/", false},
        {"/relative/path.ts", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kit::isWebAddress(QString::fromUtf8(c.text)), c.web) << c.text;
}

} // namespace
