// NewShareIndexViewController: the share tab ("分享"), also pushed by routes and by the play
// screen. It shows the user's invitation link as a QR code and shares it to a WeChat chat or the
// moments, copies an invitation text with the link, saves an invitation poster (the backend's
// share picture with the code and the share icon drawn on it) and opens the face-to-face page.
// The link and its code are made again each time the screen is about to appear.
#pragma once

#include "app/QRXBaseViewController.h"

#include <QImage>

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

class NewShareIndexViewController : public QRXBaseViewController {
public:
    QString className() const override { return QStringLiteral("NewShareIndexViewController"); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void relaodData();

    void wxShareBtnClick();
    void pyqShareBtnClick();
    void shareCopyLinkBtnClick();
    void saveLocalBtnClick();
    void faceQRBtnClick();
    void shareLeftBtnClick();

    // The invitation text put on the pasteboard for `link`.
    static QString copyText(const QString& link);
    // The 192 × 192 badge (the code with the icon in its centre) and the 750 × 1040 poster with
    // the badge at (102, 714), both at the screen's scale.
    static QImage badge(const QImage& code, const QImage& icon);
    static QImage poster(const QImage& background, const QImage& badge);

    QString shareUrl() const { return m_shareUrl; }
    QImage codeImage() const { return m_codeImage; }
    double topSpace() const { return m_topSpace; }
    double bgviewHeight() const { return m_bgviewHeight; }
    kit::ui::Button& shareLeftBtn() { return *m_shareLeftBtn; }
    kit::ui::ImageView& codeImageView() { return *m_codeImageView; }
    // The buttons in order: chat, moments, copy, save, face to face.
    kit::ui::Button& actionButton(int index) { return *m_actions.at(index); }

private:
    void savePoster();
    void addActionButton(const QString& title, const char* colour, const QRectF& frame,
                         void (NewShareIndexViewController::*action)());

    QString m_shareUrl;
    QImage m_codeImage;
    double m_topSpace = 64;
    double m_bgviewHeight = 416;
    std::shared_ptr<kit::ui::Button> m_shareLeftBtn;
    std::shared_ptr<kit::ui::ImageView> m_codeImageView;
    std::vector<std::shared_ptr<kit::ui::Button>> m_actions;
};
