// ViewRenderer: the compositing of a view tree. A view is drawn straight onto the target unless it
// needs an offscreen layer: group alpha over subviews or content (so the subtree blends as one),
// or rounded clipping of subviews or content (antialiased through a mask image, since QPainter's
// path clipping is aliased). The common case, an opaque unclipped view, costs no layer.
#include "kit/ui/ViewRenderer.h"

#include "kit/ui/LayerPool.h"
#include "kit/ui/View.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit::ui {

namespace {

bool hasVisibleSubviews(const View& v) {
    for (const auto& c : v.subviews())
        if (!c->isHidden() && c->presentationAlpha() > 0)
            return true;
    return false;
}

// Three box-blur passes in each direction over a premultiplied ARGB image approximate a Gaussian.
void boxBlur(QImage& img, int radius) {
    if (radius < 1)
        return;
    const int w = img.width(), h = img.height();
    std::vector<std::uint32_t> line(static_cast<std::size_t>(std::max(w, h)));
    auto pass = [&](std::uint32_t* base, int count, int stride) {
        for (int i = 0; i < count; ++i)
            line[static_cast<std::size_t>(i)] = base[i * stride];
        int sum[4] = {0, 0, 0, 0};
        const int div = 2 * radius + 1;
        auto px = [&](int i) {
            return line[static_cast<std::size_t>(std::clamp(i, 0, count - 1))];
        };
        auto add = [&](std::uint32_t c, int sign) {
            for (int k = 0; k < 4; ++k)
                sum[k] += sign * static_cast<int>((c >> (8 * k)) & 0xff);
        };
        for (int i = -radius; i <= radius; ++i)
            add(i < 0 || i >= count ? 0u : px(i), 1);
        for (int i = 0; i < count; ++i) {
            std::uint32_t out = 0;
            for (int k = 0; k < 4; ++k)
                out |= static_cast<std::uint32_t>(sum[k] / div) << (8 * k);
            base[i * stride] = out;
            const int drop = i - radius, take = i + radius + 1;
            add(drop < 0 ? 0u : px(drop), -1);
            add(take >= count ? 0u : px(take), 1);
        }
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y)
            pass(reinterpret_cast<std::uint32_t*>(img.scanLine(y)), w, 1);
        auto* bits = reinterpret_cast<std::uint32_t*>(img.bits());
        const int stride = static_cast<int>(img.bytesPerLine() / 4);
        for (int x = 0; x < w; ++x)
            pass(bits + x, h, stride);
    }
}

// A blurred silhouette of the rounded bounds, cached by everything that shapes it.
QImage shadowImage(const QSizeF& size, double corner, const QColor& color, double blur,
                   double scale, double* marginOut) {
    const double margin = std::ceil(blur * 1.5) + 1;
    *marginOut = margin;
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(corner)
                            .arg(color.rgba())
                            .arg(blur)
                            .arg(scale);
    static QHash<QString, QImage> cache;
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QSize px(static_cast<int>(std::ceil((size.width() + 2 * margin) * scale)),
                   static_cast<int>(std::ceil((size.height() + 2 * margin) * scale)));
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(QPointF(margin, margin), size), corner, corner);
    }
    boxBlur(img, static_cast<int>(std::lround(blur * scale / 2)));
    if (cache.size() > 256)
        cache.clear();
    cache.insert(key, img);
    return img;
}

double transformScale(const QTransform& t) {
    return std::sqrt(std::abs(t.determinant()));
}

// Where offscreen layers come from, and how deep inside layers the paint is.
struct LayerContext {
    LayerPool* pool;
    int depth;
};

void paintView(QPainter& p, View& v, LayerContext ctx);

void drawShadow(QPainter& p, View& v) {
    const Shadow s = v.shadow();
    const QColor bg = v.presentationBackgroundColor();
    // A clipping layer clips its own shadow away, as on the phone. The silhouette is the
    // background's shape; a clear view casts none.
    if (s.opacity <= 0 || v.clipsToBounds() || !bg.isValid() || bg.alpha() == 0 ||
        v.presentationBounds().isEmpty())
        return;
    QColor c = s.color;
    c.setAlphaF(static_cast<float>(c.alphaF() * s.opacity));
    const double scale = std::max(1.0, transformScale(p.transform()));
    double margin = 0;
    const QRectF b = v.presentationBounds();
    const QImage img = shadowImage(b.size(), v.cornerRadius(), c, s.radius, scale, &margin);
    p.drawImage(QRectF(b.left() - margin + s.offset.x(), b.top() - margin + s.offset.y(),
                       b.width() + 2 * margin, b.height() + 2 * margin),
                img);
}

