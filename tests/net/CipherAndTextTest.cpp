// The payload cipher, MD5, the error texts and the text and JSON conversions.
#include "net/PayloadCipher.h"
#include "net/QZError.h"
#include "net/QZMD5.h"
#include "net/ToolsText.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

// Pins down conversion functions that need no fixture or network, by comparing their results with
// literals. The cipher is tested by a round trip, then against outside cipher texts, then with
// input it must refuse; the error and text helpers follow. Functions that can fail return an
// optional, and many checks unwrap it with value_or and a marker such as "?", so a failure shows
// up as a mismatch instead of an access to an empty optional.
TEST(PayloadCipherTest, RoundTripsAndReadsHexLeniently) {
    const QString plain = QStringLiteral(R"({"keywords":"长河 落日"})");
    const auto hex = PayloadCipher::aes256_encrypt(plain);
    ASSERT_TRUE(hex);
    // One 16-byte AES block is 32 hex digits, so a remainder of 0 means whole blocks.
    EXPECT_EQ(hex->size() % 32, 0);
    EXPECT_EQ(*hex, hex->toLower());
    EXPECT_EQ(PayloadCipher::aes256_decrypt(*hex).value_or("?"), plain);
    EXPECT_EQ(PayloadCipher::aes256_decrypt(hex->toUpper()).value_or("?"), plain);
    // The 28 bytes of text are padded to 32, or 64 digits. The appended 65th has no partner and is
    // dropped, leaving the same 32 bytes.
    EXPECT_EQ(PayloadCipher::aes256_decrypt(*hex + "7").value_or("?"), plain); // odd last ignored
    // The same bytes with OpenSSL's own command-line tool's parameters.
    EXPECT_EQ(PayloadCipher::toHex(*PayloadCipher::encrypt(
                  "{}", PayloadCipher::keyBytes("Hb7RkT2wXe9LmC4j"), "3090275514460871")),
              PayloadCipher::aes256_encrypt("{}").value_or("?"));
}

// Cipher texts made outside our code, with the configured key and vector:
//   printf '%s' TEXT | openssl enc -aes-128-cbc -K <hex of the key> -iv <hex of the vector> | xxd
//   -p
// The client and the local backend share the class, so a fault in it could not show in a round
// trip between them; these fix it from outside in both directions.
TEST(PayloadCipherTest, MatchesOpenSslInBothDirections) {
    // Padding always adds 1 to 16 bytes, which fixes each length: 2 bytes become 16, 28 become 32,
    // 44 become 48, and a full 16 become 32.
    struct Case {
        const char* name;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"empty object", "{}", "b9087bff7bb668168edf59db54162a97"},
        {"Chinese text, two blocks", R"({"keywords":"长河 落日"})",
         "e7101d30e6202fab2dc33d75547af17679ca34f2d288b2db75549a0ea201489d"},
        {"a list of titles, three blocks", R"([{"vod_id":"1024","vod_name":"Night Ferry"}])",
         "8d277ff4dfc85f4c0ca0595d9d70c002a476601857797fae22c1f03d602383d6"
         "b090add3c2dced7c053a8b4a41516b09"},
        {"one whole block gets a block of padding", "exactly sixteen!",
         "c0fc3c60d46b04771ab4c92bc081d912f1e1f015135c3c737549094861104399"},
    };
    for (const auto& c : cases) {
        const QString plain = QString::fromUtf8(c.plain);
        // Key and vector are fixed, so the same text always gives the same cipher text and can be
        // compared with a literal.
        EXPECT_EQ(PayloadCipher::aes256_encrypt(plain).value_or("?"), QLatin1String(c.cipher))
            << c.name;
        EXPECT_EQ(PayloadCipher::aes256_decrypt(QLatin1String(c.cipher)).value_or("?"), plain)
            << c.name;
    }
    // A short key text is zero-filled: "abc" then 13 zero bytes.
    const QByteArray abcCipher = QByteArray::fromHex("2284b4a3dea2c61b98e4c3b877601fcf");
    // This overload takes and returns raw bytes, not hex, so the expected value is decoded with
    // fromHex first.
    EXPECT_EQ(PayloadCipher::aes256_encrypt(QByteArray("data"), QStringLiteral("abc")).value_or(""),
              abcCipher);
    EXPECT_EQ(PayloadCipher::aes256_decrypt(abcCipher, QStringLiteral("abc")).value_or(""), "data");
}

