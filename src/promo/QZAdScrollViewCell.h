// QZAdScrollViewCell: one notice of the ticker: a 75 × 27 picture and a line of "666666" text.
#pragma once

#include "kit/ui/CollectionViewCell.h"

#include <QJsonObject>

#include <memory>

namespace kit::ui {
class ImageView;
class Label;
} // namespace kit::ui

class QZAdScrollViewCell : public kit::ui::CollectionViewCell {
public:
    explicit QZAdScrollViewCell(const QString& reuseIdentifier = {});

    QJsonObject dataDic() const { return m_dataDic; }
    // Shows "notice_pic" and "notice_cont" when both are there; a record without both shows an
    // empty row.
    void setDataDic(const QJsonObject& record);
    void prepareForReuse() override;

    kit::ui::ImageView& leftImageView() { return *m_leftImageView; }
    kit::ui::Label& adTextLabel() { return *m_adTextLabel; }

    void layoutSubviews() override;

private:
    QJsonObject m_dataDic;
    std::shared_ptr<kit::ui::ImageView> m_leftImageView;
    std::shared_ptr<kit::ui::Label> m_adTextLabel;
};
