// HomeChildTopView: the head of the special column's page, in the gold look: one featured title
// as a big picture with its title line, then a module title with its icon over a sideways strip of
// posters. Taps open the play screen.
#pragma once

#include "kit/ui/CollectionView.h"
#include "kit/ui/View.h"
#include "model/MediaModel.h"

#include <QJsonObject>

#include <memory>
#include <vector>

namespace kit::ui {
class ImageView;
class Label;
} // namespace kit::ui
class PatternView;

class HomeChildTopView : public kit::ui::View,
                         private kit::ui::CollectionViewDataSource,
                         private kit::ui::CollectionViewDelegate {
public:
    // C: the height of the poster strip on a screen W points wide.
    static double stripHeight();
    // C + 349 + 51.
    static double blockHeight();

    explicit HomeChildTopView(const QRectF& frame);
    ~HomeChildTopView() override;

    QJsonObject dataDic() const { return m_dataDic; }
    void setDataDic(const QJsonObject& dic);
    const std::vector<model::MediaModelPtr>& dataArray() const { return m_dataArray; }
    QString bigVodId() const { return m_bigVodId; }

    void bigImageClick();

    kit::ui::ImageView& topBigImageView() { return *m_topBigImageView; }
    kit::ui::Label& topBigTitleLabel() { return *m_topBigTitleLabel; }
    kit::ui::Label& bottomTitleLabel() { return *m_bottomTitleLabel; }
    kit::ui::ImageView& bottomIcon() { return *m_bottomIcon; }
    kit::ui::View& bottomScrollSubView() { return *m_bottomScrollSubView; }
    kit::ui::CollectionView& collectionView();

private:
    void initUI();
    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;

    QJsonObject m_dataDic;
    std::vector<model::MediaModelPtr> m_dataArray;
    QString m_bigVodId;
    std::shared_ptr<PatternView> m_background;
    std::shared_ptr<kit::ui::ImageView> m_topBigImageView;
    std::shared_ptr<kit::ui::Label> m_topBigTitleLabel;
    std::shared_ptr<kit::ui::View> m_bottomScrollSubView;
    std::shared_ptr<kit::ui::Label> m_bottomTitleLabel;
    std::shared_ptr<kit::ui::ImageView> m_bottomIcon;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
};
