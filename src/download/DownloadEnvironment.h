// What the downloads read of the application controller and reach of the screens: the network
// type and the cellular permission, the play key and referer, the local server host, toasts,
// alerts and the daily window request. The controller installs its own implementation; the
// default reads the persisted settings and logs what it would show.
#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class DownloadEnvironment {
public:
    enum NetType { NotReachable = 0, Undetermined = 1, Cellular = 2, WiFi = 3 };

    virtual ~DownloadEnvironment() = default;

    // Network type as the reachability monitor last reported it ("APPNettype").
    virtual int netType() const;
    // The user allows downloads over cellular data ("allowcellularcachemedia", "1111" = off).
    virtual bool allowCellurCacheMedia() const;
    // True until the first cellular download notice was shown ("isFirstCacheMedia").
    virtual bool isFirstCacheMedia() const;
    virtual void setIsFirstCacheMedia(bool first);
    // Host of the local web server ("127.0.0.1", or "127.0.0.1:PORT").
    virtual QString localSeverPath() const;
    // The play key appended verbatim to media URLs ("nowsceretplay").
    virtual QString nowSecret() const;
    // The play referer sent with every media request; empty until the play-key reply arrived.
    virtual QString playRef() const;

    virtual void showToast(const QString& text);
    // An alert with an optional cancel-style and a default-style button.
    virtual void tipMessage(const QString& message, const QString& title, const QString& sureTitle,
                            const QString& cancelTitle, std::function<void()> sure,
                            std::function<void()> cancel);
    // Presents the Settings screen over the current screen.
    virtual void presentSettings();
    // Shows the daily-pause notice view with `text`.
    virtual void showLimitCacheNotice(const QString& text);
    // POST "/App/Config/cacheTime": `success` gets the whole reply, `failed` a transport error.
    // Both on the main thread.
    virtual void requestLimitCacheTime(std::function<void(const QJsonObject&)> success,
                                       std::function<void()> failed);

    // The installed environment (a default one unless set). Not owned.
    static DownloadEnvironment& current();
    static void setCurrent(DownloadEnvironment* environment);
};
