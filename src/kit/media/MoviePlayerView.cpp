// Drawing of the movie player's frames.
#include "kit/media/MoviePlayerView.h"

#include "kit/media/MoviePlayer.h"
#include "kit/media/VideoGeometry.h"

#include <QPainter>
#include <QPainterPath>

namespace kit {

// Holds the latest frame and paints it scaled inside the view. displayFrame() stores a frame and
// asks for a repaint; draw() later places it by the player's current scaling mode. detach() clears
// the player pointer, which draw() tests before using it.
MoviePlayerView::MoviePlayerView(MoviePlayer* player) : m_player(player) {
    setBackgroundColor(Qt::black);
}

MoviePlayerView::~MoviePlayerView() = default;

void MoviePlayerView::displayFrame(const QImage& frame) {
    m_frame = frame;
    setNeedsDisplay();
}

void MoviePlayerView::detach() {
    m_player = nullptr;
    m_frame = QImage();
    setNeedsDisplay();
}

void MoviePlayerView::draw(QPainter& painter, const QRectF&) {
    if (!m_player || m_frame.isNull())
        return;
    const QRectF target = videoDrawRect(m_frame.size(), bounds(), m_player->scalingMode());
    if (target.isEmpty())
        return;
    // Keeps the clip and render hint set below from reaching whatever this painter draws next.
    painter.save();
    // Aspect fill and natural size overflow the view: the video never spills outside it.
    if (cornerRadius() > 0 && clipsToBounds()) {
        // A plain rectangle clip would let the frame cover the rounded corners.
        QPainterPath rounded;
        rounded.addRoundedRect(bounds(), cornerRadius(), cornerRadius());
        painter.setClipPath(rounded, Qt::IntersectClip);
    } else {
        painter.setClipRect(bounds(), Qt::IntersectClip);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
    painter.restore();
}

} // namespace kit
