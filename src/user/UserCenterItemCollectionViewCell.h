// UserCenterItemCollectionViewCell: one item of the "我的" grid: an icon over a caption on white.
// A blank item (empty title and icon) shows nothing.
#pragma once

#include "kit/ui/CollectionViewCell.h"

#include <QJsonObject>

#include <memory>

namespace kit::ui {
class ImageView;
class Label;
} // namespace kit::ui

class UserCenterItemCollectionViewCell : public kit::ui::CollectionViewCell {
public:
    explicit UserCenterItemCollectionViewCell(const QString& reuseIdentifier = {});

    QJsonObject dataDic() const { return m_dataDic; }
    // {"title", "icon"}: the caption and the name of the icon's image.
    void setDataDic(const QJsonObject& dataDic);

    kit::ui::ImageView& centerImageView() { return *m_centerImageView; }
    kit::ui::Label& centerTitleLabel() { return *m_centerTitleLabel; }

    void layoutSubviews() override;

private:
    QJsonObject m_dataDic;
    std::shared_ptr<kit::ui::ImageView> m_centerImageView;
    std::shared_ptr<kit::ui::Label> m_centerTitleLabel;
};

// MyCollectionViewFooterView: the line under the grid with the product name and version.
class MyCollectionViewFooterView : public kit::ui::CollectionReusableView {
public:
    MyCollectionViewFooterView();
    kit::ui::Label& titleLabel() { return *m_titleLabel; }
    void layoutSubviews() override;

private:
    std::shared_ptr<kit::ui::Label> m_titleLabel;
};
