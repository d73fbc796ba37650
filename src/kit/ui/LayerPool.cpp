// LayerPool: layer images kept per nesting depth and grown to fit; masks kept by what shapes them.
#include "kit/ui/LayerPool.h"

#include "kit/core/Clock.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <optional>

namespace kit::ui {

namespace {

// Lends out offscreen images and keeps them for later paints. beginPaint() sets the target size,
// from which the byte budget for masks is taken, so it comes before layer() and mask(). Layers are
// found by depth and lent as cleared views of a kept buffer; masks are found by shape, transform,
// size and density. Both are stamped by noteUse(), which in a pool that releases when idle also
// keeps a timer pending.
std::uint64_t g_imagesMade = 0;

std::size_t bytesOf(const QImage& image) {
    return image.isNull() ? 0 : static_cast<std::size_t>(image.sizeInBytes());
}

} // namespace

void paintRoundedMask(QImage& mask, const QRectF& bounds, double radius,
                      const QTransform& transform) {
    QPainter mp(&mask);
    mp.setRenderHint(QPainter::Antialiasing);
    mp.setTransform(transform);
    mp.setPen(Qt::NoPen);
    mp.setBrush(Qt::white);
    mp.drawRoundedRect(bounds, radius, radius);
}

LayerPool::LayerPool(bool releaseWhenIdle) : m_releaseWhenIdle(releaseWhenIdle) {}

LayerPool::~LayerPool() {
    // The timer's callback holds a bare this, so it must not outlive the pool.
    if (m_idleCheck)
        m_idleCheck->cancel();
}

QImage LayerPool::freshImage(QSize pixels, double dpr) {
    ++g_imagesMade;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

std::uint64_t LayerPool::imagesMade() {
    return g_imagesMade;
}

void LayerPool::beginPaint(QSize targetPixels) {
    // Kept layers may exceed a smaller target and the masks were budgeted for the old one, so a
    // new size empties both.
    if (targetPixels != m_target) {
        clear();
        m_target = targetPixels;
    }
}

void LayerPool::noteUse(Kept& kept) {
    // Eviction goes by this counter, not by time: several uses can fall in one millisecond, and
    // lastUsedMs is not set in a pool that keeps idle images.
    kept.lastUse = ++m_uses;
    if (!m_releaseWhenIdle)
        return;
    kept.lastUsedMs = kit::nowMs();
    // A check pending on a clock that is no longer the current one (a test's) would never come.
    const Clock& clock = Clock::current();
    if (m_idleCheck && m_idleCheck->isPending() && m_idleClock == &clock &&
        m_idleClockSerial == clock.serial())
        return;
    scheduleIdleCheck(kIdleMs);
}

void LayerPool::scheduleIdleCheck(std::int64_t delayMs) {
    if (m_idleCheck)
        m_idleCheck->cancel();
    const Clock& clock = Clock::current();
    m_idleClock = &clock;
    m_idleClockSerial = clock.serial();
    m_idleCheck = OneShot::after(delayMs, mainQueue(), [this] { releaseIdle(); });
}

void LayerPool::releaseIdle() {
    const std::int64_t now = kit::nowMs();
    std::optional<std::int64_t> nextDue;
    auto keep = [&](const Kept& k) {
        const std::int64_t due = k.lastUsedMs + kIdleMs;
        if (due <= now)
            return false;
        nextDue = std::min(due, nextDue.value_or(due));
        return true;
    };
    for (Kept& k : m_layers)
        if (!k.image.isNull() && !keep(k))
            k.image = QImage();
    std::erase_if(m_masks, [&](const Mask& m) { return !keep(m); });
    // Uses do not move a pending check. With images last used at 0 and 500 ms, the check at 2000
    // drops the first (due 2000) and runs again 500 ms later for the second (due 2500).
    if (nextDue)
        scheduleIdleCheck(*nextDue - now);
}

QImage LayerPool::layer(int depth, QSize pixels, double dpr) {
    if (depth < 0 || depth >= kMaxDepths)
        return freshImage(pixels, dpr);
    // Resizing moves the records, not their pixel buffers, so views lent for outer depths stay
    // valid.
    if (m_layers.size() <= static_cast<std::size_t>(depth))
        m_layers.resize(static_cast<std::size_t>(depth) + 1);
    Kept& kept = m_layers[static_cast<std::size_t>(depth)];
    QImage& store = kept.image;
    if (store.width() < pixels.width() || store.height() < pixels.height()) {
        // Grown to hold both the old and the new request: the painter's clip and bands change
        // the sizes asked for from paint to paint, and all of them fit in the target.
        const QSize grown = pixels.expandedTo(store.size());
        store = QImage();
        store = QImage(grown, QImage::Format_ARGB32_Premultiplied);
        ++g_imagesMade;
    }
    noteUse(kept);
    // The layer is the top-left part of the kept image, cleared, with the kept image's rows.
    uchar* bits = store.bits();
    const qsizetype stride = store.bytesPerLine();
    // Four bytes a pixel: a 200 wide request on a 300 wide image clears 800 bytes of each 1200
    // byte row, leaving old pixels outside the view.
    const auto rowBytes = static_cast<std::size_t>(pixels.width()) * 4;
    for (int y = 0; y < pixels.height(); ++y)
        std::memset(bits + y * stride, 0, rowBytes);
    QImage view(bits, pixels.width(), pixels.height(), stride, QImage::Format_ARGB32_Premultiplied);
    view.setDevicePixelRatio(dpr);
    return view;
}

// The pointer aims into m_masks, so a later call that adds or evicts a mask, clear() or an idle
// release can invalidate it; use it before then.
const QImage* LayerPool::mask(const QRectF& bounds, double radius, const QTransform& transform,
                              QSize pixels, double dpr) {
    for (Mask& m : m_masks) {
        if (m.image.size() == pixels && m.dpr == dpr && m.radius == radius && m.bounds == bounds &&
            m.transform == transform) {
            noteUse(m);
            return &m.image;
        }
    }
    // Masks share a budget of one target's bytes, the least recently used going first.
    const qint64 budget = static_cast<qint64>(m_target.width()) * m_target.height() * 4;
    const qint64 bytes = static_cast<qint64>(pixels.width()) * pixels.height() * 4;
    // Refused before anything is evicted, so an oversized request costs no kept mask and the loop
    // below can reach a fit.
    if (bytes > budget)
        return nullptr;
    qint64 kept = 0;
    for (const Mask& m : m_masks)
        kept += m.image.sizeInBytes();
    // For a 1000 by 800 target the budget is 3,200,000 bytes; with 3,000,000 kept, a new mask of
    // 400,000 evicts until at most 2,800,000 remain. At kMaxMasks one goes even if the bytes fit.
    while (!m_masks.empty() && (kept + bytes > budget || m_masks.size() >= kMaxMasks)) {
        auto oldest =
            std::min_element(m_masks.begin(), m_masks.end(),
                             [](const Mask& a, const Mask& b) { return a.lastUse < b.lastUse; });
        kept -= oldest->image.sizeInBytes();
        m_masks.erase(oldest);
    }
    Mask m;
    m.image = freshImage(pixels, dpr);
    paintRoundedMask(m.image, bounds, radius, transform);
    m.bounds = bounds;
    m.radius = radius;
    m.transform = transform;
    m.dpr = dpr;
    m_masks.push_back(std::move(m));
    noteUse(m_masks.back());
    return &m_masks.back().image;
}

void LayerPool::clear() {
    m_layers.clear();
    m_masks.clear();
}

std::size_t LayerPool::keptBytes() const {
    std::size_t total = 0;
    for (const Kept& k : m_layers)
        total += bytesOf(k.image);
    for (const Mask& m : m_masks)
        total += bytesOf(m.image);
    return total;
}

} // namespace kit::ui
