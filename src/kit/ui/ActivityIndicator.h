// ActivityIndicator: the platform's spinner: twelve spokes whose brightness turns once a second
// on the kit clock while it animates; hidden when stopped unless told otherwise.
#pragma once

#include "kit/ui/View.h"

#include <memory>

namespace kit {
class RepeatingTimer;
}

namespace kit::ui {

enum class ActivityIndicatorStyle { Medium, Large };

class ActivityIndicator : public View {
public:
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::Medium);
    ~ActivityIndicator() override;

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer != nullptr; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    ActivityIndicatorStyle style() const { return m_style; }
    int phase() const { return m_phase; } // the brightest spoke, 0..11

    QSizeF sizeThatFits(const QSizeF&) const override;
    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return true; }

private:
    ActivityIndicatorStyle m_style;
    QColor m_color{0x99, 0x99, 0x99};
    bool m_hidesWhenStopped = true;
    int m_phase = 0;
    std::unique_ptr<RepeatingTimer> m_timer;
};

} // namespace kit::ui
