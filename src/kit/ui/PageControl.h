// PageControl: a row of page dots, the current one highlighted. A tap on the left or right half
// moves one page back or on and sends ValueChanged.
#pragma once

#include "kit/ui/Control.h"

namespace kit::ui {

class PageControl : public Control {
public:
    PageControl();
    explicit PageControl(const QRectF& frame);

    int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int pages);
    int currentPage() const { return m_current; }
    void setCurrentPage(int page); // clamped; sends nothing
    bool hidesForSinglePage() const { return m_hidesForSingle; }
    void setHidesForSinglePage(bool hides);
    void setPageIndicatorTintColor(const QColor& color);
    void setCurrentPageIndicatorTintColor(const QColor& color);
    static QSizeF sizeForNumberOfPages(int pages);

    QSizeF sizeThatFits(const QSizeF&) const override { return sizeForNumberOfPages(m_pages); }
    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return true; }
    void touchesEnded(const Touch& touch) override;

private:
    void updateHidden();
    int m_pages = 0;
    int m_current = 0;
    bool m_hidesForSingle = false;
    QColor m_tint{255, 255, 255, 51};
    QColor m_currentTint = Qt::white;
};

} // namespace kit::ui
