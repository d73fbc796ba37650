// Picture bytes from a peer: the decode judge and the real decoder (AnimatedImage::decode through
// Qt's readers, libjpeg, libpng, libwebp and our row reader) on the same bytes, whole and for a
// poster's box in every way a box is drawn (the crop aspect fill keeps included). Fails when the
// decode holds more than the judge allowed, takes longer than the work it allowed, or decodes
// what the judge refused (a kind it does not judge, a vector picture among them, included).
//
// The time is the decoding thread's CPU time, so a busy machine does not count: a second and a
// half, plus 100 ns a unit of work allowed (a unit takes 15 to 45 ns in a normal build, about
// twice that under the sanitizers).
//
// What the decode holds is counted by AddressSanitizer's allocation hooks: every malloc and free
// of every library on every thread passes through them, so nothing the decoders allocate is
// missed (image sizes alone would miss the decoders' own buffers, which are what escaped). Only
// blocks allocated while the decode runs are counted, and each is taken off when freed, so the
// figure is the peak of what the decode itself held at once.
#include "FuzzSupport.h"
#include "kit/ui/AnimatedImage.h"
#include "kit/ui/DecodeJudge.h"

#include <QGuiApplication>
#include <QSize>

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

// Blocks allocated during a decode, by address (open addressing; a block never found here was
// allocated before the decode and is not counted when freed).
struct Block {
    const volatile void* at;
    std::size_t size;
};
constexpr std::size_t kSlots = std::size_t(1) << 20;
std::array<Block, kSlots> g_blocks;
std::mutex g_mutex;
std::atomic<bool> g_counting{false};
long long g_live = 0, g_peak = 0, g_held = 0;
bool g_overflow = false;

std::size_t slotOf(const volatile void* p) {
    return (reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 44;
}

void onMalloc(const volatile void* p, std::size_t size) {
    if (!g_counting.load(std::memory_order_relaxed) || !p)
        return;
    std::lock_guard lock(g_mutex);
    g_live += static_cast<long long>(size);
    g_peak = std::max(g_peak, g_live);
    for (std::size_t i = slotOf(p), n = 0; n < kSlots; i = (i + 1) % kSlots, ++n)
        if (!g_blocks[i].at) {
            g_blocks[i] = {p, size};
            ++g_held;
            return;
        }
    g_overflow = true;
}

void onFree(const volatile void* p) {
    if (!g_counting.load(std::memory_order_relaxed) || !p)
        return;
    std::lock_guard lock(g_mutex);
    for (std::size_t i = slotOf(p), n = 0; n < kSlots && g_blocks[i].at; i = (i + 1) % kSlots, ++n)
        if (g_blocks[i].at == p) {
            g_live -= static_cast<long long>(g_blocks[i].size);
            // Backward-shift deletion keeps every later block of the run findable.
            std::size_t hole = i;
            for (std::size_t j = (i + 1) % kSlots; g_blocks[j].at; j = (j + 1) % kSlots) {
                const std::size_t home = slotOf(g_blocks[j].at);
                const bool between =
                    hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
                if (!between) {
                    g_blocks[hole] = g_blocks[j];
                    hole = j;
                }
            }
            g_blocks[hole] = {nullptr, 0};
            --g_held;
            return;
        }
}

// The peak of what `decode` held at once, in bytes.
template <typename F> long long peakOf(F&& decode) {
    {
        std::lock_guard lock(g_mutex);
        g_live = g_peak = 0;
        g_overflow = false;
    }
    g_counting = true;
    decode();
    g_counting = false;
    std::lock_guard lock(g_mutex);
    if (g_held > 0) {
        g_blocks.fill({nullptr, 0});
        g_held = 0;
    }
    return g_overflow ? -1 : g_peak;
}

long long threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::useTemporaryHome();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_picture_judge";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // Qt's image readers and plugins; lives for the process
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    if (bytes.size() > kit::ui::AnimatedImage::kMaxEncodedBytes)
        return 0;
    using kit::ui::BoxFit;
    // Whole, and for a poster's box (246 x 380 points at two pixels a point, in steps) in each
    // way, and a wide box in aspect fill (a tall picture cropped).
    const std::pair<QSize, BoxFit> shapes[] = {
        {QSize(), BoxFit::Cover},           {QSize(512, 768), BoxFit::Cover},
        {QSize(512, 768), BoxFit::Fill},    {QSize(512, 768), BoxFit::Fit},
        {QSize(512, 768), BoxFit::Stretch}, {QSize(768, 160), BoxFit::Fill},
    };
    for (const auto& shape : shapes) {
        const QSize box = shape.first;
        const BoxFit fit = shape.second;
        const kit::ui::DecodeJudgement judged = kit::ui::judgeDecode(bytes, box, fit);
        bool decoded = false;
        const long long cpuBefore = threadCpuMs();
        const long long peak =
            peakOf([&] { decoded = !kit::ui::AnimatedImage::decode(bytes, 1, box, fit).isNull(); });
        const long long cpuMs = threadCpuMs() - cpuBefore;
        if (peak < 0)
            continue; // more blocks than the table holds: not judged
        // Reading the header (a GIF's frames counted, a copy of the bytes for WebP) and Qt's
        // reader objects, besides what the judgement names.
        const long long slack = 2LL * bytes.size() + 8LL * 1024 * 1024;
        const long long allowed = (judged.allowed ? judged.peakBytes : 0) + slack;
        if (peak > allowed) {
            std::fprintf(stderr,
                         "decode for %dx%d (fit %d) held %lld bytes; the judge allowed %lld (%s, "
                         "canvas %dx%d, held %dx%d, decoder %lld, frames %d)\n",
                         box.width(), box.height(), int(fit), peak, allowed,
                         judged.allowed ? "allowed" : "refused", judged.canvas.width(),
                         judged.canvas.height(), judged.held.width(), judged.held.height(),
                         judged.decoderBytes, judged.frames);
            std::abort();
        }
        if (decoded && !judged.allowed) {
            std::fprintf(stderr, "decoded what the judge refused\n");
            std::abort();
        }
        const long long allowedMs = 1500 + (judged.allowed ? judged.work / 10'000 : 0);
        if (cpuMs > allowedMs) {
            std::fprintf(stderr,
                         "decode for %dx%d (fit %d) took %lld ms of CPU; the judge allowed %lld "
                         "(%s, work %lld)\n",
                         box.width(), box.height(), int(fit), cpuMs, allowedMs,
                         judged.allowed ? "allowed" : "refused", judged.work);
            std::abort();
        }
    }
    return 0;
}
