// SpecailDetailHeaderView: the top of a topic's detail: the topic's picture with the number of its
// titles, its title, description, a back button and the favourite toggle. Its height follows the
// description: the fitted text height + 99 + 178 + 27.
#pragma once

#include "kit/ui/View.h"
#include "model/SpecialModel.h"

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
class TopLeftLabel;
} // namespace kit::ui

class SpecailDetailHeaderDelegate {
public:
    virtual ~SpecailDetailHeaderDelegate() = default;
    virtual void SpecailDetailHeaderViewLeftBtnClick() {}
};

class SpecailDetailHeaderView : public kit::ui::View {
public:
    static constexpr double kPictureHeight = 178;
    static constexpr double kInitialHeight = 277;

    explicit SpecailDetailHeaderView(const QRectF& frame);
    ~SpecailDetailHeaderView() override;

    model::SpecialModelPtr speModel() const { return m_speModel; }
    // Fills the header and sizes it to its description.
    void setSpeModel(model::SpecialModelPtr model);
    void setDelegate(SpecailDetailHeaderDelegate* delegate) { m_delegate = delegate; }

    kit::ui::ImageView& speImageView() { return *m_speImageView; }
    kit::ui::Label& speTitleLabel() { return *m_speTitleLabel; }
    kit::ui::Label& mediaCountLabel() { return *m_mediaCountLabel; }
    kit::ui::TopLeftLabel& speContentLabel() { return *m_speContentLabel; }
    kit::ui::Button& collectSpeBtn() { return *m_collectSpeBtn; }
    kit::ui::Button& leftBtn() { return *m_leftBtn; }
    // A favourite request is on its way; taps on the toggle wait for it.
    bool isCollectPending() const { return m_collectPending; }

    void collectSpeBtnClick(kit::ui::Button& btn);
    void lelftBtnClick();

private:
    void collectDone(bool wanted, bool ok, const QString& collectId);

    model::SpecialModelPtr m_speModel;
    SpecailDetailHeaderDelegate* m_delegate = nullptr;
    std::shared_ptr<kit::ui::ImageView> m_speImageView;
    std::shared_ptr<kit::ui::Label> m_speTitleLabel;
    std::shared_ptr<kit::ui::Label> m_mediaCountLabel;
    std::shared_ptr<kit::ui::TopLeftLabel> m_speContentLabel;
    std::shared_ptr<kit::ui::Button> m_collectSpeBtn;
    std::shared_ptr<kit::ui::Button> m_leftBtn;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_collectPending = false;
};
