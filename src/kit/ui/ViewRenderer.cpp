// ViewRenderer: the compositing of a view tree. A view is drawn straight onto the target unless it
// needs an offscreen layer: group alpha over subviews or content (so the subtree blends as one),
// or rounded clipping of subviews or content (antialiased through a mask image, since QPainter's
// path clipping is aliased). The common case, an opaque unclipped view, costs no layer.
#include "kit/ui/ViewRenderer.h"

#include "kit/ui/View.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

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

void paintView(QPainter& p, View& v);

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
void drawSelf(QPainter& p, View& v) {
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
        paintView(p, *child);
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

void paintView(QPainter& p, View& v) {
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
        drawSelf(p, v);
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
    QImage layer(r.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    const QTransform lt = t * QTransform::fromTranslate(-r.x(), -r.y());
    {
        QPainter lp(&layer);
        lp.setRenderHints(p.renderHints());
        lp.setTransform(lt);
        drawSelf(lp, v);
        if (roundedClip) {
            QImage mask(layer.size(), QImage::Format_ARGB32_Premultiplied);
            mask.setDevicePixelRatio(dpr);
            mask.fill(Qt::transparent);
            {
                QPainter mp(&mask);
                mp.setRenderHint(QPainter::Antialiasing);
                mp.setTransform(lt);
                mp.setPen(Qt::NoPen);
                mp.setBrush(Qt::white);
                const QRectF b = v.presentationBounds();
                const double cr = std::min(v.cornerRadius(), std::min(b.width(), b.height()) / 2);
                mp.drawRoundedRect(b, cr, cr);
            }
            lp.resetTransform();
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            lp.drawImage(0, 0, mask);
        }
    }
    p.save();
    p.setOpacity(p.opacity() * alpha);
    p.setTransform(t);
    drawShadow(p, v);
    p.resetTransform();
    p.drawImage(r.topLeft(), layer);
    p.restore();
}

} // namespace

void ViewRenderer::paint(QPainter& painter, View& view) {
    paintView(painter, view);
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
        paintView(p, view);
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
