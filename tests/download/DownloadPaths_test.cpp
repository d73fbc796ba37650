// The cut of a title to a folder name's byte budget: whole characters only, a surrogate pair never
// split, and the same answer for a title of any length.
#include "download/DownloadPaths.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// Decodes the literal as UTF-8, so an emoji becomes two QChars; unpaired surrogates have no valid
// UTF-8 form and are appended as QChar values instead.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Each row pairs a text and budget with the exact prefix expected, so cutting too much fails as
// well as cutting too little.
TEST(DownloadFolderCut, KeepsTheLongestWholePrefixThatFits) {
    const QString lowAlone = u("ab") + QChar(0xDC00);
    const QString highAlone = u("ab") + QChar(0xD800);
    // Two high surrogates in a row: only the second pairs with the low one, so the expected cut
    // falls between them.
    const QString highHighLow = u("a") + QChar(0xD800) + QChar(0xD83D) + QChar(0xDE00);
    struct Case {
        const char* name;
        QString text;
        // Budget in UTF-8 bytes, not QChars: 200 holds 66 three-byte characters (198), and 198
        // holds 49 four-byte pairs (196).
        int bytes;
        QString cut;
    } cases[] = {
        {"fits", u("abc"), 10, u("abc")},
        {"ascii cut", u("abcdef"), 4, u("abcd")},
        {"nothing left", u("abc"), 0, QString()},
        {"three-byte characters stay whole", u("中文字"), 7, u("中文")},
        {"exactly the budget", u("中文字"), 9, u("中文字")},
        {"two-byte characters", u("éé"), 3, u("é")},
        {"a pair is four bytes", u("a😀"), 5, u("a😀")},
        {"a pair is never split", u("a😀"), 4, u("a")},
        {"two pairs, room for one and a half", u("😀😀"), 7, u("😀")},
        {"mixed, all fits", u("ab中😀"), 9, u("ab中😀")},
        {"mixed, pair dropped", u("ab中😀"), 8, u("ab中")},
        {"mixed, wide character dropped", u("ab中😀"), 4, u("ab")},
        {"lone high surrogate at the end", highAlone, 2, u("ab")},
        {"lone low surrogate takes its neighbour", lowAlone, 2, u("a")},
        {"lone high before a pair", highHighLow, 5, u("a") + QChar(0xD800)},
        {"long title", QString(50000, QChar(0x4e2d)), 200, QString(66, QChar(0x4e2d))},
        {"long title of pairs", u("😀").repeated(25000), 198, u("😀").repeated(49)},
    };
    for (const auto& c : cases) {
        // Names the row in a failure, since EXPECT_EQ lets the remaining rows run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DownloadPaths::cutToBytes(c.text, c.bytes), c.cut);
    }
}

} // namespace
