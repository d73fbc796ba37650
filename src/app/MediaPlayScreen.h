// MediaPlayScreen: what the play-screen entries set on the play screen, as the interface the
// play screen implements. The entries find an earlier play screen on a stack by this type.
#pragma once

#include "app/QRXBaseViewController.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace model {
class MediaModel;
}

class MediaPlayScreen : public QRXBaseViewController {
public:
    QString className() const override { return QStringLiteral("MediaPlaySubViewController"); }
    // Setting the title id starts the screen's first requests.
    virtual void setMediaId(const QString& mediaId) = 0;
    virtual QString mediaId() const = 0;
    virtual void setPid(const QString& pid) = 0;
    virtual void setHistroyModel(std::shared_ptr<model::MediaModel> history) = 0;
    virtual void setLastPlayProgress(std::uint64_t seconds) = 0;
    virtual void setLocalPlayUrl(const QString& url) = 0;
    virtual void setLocalMediaName(const QString& name) = 0;
    // Leaves full screen at once and turns the window upright, for a screen about to be covered
    // by one that opens upright; nothing when it is not in full screen.
    virtual void leaveFullScreen() {}

    bool setRoutedValue(const QString& field, const QJsonValue& value) override {
        if (field == QLatin1String("mediaId") && (value.isString() || value.isDouble())) {
            setMediaId(value.isString() ? value.toString() : QString::number(value.toInteger()));
            return true;
        }
        return QRXBaseViewController::setRoutedValue(field, value);
    }
};
