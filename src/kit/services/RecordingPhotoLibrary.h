// A photo library for tests: the test sets the state and sees the requests.
#pragma once

#include "kit/services/PhotoLibrary.h"

namespace kit {

class RecordingPhotoLibrary : public PhotoLibrary {
public:
    PhotoAuthorization authorizationStatus() const override { return status; }
    void requestAuthorization(Handler handler) override {
        ++requests;
        pending = std::move(handler);
    }

    PhotoAuthorization status = PhotoAuthorization::NotDetermined;
    int requests = 0;
    Handler pending;
};

} // namespace kit
