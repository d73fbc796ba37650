// SysMsgTableViewCell: one system message: title, time, text from the top-left, and, when the
// message has both a link caption and an address, a 60-point link area whose underlined
// "ffad43" address opens in the system browser; an "f2f2f2" gap under the row.
#pragma once

#include "kit/ui/TableViewCell.h"

#include <memory>

class SysMsgModel;
namespace kit::ui {
class Button;
class Label;
class TopLeftLabel;
} // namespace kit::ui

class SysMsgTableViewCell : public kit::ui::TableViewCell {
public:
    explicit SysMsgTableViewCell(const QString& reuseIdentifier = {});

    std::shared_ptr<SysMsgModel> model() const { return m_model; }
    void setModel(std::shared_ptr<SysMsgModel> model);
    void urlPathBtnClick();
    // The row's height for `model` in a table `width` points wide.
    static double heightFor(const SysMsgModel& model, double width);

    kit::ui::Label& titleLabel() { return *m_titleLabel; }
    kit::ui::Label& timeLabel() { return *m_timeLabel; }
    kit::ui::TopLeftLabel& contentLabel() { return *m_contentLabel; }
    kit::ui::View& urlSubView() { return *m_urlSubView; }
    double urlSubViewHeight() const { return m_urlSubViewHeight; }
    kit::ui::Label& urlTitleLabel() { return *m_urlTitleLabel; }
    kit::ui::Button& urlPathBtn() { return *m_urlPathBtn; }

    void layoutSubviews() override;

private:
    std::shared_ptr<SysMsgModel> m_model;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
    std::shared_ptr<kit::ui::Label> m_timeLabel;
    std::shared_ptr<kit::ui::TopLeftLabel> m_contentLabel;
    std::shared_ptr<kit::ui::View> m_urlSubView;
    std::shared_ptr<kit::ui::Label> m_urlTitleLabel;
    std::shared_ptr<kit::ui::Button> m_urlPathBtn;
    std::shared_ptr<kit::ui::View> m_spaceView;
    double m_urlSubViewHeight = 0;
};
