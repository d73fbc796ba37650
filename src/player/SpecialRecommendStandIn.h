// SpecialRecommendStandIn: a minimal related-topics block for the play screen's header until the
// catalogue's block (SearchSpecialRecommendView) is in the tree. Same interface: made with a
// frame, a white container with a title ("专题推荐", or "相关专题" in the medium font), a list of
// topics shown as a horizontal strip of cards when the "more" button is hidden, and a delegate
// told of a tapped topic with the topic screen's data dictionary {"type": the topic's title,
// "pid": "2", "tag": the topic's id}. It opens no screen itself.
//
// Threads: main thread only.
#pragma once

#include "kit/ui/CollectionView.h"
#include "model/SpecialModel.h"

#include <QJsonObject>

#include <memory>
#include <vector>

namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

class SpecialRecommendStandInDelegate {
public:
    virtual ~SpecialRecommendStandInDelegate() = default;
    virtual void specialRecommendSeletedWithData(const QJsonObject& /*data*/) {}
};

class SpecialRecommendStandIn : public kit::ui::View,
                                private kit::ui::CollectionViewDataSource,
                                private kit::ui::CollectionViewDelegate {
public:
    explicit SpecialRecommendStandIn(const QRectF& frame);
    ~SpecialRecommendStandIn() override;

    const std::vector<model::SpecialModelPtr>& dataArray() const { return m_dataArray; }
    void setDataArray(std::vector<model::SpecialModelPtr> topics);
    QString titleStr() const;
    void setTitleStr(const QString& title);
    // Not owned; the owner clears it before it goes away.
    void setDelegate(SpecialRecommendStandInDelegate* delegate) { m_delegate = delegate; }
    bool hiddenMoreBtn() const { return m_hiddenMoreBtn; }
    void setHiddenMoreBtn(bool hidden);

    kit::ui::Label& titleLabel() const { return *m_titleLabel; }
    kit::ui::CollectionView& collectionView() const { return *m_collectionView; }
    // The data a tap on topic `index` reports.
    QJsonObject dataForTopic(int index) const;

    void layoutSubviews() override;

private:
    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView& view, kit::ui::IndexPath ip) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView& view, kit::ui::IndexPath ip) override;

    std::vector<model::SpecialModelPtr> m_dataArray;
    SpecialRecommendStandInDelegate* m_delegate = nullptr;
    bool m_hiddenMoreBtn = false;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
    std::shared_ptr<kit::ui::Button> m_moreBtn;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
};
