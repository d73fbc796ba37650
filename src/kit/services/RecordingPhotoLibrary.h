// A photo library for tests: the test sets the state, sees the requests and the saved pictures,
// and can make saving fail. Saving is refused unless access is authorised (or limited), as on
// the platform.
#pragma once

#include "kit/services/PhotoLibrary.h"

#include <vector>

namespace kit {

class RecordingPhotoLibrary : public PhotoLibrary {
public:
    PhotoAuthorization authorizationStatus() const override { return status; }
    void requestAuthorization(Handler handler) override {
        ++requests;
        pending = std::move(handler);
    }
    void saveImage(const QImage& image, SaveCompletion done) override {
        if (const QString error = refusal(); !error.isEmpty()) {
            done(error);
            return;
        }
        savedImages.push_back(image);
        done(QString());
    }
    void saveImageData(const QByteArray& data, SaveCompletion done) override {
        if (const QString error = refusal(); !error.isEmpty()) {
            done(error);
            return;
        }
        savedData.push_back(data);
        done(QString());
    }

    PhotoAuthorization status = PhotoAuthorization::NotDetermined;
    int requests = 0;
    Handler pending;
    bool failSaves = false;
    std::vector<QImage> savedImages;
    std::vector<QByteArray> savedData;

private:
    QString refusal() const {
        if (status != PhotoAuthorization::Authorized && status != PhotoAuthorization::Limited)
            return QStringLiteral("access to the photo library was refused");
        return failSaves ? QStringLiteral("the save failed") : QString();
    }
};

} // namespace kit