// Background, content, subviews (clipped to the bounds rectangle when clipping) and border, in
// the view's bounds coordinates (the painter's transform is already the view's).
void drawSelf(QPainter& p, View& v, LayerContext ctx) {
    const QRectF b = v.presentationBounds();
    const double r = std::min(v.cornerRadius(), std::min(b.width(), b.height()) / 2);
    const QColor bg = v.presentationBackgroundColor();
    if (bg.isValid() && bg.alpha() > 0) {
        if (r > 0) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(bg);
            p.drawRoundedRect(b, r, r);
            p.restore();
        } else {
            p.fillRect(b, bg);
        }
    }
    const bool clip = v.clipsToBounds();
    if (clip) {
        p.save();
        p.setClipRect(b, Qt::IntersectClip);
    }
    if (v.hasContent()) {
        p.save();
        v.draw(p, b);
        p.restore();
    }
    for (const auto& child : v.subviews())
        paintView(p, *child, ctx);
    if (clip)
        p.restore();
    const QColor border = v.presentationBorderColor();
    if (v.borderWidth() > 0 && border.isValid() && border.alpha() > 0) {
        const double w = v.borderWidth();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(border, w));
        const QRectF inner = b.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        const double ir = std::max(0.0, r - w / 2);
        if (ir > 0)
            p.drawRoundedRect(inner, ir, ir);
        else
            p.drawRect(inner);
        p.restore();
    }
}

// The device-space area the subtree of `v` can paint (transform `t` maps v's bounds to device).
QRectF subtreeRect(const View& v, const QTransform& t) {
    QRectF r = t.mapRect(v.presentationBounds());
    if (v.clipsToBounds())
        return r;
    for (const auto& c : v.subviews()) {
        if (c->isHidden() || c->presentationAlpha() <= 0)
            continue;
        r |= subtreeRect(*c, c->presentationToSuperviewTransform() * t);
    }
    return r;
}

// Masks the layer (its pixel origin at `layerOrigin` in target pixels; `t` maps the view's bounds
// to the target, `lt` to the layer) to the rounded bounds of `v`. The mask is made in the view's
// own pixel-aligned rect, so that one mask serves every paint of the view, whatever part of it
// the clip leaves (and every view of that size on whole pixels); outside that rect nothing of the
// view shows.
void maskLayer(QPainter& lp, QImage& layer, const View& v, const QTransform& t,
               const QTransform& lt, QPoint layerOrigin, double dpr, LayerContext ctx) {
    const QRectF b = v.presentationBounds();
    const double cr = std::min(v.cornerRadius(), std::min(b.width(), b.height()) / 2);
    // A mask in the view's own rect needs a transform without rotation and whole pixel steps.
    const bool kept = t.type() <= QTransform::TxScale && dpr == std::round(dpr);
    const QRect own =
        kept ? QRectF(t.mapRect(b).topLeft() * dpr, t.mapRect(b).size() * dpr).toAlignedRect()
             : QRect();
    const QImage* mask = nullptr;
    if (kept && !own.isEmpty())
        mask = ctx.pool->mask(b, cr, t * QTransform::fromTranslate(-own.x() / dpr, -own.y() / dpr),
                              own.size(), dpr);
    lp.resetTransform();
    lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    if (!mask) {
        QImage fresh = LayerPool::freshImage(layer.size(), dpr);
        paintRoundedMask(fresh, b, cr, lt);
        lp.drawImage(0, 0, fresh);
        return;
    }
    const QPoint at = own.topLeft() - layerOrigin;
    lp.drawImage(QPointF(at) / dpr, *mask);
    lp.end();
    // Outside the mask's rect the mask is empty: those pixels go, as a layer-sized mask has it.
    const QRect inside = QRect(at, own.size()) & layer.rect();
    const int rowBytes = layer.width() * 4;
    for (int y = 0; y < layer.height(); ++y) {
        uchar* row = layer.scanLine(y);
        if (inside.isEmpty() || y < inside.top() || y > inside.bottom()) {
            std::memset(row, 0, static_cast<std::size_t>(rowBytes));
            continue;
        }
        std::memset(row, 0, static_cast<std::size_t>(inside.left()) * 4);
        std::memset(row + (inside.right() + 1) * 4, 0,
                    static_cast<std::size_t>(layer.width() - inside.right() - 1) * 4);
    }
}

