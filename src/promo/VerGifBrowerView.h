// VerGifBrowerView: the preview of a capture from the playing video, over the player: a
// screenshot (three buttons: WeChat chat, moments, save) or a GIF clip (two: chat, save). Each
// capture replaces the previous one. Cancel removes the preview at once and tells the delegate,
// which resumes playback.
#pragma once

#include "kit/ui/View.h"

#include <QImage>
#include <QString>

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

class VerGifBrowerViewDelegate {
public:
    virtual ~VerGifBrowerViewDelegate() = default;
    virtual void verGifBrowerViewDissmiss() = 0;
};

class VerGifBrowerView : public kit::ui::View {
public:
    explicit VerGifBrowerView(const QRectF& frame);

    QImage curImage() const { return m_curImage; }
    QString gifPath() const { return m_gifPath; }
    void setCurImage(const QImage& image);
    // Reads the file and shows it animated; an unreadable file shows no picture.
    void setGifPath(const QString& path);
    bool isShow() const { return m_isShow; }
    void setIsShow(bool show) { m_isShow = show; }
    void setDelegate(std::weak_ptr<VerGifBrowerViewDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    void wxBtnClick();
    void wxTimeBtnClick();
    void saveLocalBtnClick();
    void cancelBtnClick();

    kit::ui::View& leftContSubview() { return *m_leftContSubview; }
    kit::ui::ImageView& imageView() { return *m_imageView; }
    kit::ui::Button& wxBtn() { return *m_wxBtn; }
    kit::ui::Button& wxTimeBtn() { return *m_wxTimeBtn; }
    kit::ui::Label& wxTimeLabel() { return *m_wxTimeLabel; }
    kit::ui::Button& saveLocalBtn() { return *m_saveLocalBtn; }
    kit::ui::Button& cancelBtn() { return *m_cancelBtn; }
    double wxBtnRightSpace() const { return m_wxBtnRightSpace; }
    double saveLocalBtnLeftSpace() const { return m_saveLocalBtnLeftSpace; }

private:
    void setButtonSpacing(double spacing);
    std::shared_ptr<kit::ui::Button> addButton(const QString& caption, const char* colour,
                                               std::shared_ptr<kit::ui::Label>* label);

    QImage m_curImage;
    QString m_gifPath;
    bool m_isShow = false;
    std::weak_ptr<VerGifBrowerViewDelegate> m_delegate;
    double m_wxBtnRightSpace = 37;
    double m_saveLocalBtnLeftSpace = 37;
    std::shared_ptr<kit::ui::View> m_leftContSubview;
    std::shared_ptr<kit::ui::ImageView> m_imageView;
    std::shared_ptr<kit::ui::Button> m_wxBtn;
    std::shared_ptr<kit::ui::Label> m_wxLabel;
    std::shared_ptr<kit::ui::Button> m_wxTimeBtn;
    std::shared_ptr<kit::ui::Label> m_wxTimeLabel;
    std::shared_ptr<kit::ui::Button> m_saveLocalBtn;
    std::shared_ptr<kit::ui::Label> m_saveLocalLabel;
    std::shared_ptr<kit::ui::Button> m_cancelBtn;
};
