// LayerPool: the offscreen images the renderer composites group alpha and rounded clipping
// through, kept between paints. A new window-sized image is a fresh mapping whose pages are
// faulted in as it is first written, so a fade, or a rounded view that repaints every frame,
// must not make one per paint.
#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kit {
class Clock;
class OneShot;
} // namespace kit

namespace kit::ui {

// What is kept, at most: one layer image for each of the first kMaxDepths nesting depths, each
// no larger than the target being painted (a layer is clipped to it), and kMaxMasks masks that
// together take no more bytes than the target. A paint onto a target of another size drops
// everything first; with releaseWhenIdle, whatever went unused for kIdleMs is released. Deeper
// layers and larger masks are made for the paint and freed after it. Main thread only.
class LayerPool {
public:
    static constexpr int kMaxDepths = 8;
    static constexpr std::size_t kMaxMasks = 64;
    static constexpr std::int64_t kIdleMs = 2000;

    explicit LayerPool(bool releaseWhenIdle = false);
    ~LayerPool();
    LayerPool(const LayerPool&) = delete;
    LayerPool& operator=(const LayerPool&) = delete;

    // Starts a paint onto a target of `targetPixels`.
    void beginPaint(QSize targetPixels);
    // A transparent image of `pixels` at `dpr` for the layer at nesting `depth` (0: outermost).
    // It may share the kept image's memory: valid until the next layer() at the same depth.
    QImage layer(int depth, QSize pixels, double dpr);
    // The antialiased coverage of the rounded rect (`bounds`, `radius`) painted white through
    // `transform` onto an image of `pixels` at `dpr`: made once for each distinct set of these.
    // Null when it is too large to keep (the caller then makes its own).
    const QImage* mask(const QRectF& bounds, double radius, const QTransform& transform,
                       QSize pixels, double dpr);
    // Drops every kept image.
    void clear();
    // Bytes of the images kept now.
    std::size_t keptBytes() const;

    // A cleared image made for one paint only (counted like the kept ones).
    static QImage freshImage(QSize pixels, double dpr);
    // Layer and mask images made since the process started, by every pool.
    static std::uint64_t imagesMade();

private:
    struct Kept {
        QImage image;
        std::uint64_t lastUse = 0; // for evicting the least recently used mask
        std::int64_t lastUsedMs = 0;
    };
    struct Mask : Kept {
        QRectF bounds;
        double radius = 0;
        QTransform transform;
        double dpr = 1;
    };

    void noteUse(Kept& kept);
    void scheduleIdleCheck(std::int64_t delayMs);
    void releaseIdle();

    bool m_releaseWhenIdle;
    QSize m_target;
    std::uint64_t m_uses = 0;
    std::vector<Kept> m_layers;
    std::vector<Mask> m_masks;
    std::shared_ptr<OneShot> m_idleCheck;
    const Clock* m_idleClock = nullptr;
    std::uint64_t m_idleClockSerial = 0;
};

// Paints a rounded rect's coverage (white) into `mask` through `transform`: one place, so a kept
// mask and one made for a single paint hold the same pixels.
void paintRoundedMask(QImage& mask, const QRectF& bounds, double radius,
                      const QTransform& transform);

} // namespace kit::ui
