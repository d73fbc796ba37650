// Access to the user's photo library: the authorisation state and the request for it. The local
// implementation reads pictures from the user's own folders, so access is always granted.
#pragma once

#include <functional>
#include <memory>

namespace kit {

// The platform's values.
enum class PhotoAuthorization { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

class PhotoLibrary {
public:
    using Handler = std::function<void(PhotoAuthorization)>;
    virtual ~PhotoLibrary() = default;

    static PhotoLibrary& shared();
    static void install(std::shared_ptr<PhotoLibrary> service);

    virtual PhotoAuthorization authorizationStatus() const = 0;
    // Asks the user when not yet asked; `handler` gets the answer, wherever the platform
    // delivers it.
    virtual void requestAuthorization(Handler handler) = 0;
};

class LocalPhotoLibrary : public PhotoLibrary {
public:
    PhotoAuthorization authorizationStatus() const override {
        return PhotoAuthorization::Authorized;
    }
    void requestAuthorization(Handler handler) override;
};

} // namespace kit
