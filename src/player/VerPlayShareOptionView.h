// VerPlayShareOptionView: the player's full-screen share panel. It shares the user's invitation
// link to a WeChat chat or the WeChat timeline, or copies an invitation text with the link. The
// link is taken afresh at each showing (the user's own, else the placeholder). Every choice
// closes the panel 0.1 s later; a tap outside the column closes it at once.
//
// Threads: main thread only.
#pragma once

#include "player/PlayerSidePanel.h"

#include <QString>

#include <memory>
#include <vector>

namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

class VerPlayShareOptionView : public PlayerSidePanel {
public:
    explicit VerPlayShareOptionView(const QRectF& frame);

    bool isShow() const { return m_isShow; }
    // Stores the flag and takes the link to share again; true also drops a pending close.
    void setIsShow(bool show);
    QString shareUrl() const { return m_shareUrl; }

    // The invitation text and the link, on two lines.
    static QString copyText(const QString& shareUrl);
    // Whether WeChat is there to share to.
    static bool wxIsInstall();

    void wxShareBtnClick();
    void wxTimeBtnClick();
    void copyUrlBtnClick();

    kit::ui::Button& wxShareBtn() const { return *m_wxShareBtn; }
    kit::ui::Button& wxTimeBtn() const { return *m_wxTimeBtn; }
    kit::ui::Button& copyUrlBtn() const { return *m_copyUrlBtn; }

protected:
    void layoutColumn(const QSizeF& size) override;

private:
    void shareToWeChat(unsigned type);

    bool m_isShow = false;
    QString m_shareUrl;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
    std::shared_ptr<kit::ui::Button> m_wxShareBtn, m_wxTimeBtn, m_copyUrlBtn;
    std::vector<std::shared_ptr<kit::ui::Label>> m_captions;
};
