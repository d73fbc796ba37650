// IndexTipLastPlayProgressView: the small dark bar over the tab bar that offers to continue the
// title played last ("上次播放" with its name and position, "跳转播放" and a close button). It
// slides away by itself 10 seconds after it is built.
#pragma once

#include "kit/ui/View.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace kit {
class OneShot;
}
namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

class IndexTipLastPlayProgressViewDelegate {
public:
    virtual ~IndexTipLastPlayProgressViewDelegate() = default;
    virtual void indexTipLastPlayProgressJumpBtnClick() = 0;
};

class IndexTipLastPlayProgressView : public kit::ui::View {
public:
    static constexpr std::int64_t kShowMs = 10'000;

    explicit IndexTipLastPlayProgressView(const QRectF& frame);
    ~IndexTipLastPlayProgressView() override;

    void setMediaName(const QString& name, std::uint64_t progress);
    void setDelegate(std::weak_ptr<IndexTipLastPlayProgressViewDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    void closeBtnClick();
    void jumpBtnClick();

    kit::ui::Button& closeBtn() { return *m_closeBtn; }
    kit::ui::Button& jumpBtn() { return *m_jumpBtn; }
    kit::ui::Label& leftTitleLabel() { return *m_leftTitleLabel; }
    kit::ui::Label& progressLabel() { return *m_progressLabel; }

private:
    void initUI();

    std::shared_ptr<kit::ui::Button> m_closeBtn;
    std::shared_ptr<kit::ui::Label> m_leftTitleLabel;
    std::shared_ptr<kit::ui::Label> m_progressLabel;
    std::shared_ptr<kit::ui::Button> m_jumpBtn;
    std::weak_ptr<IndexTipLastPlayProgressViewDelegate> m_delegate;
    std::shared_ptr<kit::OneShot> m_removal;
};
