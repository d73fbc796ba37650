// SiftCustomView: the condition rows of the filter screen, one horizontally scrolling row of
// entries per kind of condition the column's filter data holds, always in the order type, area,
// year, play. Each row has one choice; a tap makes the tapped entry the choice and reports it.
// When the filter data is missing it is fetched in the background for the next opening.
#pragma once

#include "browse/SiftModel.h"
#include "kit/ui/CollectionView.h"

#include <QJsonObject>

#include <memory>
#include <vector>

namespace kit {
class OneShot;
}

class SiftCustomDelegate {
public:
    virtual ~SiftCustomDelegate() = default;
    virtual void SiftCustomSeletedModel(const SiftModelPtr&) {}
};

class SiftCustomView : public kit::ui::View,
                       public kit::ui::CollectionViewDataSource,
                       public kit::ui::CollectionViewDelegate {
public:
    static constexpr double kRowHeight = 42;
    static constexpr int kRowTagBase = 200;

    struct Row {
        QString typeName;
        std::vector<SiftModelPtr> typeArray;
    };

    explicit SiftCustomView(const QRectF& frame);
    ~SiftCustomView() override;

    // The number of rows the filter data of column `pid` gives (known kinds only).
    static int rowCountFor(const QString& pid);

    void setDelegate(SiftCustomDelegate* delegate) { m_delegate = delegate; }
    QString areaTitle() const { return m_areaTitle; }
    void setAreaTitle(const QString& title) { m_areaTitle = title; }
    QString areaValue() const { return m_areaValue; }
    void setAreaValue(const QString& value) { m_areaValue = value; }
    QString pid() const { return m_pid; }
    // Stores the column and builds its rows.
    void setPid(const QString& pid);

    const QJsonObject& dataDic() const { return m_dataDic; }
    const std::vector<Row>& keysDataArray() const { return m_keysDataArray; }
    kit::ui::CollectionView* rowView(int index) const;
    // Gives every row's cells on screen the look of their records.
    void siginDefaultCell();

    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    std::optional<QSizeF> sizeForItemAtIndexPath(kit::ui::CollectionView&,
                                                 kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;

private:
    Row* rowOf(kit::ui::CollectionView& view);
    // The row whose choice the opener's value already sets: type for column 3, area elsewhere.
    int presetRow() const;

    SiftCustomDelegate* m_delegate = nullptr;
    QString m_pid;
    QString m_areaTitle;
    QString m_areaValue;
    QJsonObject m_dataDic;
    std::vector<Row> m_keysDataArray;
    std::vector<std::shared_ptr<kit::ui::CollectionView>> m_rows;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<kit::OneShot> m_defaultTimer;
};
