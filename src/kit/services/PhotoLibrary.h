// Access to the user's photo library: the authorisation state, the request for it, and saving a
// picture. The local implementation saves into Pictures/ under the application root; access is
// granted there.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace kit {

// The platform's values.
enum class PhotoAuthorization {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
    Limited = 4
};

class PhotoLibrary {
public:
    using Handler = std::function<void(PhotoAuthorization)>;
    // `error` is empty when the picture was saved.
    using SaveCompletion = std::function<void(const QString& error)>;
    virtual ~PhotoLibrary() = default;

    static PhotoLibrary& shared();
    static void install(std::shared_ptr<PhotoLibrary> service);

    virtual PhotoAuthorization authorizationStatus() const = 0;
    // Asks the user when not yet asked; `handler` gets the answer, wherever the platform
    // delivers it.
    virtual void requestAuthorization(Handler handler) = 0;
    // Saves an image (as PNG), or a file's bytes unchanged (a GIF stays animated). Refused with an
    // error unless access is authorised. `done` runs on the calling thread before the call
    // returns, or later on the main queue.
    virtual void saveImage(const QImage& image, SaveCompletion done) = 0;
    virtual void saveImageData(const QByteArray& data, SaveCompletion done) = 0;
};

class LocalPhotoLibrary : public PhotoLibrary {
public:
    PhotoAuthorization authorizationStatus() const override {
        return PhotoAuthorization::Authorized;
    }
    void requestAuthorization(Handler handler) override;
    void saveImage(const QImage& image, SaveCompletion done) override;
    void saveImageData(const QByteArray& data, SaveCompletion done) override;

    // Where saved pictures go: <root>/Pictures.
    static QString folder();
};

} // namespace kit
