// UploadApplyUIview: the panel the upload button slides down: how to apply to upload, and a
// cancel button that slides it away. It uploads nothing itself.
#pragma once

#include "kit/ui/View.h"

#include <memory>
#include <vector>

namespace kit::ui {
class Button;
} // namespace kit::ui

class UploadApplyUIview : public kit::ui::View {
public:
    explicit UploadApplyUIview(const QRectF& frame);

    void cancelApplyBtnClick();
    kit::ui::Button& cacelApplyBtn() { return *m_cacelApplyBtn; }

    void layoutSubviews() override;

private:
    std::shared_ptr<kit::ui::View> m_box;
    std::vector<std::shared_ptr<kit::ui::View>> m_parts;
    std::shared_ptr<kit::ui::Button> m_cacelApplyBtn;
};
