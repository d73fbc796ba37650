// PageContentView: a paged row of child screens, one page per width. A swipe turns the page;
// selectIndex() shows a page from code. A page's view is loaded and added when the page is first
// shown (it becomes a child of the parent screen then), and the page that shows gets the
// appearance calls while the parent is on screen: a parent that hosts this view answers
// childrenForAppearance with currentPage() alone. When a swipe comes to rest on another page the
// view reports it.
#pragma once

#include "kit/ui/ScrollView.h"

#include <functional>
#include <memory>
#include <vector>

namespace kit::ui {

class ViewController;

class PageContentView : public View, private ScrollViewDelegate {
public:
    // `parent` must outlive this view's use of it (it owns the view through its own view tree).
    PageContentView(const QRectF& frame, std::vector<std::shared_ptr<ViewController>> pages,
                    ViewController* parent);
    ~PageContentView() override;

    const std::vector<std::shared_ptr<ViewController>>& pages() const { return m_pages; }
    int currentIndex() const { return m_current; }
    ViewController* currentPage() const;
    // Shows page `index` (ignored when out of range); reports nothing.
    void selectIndex(int index, bool animated = false);

    // A swipe came to rest on page `index` (another than before).
    std::function<void(int index)> onSettle;

    ScrollView& scrollView() { return *m_scroll; }
    void layoutSubviews() override;

protected:
    void didMoveToWindow() override;

private:
    void show(int index);
    void ensureLoaded(int index);
    void settled();
    void scrollViewDidEndDecelerating(ScrollView&) override { settled(); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        if (!decelerate)
            settled();
    }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { settled(); }

    std::vector<std::shared_ptr<ViewController>> m_pages;
    std::vector<bool> m_loaded;
    ViewController* m_parent;
    std::shared_ptr<ScrollView> m_scroll;
    int m_current = -1;
};

} // namespace kit::ui
