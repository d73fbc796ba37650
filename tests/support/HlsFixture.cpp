// Makes the media fixtures with the ffmpeg command-line tool (run without a shell).
#include "HlsFixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

// POSIX leaves this declaration to the program; runFfmpeg passes it on so that ffmpeg inherits the
// test's environment.
extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// Bump when a fixture changes, so stale caches are not reused.
constexpr int kFixtureVersion = 1;

// Blocks until ffmpeg ends and throws if it cannot start, exits non-zero or dies from a signal.
// Each argument is its own argv entry, so paths with spaces need no quoting.
void runFfmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> full = {"ffmpeg", "-hide_banner", "-loglevel",
                                     "error",  "-nostdin",     "-y"};
    full.insert(full.end(), args.begin(), args.end());
    // These pointers lead into the strings of `full`, which must stay unchanged until the spawn
    // has returned.
    std::vector<char*> argv;
    for (auto& a : full) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stdout is silenced; stderr stays the test's own, so ffmpeg's error text shows beside
    // the exception.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("HlsFixture: cannot run ffmpeg (is it installed?)");
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const auto& a : full) {
            line += a + " ";
        }
        throw std::runtime_error("HlsFixture: ffmpeg failed: " + line);
    }
}

// Input 0 is the picture and input 1 the tone, both of one length. They must open the argument
// list, as ffmpeg applies options to the file named after them.
std::vector<std::string> sources(int width, int height, double seconds, int fps) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string dur = std::to_string(seconds);
    return {"-f", "lavfi",
            "-i", "testsrc2=size=" + size + ":rate=" + std::to_string(fps) + ":duration=" + dur,
            "-f", "lavfi",
            "-i", "sine=frequency=440:sample_rate=44100:duration=" + dur};
}

// Equal -g and -keyint_min with scene cuts off put a keyframe exactly every `keyEveryFrames`
// frames. Segments are cut at keyframes, so their lengths hang on this.
std::vector<std::string> codecs(int keyEveryFrames) {
    return {"-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-pix_fmt",
            "yuv420p",
            "-g",
            std::to_string(keyEveryFrames),
            "-keyint_min",
            std::to_string(keyEveryFrames),
            "-sc_threshold",
            "0",
            "-c:a",
            "aac",
            "-b:a",
            "48k",
            "-ac",
            "2",
            "-shortest"};
}

void hls(const fs::path& dir, int width, int height, double seconds, int fps, double segment,
         const fs::path& keyInfo = {}, const std::vector<std::string>& extraCodecArgs = {}) {
    fs::create_directories(dir);
    auto args = sources(width, height, seconds, fps);
    // One keyframe per segment: 2 s at 25 fps gives 50 frames, 0.2 s at 10 fps gives 2. The floor
    // of 1 covers segments shorter than a frame.
    const auto c = codecs(std::max(1, static_cast<int>(segment * fps)));
    args.insert(args.end(), c.begin(), c.end());
    args.insert(args.end(), extraCodecArgs.begin(), extraCodecArgs.end());
    std::vector<std::string> out = {"-f",
                                    "hls",
                                    "-hls_time",
                                    std::to_string(segment),
                                    "-hls_list_size",
                                    "0",
                                    "-hls_playlist_type",
                                    "vod",
                                    "-hls_segment_filename",
                                    (dir / "seg%03d.ts").string()};
    if (!keyInfo.empty()) {
        out.push_back("-hls_key_info_file");
        out.push_back(keyInfo.string());
    }
    out.push_back((dir / "index.m3u8").string());
    args.insert(args.end(), out.begin(), out.end());
    runFfmpeg(args);
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        throw std::runtime_error("HlsFixture: cannot write " + path.string());
    }
}

// A file that cannot be opened gives an empty string, not an exception.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void readPlaylist(const fs::path& playlist, MediaFixture& f) {
    std::istringstream in(readFile(playlist));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#EXTINF:", 0) == 0) {
            // The number starts after the 8 characters of the tag and strtod stops at the comma:
            // "#EXTINF:2.000000," adds 2.0.
            f.durationSeconds += std::strtod(line.c_str() + 8, nullptr);
            ++f.segmentCount;
        }
    }
}

using Builder = void (*)(const fs::path& dir);

