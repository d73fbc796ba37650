// AddMediaCommentViewController: the comment composer the play screen pushes for the title it
// plays. The user writes in a text field; the counter shows the length against the limit of 170
// (UTF-16 units, as the backend counts). "发表" sends it: an empty text or one over the limit is
// refused with a toast (spaces alone are sent). When the backend accepts it the composer says so,
// announces "addcommentsuccess" and goes back 0.5 s later; a refusal leaves the client's toast
// and the text; a transport failure leaves the text.
//
// Threads: main thread only; the delayed steps run on the main queue on the kit clock.
#pragma once

#include "app/QRXBaseViewController.h"
#include "kit/ui/TextView.h"

#include <memory>

namespace kit::ui {
class Label;
}

class AddMediaCommentViewController : public QRXBaseViewController,
                                      public kit::ui::TextViewDelegate {
public:
    static constexpr int kMaxLength = 170;

    AddMediaCommentViewController();
    ~AddMediaCommentViewController() override;
    QString className() const override { return QStringLiteral("AddMediaCommentViewController"); }

    QString vod_id() const { return m_vodId; }
    void setVod_id(const QString& id) { m_vodId = id; }

    kit::ui::TextView& textView() const { return *m_textView; }
    kit::ui::Label& textCountLabel() const { return *m_textCountLabel; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // Puts the keyboard focus into the text field.
    void setCorrectFocus();
    void textViewDidChange(kit::ui::TextView& textView) override;
    // "发表": ends editing, refuses an empty text, else addCommentWithMessage.
    void rightBtnClick(kit::ui::Button& sender) override;
    void addCommentWithMessage(const QString& message);

private:
    void showCount();

    QString m_vodId;
    std::shared_ptr<kit::ui::View> m_textBox;
    std::shared_ptr<kit::ui::TextView> m_textView;
    std::shared_ptr<kit::ui::Label> m_textCountLabel;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
