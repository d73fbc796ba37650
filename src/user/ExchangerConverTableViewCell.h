// ExchangerConverTableViewCell: one offer of the exchange centre: its picture, title, the
// invitations it needs and the months it grants, and an exchange button that is red while the
// user has enough invitations and grey otherwise.
#pragma once

#include "kit/core/WeakReference.h"
#include "kit/ui/TableViewCell.h"

#include <memory>

class ConverModel;
namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

class ExchangeConverDelegate : public kit::WeaklyReferable {
public:
    virtual ~ExchangeConverDelegate() = default;
    virtual void converBtnClickWithModel(const std::shared_ptr<ConverModel>&) {}
};

class ExchangerConverTableViewCell : public kit::ui::TableViewCell {
public:
    explicit ExchangerConverTableViewCell(const QString& reuseIdentifier = {});

    std::shared_ptr<ConverModel> model() const { return m_model; }
    void setModel(std::shared_ptr<ConverModel> model);
    ExchangeConverDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ExchangeConverDelegate* delegate) { m_delegate = delegate; }
    void converBtnClick();

    kit::ui::Button& converBtn() { return *m_converBtn; }
    kit::ui::ImageView& lfImageView() { return *m_lfImageView; }
    kit::ui::Label& converInfolabel() { return *m_converInfolabel; }
    kit::ui::Label& converTitleLabel() { return *m_converTitleLabel; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ConverModel> m_model;
    kit::WeakReference<ExchangeConverDelegate> m_delegate;
    std::shared_ptr<kit::ui::Button> m_converBtn;
    std::shared_ptr<kit::ui::ImageView> m_lfImageView;
    std::shared_ptr<kit::ui::Label> m_converInfolabel;
    std::shared_ptr<kit::ui::Label> m_converTitleLabel;
    std::shared_ptr<kit::ui::View> m_line;
};
