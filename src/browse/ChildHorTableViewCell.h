// ChildHorTableViewCell: the horizontal row of a catalogue section: a title bar (icon, title,
// "更多") over two lines of two horizontal cards (the grid never scrolls, so a longer section
// shows its first four), and an advertising strip under them when the section has one. "更多"
// opens the section list screen; a card opens the play screen; the strip routes its record.
#pragma once

#include "kit/ui/CollectionView.h"
#include "kit/ui/TableViewCell.h"
#include "model/HomeChildCellModel.h"

#include <QJsonObject>

#include <memory>
#include <vector>

namespace kit::ui {
class Button;
class ImageView;
class Label;
class ViewController;
} // namespace kit::ui

class PatternView;

class ChildHorTableViewCell : public kit::ui::TableViewCell,
                              public kit::ui::CollectionViewDataSource,
                              public kit::ui::CollectionViewDelegate {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("ChildHorTableViewCell");
    static constexpr double kAdStripHeight = 87;
    static constexpr double kTitleBarHeight = 55;
    static constexpr double kEmptyTitleBarHeight = 17;
    static constexpr double kDefaultSpace = 8;

    explicit ChildHorTableViewCell(const QString& reuseIdentifier = kReuseIdentifier);
    ~ChildHorTableViewCell() override;

    // The hosting screen, kept weakly: the play screen and the section list go on its stack.
    void setCurVc(const std::shared_ptr<kit::ui::ViewController>& screen) { m_curVc = screen; }
    std::shared_ptr<kit::ui::ViewController> curVc() const { return m_curVc.lock(); }
    bool tmplayer() const { return m_tmplayer; }
    void setTmplayer(bool gold);
    double sapceHeight() const { return m_bottomSpaceHeight; }
    void setSapceHeight(double height);
    quint64 categoryIndex() const { return m_categoryIndex; }
    void setCategoryIndex(quint64 index) { m_categoryIndex = index; }
    model::HomeChildCellModelPtr homeChildModel() const { return m_homeChildModel; }
    void setHomeChildModel(model::HomeChildCellModelPtr model);
    QString parent_id() const { return m_parentId; }
    QString vcTitle() const { return m_vcTitle; }
    QJsonObject adDic() const { return m_adDic; }
    // Made on first use, with the item size and spacing of the look at that moment.
    kit::ui::CollectionView& collectionView();

    void moreBtnClick();
    void adtapGesture();

    // Outlets and the values their constraints take.
    kit::ui::View& topSubview() { return *m_topSubview; }
    kit::ui::Label& cateTitleLabel() { return *m_cateTitleLabel; }
    kit::ui::ImageView& iocn() { return *m_iocn; }
    kit::ui::Button& moreBtn() { return *m_moreBtn; }
    kit::ui::View& ScrollContentView() { return *m_scrollContentView; }
    kit::ui::View& adSubView() { return *m_adSubView; }
    kit::ui::ImageView& adImageView() { return *m_adImageView; }
    kit::ui::View& sapceView() { return *m_sapceView; }
    PatternView& backgroundPattern() { return *m_background; }
    double topSubviewHeightConst() const { return m_topSubviewHeight; }
    double adSubviewHeightConst() const { return m_adSubviewHeight; }
    double bottomSpaceHeight() const { return m_bottomSpaceHeight; }

    void layoutSubviews() override;

    // Grid data source and delegate.
    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;

private:
    void applyLook();
    void showAdPicture(const QString& address);

    std::weak_ptr<kit::ui::ViewController> m_curVc;
    bool m_tmplayer = false;
    quint64 m_categoryIndex = 0;
    model::HomeChildCellModelPtr m_homeChildModel;
    std::vector<model::MediaModelPtr> m_dataArray;
    QJsonObject m_adDic;
    QString m_adPic; // the strip's picture address while the strip shows
    QString m_parentId;
    QString m_vcTitle;

    double m_topSubviewHeight = kTitleBarHeight;
    double m_adSubviewHeight = 0;
    double m_bottomSpaceHeight = kDefaultSpace;

    std::shared_ptr<PatternView> m_background;
    std::shared_ptr<PatternView> m_gridBackground;
    std::shared_ptr<kit::ui::View> m_topSubview;
    std::shared_ptr<kit::ui::ImageView> m_iocn;
    std::shared_ptr<kit::ui::Label> m_cateTitleLabel;
    std::shared_ptr<kit::ui::Button> m_moreBtn;
    std::shared_ptr<kit::ui::View> m_scrollContentView;
    std::shared_ptr<kit::ui::View> m_adSubView;
    std::shared_ptr<kit::ui::ImageView> m_adImageView;
    std::shared_ptr<kit::ui::View> m_sapceView;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
};
