// The capture preview: the picture, its share and save buttons, and the close.
#include "promo/VerGifBrowerView.h"

#include "app/ShareActions.h"
#include "app/VazAvaVud.h"
#include "kit/services/PhotoLibrary.h"
#include "kit/services/WeChatService.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "promo/PhotoSaving.h"
#include "util/UIColor.h"

#include <QFile>

using namespace kit::ui;

namespace {
// Lays out a preview box with round action buttons under it and sends the current capture to
// WeChat or the photo library. A capture is either a still image or the path of a clip; setting
// one empties the other, and the click handlers tell them apart by whether the path is empty. The
// same two setters decide whether the moments button is shown and space the buttons to match.
// Closing takes the view off its parent and then informs the delegate, if it still exists.
constexpr double kButtonSize = 50;
constexpr double kButtonRow = 70; // distance of the buttons' top from the bottom edge + size
} // namespace

VerGifBrowerView::VerGifBrowerView(const QRectF& frame) : View(frame) {
    const double w = frame.width();
    const double h = frame.height();
    setBackgroundColor(QColor(0, 0, 0, 200));

    // Leaves at least 30 on each side and stops growing at 320. At width 375 the box is 315 by
    // 180.1875, and the picture inside is 313 by 177.1875, close to 16:9. The white background
    // shows round it as a frame, 1 wide at the top and sides and 2 at the bottom.
    const double boxW = std::min(w - 60, 320.0);
    const double boxH = boxW * 9 / 16 + 3;
    m_leftContSubview = View::make<View>(QRectF((w - boxW) / 2, h / 2 - boxH / 2 - 60, boxW, boxH));
    m_leftContSubview->setBackgroundColor(Qt::white);
    addSubview(m_leftContSubview);
    m_imageView = View::make<ImageView>(QRectF(1, 1, boxW - 2, boxH - 3));
    m_imageView->setContentMode(ContentMode::ScaleAspectFit);
    m_imageView->setBackgroundColor(Qt::black);
    m_leftContSubview->addSubview(m_imageView);

    m_wxBtn = addButton(QStringLiteral("微信"), "2dc100", &m_wxLabel);
    m_wxBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { wxBtnClick(); });
    m_wxTimeBtn = addButton(QStringLiteral("朋友圈"), "48a52e", &m_wxTimeLabel);
    m_wxTimeBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { wxTimeBtnClick(); });
    m_saveLocalBtn = addButton(QStringLiteral("保存"), "ff8a3d", &m_saveLocalLabel);
    m_saveLocalBtn->addTarget(ControlEvent::TouchUpInside,
                              [this](Control&) { saveLocalBtnClick(); });

    // Near the bottom edge, but never over the button captions (a landscape screen is short).
    const double captionsBottom = m_leftContSubview->frame().bottom() + kButtonRow + 6 + 18;
    // On an 812 by 375 landscape screen the box ends at 219 and the captions at 313, so the button
    // starts at 325 instead of 295. In portrait, 375 by 812, the first value wins with 732.
    m_cancelBtn =
        View::make<Button>(QRectF((w - 120) / 2, std::max(h - 80, captionsBottom + 12), 120, 36));
    m_cancelBtn->setTitle(QStringLiteral("取消"));
    m_cancelBtn->setTitleColor(Qt::white);
    m_cancelBtn->setFont(Fonts::system(15));
    m_cancelBtn->setCornerRadius(18);
    m_cancelBtn->setBorderWidth(1);
    m_cancelBtn->setBorderColor(Qt::white);
    m_cancelBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { cancelBtnClick(); });
    addSubview(m_cancelBtn);
    // Has to come after the box and the three buttons are made: it reads the box's frame and gives
    // the buttons and captions, all created at 0,0, their real positions.
    setButtonSpacing(37);
}

// Makes a round button and its caption, adds both to this view and hands the caption back through
// `label`. The caption is a sibling of the button, not a child, so hiding or moving the button
// leaves it behind; callers must treat both alike.
std::shared_ptr<Button> VerGifBrowerView::addButton(const QString& caption, const char* colour,
                                                    std::shared_ptr<Label>* label) {
    auto button = View::make<Button>(QRectF(0, 0, kButtonSize, kButtonSize));
    button->setBackgroundColor(UIColor::hexString(colour));
    button->setCornerRadius(kButtonSize / 2);
    addSubview(button);
    *label = View::make<Label>(QRectF(0, 0, 70, 18));
    (*label)->setText(caption);
    (*label)->setTextColor(Qt::white);
    (*label)->setFont(Fonts::system(12));
    (*label)->setTextAlignment(Qt::AlignHCenter);
    addSubview(*label);
    return button;
}

