// ImagePickerController: the platform's photo picker as a screen. Presented from a screen, it
// asks the installed image chooser for one picture once it is on screen, then tells its delegate
// what came back: the picture (and, when editing is allowed, its centred square crop), or a
// cancel. The delegate dismisses the picker; the picker never dismisses itself.
//
// The chooser is the part that differs between the desktop and tests: the local one opens the
// desktop's file chooser on picture files; tests install a ScriptedImageChooser.
#pragma once

#include "kit/core/WeakReference.h"
#include "kit/ui/ViewController.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kit::ui {

class ImagePickerController;

enum class ImagePickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

// What a pick hands over, under the platform's keys.
struct ImagePickerInfo {
    QString mediaType = QStringLiteral("public.image"); // UIImagePickerControllerMediaType
    QImage originalImage;                               // UIImagePickerControllerOriginalImage
    QImage editedImage; // UIImagePickerControllerEditedImage; null unless editing is allowed
};

class ImagePickerControllerDelegate : public kit::WeaklyReferable {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void didFinishPickingMediaWithInfo(ImagePickerController&, const ImagePickerInfo&) {}
    // Without an answer here the picker dismisses itself, as the platform does.
    virtual bool imagePickerControllerDidCancel(ImagePickerController&) { return false; }
};

// Where pictures come from. `done` gets the picture, or nullopt for a cancel; it runs on the
// main thread, at once or later.
class ImageChooser {
public:
    using Done = std::function<void(std::optional<QImage>)>;
    virtual ~ImageChooser() = default;
    virtual void choose(Done done) = 0;

    static ImageChooser& shared();
    // Replaces the chooser (nullptr restores the local one).
    static void install(std::shared_ptr<ImageChooser> chooser);
};

// The desktop's file chooser on picture files. A file that does not decode as a picture is
// refused with a message inside the chooser, which stays open for another choice.
class LocalImageChooser : public ImageChooser {
public:
    void choose(Done done) override;
};

class ImagePickerController : public ViewController {
public:
    ImagePickerController();

    ImagePickerSourceType sourceType() const { return m_sourceType; }
    void setSourceType(ImagePickerSourceType type) { m_sourceType = type; }
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool allows) { m_allowsEditing = allows; }
    ImagePickerControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ImagePickerControllerDelegate* delegate) { m_delegate = delegate; }

    // The largest centred square of `image`.
    static QImage centredSquare(const QImage& image);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void finish(std::optional<QImage> image);

    ImagePickerSourceType m_sourceType = ImagePickerSourceType::PhotoLibrary;
    bool m_allowsEditing = false;
    kit::WeakReference<ImagePickerControllerDelegate> m_delegate;
    bool m_choosing = false; // one choice per appearance
};

} // namespace kit::ui
