// VerCollectionOptionView: the episode picker the player shows over the video in full screen: a
// column of episode chips on the right with the playing episode marked, over a layer whose tap
// closes it. A chosen chip is reported to the delegate and the picker closes 0.1 s later; it also
// closes by itself 5 s after the list last moved.
//
// The player makes one picker with the screen's bounds and keeps it; it shows it only in full
// screen (showOver) and takes it away when it returns to the embedded layout (removeIfShown).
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

class VerSelectPlayColDelegate {
public:
    virtual ~VerSelectPlayColDelegate() = default;
    // `curIndex` is the episode's index in the title's episode list.
    virtual void verSelectMediaListPlayColModel(const model::CollectionModelPtr& /*m*/,
                                                qint64 /*curIndex*/) {}
};

class VerCollectionOptionView : public kit::ui::View,
                                private kit::ui::CollectionViewDataSource,
                                private kit::ui::CollectionViewDelegate {
public:
    static constexpr double kColumnWidth = 330;
    static constexpr std::int64_t kSelfCloseMs = 5000;

    // initWithFrame: builds the layer, the right column and the list inside it.
    explicit VerCollectionOptionView(const QRectF& frame);
    ~VerCollectionOptionView() override;

    // Not owned; the owner clears it before it goes away.
    VerSelectPlayColDelegate* delegate() const { return m_delegate; }
    void setDelegate(VerSelectPlayColDelegate* delegate) { m_delegate = delegate; }

    model::MediaModelPtr model() const { return m_model; }
    // Stores the title, copies its episodes and reloads the list.
    void setModel(model::MediaModelPtr model);
    QString curPlayTitle() const { return m_curPlayTitle; }
    // Stores the title ("(null)" when missing) and marks it (signPlayCellTitle).
    void setCurPlayTitle(const QString& title);
    const std::vector<model::CollectionModelPtr>& dataArray() const { return m_dataArray; }
    // Set by the owner when it shows the picker; never cleared here.
    bool isShow() const { return m_isShow; }
    void setIsShow(bool show) { m_isShow = show; }

    // Scrolls to the last chip with the current title (the first chip when none has it) and
    // marks the matching chips 0.3 s later; nothing for "(null)" or an empty list.
    void signPlayCellTitle();
    // Marks every visible chip whose text is the current title and unmarks the others.
    void signPlayCell();
    // Removes the picker from its superview.
    void dissmissFromSubview();
    void tapGesture();

    // The player's episode buttons: only in full screen, sets isShow, the title and the playing
    // episode (in this order) and adds the picker on top of `host`. False when not full screen.
    bool showOver(kit::ui::View& host, bool fullScreen, model::MediaModelPtr model,
                  const QString& curPlayTitle);
    // The player's return to the embedded layout: removes the picker when isShow is set (the
    // flag stays).
    void removeIfShown();

    kit::ui::View& rightSubview() const { return *m_rightSubview; }
    kit::ui::View& tapSubview() const { return *m_tapSubview; }
    kit::ui::CollectionView& collectionView() const { return *m_collectionView; }
    bool isSelfClosePending() const;

    void layoutSubviews() override;

protected:
    void didMoveToWindow() override;

private:
    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView& view, kit::ui::IndexPath ip) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView& view, kit::ui::IndexPath ip) override;
    void scrollViewDidScroll(kit::ui::ScrollView&) override;
    void scrollViewDidEndDecelerating(kit::ui::ScrollView&) override;
    std::shared_ptr<kit::OneShot> after(std::int64_t ms, void (VerCollectionOptionView::*step)());

    VerSelectPlayColDelegate* m_delegate = nullptr;
    model::MediaModelPtr m_model;
    QString m_curPlayTitle;
    std::vector<model::CollectionModelPtr> m_dataArray;
    bool m_isShow = false;
    std::shared_ptr<kit::ui::View> m_rightSubview;
    std::shared_ptr<kit::ui::View> m_tapSubview;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<kit::OneShot> m_markTimer;
    std::shared_ptr<kit::OneShot> m_closeTimer;
    std::shared_ptr<kit::OneShot> m_choiceTimer;
};
