// Small media fixtures made with the ffmpeg command-line tool from generated pictures and tones:
// a plain HLS title, an AES-128 one with its key file, a master playlist with two variants, an MP4
// file and a 100-segment title for benchmarks. Each is made once and cached under the temporary
// folder (shared by every test binary of this user; made in a scratch folder and renamed into
// place, so concurrent binaries never see half a fixture).
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

struct MediaFixture {
    std::filesystem::path dir;  // the fixture's folder
    std::filesystem::path file; // its entry point: the playlist (index.m3u8) or the MP4 file
    double durationSeconds = 0; // the playlist's total (sum of segment durations) or the clip's
    int segmentCount = 0;       // media segments in the (first variant's) playlist; 0 for MP4
    // Path of the entry point relative to `root()`'s parent folder, for URLs ("/plain/index.m3u8").
    std::string urlPath() const;
};

class HlsFixture {
public:
    // 6 s, three 2 s segments (seg000.ts …), 320x180, H.264 + AAC.
    static const MediaFixture& plain();
    // As plain(), AES-128 encrypted; the playlist names the key "enc.key" (in `dir`).
    static const MediaFixture& encrypted();
    // index.m3u8 lists 180p/index.m3u8 (320x180) then 360p/index.m3u8 (640x360), 6 s each.
    static const MediaFixture& master();
    // clip.mp4: 4 s, 320x180, H.264 + AAC.
    static const MediaFixture& mp4();
    // 100 segments of 0.2 s (20 s), 160x90: many small requests.
    static const MediaFixture& hundredSegments();
    // About 50 MB in about 60 segments (30 s, 1280x720, lossless pictures): large transfers.
    static const MediaFixture& fiftyMegabytes();
    // 90 s in 2 s segments, 160x90: longer than a renderer fetches ahead.
    static const MediaFixture& ninetySeconds();

    // The folder that holds every fixture (each in a subfolder named after it).
    static std::filesystem::path root();
    // The 16-byte key of encrypted().
    static std::string encryptedKey();
};

} // namespace testsupport
