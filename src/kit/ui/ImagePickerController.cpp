// The picker screen and the desktop's picture chooser.
#include "kit/ui/ImagePickerController.h"

#include "kit/ui/Window.h"

#include <QFileDialog>
#include <QImageReader>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>

namespace kit::ui {

namespace {

// The single slot that shared() and install() both work on, returned by reference so that either
// can replace what it holds. It is null until the first shared() call and again after
// install(nullptr).
std::shared_ptr<ImageChooser>& installed() {
    static std::shared_ptr<ImageChooser> chooser;
    return chooser;
}

// A file dialog that keeps itself open when the chosen file is not a picture it can read, and
// says so in a message over itself (window-modal, so the program's event loop keeps running).
class PictureFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // Set only just before the dialog accepts, so it stays null when the user cancels.
    QImage picked;

    // Decodes the chosen file before the dialog may close: only the base accept() closes it, so
    // each early return leaves it open for another choice.
    void accept() override {
        const QStringList files = selectedFiles();
        if (files.isEmpty())
            return;
        QImageReader reader(files.first());
        // Turns the pixels as the file's orientation metadata says; a photo taken sideways would
        // otherwise come out sideways.
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull()) {
            auto* message = new QMessageBox(
                QMessageBox::Warning, QStringLiteral("无法读取图片"),
                QStringLiteral("这个文件不是可以读取的图片，请另选一张。"), QMessageBox::Ok, this);
            message->setObjectName(QStringLiteral("unreadablePicture"));
            message->setAttribute(Qt::WA_DeleteOnClose);
            // open() returns at once, so the message lives on the heap and deletes itself when
            // closed.
            message->open();
            return;
        }
        picked = std::move(image);
        QFileDialog::accept();
    }
};

} // namespace

ImageChooser& ImageChooser::shared() {
    // Made on demand, so a chooser installed before the first call is used as it is, and after
    // install(nullptr) the next call makes a fresh local one.
    if (!installed())
        installed() = std::make_shared<LocalImageChooser>();
    return *installed();
}

void ImageChooser::install(std::shared_ptr<ImageChooser> chooser) {
    installed() = std::move(chooser);
}

void LocalImageChooser::choose(Done done) {
    auto* dialog =
        new PictureFileDialog(Window::keyWindow(), QStringLiteral("选择图片"),
                              QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog->setObjectName(QStringLiteral("pictureChooser"));
    // The same dialog everywhere (and in tests): Qt's own, not the desktop portal's.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Non-modal in the event loop's sense: the program keeps running while the user chooses.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done](int result) {
        // finished comes for accept and reject alike, so a cancel is answered too, with nullopt.
        if (result == QDialog::Accepted && !dialog->picked.isNull())
            done(dialog->picked);
        else
            done(std::nullopt);
    });
    dialog->open();
}

ImagePickerController::ImagePickerController() {
    setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
}

void ImagePickerController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(QColor(0, 0, 0));
}

void ImagePickerController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (m_choosing)
        return;
    // Set before choose(), which may answer at once, inside the call.
    m_choosing = true;
    // The picker may be gone by the time the user chooses; the answer is then dropped.
    std::weak_ptr<ViewController> weak = weak_from_this();
    ImageChooser::shared().choose([weak](std::optional<QImage> image) {
        if (auto self = std::static_pointer_cast<ImagePickerController>(weak.lock()))
            self->finish(std::move(image));
    });
}

void ImagePickerController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    m_choosing = false;
}

// The offsets halve what is left over: 400x300 gives a side of 300 cut at (50, 0). With an odd
// remainder the division rounds down, so 401x300 also starts at 50 and loses 51 columns on the
// right.
QImage ImagePickerController::centredSquare(const QImage& image) {
    if (image.isNull())
        return {};
    const int side = std::min(image.width(), image.height());
    return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

void ImagePickerController::finish(std::optional<QImage> image) {
    ImagePickerControllerDelegate* delegate = m_delegate.get();
    // A delegate that returns true has taken over the cancel; with no delegate, or on false, the
    // picker dismisses itself.
    if (!image || image->isNull()) {
        if (!delegate || !delegate->imagePickerControllerDidCancel(*this))
            dismissViewControllerAnimated(true);
        return;
    }
    if (!delegate)
        return;
    ImagePickerInfo info;
    info.originalImage = *image;
    if (m_allowsEditing)
        info.editedImage = centredSquare(*image);
    delegate->didFinishPickingMediaWithInfo(*this, info);
}

} // namespace kit::ui
