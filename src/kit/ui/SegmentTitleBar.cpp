// The segmented title bar.
#include "kit/ui/SegmentTitleBar.h"

#include "kit/ui/Label.h"

#include <QFontMetricsF>

namespace kit::ui {

SegmentTitleBar::SegmentTitleBar(const QRectF& frame, QStringList titles, Style style)
    : View(frame), m_titles(std::move(titles)), m_style(std::move(style)) {
    setBackgroundColor(m_style.backgroundColor);
    m_scroll = std::make_shared<ScrollView>(bounds());
    m_scroll->setShowsHorizontalScrollIndicator(false);
    m_scroll->setShowsVerticalScrollIndicator(false);
    addSubview(m_scroll);
    for (const QString& title : m_titles) {
        auto label = std::make_shared<Label>();
        label->setText(title);
        label->setTextAlignment(Qt::AlignHCenter);
        m_labels.push_back(label);
        m_scroll->addSubview(label);
    }
    m_indicator = std::make_shared<View>();
    m_indicator->setBackgroundColor(m_style.indicatorColor);
    m_indicator->setHidden(!m_style.indicatorColor.isValid() || m_titles.isEmpty());
    m_scroll->addSubview(m_indicator);
    applyLook();
    layoutSubviews();
}

std::vector<QRectF> SegmentTitleBar::titleFrames() const {
    // Each title is as wide as it is when selected, so selecting never shifts the row.
    const QFontMetricsF metrics(m_style.selectedFont);
    std::vector<QRectF> frames;
    double x = m_style.edgeInset;
    for (const QString& title : m_titles) {
        const double w = std::ceil(metrics.horizontalAdvance(title));
        frames.emplace_back(x, 0, w, bounds().height());
        x += w + m_style.spacing;
    }
    return frames;
}

void SegmentTitleBar::layoutSubviews() {
    View::layoutSubviews();
    m_scroll->setFrame(QRectF(QPointF(0, 0), bounds().size()));
    const auto frames = titleFrames();
    for (std::size_t i = 0; i < frames.size(); ++i)
        m_labels[i]->setFrame(frames[i]);
    const double width = frames.empty() ? 0 : frames.back().right() + m_style.edgeInset;
    m_scroll->setContentSize(QSizeF(width, bounds().height()));
    if (m_selected < int(frames.size())) {
        const QRectF f = frames[std::size_t(m_selected)];
        m_indicator->setFrame(QRectF(f.left(), f.bottom() - m_style.indicatorHeight, f.width(),
                                     m_style.indicatorHeight));
    }
}

void SegmentTitleBar::applyLook() {
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        const bool selected = int(i) == m_selected;
        m_labels[i]->setFont(selected ? m_style.selectedFont : m_style.font);
        m_labels[i]->setTextColor(selected ? m_style.selectedColor : m_style.color);
    }
}

void SegmentTitleBar::setSelectedIndex(int index, bool animated) {
    if (index < 0 || index >= int(m_titles.size()))
        return;
    m_selected = index;
    applyLook();
    layoutSubviews();
    // Keep the selected title in view, centred when the row can scroll that far.
    const QRectF f = titleFrames()[std::size_t(index)];
    const double maxX = std::max(0.0, m_scroll->contentSize().width() - bounds().width());
    const double x = std::clamp(f.center().x() - bounds().width() / 2, 0.0, maxX);
    m_scroll->setContentOffset(QPointF(x, 0), animated);
}

Label* SegmentTitleBar::titleLabelAt(int index) const {
    return index >= 0 && index < int(m_labels.size()) ? m_labels[std::size_t(index)].get()
                                                      : nullptr;
}

void SegmentTitleBar::touchesEnded(const Touch& touch) {
    const QPointF p = touch.locationIn(m_scroll.get());
    const auto frames = titleFrames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The gap between two titles belongs to the nearer one, the row's ends to the first and
        // the last.
        const double left = i == 0 ? 0 : frames[i].left() - m_style.spacing / 2;
        const double right = i + 1 == frames.size() ? m_scroll->contentSize().width()
                                                    : frames[i].right() + m_style.spacing / 2;
        if (p.x() >= left && p.x() < right && p.y() >= frames[i].top() &&
            p.y() < frames[i].bottom()) {
            setSelectedIndex(int(i));
            if (onSelect)
                onSelect(int(i));
            return;
        }
    }
}

} // namespace kit::ui
