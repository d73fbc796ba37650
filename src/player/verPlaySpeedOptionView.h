// verPlaySpeedOptionView: the player's full-screen speed panel: five rates (1.0, 1.25, 1.5, 1.75,
// 2.0) as tagged buttons 8001–8005. A choice writes the rate into the title's record, then tells
// the delegate, and the panel closes 0.1 s later. A rate not in the table shows 1.0 selected.
//
// Threads: main thread only.
#pragma once

#include "model/MediaModel.h"
#include "player/PlayerSidePanel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

class VerPlaySpeedDelegate {
public:
    virtual ~VerPlaySpeedDelegate() = default;
    // The record already holds `speed` as its playBackRate.
    virtual void verSelectPlaySpeed(double /*speed*/, const model::MediaModelPtr& /*model*/) {}
};

class verPlaySpeedOptionView : public PlayerSidePanel {
public:
    static constexpr int kFirstTag = 8001;
    static constexpr int kLastTag = 8005;
    // The rate of a speed button's tag (1.0 for a tag outside the table).
    static double speedForTag(int tag);

    explicit verPlaySpeedOptionView(const QRectF& frame);

    VerPlaySpeedDelegate* delegate() const { return m_delegate; }
    void setDelegate(VerPlaySpeedDelegate* delegate) { m_delegate = delegate; }
    model::MediaModelPtr model() const { return m_model; }
    // Stores the title and runs initOption.
    void setModel(model::MediaModelPtr model);
    bool isShow() const { return m_isShow; }
    // Stores the flag; true also drops a pending close.
    void setIsShow(bool show);
    std::uint64_t curBtnTag() const { return m_curBtnTag; }

    // Selects the button of the record's rate.
    void initOption();
    void speedBtnClick(kit::ui::Button& sender);
    kit::ui::Button* buttonWithTag(int tag) const;

protected:
    void layoutColumn(const QSizeF& size) override;

private:
    VerPlaySpeedDelegate* m_delegate = nullptr;
    model::MediaModelPtr m_model;
    bool m_isShow = false;
    std::uint64_t m_curBtnTag = 0;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
    std::vector<std::shared_ptr<kit::ui::Button>> m_buttons;
};
