// UserCenterHeaderCollectionViewCell: one ready-made avatar of the avatar chooser, with the
// overlay that marks the chosen one.
#pragma once

#include "kit/ui/CollectionViewCell.h"

#include <QJsonObject>

#include <memory>

namespace kit::ui {
// Holds the record and the views of one avatar cell. setDataDic() fills the record and the
// picture, setSelected() switches the overlay, and layoutSubviews() gives the views their frames.
// The reference accessors dereference pointers that the constructor fills, while dataDic() returns
// a copy, so changing it leaves the cell as it was.
class ImageView;
} // namespace kit::ui

class UserCenterHeaderCollectionViewCell : public kit::ui::CollectionViewCell {
public:
    static inline const QString kReuseIdentifier =
        QStringLiteral("UserCenterHeaderCollectionViewCell");
    explicit UserCenterHeaderCollectionViewCell(const QString& reuseIdentifier = kReuseIdentifier);

    QJsonObject dataDic() const { return m_dataDic; }
    void setDataDic(const QJsonObject& dic);
    void setSelected(bool selected) override;

    kit::ui::ImageView& lfImageView() { return *m_lfImageView; }
    kit::ui::View& selectedView() { return *m_selectedView; }

    void layoutSubviews() override;

private:
    QJsonObject m_dataDic;
    std::shared_ptr<kit::ui::ImageView> m_lfImageView;
    std::shared_ptr<kit::ui::View> m_selectedView;
    std::shared_ptr<kit::ui::ImageView> m_check;
};