TEST(PayloadCipherTest, FailuresGiveNothing) {
    // Eight digits are only 4 bytes, a quarter of a block.
    EXPECT_FALSE(PayloadCipher::aes256_decrypt("00112233")); // not a whole block
    // Even an empty text encrypts to one block of padding, so empty input is never a valid cipher
    // text.
    EXPECT_FALSE(PayloadCipher::aes256_decrypt(""));
    const auto other = PayloadCipher::encryptText("secret", "another-key-0123", "3090275514460871");
    ASSERT_TRUE(other);
    // About one wrong decryption in 256 ends in bytes that look like valid padding, so the test
    // cannot demand an empty result. It only rules out that the plain text comes back.
    EXPECT_NE(PayloadCipher::aes256_decrypt(*other).value_or(""),
              "secret"); // wrong key: bad padding or junk
    // A short key text is zero-filled to 16 bytes.
    EXPECT_EQ(PayloadCipher::keyBytes("abc"), QByteArray("abc") + QByteArray(13, '\0'));
    const auto bytes = PayloadCipher::aes256_encrypt(QByteArray("data"), QStringLiteral("abc"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(PayloadCipher::aes256_decrypt(*bytes, QStringLiteral("abc")).value_or(""), "data");
}

TEST(QZMD5Test, LowerCaseHex) {
    EXPECT_EQ(QZMD5::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The digest is taken over the UTF-8 bytes of the text, so another encoding would change it.
    EXPECT_EQ(QZMD5::md5("你好"), "7eca689f0d3389d9dea66ae112e5cfd7");
}

TEST(QZErrorTest, TextsByCode) {
    kit::HttpError e;
    e.code = -1001;
    // The error is rewritten: domain and code become fixed values, the incoming code moves to
    // underlyingCode, and the text is looked up by that incoming code.
    const kit::HttpError out = QZError::returnErrorWithError(e);
    EXPECT_EQ(out.domain, "NSCocoaErrorDomain");
    EXPECT_EQ(out.code, 4);
    EXPECT_EQ(out.underlyingCode, -1001);
    EXPECT_EQ(out.localizedDescription, "网络不给力，请稍后再试");
    EXPECT_EQ(QZError::textForCode(-999), "无效的URL地址");
    EXPECT_EQ(QZError::textForCode(-3007), "下载解码数据失败");
    e.code = -4242;
    // A code without an entry in the table gives an empty description, not a general message.
    EXPECT_TRUE(QZError::returnErrorWithError(e).localizedDescription.isEmpty());
}

TEST(ToolsTextTest, JsonWritingKeepsWhatUsersTyped) {
    const QJsonObject o{{"a", "x y"}, {"b", "line\nbreak"}, {"n", 3}};
    // QJsonObject keeps its keys sorted, so the output order is stable. The line break inside the
    // value is written as the two characters \n and the space is kept.
    EXPECT_EQ(ToolsText::convertToJsonData(o).value_or("?"),
              R"({"a":"x y","b":"line\nbreak","n":3})");
    EXPECT_FALSE(ToolsText::convertToJsonData(QJsonValue("text")));
    // Unlike the compact form above, this one indents by two spaces and puts a space on both sides
    // of the colon.
    EXPECT_EQ(ToolsText::transformationToString(QJsonArray{12, 34}), "[\n  12,\n  34\n]");
    EXPECT_EQ(ToolsText::transformationToString(QJsonObject{{"k", "v"}}), "{\n  \"k\" : \"v\"\n}");
    EXPECT_EQ(ToolsText::transformationToString(QJsonValue(5)), "转化失败");
    EXPECT_EQ(ToolsText::dictionaryWithJsonString(QStringLiteral(R"({"a":[1]})")),
              QJsonValue(QJsonObject{{"a", QJsonArray{1}}}));
    // Broken JSON and absent input both give Undefined, which callers can tell apart from a JSON
    // null.
    EXPECT_TRUE(ToolsText::dictionaryWithJsonString(QStringLiteral("{oops")).isUndefined());
    EXPECT_TRUE(ToolsText::dictionaryWithJsonString(std::nullopt).isUndefined());
}

// Only "\u" with four hexadecimal digits and a literal "\r\n" are read; every other backslash is
// the user's own and stays.
TEST(ToolsTextTest, UnEncodeingReadsOnlyUnicodeEscapesAndLiteralLineBreaks) {
    struct Case {
        const char* name;
        QString in;
        QString out;
    } cases[] = {
        {"escapes and quotes", QStringLiteral("\\u4f60\\u597d \"ok\""), QStringLiteral("你好 \"ok\"")},
        {"upper-case digits", QStringLiteral("\\u4F60"), QStringLiteral("你")},
        {"a surrogate pair", QStringLiteral("\\ud83d\\ude00"), QStringLiteral("😀")},
        {"a Windows path", QStringLiteral("Path C:\\new\\test \\u0041"),
         QStringLiteral("Path C:\\new\\test A")},
        {"a regular expression", QStringLiteral("\\d+\\s*\\\\"), QStringLiteral("\\d+\\s*\\\\")},
        {"a short escape", QStringLiteral("\\u12"), QStringLiteral("\\u12")},
        {"an escape cut by the end", QStringLiteral("x\\u004"), QStringLiteral("x\\u004")},
        {"not hexadecimal", QStringLiteral("\\u00g1"), QStringLiteral("\\u00g1")},
        {"upper-case U", QStringLiteral("\\U0041"), QStringLiteral("\\U0041")},
        {"a literal line break", QStringLiteral("a\\r\\nb"), QStringLiteral("a\nb")},
        {"a lone \\r or \\n", QStringLiteral("a\\rb\\nc"), QStringLiteral("a\\rb\\nc")},
        {"a trailing backslash", QStringLiteral("end\\"), QStringLiteral("end\\")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToolsText::unEncodeing(c.in).value_or("<none>"), c.out) << c.name;
        // Both functions have to agree on every row, so a change to one must be matched in the
        // other.
        EXPECT_EQ(ToolsText::replaceUnicode(c.in).value_or("<none>"), c.out) << c.name;
    }
}

TEST(ToolsTextTest, EscapesAndSmallHelpers) {
    EXPECT_EQ(ToolsText::utf8ToUnicode(QStringLiteral("é")), "\\u00e9");
    EXPECT_EQ(ToolsText::utf8ToUnicode(QStringLiteral("\t")), "\\u9");
    EXPECT_EQ(ToolsText::utf8ToUnicode(QStringLiteral("A1")), "A1");
    EXPECT_EQ(ToolsText::getHexByDecimal(255), "ff");
    // The input has ten hex digits and only the low nine come out; the leading 1 is cut.
    EXPECT_EQ(ToolsText::getHexByDecimal(0x123456789aULL), "23456789a");
    EXPECT_EQ(ToolsText::getNumberFromStr(QStringLiteral("第12集")), "12");
    EXPECT_EQ(ToolsText::getFileName("a/b/c.ts"), "c.ts");
    EXPECT_TRUE(ToolsText::validateEmail("a.b@c.com"));
    // Refused, as nothing after the at sign contains a dot.
    EXPECT_FALSE(ToolsText::validateEmail("a@b"));
    EXPECT_TRUE(ToolsText::stringContainsEmoji(QStringLiteral("ok😀")));
    EXPECT_FALSE(ToolsText::stringContainsEmoji(QStringLiteral("中文")));
    // The full-width stop goes along with the emoji, so the filter removes more than emoji.
    EXPECT_EQ(ToolsText::filterEmoji(QStringLiteral("a😀b。c")), "abc");
}
