// The one rule every sender applies to a header taken from outside.
#include "kit/core/HeaderField.h"

#include <gtest/gtest.h>

namespace {

TEST(HeaderField, OnlyTokensAndValuesWithoutLineBreaksOrControls) {
    // Field and value are byte arrays so that a row can hold a NUL. That row passes its length, 3,
    // because a plain literal would end at the NUL and leave the harmless value "a".
    struct Case {
        const char* name;
        QByteArray field, value;
        bool safe;
    } cases[] = {
        {"referer", "referer", "https://ref.example/a?b=c,d", true},
        {"tab and UTF-8 in the value", "X-Note", "a\tb \xe4\xbd\xa0", true},
        {"CR LF starting a second header", "referer", "https://r/\r\nX-Injected: 1", false},
        {"bare line feed", "referer", "a\nb", false},
        {"NUL", "referer", QByteArray("a\0b", 3), false},
        {"DEL", "referer", "a\x7f", false},
        {"empty name", "", "v", false},
        {"name with a colon", "a:b", "v", false},
        {"name with a space", "a b", "v", false},
    };
    // A row passes only if both its name and its value are acceptable; the label tells which row
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(kit::isSafeHeaderField(c.field, c.value), c.safe) << c.name;
    EXPECT_FALSE(kit::isSafeHeaderValue(QStringLiteral("x\r\ny")));
    EXPECT_TRUE(kit::isSafeHeaderValue(QStringLiteral("https://ref.example/")));
}

} // namespace
