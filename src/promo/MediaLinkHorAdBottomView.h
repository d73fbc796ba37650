// MediaLinkHorAdBottomView: the casting advertising strip that covers the play screen's content
// while a title is cast. Its picture fills the strip on a grey placeholder; once the picture has
// loaded it becomes tappable (a tap routes the whole record), gets the top shading with its
// caption and a close button, and closes itself through the owner five seconds later (six
// one-second firings on a background queue, the first at once). The countdown holds the strip
// weakly, so a strip the user closed early is left alone when it ends. A picture that fails to
// load closes the strip through the owner at once.
#pragma once

#include "kit/ui/View.h"

#include <QJsonObject>

#include <memory>

namespace kit {
class RepeatingTimer;
}
namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

class MediaLinkHorAdBottomDelegate {
public:
    virtual ~MediaLinkHorAdBottomDelegate() = default;
    virtual void mediaLinkHorAdBottomCloseBtnClick() {}
    virtual void mediaLinkHorAdBottomAdClick() {} // declared for owners; never sent
};

class MediaLinkHorAdBottomView : public kit::ui::View {
public:
    explicit MediaLinkHorAdBottomView(const QRectF& frame);
    ~MediaLinkHorAdBottomView() override;

    QJsonObject dataDic() const { return m_dataDic; }
    // Keeps the record and loads its "screen_pic".
    void setDataDic(const QJsonObject& record);
    void setDelegate(std::weak_ptr<MediaLinkHorAdBottomDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    kit::ui::ImageView& adImageView() { return *m_adImageView; }
    // nullptr until the picture has loaded.
    kit::ui::Button* closeButton() const { return m_closeBtn.get(); }
    kit::ui::Label* caption() const { return m_caption.get(); }

    void tapAdImageClick();
    void closeBtnClick();

private:
    void addTopView();
    void addTimer();

    QJsonObject m_dataDic;
    std::shared_ptr<kit::ui::ImageView> m_adImageView;
    std::shared_ptr<kit::ui::Button> m_closeBtn;
    std::shared_ptr<kit::ui::Label> m_caption;
    std::shared_ptr<kit::RepeatingTimer> m_timer;
    std::weak_ptr<MediaLinkHorAdBottomDelegate> m_delegate;
};
