// AlertLinkListTableViewCell: one receiver in the play screen's device list: its name and a tick
// that is filled while the row is selected ("ic_vedio_sslp", else "ic_vedio_ssl").
#pragma once

#include "kit/ui/TableViewCell.h"

namespace kit::ui {
class ImageView;
class Label;
} // namespace kit::ui

class AlertLinkListTableViewCell : public kit::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "AlertLinkListTableViewCell";

    explicit AlertLinkListTableViewCell(const QString& reuseIdentifier = {});

    kit::ui::Label& titleLabel() const { return *m_titleLabel; }
    kit::ui::ImageView& selectImageView() const { return *m_selectImageView; }

    void setSelected(bool selected, bool animated = false) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<kit::ui::Label> m_titleLabel;
    std::shared_ptr<kit::ui::ImageView> m_selectImageView;
    std::shared_ptr<kit::ui::View> m_line;
};
