// The four readings of a reply value, as a table over the shapes a backend reply can take.
#include "model/ReplyValue.h"

#include "kit/core/Json.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace RV = model::ReplyValue;

namespace {

// One input and what each reading must make of it. The rawText column is compared only when
// textIsNull is false, so it is left empty in the other rows.
struct Case {
    const char* name;
    const char* json; // the value of key "v" in a one-key item; nullptr: the key is absent
    const char* text;
    bool textIsNull; // rawText gives no value
    const char* rawText;
    bool flag;
    qint64 integer;
};

// The flag passes over spaces, one sign and leading zeros, then looks at the next character:
// "+00T" is true and "--5" is false. The integer takes the leading number, so "  -42xyz" gives
// -42, cuts fractions towards zero, so -2.75 gives -2, and stops at the largest qint64 on
// overflow. "YES" is a true flag but has the integer 0.
const Case kCases[] = {
    {"absent key", nullptr, "(null)", true, "", false, 0},
    {"json null", "null", "<null>", true, "", false, 0},
    {"plain text", "\"abc\"", "abc", false, "abc", false, 0},
    {"empty text", "\"\"", "", false, "", false, 0},
    {"numeric text", "\"125\"", "125", false, "125", true, 125},
    {"padded signed text", "\"  -42xyz\"", "  -42xyz", false, "  -42xyz", true, -42},
    {"zero-led text", "\"007\"", "007", false, "007", true, 7},
    {"text zero", "\"0\"", "0", false, "0", false, 0},
    {"text YES", "\"YES\"", "YES", false, "YES", true, 0},
    {"text true", "\"true\"", "true", false, "true", true, 0},
    {"text no", "\"no\"", "no", false, "no", false, 0},
    {"sign then zeros then T", "\"+00T\"", "+00T", false, "+00T", true, 0},
    {"two signs", "\"--5\"", "--5", false, "--5", false, 0},
    {"integer number", "12", "12", false, "12", true, 12},
    {"zero number", "0", "0", false, "0", false, 0},
    {"fraction number", "2.75", "2.75", false, "2.75", true, 2},
    {"negative fraction", "-2.75", "-2.75", false, "-2.75", true, -2},
    {"large integer", "20191231", "20191231", false, "20191231", true, 20191231},
    {"boolean true", "true", "1", false, "1", true, 1},
    {"list", "[1,2]", "[1,2]", true, "", false, 0},
    {"dictionary", "{\"a\":1}", "{\"a\":1}", true, "", false, 0},
    {"overflowing text", "\"99999999999999999999\"", "99999999999999999999", false,
     "99999999999999999999", true, std::numeric_limits<qint64>::max()},
};

TEST(ReplyValueTest, FourReadings) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QJsonObject item;
        if (c.json)
            item.insert("v", kit::json::parse(c.json));
        EXPECT_EQ(RV::text(item, "v"), QString::fromUtf8(c.text));
        // The check is for null, not empty: an empty text is still a value, while JSON null, lists
        // and dictionaries give none, just like an absent key.
        EXPECT_EQ(RV::rawText(item, "v").isNull(), c.textIsNull);
        if (!c.textIsNull) {
            EXPECT_EQ(RV::rawText(item, "v"), QString::fromUtf8(c.rawText));
        }
        EXPECT_EQ(RV::flag(item, "v"), c.flag);
        EXPECT_EQ(RV::integer(item, "v"), c.integer);
        // Undefined means the key is absent; a JSON null is a defined value, which keeps the first
        // two rows apart.
        EXPECT_EQ(RV::raw(item, "v").isUndefined(), c.json == nullptr);
    }
}

TEST(ReplyValueTest, DecimalReadingOfATextTakesTheNumberItBeginsWith) {
    struct Row {
        const char* name;
        const char* text;
        double value;
    };
    // Leading space, a sign and a bare fraction are accepted. An e belongs to the number only with
    // digits after it, so "1e2x" is 100 and "7e" is 7. Text that doesn't begin with a number gives
    // 0, and so does one too large for a double, unlike the integer reading, which stops at its
    // limit.
    const Row rows[] = {
        {"percentage", "40%", 40},
        {"plain", "30", 30},
        {"fraction and sign", " -2.5 of", -2.5},
        {"fraction alone", ".5", 0.5},
        {"exponent", "1e2x", 100},
        {"letter e without digits", "7e", 7},
        {"no digits", "%40", 0},
        {"sign alone", "-", 0},
        {"empty", "", 0},
        {"too large for a double", "1e999", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_DOUBLE_EQ(RV::realOfText(QString::fromUtf8(r.text)), r.value);
    }
}

} // namespace
