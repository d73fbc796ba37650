// ShareFaceQRViewController: the invitation code shown large for scanning face to face, with
// "扫码下载Velmora影视" under it. It shows the code it was given.
#pragma once

#include "app/QRXBaseViewController.h"

#include <QImage>

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

class ShareFaceQRViewController : public QRXBaseViewController {
public:
    QString className() const override { return QStringLiteral("ShareFaceQRViewController"); }

    void setCodeImage(const QImage& image) { m_codeImage = image; }
    QImage codeImage() const { return m_codeImage; }
    void viewDidLoad() override;
    void shareLeftBtnClick() { leftBtnClick(); }

    kit::ui::ImageView& codeImageView() { return *m_codeImageView; }
    kit::ui::Label& tipLabel() { return *m_tipLabel; }

private:
    QImage m_codeImage;
    std::shared_ptr<kit::ui::ImageView> m_codeImageView;
    std::shared_ptr<kit::ui::Label> m_tipLabel;
};
