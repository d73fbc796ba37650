// MoviePlayerView: the movie player's rendering view. Draws the latest frame the player handed it
// into its bounds with the player's scaling mode, on a black surface.
#pragma once

#include "kit/ui/View.h"

#include <QImage>

namespace kit {

class MoviePlayer;

class MoviePlayerView : public ui::View {
public:
    // Made by MoviePlayer::view(), which feeds it frames through the player's frame handler. The
    // player detaches itself when it goes away; the view then draws only its background.
    explicit MoviePlayerView(MoviePlayer* player);
    ~MoviePlayerView() override;

    MoviePlayer* player() const { return m_player; }
    // Keeps `frame` (implicitly shared, no pixel copy) and asks for a repaint.
    void displayFrame(const QImage& frame);
    void detach();

    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return m_player && !m_frame.isNull(); }
    bool clipsOwnContent() const override { return true; }

private:
    MoviePlayer* m_player;
    QImage m_frame;
};

} // namespace kit