// Makes `name` once: built in a scratch folder beside it, then renamed into place. When another
// process won the race the scratch copy is dropped.
fs::path ensure(const std::string& name, Builder build) {
    const fs::path final = HlsFixture::root() / name;
    // The marker is written last, so it alone proves a complete fixture; a bare folder does not
    // count.
    if (fs::exists(final / ".done")) {
        return final;
    }
    fs::create_directories(HlsFixture::root());
    // The scratch folder shares the parent of `final`, so the rename stays on one file system.
    // mkdtemp replaces the X's in this string, which then holds the real path.
    std::string scratchTemplate = (HlsFixture::root() / ("." + name + ".XXXXXX")).string();
    if (!::mkdtemp(scratchTemplate.data())) {
        throw std::runtime_error("HlsFixture: cannot make a scratch folder");
    }
    const fs::path scratch(scratchTemplate);
    try {
        build(scratch);
        writeFile(scratch / ".done", "");
        fs::permissions(scratch, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    } catch (...) {
        fs::remove_all(scratch);
        throw;
    }
    std::error_code ec;
    // Renaming onto a non-empty folder fails, so a process that lost the race lands in the branch
    // below and uses the winner's copy if its marker is there.
    fs::rename(scratch, final, ec);
    if (ec) {
        fs::remove_all(scratch);
        if (!fs::exists(final / ".done")) {
            throw std::runtime_error("HlsFixture: cannot place " + final.string());
        }
    }
    return final;
}

void buildPlain(const fs::path& dir) {
    hls(dir, 320, 180, 6, 25, 2);
}

void buildEncrypted(const fs::path& dir) {
    std::random_device rd;
    std::string key(16, '\0');
    // The key is random for each build, so encryptedKey() reads it back from the file.
    for (auto& c : key) {
        c = static_cast<char>(rd() & 0xff);
    }
    writeFile(dir / "enc.key", key);
    const fs::path info = dir / ".keyinfo";
    // First line: the key URI to put in the playlist, relative so that it resolves beside it.
    // Second: where ffmpeg reads the key during this run, a scratch path that the later rename
    // makes stale.
    writeFile(info, "enc.key\n" + (dir / "enc.key").string() + "\n");
    hls(dir, 320, 180, 6, 25, 2, info);
    fs::remove(info);
}

// The variant paths are relative, so they still hold after ensure() renames the folder.
void buildMaster(const fs::path& dir) {
    hls(dir / "180p", 320, 180, 6, 25, 2);
    hls(dir / "360p", 640, 360, 6, 25, 2);
    writeFile(dir / "index.m3u8",
              "#EXTM3U\n#EXT-X-VERSION:3\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=320x180\n180p/index.m3u8\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=1200000,RESOLUTION=640x360\n360p/index.m3u8\n");
}

void buildMp4(const fs::path& dir) {
    auto args = sources(320, 180, 4, 25);
    const auto c = codecs(50);
    args.insert(args.end(), c.begin(), c.end());
    // faststart moves the index ahead of the media data, so a client can start playing before it
    // has the whole file.
    args.insert(args.end(), {"-movflags", "+faststart", (dir / "clip.mp4").string()});
    runFfmpeg(args);
}

void buildHundred(const fs::path& dir) {
    hls(dir, 160, 90, 20, 10, 0.2);
}

// Lossless 720p pictures: about 50 MB in 30 s, in about 60 segments.
void buildFifty(const fs::path& dir) {
    // The empty path means no encryption. 0.48 s at 25 fps is 12 frames, so 750 frames make 63
    // segments, the last one half full.
    hls(dir, 1280, 720, 30, 25, 0.48, {}, {"-qp", "0"});
}

void buildNinety(const fs::path& dir) {
    hls(dir, 160, 90, 90, 10, 2);
}

// `playlistForCount` is apart from `entry` because a master playlist has no #EXTINF lines to sum.
// A positive `mp4Seconds` replaces the reading and leaves segmentCount at 0.
MediaFixture make(const std::string& name, Builder build, const std::string& entry,
                  const std::string& playlistForCount, double mp4Seconds = 0) {
    MediaFixture f;
    f.dir = ensure(name, build);
    f.file = f.dir / entry;
    if (mp4Seconds > 0) {
        f.durationSeconds = mp4Seconds;
    } else {
        readPlaylist(f.dir / playlistForCount, f);
    }
    return f;
}

} // namespace

// For the encrypted title this gives "/encrypted/index.m3u8", which resolves on a server whose top
// folder is root().
std::string MediaFixture::urlPath() const {
    return "/" + fs::relative(file, HlsFixture::root()).generic_string();
}

fs::path HlsFixture::root() {
    // Worked out once per process, so later changes of TMPDIR have no effect; an empty TMPDIR
    // counts as unset. User id and version keep users and fixture generations apart.
    static const fs::path path = [] {
        const char* tmp = std::getenv("TMPDIR");
        const fs::path base = (tmp && *tmp) ? fs::path(tmp) : fs::path("/tmp");
        return base / ("velmora-media-fixtures-" + std::to_string(::getuid()) + "-v" +
                       std::to_string(kFixtureVersion));
    }();
    return path;
}

const MediaFixture& HlsFixture::plain() {
    // Built on the first call; concurrent callers wait for it, and if make() throws the next call
    // tries again. The accessors below work the same way.
    static const MediaFixture f = make("plain", buildPlain, "index.m3u8", "index.m3u8");
    return f;
}

const MediaFixture& HlsFixture::encrypted() {
    static const MediaFixture f = make("encrypted", buildEncrypted, "index.m3u8", "index.m3u8");
    return f;
}

const MediaFixture& HlsFixture::master() {
    static const MediaFixture f = make("master", buildMaster, "index.m3u8", "180p/index.m3u8");
    return f;
}

const MediaFixture& HlsFixture::mp4() {
    static const MediaFixture f = make("mp4", buildMp4, "clip.mp4", "", 4.0);
    return f;
}

const MediaFixture& HlsFixture::hundredSegments() {
    static const MediaFixture f = make("hundred", buildHundred, "index.m3u8", "index.m3u8");
    return f;
}

const MediaFixture& HlsFixture::fiftyMegabytes() {
    static const MediaFixture f = make("fifty", buildFifty, "index.m3u8", "index.m3u8");
    return f;
}

const MediaFixture& HlsFixture::ninetySeconds() {
    static const MediaFixture f = make("ninety", buildNinety, "index.m3u8", "index.m3u8");
    return f;
}

std::string HlsFixture::encryptedKey() {
    // Calling encrypted() first makes sure that the key file exists.
    return readFile(encrypted().dir / "enc.key");
}

} // namespace testsupport