// The moments button sits at the centre; chat and save keep `spacing` from it on either side (0
// when it is hidden, which leaves the two buttons around the centre).
void VerGifBrowerView::setButtonSpacing(double spacing) {
    m_wxBtnRightSpace = spacing;
    m_saveLocalBtnLeftSpace = spacing;
    const double centre = frame().width() / 2;
    // 20 below the box: 70 for the row less the button's own height of 50.
    const double top = m_leftContSubview->frame().bottom() + kButtonRow - kButtonSize;
    auto place = [top](Button& button, Label& label, double x) {
        button.setFrame(QRectF(x, top, kButtonSize, kButtonSize));
        // The caption is 70 wide against the button's 50, so it starts 10 to the left of the
        // button to share its centre.
        label.setFrame(QRectF(x + kButtonSize / 2 - 35, top + kButtonSize + 6, 70, 18));
    };
    // At width 375 and spacing 37 the moments button starts at 162.5, chat at 75.5 and save at
    // 249.5. With spacing 0 chat moves to 112.5 and save to 212.5, and the hidden button's 50
    // remains as the gap between them.
    place(*m_wxTimeBtn, *m_wxTimeLabel, centre - kButtonSize / 2);
    place(*m_wxBtn, *m_wxLabel, centre - kButtonSize / 2 - spacing - kButtonSize);
    place(*m_saveLocalBtn, *m_saveLocalLabel, centre + kButtonSize / 2 + spacing);
}

void VerGifBrowerView::setCurImage(const QImage& image) {
    m_curImage = image;
    // An old path left here would make the chat and save buttons send the previous clip instead of
    // this image.
    m_gifPath.clear();
    m_imageView->setImage(image);
    // A clip shown earlier may have hidden the moments button and its caption, so they are brought
    // back each time.
    m_wxTimeBtn->setHidden(false);
    m_wxTimeLabel->setHidden(false);
    setButtonSpacing(37);
}

void VerGifBrowerView::setGifPath(const QString& path) {
    m_gifPath = path;
    // Drops the previous still, so curImage() is null while a clip is shown.
    m_curImage = QImage();
    m_wxTimeBtn->setHidden(true);
    m_wxTimeLabel->setHidden(true);
    setButtonSpacing(0);
    // Through the pictures' budget, held at the size it is drawn.
    m_imageView->setImageWithFile(path);
}

void VerGifBrowerView::wxBtnClick() {
    if (!kit::WeChatService::shared().isInstalled()) {
        ShareActions::showToast(QStringLiteral("您还未安装微信"));
        return;
    }
    // Exactly one of the two arguments carries the capture; the other is passed empty.
    if (!m_gifPath.isEmpty())
        VazAvaVud::defaultObj().shareWithType(1, m_gifPath, QImage());
    else
        VazAvaVud::defaultObj().shareWithType(1, QString(), m_curImage);
}

void VerGifBrowerView::wxTimeBtnClick() {
    if (!kit::WeChatService::shared().isInstalled()) {
        ShareActions::showToast(QStringLiteral("您还未安装微信"));
        return;
    }
    // Passes the still without looking at the path, because setGifPath hides this button for
    // clips.
    VazAvaVud::defaultObj().shareWithType(2, QString(), m_curImage);
}

void VerGifBrowerView::saveLocalBtnClick() {
    // Captures nothing from the view, so the answer can arrive after the preview has closed. An
    // empty error text means the picture was saved.
    auto result = [](const QString& error) {
        ShareActions::showToast(error.isEmpty() ? QStringLiteral("已保存至相册")
                                                : QStringLiteral("保存失败"));
    };
    if (!m_gifPath.isEmpty()) {
        // The clip's bytes as they are, without asking first.
        QFile file(m_gifPath);
        // A file that cannot be opened gives empty bytes, which are still handed on; the toast
        // then follows the library's answer.
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        kit::PhotoLibrary::shared().saveImageData(bytes, result);
        return;
    }
    // A copy for the callback: the permission answer may come after another capture has replaced
    // m_curImage or the view is gone.
    const QImage image = m_curImage;
    PhotoSaving::saveWithAuthorization(
        [image, result] { kit::PhotoLibrary::shared().saveImage(image, result); });
}

void VerGifBrowerView::cancelBtnClick() {
    removeFromSuperview();
    if (auto delegate = m_delegate.lock())
        delegate->verGifBrowerViewDissmiss();
}
