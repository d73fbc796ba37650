// QZAdScrollView: the one-line notice ticker of the home header (screen width × 43). It shows one
// notice at a time and steps to the next every three seconds (the first step at once, the step
// back to the first notice without animation); a tap reports the showing row's index to the
// delegate. The stepping timer fires on a background queue and holds the ticker weakly; its
// counter and index live in its handler and the index reaches the main queue by value.
#pragma once

#include "kit/ui/CollectionView.h"
#include "kit/ui/View.h"

#include <QJsonArray>

#include <cstdint>
#include <memory>

namespace kit {
class RepeatingTimer;
}

class QZAdScrollViewDelegate {
public:
    virtual ~QZAdScrollViewDelegate() = default;
    virtual void qzAdScrollViewSelectIndex(int index) = 0;
};

class QZAdScrollView : public kit::ui::View,
                       private kit::ui::CollectionViewDataSource,
                       private kit::ui::CollectionViewDelegate {
public:
    explicit QZAdScrollView(const QRectF& frame);
    ~QZAdScrollView() override;

    QJsonArray dataArray() const { return m_dataArray; }
    // A non-empty list replaces the rows and restarts the stepping from index 0.
    void setDataArray(const QJsonArray& notices);
    void setDelegate(std::weak_ptr<QZAdScrollViewDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    std::int64_t curIndex() const { return m_curIndex; }
    std::int64_t refreshTime() const { return m_refreshTime; }
    kit::ui::CollectionView& collectionView();

private:
    void initTimer();
    void scrollToIndex(std::int64_t index);

    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;

    QJsonArray m_dataArray;
    std::int64_t m_curIndex = 0;
    const std::int64_t m_refreshTime = 3;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<kit::RepeatingTimer> m_timer;
    std::weak_ptr<QZAdScrollViewDelegate> m_delegate;
};
