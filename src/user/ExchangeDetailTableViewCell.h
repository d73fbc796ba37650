// ExchangeDetailTableViewCell: one exchange record: picture, title, what was exchanged, the
// order number and the time.
#pragma once

#include "kit/ui/TableViewCell.h"

#include <memory>

class ConverDetailModel;
namespace kit::ui {
class ImageView;
class Label;
} // namespace kit::ui

class ExchangeDetailTableViewCell : public kit::ui::TableViewCell {
public:
    explicit ExchangeDetailTableViewCell(const QString& reuseIdentifier = {});

    std::shared_ptr<ConverDetailModel> model() const { return m_model; }
    void setModel(std::shared_ptr<ConverDetailModel> model);

    kit::ui::Label& titleLabel() { return *m_titleLabel; }
    kit::ui::ImageView& headerImageView() { return *m_headerImageView; }
    kit::ui::Label& contLabel() { return *m_contLabel; }
    kit::ui::Label& timeLabel() { return *m_timeLabel; }
    kit::ui::Label& numLabel() { return *m_numLabel; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ConverDetailModel> m_model;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
    std::shared_ptr<kit::ui::ImageView> m_headerImageView;
    std::shared_ptr<kit::ui::Label> m_contLabel;
    std::shared_ptr<kit::ui::Label> m_timeLabel;
    std::shared_ptr<kit::ui::Label> m_numLabel;
    std::shared_ptr<kit::ui::View> m_line;
};
