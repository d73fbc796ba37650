// AllMediasView: a plain all-episodes panel: one scrolling grid of a title's episodes with the
// playing episode marked and a close button. In download mode a tap marks the episodes already
// in the download list. No screen opens it; an owner makes it with a frame, sets the delegate,
// the title, the playing episode and the mode, and adds it.
//
// Threads: main thread only; the delayed steps run on the main queue on the kit clock.
#pragma once

#include "kit/ui/CollectionView.h"
#include "model/CollectionModel.h"
#include "model/MediaModel.h"

#include <QString>

#include <memory>
#include <vector>

namespace kit {
class OneShot;
}
namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

class AllMediasDelegate {
public:
    virtual ~AllMediasDelegate() = default;
    virtual void allMediasSelectedPlayDic(const model::CollectionModelPtr& /*m*/,
                                          qint64 /*curIndex*/) {}
};

class AllMediasView : public kit::ui::View,
                      private kit::ui::CollectionViewDataSource,
                      private kit::ui::CollectionViewDelegate {
public:
    static constexpr double kTopHeight = 54;

    explicit AllMediasView(const QRectF& frame);
    ~AllMediasView() override;

    // Not owned; the owner clears it before it goes away.
    AllMediasDelegate* delegate() const { return m_delegate; }
    void setDelegate(AllMediasDelegate* delegate) { m_delegate = delegate; }
    model::MediaModelPtr model() const { return m_model; }
    // Stores the title, copies its episodes and reloads the grid (cell width by is_lengthMax).
    void setModel(model::MediaModelPtr model);
    QString curPlayTitle() const { return m_curPlayTitle; }
    void setCurPlayTitle(const QString& title);
    bool isDown() const { return m_isDown; }
    void setIsDown(bool isDown) { m_isDown = isDown; }
    const std::vector<model::CollectionModelPtr>& dataArray() const { return m_dataArray; }
    QRectF storedFrame() const { return m_storedFrame; }

    void signPlayCellTitle();
    void signPlayCell();
    // The close button: removes the panel.
    void closeMediaAllSectionsBtnClick();

    kit::ui::View& topSpaceView() const { return *m_topSpaceView; }
    kit::ui::View& sectionsContentView() const { return *m_sectionsContentView; }
    kit::ui::CollectionView& collectionView() const { return *m_collectionView; }
    kit::ui::Button& closeBtn() const { return *m_closeBtn; }

    void layoutSubviews() override;

private:
    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView& view, kit::ui::IndexPath ip) override;
    std::optional<QSizeF> sizeForItemAtIndexPath(kit::ui::CollectionView&,
                                                 kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView& view, kit::ui::IndexPath ip) override;
    void scrollViewDidEndDecelerating(kit::ui::ScrollView&) override;

    AllMediasDelegate* m_delegate = nullptr;
    model::MediaModelPtr m_model;
    QString m_curPlayTitle;
    bool m_isDown = false;
    std::vector<model::CollectionModelPtr> m_dataArray;
    QRectF m_storedFrame;
    std::shared_ptr<kit::ui::View> m_topSpaceView;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
    std::shared_ptr<kit::ui::Button> m_closeBtn;
    std::shared_ptr<kit::ui::View> m_sectionsContentView;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::vector<std::shared_ptr<kit::OneShot>> m_timers;
};
