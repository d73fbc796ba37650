// SpecialTableViewCell: one row of a topics page: the group's first topic with its title, wide
// picture, description and the number of its titles over the picture.
#pragma once

#include "kit/ui/TableViewCell.h"
#include "model/SpecialModel.h"

#include <memory>

namespace kit::ui {
class ImageView;
class Label;
class TopLeftLabel;
} // namespace kit::ui

class SpecialTableViewCell : public kit::ui::TableViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("SpecialTableViewCell");
    explicit SpecialTableViewCell(const QString& reuseIdentifier = kReuseIdentifier);

    model::SpecialModelPtr model() const { return m_model; }
    // Fills the row; an empty pointer leaves every text blank (a group without topics).
    void setModel(model::SpecialModelPtr model);

    kit::ui::Label& titleLabel() { return *m_titleLabel; }
    kit::ui::ImageView& contentImageView() { return *m_contentImageView; }
    kit::ui::TopLeftLabel& contentTitleLabel() { return *m_contentTitleLabel; }
    kit::ui::Label& mediaCountLabel() { return *m_mediaCountLabel; }

    void layoutSubviews() override;

private:
    model::SpecialModelPtr m_model;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
    std::shared_ptr<kit::ui::ImageView> m_contentImageView;
    std::shared_ptr<kit::ui::TopLeftLabel> m_contentTitleLabel;
    std::shared_ptr<kit::ui::Label> m_mediaCountLabel;
    std::shared_ptr<kit::ui::View> m_countBadge;
};
