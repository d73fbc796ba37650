// CacheBottomFileUseView: the storage bar at the bottom of the download screens: a light track
// whose filled part is the share of the data volume still free, and the text of used and free
// space over it. The figures are read once, when the bar is made.
#pragma once

#include "kit/ui/View.h"

#include <QtGlobal>

#include <memory>

namespace kit::ui {
class Label;
} // namespace kit::ui

class CacheBottomFileUseView : public kit::ui::View {
public:
    // Reads the volume's figures through Tools.
    explicit CacheBottomFileUseView(const QRectF& frame);

    // Shows the figures in bytes. When either cannot be read (below 0, or no total) the bar
    // shows an empty fill and no text rather than negative sizes.
    void showFigures(qint64 totalBytes, qint64 availableBytes);

    kit::ui::Label& useLabel() { return *m_useLabel; }
    kit::ui::View& progressView() { return *m_progress; }
    double progressWidth() const { return m_progressWidth; }

    void layoutSubviews() override;

private:
    std::shared_ptr<kit::ui::Label> m_useLabel;
    kit::ui::ViewPtr m_progress;
    double m_progressWidth = 0;
};