void paintView(QPainter& p, View& v, LayerContext ctx) {
    const double alpha = v.presentationAlpha();
    if (v.isHidden() || alpha <= 0)
        return;
    const QTransform t = v.presentationToSuperviewTransform() * p.transform();
    const bool subviews = hasVisibleSubviews(v);
    const bool roundedClip = v.clipsToBounds() && v.cornerRadius() > 0 &&
                             (subviews || (v.hasContent() && !v.clipsOwnContent()));
    const bool groupAlpha = alpha < 1 && (subviews || v.hasContent());
    if (!roundedClip && !groupAlpha) {
        p.save();
        p.setTransform(t);
        p.setOpacity(p.opacity() * alpha);
        drawShadow(p, v);
        drawSelf(p, v, ctx);
        p.restore();
        return;
    }

    QRectF area = subtreeRect(v, t);
    const QRectF device(0, 0, p.device()->width(), p.device()->height());
    area &= device;
    if (p.hasClipping())
        area &= p.transform().mapRect(p.clipBoundingRect());
    const QRect r = area.toAlignedRect() & device.toAlignedRect();
    if (r.isEmpty())
        return;

    // On a high-density screen the layer keeps the screen's pixel density; painters on it still
    // work in points.
    const double dpr = std::max(1.0, p.device()->devicePixelRatioF());
    QImage layer = ctx.pool->layer(ctx.depth, r.size() * dpr, dpr);
    const QTransform lt = t * QTransform::fromTranslate(-r.x(), -r.y());
    {
        QPainter lp(&layer);
        lp.setRenderHints(p.renderHints());
        lp.setTransform(lt);
        drawSelf(lp, v, LayerContext{ctx.pool, ctx.depth + 1});
        if (roundedClip)
            maskLayer(lp, layer, v, t, lt, QPoint(qRound(r.x() * dpr), qRound(r.y() * dpr)), dpr,
                      ctx);
    }
    p.save();
    p.setOpacity(p.opacity() * alpha);
    p.setTransform(t);
    drawShadow(p, v);
    p.resetTransform();
    p.drawImage(r.topLeft(), layer);
    p.restore();
}

LayerPool& windowPool() {
    // The window paints every frame onto a target of one size: its layers are kept between
    // paints, and let go a while after the last paint that needed them.
    static LayerPool pool(true);
    return pool;
}

} // namespace

void ViewRenderer::paint(QPainter& painter, View& view) {
    LayerPool& pool = windowPool();
    const double dpr = std::max(1.0, painter.device()->devicePixelRatioF());
    pool.beginPaint(QSize(painter.device()->width(), painter.device()->height()) * dpr);
    paintView(painter, view, LayerContext{&pool, 0});
}

std::uint64_t ViewRenderer::offscreenImagesMade() {
    return LayerPool::imagesMade();
}

std::size_t ViewRenderer::keptLayerBytes() {
    return windowPool().keptBytes();
}

QImage ViewRenderer::render(View& view, double scale, const QColor& background) {
    view.layoutIfNeeded();
    const QRectF b = view.bounds();
    const QSize px(std::max(1, static_cast<int>(std::ceil(b.width() * scale))),
                   std::max(1, static_cast<int>(std::ceil(b.height() * scale))));
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    img.fill(background.isValid() ? background : QColor(Qt::transparent));
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Undo the view's own placement so that its bounds land at the image's origin.
        QTransform place = view.presentationToSuperviewTransform().inverted();
        place *= QTransform::fromTranslate(-b.left(), -b.top());
        place *= QTransform::fromScale(scale, scale);
        p.setTransform(place);
        // A picture is a one-off: its layers are shared within it and freed with it.
        LayerPool pool;
        pool.beginPaint(px);
        paintView(p, view, LayerContext{&pool, 0});
    }
    img.setDevicePixelRatio(scale);
    return img;
}

bool ViewRenderer::savePng(View& view, const QString& path, double scale,
                           const QColor& background) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    return render(view, scale, background).save(path, "PNG");
}

} // namespace kit::ui
