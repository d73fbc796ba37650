// SearchSpecialRecommendView: a titled block of topics, either a horizontal strip of cards (on the
// play screen) or a list of rows (on the search screen). A tap opens the topic's detail on the
// screen now on top; the strip also tells its delegate.
#pragma once

#include "kit/ui/CollectionView.h"
#include "kit/ui/TableView.h"
#include "model/SpecialModel.h"

#include <QJsonObject>

#include <memory>
#include <vector>

namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

class SpecialRecommendDelegate {
public:
    virtual ~SpecialRecommendDelegate() = default;
    virtual void specialRecommendSeletedWithData(const QJsonObject&) {}
};

class SearchSpecialRecommendView : public kit::ui::View,
                                   public kit::ui::CollectionViewDataSource,
                                   public kit::ui::CollectionViewDelegate,
                                   public kit::ui::TableViewDataSource,
                                   public kit::ui::TableViewDelegate {
public:
    static constexpr double kBarHeight = 51;
    static constexpr double kStripHeight = 149;
    static constexpr double kRowHeight = 87;

    explicit SearchSpecialRecommendView(const QRectF& frame = {});
    ~SearchSpecialRecommendView() override;

    void setDelegate(SpecialRecommendDelegate* delegate) { m_delegate = delegate; }
    const std::vector<model::SpecialModelPtr>& dataArray() const { return m_dataArray; }
    // Stores the topics; the layout set afterwards takes its size from them.
    void setDataArray(std::vector<model::SpecialModelPtr> topics) {
        m_dataArray = std::move(topics);
    }
    QString titleStr() const { return m_titleStr; }
    void setTitleStr(const QString& title);
    bool hiddenMoreBtn() const { return m_hiddenMoreBtn; }
    // YES: the strip; NO: the list. Sizes the block and adds the one it chose.
    void setHiddenMoreBtn(bool strip);

    kit::ui::Label& titleLabel() { return *m_titleLabel; }
    kit::ui::Button& moreBtn() { return *m_moreBtn; }
    kit::ui::CollectionView& collectionView();
    kit::ui::TableView& tableView();
    void moreBtnClick();

    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView&,
                                                                  kit::ui::IndexPath) override;
    void didSelectRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;

private:
    void initUI();
    // Opens topic `index`; answers the dictionary the detail got (empty when out of range).
    QJsonObject openTopic(int index);

    SpecialRecommendDelegate* m_delegate = nullptr;
    std::vector<model::SpecialModelPtr> m_dataArray;
    QString m_titleStr;
    bool m_hiddenMoreBtn = false;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
    std::shared_ptr<kit::ui::Button> m_moreBtn;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<kit::ui::TableView> m_tableView;
};
