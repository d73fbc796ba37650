// The playlist parser on real-world shapes, the local playlist text, the segment request URL and
// the folder names made from titles.
#include "download/CacheModel.h"
#include "download/DownloadPaths.h"
#include "download/M3U8Playlist.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// The base has a directory, a file name and a query, so each kind of URI resolves differently:
// "seg0.ts" replaces index.m3u8 and drops ?k=1, giving /v/1000k/hls/seg0.ts, while "/root/seg1.ts"
// keeps only the scheme and host.
const QUrl kBase(QStringLiteral("https://cdn.example/v/1000k/hls/index.m3u8?k=1"));

TEST(M3U8Parse, MediaPlaylistShapes) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<QString> urls;
        std::vector<double> durations;
        // The tags expected to be kept from before the first segment, with LF line ends even when
        // the input used CRLF. Tags that belong to segments stay out, and so does the date-time
        // tag standing between two segments in the third case.
        const char* header;
    } cases[] = {
        {"relative paths, LF",
         "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nseg0.ts\n"
         "#EXTINF:4.5,\nseg1.ts\n#EXT-X-ENDLIST\n",
         {"https://cdn.example/v/1000k/hls/seg0.ts", "https://cdn.example/v/1000k/hls/seg1.ts"},
         {10.0, 4.5},
         "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n"},
        {"CRLF line ends, titles after the comma",
         "#EXTM3U\r\n#EXT-X-TARGETDURATION:2\r\n#EXTINF:2.000,title one\r\na/seg0.ts\r\n"
         "#EXTINF:2,\r\n/root/seg1.ts\r\n#EXT-X-ENDLIST\r\n",
         {"https://cdn.example/v/1000k/hls/a/seg0.ts", "https://cdn.example/root/seg1.ts"},
         {2.0, 2.0},
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n"},
        {"absolute URIs and query strings, tags between segments",
         "#EXTM3U\n#EXTINF:3,\nhttp://other.example/x/seg0.ts?sig=a,b\n"
         "#EXT-X-PROGRAM-DATE-TIME:2020-01-01T00:00:00Z\n#EXTINF:3,\nseg1.ts?t=9\n",
         {"http://other.example/x/seg0.ts?sig=a,b", "https://cdn.example/v/1000k/hls/seg1.ts?t=9"},
         {3.0, 3.0},
         "#EXTM3U\n"},
        {"segment names without .ts",
         "#EXTM3U\n#EXTINF:1,\nchunk-0.m4s\n#EXTINF:1,\nchunk-1\n",
         {"https://cdn.example/v/1000k/hls/chunk-0.m4s", "https://cdn.example/v/1000k/hls/chunk-1"},
         {1.0, 1.0},
         "#EXTM3U\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedM3U8 p = M3U8Playlist::parse(QString::fromUtf8(c.text), kBase);
        EXPECT_FALSE(p.isMaster);
        // This has to stop the test on a wrong count, because the loop below indexes the parsed
        // segments by the expected size.
        ASSERT_EQ(p.segments.size(), c.urls.size());
        for (size_t i = 0; i < c.urls.size(); ++i) {
            EXPECT_EQ(p.segments[i].url, c.urls[i]);
            EXPECT_DOUBLE_EQ(p.segments[i].duration, c.durations[i]);
            // A line end left on the URI, or a following tag glued to it, would show up as one of
            // these two characters.
            EXPECT_FALSE(p.segments[i].url.contains('\n'));
            EXPECT_FALSE(p.segments[i].url.contains('#'));
        }
        EXPECT_EQ(p.header, QString::fromUtf8(c.header));
    }
}

// Attribute values end at a comma, except inside quotes: the first bandwidth must stop at 500000
// before RESOLUTION, and the comma in the quoted CODECS value must not split it. The relative
// variant resolves against the master's own directory, so 180p/index.m3u8 lands under /v/. A
// master yields variants and no segments.
TEST(M3U8Parse, MasterPlaylistVariants) {
    const QString text = QStringLiteral(
        "#EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=500000,RESOLUTION=320x180\r\n180p/index.m3u8\r\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1000000,CODECS=\"avc1.4d401e,mp4a.40.2\"\r\n"
        "https://cdn2.example/1000k/hls/index.m3u8?tok=2\r\n");
    const ParsedM3U8 p =
        M3U8Playlist::parse(text, QUrl(QStringLiteral("https://cdn.example/v/index.m3u8?key=x")));
    EXPECT_TRUE(p.isMaster);
    ASSERT_EQ(p.variants.size(), 2u);
    EXPECT_EQ(p.variants[0].url, QStringLiteral("https://cdn.example/v/180p/index.m3u8"));
    EXPECT_EQ(p.variants[0].bandwidth, 500000);
    EXPECT_EQ(p.variants[1].url, QStringLiteral("https://cdn2.example/1000k/hls/index.m3u8?tok=2"));
    EXPECT_EQ(p.variants[1].bandwidth, 1000000);
    EXPECT_TRUE(p.segments.empty());
}

// A key applies to the segments after it until the next key line. Three key lines give only two
// entries in keys, because METHOD=NONE adds none and sets the following segment's keyIndex to -1.
// The comma in the first quoted URI belongs to the query, and its "../" climbs from /v/1000k/hls/
// to /v/1000k/keys/.
TEST(M3U8Parse, KeysWithAndWithoutIvAndRotation) {
    const QString text = QStringLiteral(
        "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"../keys/k1.bin?a=1,b=2\"\n"
        "#EXTINF:2,\ns0.ts\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example/"
        "k2\",IV=0x000102030405060708090a0b0c0d0e0f,KEYFORMAT=\"identity\"\n"
        "#EXTINF:2,\ns1.ts\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:2,\ns2.ts\n#EXT-X-ENDLIST\n");
    const ParsedM3U8 p = M3U8Playlist::parse(text, kBase);
    EXPECT_EQ(p.mediaSequence, 7);
    ASSERT_EQ(p.keys.size(), 2u);
    EXPECT_EQ(p.keys[0].url, QStringLiteral("https://cdn.example/v/1000k/keys/k1.bin?a=1,b=2"));
    EXPECT_TRUE(p.keys[0].iv.isEmpty());
    EXPECT_EQ(p.keys[1].url, QStringLiteral("https://keys.example/k2"));
    EXPECT_EQ(p.keys[1].iv, QStringLiteral("0x000102030405060708090a0b0c0d0e0f"));
    ASSERT_EQ(p.segments.size(), 3u);
    EXPECT_EQ(p.segments[0].keyIndex, 0);
    EXPECT_EQ(p.segments[1].keyIndex, 1);
    EXPECT_EQ(p.segments[2].keyIndex, -1);
    EXPECT_TRUE(p.hasEndList);
    // The key lines leave the header and come back pointing at the local key files; without an
    // IV the player derives it from the media sequence, which the header keeps.
    EXPECT_EQ(p.header, QStringLiteral("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n"));

    auto segs = p.segments;
    // Key files are named by a callback: index 0 gives key.key and index 1 gives key1.key. Only
    // the URI of a key line is replaced; the IV and KEYFORMAT are carried over as they were, since
    // the player needs them to decrypt. A METHOD=NONE line has to be written again before the
    // clear segment, or the previous key would still apply to it.
    const QString local = M3U8Playlist::localText(p.header, segs, p.keys, &CacheModel::keyFileName);
    EXPECT_EQ(local,
              QStringLiteral(
                  "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n"
                  "#EXT-X-KEY:METHOD=AES-128,URI=\"key.key\"\n#EXTINF:2.000000,\nid0.ts\n"
                  "#EXT-X-KEY:METHOD=AES-128,URI=\"key1.key\",IV="
                  "0x000102030405060708090a0b0c0d0e0f,KEYFORMAT=\"identity\"\n"
                  "#EXTINF:2.000000,\nid1.ts\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:2.000000,\nid2.ts\n"
                  "#EXT-X-ENDLIST"));
}

// What decides between copying a playlist and refusing it: the end of the list, byte ranges
// (an omitted start follows the previous range of the same file), initialization sections and
// keys a copy cannot carry.
TEST(M3U8Parse, LiveRangesMapsAndRefusals) {
    struct Case {
        const char* name;
        const char* text;
        // True when the list has neither an end tag nor the VOD type. It is independent of the
        // refusal: the row with the malformed range has no end tag, so it is both live and
        // refused.
        bool live;
        const char* refusal; // start of ParsedM3U8::unsupported; "" when copyable
    } cases[] = {
        {"end tag", "#EXTM3U\n#EXTINF:1,\na.ts\n#EXT-X-ENDLIST\n", false, ""},
        {"VOD without end tag", "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:1,\na.ts\n", false, ""},
        {"EVENT still growing", "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:EVENT\n#EXTINF:1,\na.ts\n", true,
         ""},
        {"sliding window", "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:90\n#EXTINF:1,\na.ts\n", true, ""},
        {"range without a start after another file",
         "#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:10@0\na.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:10\n"
         "b.ts\n#EXT-X-ENDLIST\n",
         false, "byte range without a start"},
        {"range that is not a number", "#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:x@0\na.ts\n", true,
         "bad byte range"},
        {"key of a protection system",
         "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,URI=\"skd://k\"\n#EXTINF:1,\na.ts\n"
         "#EXT-X-ENDLIST\n",
         false, "key method SAMPLE-AES-CTR"},
        {"I-frames only", "#EXTM3U\n#EXT-X-I-FRAMES-ONLY\n#EXTINF:1,\na.ts\n#EXT-X-ENDLIST\n",
         false, "an I-frame-only playlist"},
        {"segment that is not HTTP", "#EXTM3U\n#EXTINF:1,\nftp://x/a.ts\n#EXT-X-ENDLIST\n", false,
         "segment not fetched over HTTP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedM3U8 p = M3U8Playlist::parse(QString::fromUtf8(c.text), kBase);
        EXPECT_EQ(p.isLive(), c.live);
        // Only the start of the reason is compared, so the parser may add details after it. An
        // empty expectation is checked on its own, because every string starts with an empty one
        // and the prefix test would pass for a refused playlist.
        if (*c.refusal)
            EXPECT_TRUE(p.unsupported.startsWith(QString::fromUtf8(c.refusal)))
                << p.unsupported.toStdString();
        else
            EXPECT_TRUE(p.unsupported.isEmpty()) << p.unsupported.toStdString();
    }

    // The first segment takes 300 bytes from 700, so the second, which gives no start, begins at
    // 700 + 300 = 1000. This works because both ranges are in all.mp4; in the table above, the
    // previous range was in a.ts and b.ts had nothing to follow. The map line covers bytes 0 to
    // 699 and applies to both segments.
    const ParsedM3U8 p = M3U8Playlist::parse(
        QStringLiteral("#EXTM3U\n#EXT-X-MAP:URI=\"all.mp4\",BYTERANGE=\"700@0\"\n"
                       "#EXTINF:1,\n#EXT-X-BYTERANGE:300@700\nall.mp4\n"
                       "#EXTINF:1,\n#EXT-X-BYTERANGE:200\nall.mp4\n#EXT-X-ENDLIST\n"),
        kBase);
    ASSERT_EQ(p.maps.size(), 1u);
    EXPECT_EQ(p.maps[0].rangeOffset, 0);
    EXPECT_EQ(p.maps[0].rangeLength, 700);
    ASSERT_EQ(p.segments.size(), 2u);
    EXPECT_EQ(p.segments[0].rangeOffset, 700);
    EXPECT_EQ(p.segments[1].rangeOffset, 1000);
    EXPECT_EQ(p.segments[1].rangeLength, 200);
    EXPECT_EQ(p.segments[1].mapIndex, 0);
    // The map line is left out of the header, as key lines are, because localText writes it again
    // with the local file name.
    EXPECT_EQ(p.header, QStringLiteral("#EXTM3U\n"));
    // The copy names one initialization file, whole, and one file per range.
    EXPECT_EQ(M3U8Playlist::localText(p.header, p.segments, p.keys, &CacheModel::keyFileName,
                                      p.maps, &CacheModel::mapFileName),
              QStringLiteral("#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:1.000000,\nid0.ts\n"
                             "#EXTINF:1.000000,\nid1.ts\n#EXT-X-ENDLIST"));
}

// The eight lines are three from the header, two for each segment and the end tag. The header
// brings its own final newline, the result has none after the end tag, and an empty key list
// writes no key line. Durations are printed with six decimals, so 4.5 becomes 4.500000.
TEST(M3U8Local, TwoSegmentsGiveEightLines) {
    std::vector<M3U8SegmentModel> segs(2);
    segs[0].duration = 10;
    segs[0].index = 0;
    segs[1].duration = 4.5;
    segs[1].index = 1;
    const QString text = M3U8Playlist::localText(
        QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n"), segs, {},
        &CacheModel::keyFileName);
    EXPECT_EQ(text, QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n"
                                   "#EXTINF:10.000000,\nid0.ts\n#EXTINF:4.500000,\nid1.ts\n"
                                   "#EXT-X-ENDLIST"));
}

TEST(M3U8Local, SegmentRequestUrl) {
    // A segment with its own query is asked for without it, with the play key instead.
    EXPECT_EQ(CacheModel::segmentRequestUrl(QStringLiteral("https://h/a/seg1.ts?x=1"),
                                            QStringLiteral("seg1.ts?x=1"),
                                            QStringLiteral("?key=K")),
              QStringLiteral("https://h/a/seg1.ts?key=K"));
    // A segment without a query of its own keeps its URL unchanged, and the play key is not added.
    EXPECT_EQ(CacheModel::segmentRequestUrl(QStringLiteral("https://h/a/seg1.ts"),
                                            QStringLiteral("seg1.ts"), QStringLiteral("?key=K")),
              QStringLiteral("https://h/a/seg1.ts"));
}

// Separators and control characters become underscores, and so does a leading dot, so a title can
// neither climb out nor make a hidden folder. For "../../etc passwd" the first dot and both
// slashes are replaced, giving "_._.._etc passwd"; the dots left inside are harmless without a
// separator. A blank title still gets a name, "_".
TEST(DownloadFolders, NamesAreConfinedToTheDownloadFolder) {
    struct Case {
        const char* title;
        const char* folder;
    } cases[] = {
        {"剧名 第1集", "剧名 第1集"}, {"../../etc passwd", "_._.._etc passwd"}, {"..", "_."},
        {"a/b\\c", "a_b_c"},          {"line\nbreak\t", "line_break_"},         {"   ", "_"},
        {".hidden", "_hidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const QString name = DownloadPaths::folderName(QString::fromUtf8(c.title));
        EXPECT_EQ(name, QString::fromUtf8(c.folder));
        const QString path = DownloadPaths::folderPath(QString::fromUtf8(c.title));
        // One step up from the folder must be the root itself, which holds only if the title added
        // exactly one path level.
        EXPECT_EQ(QDir::cleanPath(path + QStringLiteral("/..")),
                  QDir::cleanPath(DownloadPaths::root()));
    }
    // The limit counts UTF-8 bytes, not characters: 300 of these characters take 900 bytes, so at
    // most 66 of them fit into 200.
    EXPECT_LE(DownloadPaths::folderName(QString(300, QChar(0x4e2d))).toUtf8().size(), 200);
}

// All ASCII digits of the episode text are joined into one number: "S01 E05 part 3" gives 01, 05
// and 3, read as 1053. The Chinese numeral in the first row is not a digit here, so the result is
// 0.
TEST(CacheModelFields, EpisodeNumberFromDigits) {
    struct Case {
        const char* episode;
        qint64 index;
    } cases[] = {{"第一集", 0}, {"第12集", 12}, {"1x2", 12}, {"S01 E05 part 3", 1053}};
    for (const auto& c : cases) {
        auto task = CacheModel::initWithDownUrl(QStringLiteral("http://h/i.m3u8"),
                                                QString::fromUtf8(c.episode), QStringLiteral("T"),
                                                QStringLiteral("9"));
        EXPECT_EQ(task->mediaIndex(), c.index) << c.episode;
        EXPECT_EQ(task->vod_title(), QStringLiteral("T ") + QString::fromUtf8(c.episode));
        EXPECT_EQ(task->taskStatus(), CacheModel::Waiting);
        // A new task has no local file yet and reports this placeholder text instead of an empty
        // string.
        EXPECT_EQ(task->localPlayUrl(), QStringLiteral("default"));
    }
}

} // namespace
