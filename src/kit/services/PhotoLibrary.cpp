// The photo-library access interface and its local implementation.
#include "kit/services/PhotoLibrary.h"

#include "kit/services/ServiceSlot.h"

namespace kit {

using PhotoLibrarySlot = ServiceSlot<PhotoLibrary, LocalPhotoLibrary>;

PhotoLibrary& PhotoLibrary::shared() {
    return PhotoLibrarySlot::shared();
}
void PhotoLibrary::install(std::shared_ptr<PhotoLibrary> service) {
    PhotoLibrarySlot::install(std::move(service));
}

void LocalPhotoLibrary::requestAuthorization(Handler handler) {
    if (handler)
        handler(PhotoAuthorization::Authorized);
}

} // namespace kit
