// HomeChildTableViewCell: the grid row of a catalogue section: a title bar (icon, title, "更多")
// over a non-scrolling grid of poster cells, three to a line. The home category pages show their
// grid sections in it (plain look, or gold on column 7), the play screen its "猜你喜欢" titles.
// Poster taps go to the delegate when it answers them, else open the play screen on `curVc`.
#pragma once

#include "browse/HomeChildTableCellDelegate.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/TableViewCell.h"
#include "model/HomeChildCellModel.h"

#include <memory>
#include <vector>

namespace kit::ui {
class Button;
class ImageView;
class Label;
class ViewController;
} // namespace kit::ui

class PatternView;

class HomeChildTableViewCell : public kit::ui::TableViewCell,
                               public kit::ui::CollectionViewDataSource,
                               public kit::ui::CollectionViewDelegate {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("HomeChildTableViewCell");
    // Title bar and spacing under the grid: together the 51 points a section row reserves.
    static constexpr double kTitleBarHeight = 41;
    static constexpr double kDefaultSpace = 10;

    explicit HomeChildTableViewCell(const QString& reuseIdentifier = kReuseIdentifier);
    ~HomeChildTableViewCell() override;

    // Not owned: the host clears it before it goes away.
    HomeChildTableCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(HomeChildTableCellDelegate* delegate) { m_delegate = delegate; }
    // The hosting screen, kept weakly: the play screen is pushed on its navigation stack.
    void setCurVc(const std::shared_ptr<kit::ui::ViewController>& screen) { m_curVc = screen; }
    std::shared_ptr<kit::ui::ViewController> curVc() const { return m_curVc.lock(); }
    kit::ui::IndexPath indexPath() const { return m_indexPath; }
    void setIndexPath(kit::ui::IndexPath indexPath) { m_indexPath = indexPath; }

    bool moreBtnHidden() const { return m_moreBtnHidden; }
    void setMoreBtnHidden(bool hidden);
    bool tmplayer() const { return m_tmplayer; }
    void setTmplayer(bool gold);
    double spaceHieght() const { return m_bottomSpaceHeight; }
    void setSpaceHieght(double height);
    model::HomeChildCellModelPtr homeChildModel() const { return m_homeChildModel; }
    void setHomeChildModel(model::HomeChildCellModelPtr model);
    // Made on first use, with the item size and spacing of the look at that moment.
    kit::ui::CollectionView& collectionView();

    void moreBtnClick();

    // Outlets and the values their constraints take.
    kit::ui::Label& categoryTitleLabel() { return *m_categoryTitleLabel; }
    kit::ui::Button& moreBtn() { return *m_moreBtn; }
    kit::ui::ImageView& leftImageView() { return *m_leftImageView; }
    kit::ui::View& contentChildView() { return *m_contentChildView; }
    kit::ui::View& adView() { return *m_adView; }
    PatternView& backgroundPattern() { return *m_background; }
    PatternView& gridPattern() { return *m_gridBackground; }
    double leftImageWidth() const { return m_leftImageWidth; }
    double leftImageRightSpace() const { return m_leftImageRightSpace; }
    double adViewHeightConst() const { return m_adViewHeight; }
    double bottomSpaceHeight() const { return m_bottomSpaceHeight; }

    void layoutSubviews() override;

    // Grid data source and delegate.
    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;

private:
    void applyLook();

    HomeChildTableCellDelegate* m_delegate = nullptr;
    std::weak_ptr<kit::ui::ViewController> m_curVc;
    kit::ui::IndexPath m_indexPath;
    bool m_moreBtnHidden = false;
    bool m_tmplayer = false;
    model::HomeChildCellModelPtr m_homeChildModel;
    std::vector<model::MediaModelPtr> m_dataArray;

    double m_leftImageWidth = 20;
    double m_leftImageRightSpace = 6;
    double m_adViewHeight = 0;
    double m_bottomSpaceHeight = kDefaultSpace;

    std::shared_ptr<PatternView> m_background;
    std::shared_ptr<PatternView> m_gridBackground;
    std::shared_ptr<kit::ui::ImageView> m_leftImageView;
    std::shared_ptr<kit::ui::Label> m_categoryTitleLabel;
    std::shared_ptr<kit::ui::Button> m_moreBtn;
    std::shared_ptr<kit::ui::View> m_contentChildView;
    std::shared_ptr<kit::ui::View> m_adView;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
};
