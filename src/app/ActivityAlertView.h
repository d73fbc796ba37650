// ActivityAlertView: one activity pop-up over a screen: a picture ("activity_type" 1,
// "activity_pic", animated only when the address ends in "gif") or a text notice ("txt_title",
// "txt_cont" and, when "txt_but" is not empty, a button with that title; "activity_type" 2, and
// any type other than 1 and 2 as a notice with button). Tapping the picture or the button routes
// the record (a record of type 97 only closes the pop-up); the close button slides it out, and
// 0.2 s after the close begins the delegate hears activityAlertCloseClicked, so the next pop-up
// of a run comes in while this one leaves.
#pragma once

#include "app/ActivityAlertDeleage.h"
#include "kit/ui/View.h"

#include <QJsonObject>

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
class ViewController;
} // namespace kit::ui

class ActivityAlertView : public kit::ui::View {
public:
    explicit ActivityAlertView(const QRectF& frame);

    // 0 text notice with button, 1 text notice without button, 2 picture.
    int alertType() const { return m_alertType; }
    QJsonObject dataDic() const { return m_dataDic; }
    void setDataDic(const QJsonObject& record);
    void setCurVc(kit::ui::ViewController* curVc) { m_curVc = curVc; }
    void setDelegate(std::weak_ptr<ActivityAlertDeleage> delegate) {
        m_delegate = std::move(delegate);
    }

    // The card's parts (tests reach them here).
    kit::ui::ImageView& picture() { return *m_picture; }
    kit::ui::View& notice() { return *m_notice; }
    kit::ui::Label& noticeTitle() { return *m_noticeTitle; }
    kit::ui::Label& noticeContent() { return *m_noticeContent; }
    kit::ui::Button& noticeButton() { return *m_noticeButton; }
    kit::ui::Button& closeButton() { return *m_closeButton; }

    void contentTapped();
    void closeClicked();

private:
    void initUI();
    void layoutNotice();

    int m_alertType = 0;
    QJsonObject m_dataDic;
    kit::ui::ViewController* m_curVc = nullptr;
    std::weak_ptr<ActivityAlertDeleage> m_delegate;
    bool m_closing = false;
    std::shared_ptr<kit::ui::ImageView> m_picture;
    std::shared_ptr<kit::ui::View> m_notice;
    std::shared_ptr<kit::ui::Label> m_noticeTitle;
    std::shared_ptr<kit::ui::Label> m_noticeContent;
    std::shared_ptr<kit::ui::Button> m_noticeButton;
    std::shared_ptr<kit::ui::Button> m_closeButton;
};
