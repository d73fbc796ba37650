// AllSelectTopView: the strip of range tabs above the episode panel's pages. Each tab is as wide
// as its title; the current tab is marked a moment after the strip scrolls to it, and a tapped
// tab is reported to the delegate.
//
// Threads: main thread only.
#pragma once

#include "kit/ui/CollectionView.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kit {
class OneShot;
}

class AllSelectTopDelegate {
public:
    virtual ~AllSelectTopDelegate() = default;
    virtual void allSelectTopChangedCurIndex(qint64 /*index*/) {}
};

class AllSelectTopView : public kit::ui::View,
                         private kit::ui::CollectionViewDataSource,
                         private kit::ui::CollectionViewDelegate {
public:
    static constexpr double kHeight = 45;

    // Builds the strip (0, 0, frame width, 45) inside.
    explicit AllSelectTopView(const QRectF& frame);
    ~AllSelectTopView() override;

    // Not owned; the owner clears it before it goes away.
    AllSelectTopDelegate* delegate() const { return m_delegate; }
    void setDelegate(AllSelectTopDelegate* delegate) { m_delegate = delegate; }

    const QStringList& dataArray() const { return m_dataArray; }
    // Stores the titles and reloads the strip.
    void setDataArray(const QStringList& titles);

    qint64 curIndex() const { return m_curIndex; }
    // Scrolls the strip to the tab, shows every tab plain, and marks the tab 0.1 s later.
    void setCurIndex(qint64 index);

    // The width of a tab titled `title`: the title's width in the tab font, rounded up.
    static double tabWidth(const QString& title);

    kit::ui::CollectionView& collectionView() const { return *m_collectionView; }

private:
    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView& view, kit::ui::IndexPath ip) override;
    std::optional<QSizeF> sizeForItemAtIndexPath(kit::ui::CollectionView&,
                                                 kit::ui::IndexPath ip) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath ip) override;

    AllSelectTopDelegate* m_delegate = nullptr;
    QStringList m_dataArray;
    qint64 m_curIndex = 0;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<kit::OneShot> m_markTimer;
};
