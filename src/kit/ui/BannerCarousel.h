// BannerCarousel: a row of pictures loaded by address (through the image cache, with a
// placeholder), each with a title over it, paged one width at a time and wrapping from the last
// page to the first in both directions. It scrolls on by itself on the kit clock, held while a
// finger is down, reports a tap with the page's index, and draws its own page dots (a picture
// for the current page and one for the others, or plain colours; right-aligned with an inset;
// none for a single page).
#pragma once

#include "kit/ui/ScrollView.h"

#include <QFont>
#include <QImage>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kit {
class RepeatingTimer;
}

namespace kit::ui {

class ImageView;
class Label;
class BannerDots;

class BannerCarousel : public View, private ScrollViewDelegate {
public:
    explicit BannerCarousel(const QRectF& frame = {});
    ~BannerCarousel() override;

    // The pictures' addresses and the titles, one per page (a missing title shows nothing).
    void setImageURLs(const QStringList& urls);
    void setTitles(const QStringList& titles);
    QStringList imageURLs() const { return m_urls; }
    int numberOfPages() const { return int(m_urls.size()); }
    // Shown while a picture loads and when it cannot be loaded.
    void setPlaceholderImage(const QImage& image);

    void setTitleFont(const QFont& font);
    void setTitleColor(const QColor& color);

    // Dots: a picture each for the current and the other pages; without pictures, circles of
    // the two colours and the dot size. `rightInset` from the right edge.
    void setCurrentDotImage(const QImage& image);
    void setDotImage(const QImage& image);
    void setCurrentDotColor(const QColor& color);
    void setDotColor(const QColor& color);
    void setDotSize(const QSizeF& size);
    void setDotsRightInset(double inset);
    View& dotsView();

    // Milliseconds between automatic page turns; 0 turns them off. Default 4000.
    void setAutoScrollInterval(std::int64_t ms);

    // Index of the page shown (0 when there is none).
    int currentIndex() const { return m_current; }
    // Shows page `index` (wrapping), as an automatic turn would.
    void scrollToIndex(int index, bool animated);

    // A tapped page; its index in the lists given.
    std::function<void(int index)> onSelect;
    // The page shown changed.
    std::function<void(int index)> onPageChange;

    // Pieces for tests and owners: the page views (one per page, wrapping copies excluded).
    ImageView* imageViewAt(int index) const;
    Label* titleLabelAt(int index) const;
    ScrollView& scrollView() { return *m_scroll; }

    void layoutSubviews() override;
    void touchesBegan(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

protected:
    void didMoveToWindow() override;

private:
    struct Page {
        std::shared_ptr<View> view;
        std::shared_ptr<ImageView> image;
        std::shared_ptr<Label> title;
    };
    void rebuild();
    void restartTimer();
    void tick();
    // After a scroll settles: turns a wrapping copy into the real page and reports the index.
    void settle();
    int slotCount() const;
    bool wraps() const { return m_urls.size() > 1; }
    void updateDots();

    void scrollViewWillBeginDragging(ScrollView&) override;
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override;
    void scrollViewDidEndDecelerating(ScrollView&) override { settle(); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { settle(); }

    std::shared_ptr<ScrollView> m_scroll;
    std::shared_ptr<BannerDots> m_dots;
    std::vector<Page> m_pages; // slots: [last copy], pages..., [first copy]
    QStringList m_urls;
    QStringList m_titles;
    QImage m_placeholder;
    QFont m_titleFont;
    QColor m_titleColor = Qt::white;
    std::int64_t m_interval = 4000;
    std::unique_ptr<kit::RepeatingTimer> m_timer;
    int m_current = 0;
    bool m_fingerDown = false;
};

} // namespace kit::ui
