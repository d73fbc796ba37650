// AllSelectCollectView: the episode panel under the player. In play mode ("全部选集") it pages a
// title's episodes fifty at a time behind a strip of range tabs and marks the playing episode;
// in download mode ("缓存选择") it shows every episode on one page with its download state. A
// tapped episode is reported with its index in the title's episode list; the panel stays open
// until its close button.
//
// The panel works on the title's own episode records: the `select` flags it writes are the ones
// the play screen sees. Threads: main thread only; every flag is written there.
#pragma once

#include "kit/ui/CollectionView.h"
#include "model/CollectionModel.h"
#include "model/MediaModel.h"
#include "player/AllSelectContentCollectionViewCell.h"
#include "player/AllSelectTopView.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kit {
class OneShot;
}
namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

class AllCollectMediasDelegate {
public:
    virtual ~AllCollectMediasDelegate() = default;
    // `curIndex` is the episode's position in the panel's whole episode list.
    virtual void allCollectMediasSelectedCollectionModel(const model::CollectionModelPtr& /*m*/,
                                                         qint64 /*curIndex*/) {}
    virtual void allCollectMediasSelectedDissmiss() {}
};

class AllSelectCollectView : public kit::ui::View,
                             public AllSelectTopDelegate,
                             public AllSelectContentCellDelegate,
                             private kit::ui::CollectionViewDataSource,
                             private kit::ui::CollectionViewDelegate {
public:
    // One range: the digits of its first and last episode titles.
    struct Range {
        QString startIndex;
        QString endIndex;
        bool operator==(const Range&) const = default;
    };

    static constexpr int kPageSize = 50;

    // initWithFrame: stores the frame and builds the title bar and the tab strip.
    explicit AllSelectCollectView(const QRectF& frame);
    ~AllSelectCollectView() override;

    // Not owned; the owner clears it before it goes away.
    AllCollectMediasDelegate* delegate() const { return m_delegate; }
    void setDelegate(AllCollectMediasDelegate* delegate) { m_delegate = delegate; }
    model::MediaModelPtr model() const { return m_model; }
    void setModel(model::MediaModelPtr model) { m_model = std::move(model); }

    bool isDown() const { return m_isDown; }
    // Builds the panel for the mode: title, copy of the episodes, tabs (play mode with more
    // than fifty episodes) and the paged collection, made once from the height at that moment.
    void setIsDown(bool isDown);
    QString curPlayTitle() const { return m_curPlayTitle; }
    // Makes the tab whose range holds the title's number current (the first when none does) and
    // turns to its page 0.1 s later.
    void setCurPlayTitle(const QString& title);

    // The close button: removes the panel, then reports allCollectMediasSelectedDissmiss.
    void closeBtnClick();
    // Takes the current frame as the stored frame and reloads the pages.
    void reloadCollectionView();

    const std::vector<model::CollectionModelPtr>& dataArray() const { return m_dataArray; }
    const QStringList& topArray() const { return m_topArray; }
    const std::vector<Range>& topIndexArray() const { return m_topIndexArray; }
    QRectF storedFrame() const { return m_storedFrame; }
    // The episodes of page `page` (every episode when there is one page).
    std::vector<model::CollectionModelPtr> pageEpisodes(int page) const;
    int numberOfPages() const;

    // Reading of a digits text as an integer (empty reads 0, too long saturates).
    static qint64 integerValue(const QString& digits);

    // ---- parts of the layout ----
    AllSelectTopView& topView() const { return *m_topView; }
    kit::ui::CollectionView* collectionView() const { return m_collectionView.get(); }
    kit::ui::Label& pageNameLabel() const { return *m_pageNameLabel; }
    kit::ui::Button& closeBtn() const { return *m_closeBtn; }
    kit::ui::View& topScrollSubview() const { return *m_topScrollSubview; }
    kit::ui::View& contentView() const { return *m_contentView; }
    double topScrollSubviewHeightConst() const { return m_heightConst; }
    double topScrollSubviewTopSpaceConst() const { return m_topSpaceConst; }
    double topScrollSuviewBottomSpaceConst() const { return m_bottomSpaceConst; }

    // AllSelectTopDelegate: a tapped tab turns to its page.
    void allSelectTopChangedCurIndex(qint64 index) override;
    // AllSelectContentCellDelegate: a tapped episode.
    void allselectContentCellDidSelectedWithModel(const model::CollectionModelPtr& episode,
                                                  quint64 curPlayTitleIndex) override;

    void layoutSubviews() override;

private:
    static constexpr double kTitleBarHeight = 42;

    void buildRanges();
    void makeCollectionView();
    bool isPaged() const;

    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView& view, kit::ui::IndexPath ip) override;
    void scrollViewDidEndDecelerating(kit::ui::ScrollView& view) override;

    AllCollectMediasDelegate* m_delegate = nullptr;
    model::MediaModelPtr m_model;
    bool m_isDown = false;
    QString m_curPlayTitle;
    std::vector<model::CollectionModelPtr> m_dataArray;
    QStringList m_topArray;
    std::vector<Range> m_topIndexArray;
    QRectF m_storedFrame;
    double m_heightConst = 45;
    double m_topSpaceConst = 6;
    double m_bottomSpaceConst = 6;

    std::shared_ptr<kit::ui::Label> m_pageNameLabel;
    std::shared_ptr<kit::ui::Button> m_closeBtn;
    std::shared_ptr<kit::ui::View> m_topScrollSubview;
    std::shared_ptr<kit::ui::View> m_contentView;
    std::shared_ptr<AllSelectTopView> m_topView;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<kit::OneShot> m_pageTimer;
};
