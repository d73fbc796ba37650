// What the downloads read of the application controller and reach of the screens: the network
// type and the cellular permission, the play key and referer, the local server host, toasts,
// alerts and the daily window request. Every operation is pure: the program's implementation
// (the controller's) cannot leave one out and still build. Until one is installed,
// StoredDownloadEnvironment serves: it reads the persisted settings and logs what it would show.
#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class DownloadEnvironment {
public:
    enum NetType { NotReachable = 0, Undetermined = 1, Cellular = 2, WiFi = 3 };

    virtual ~DownloadEnvironment() = default;

    // Network type as the reachability monitor last reported it ("APPNettype").
    virtual int netType() const = 0;
    // The user allows downloads over cellular data ("allowcellularcachemedia", "1111" = off).
    virtual bool allowCellurCacheMedia() const = 0;
    // True until the first cellular download notice was shown ("isFirstCacheMedia").
    virtual bool isFirstCacheMedia() const = 0;
    virtual void setIsFirstCacheMedia(bool first) = 0;
    // Host of the local web server ("127.0.0.1", or "127.0.0.1:PORT").
    virtual QString localSeverPath() const = 0;
    // The play key appended verbatim to media URLs ("nowsceretplay").
    virtual QString nowSecret() const = 0;
    // The play referer sent with every media request; empty until the play-key reply arrived.
    virtual QString playRef() const = 0;

    virtual void showToast(const QString& text) = 0;
    // An alert with an optional cancel-style and a default-style button.
    virtual void tipMessage(const QString& message, const QString& title, const QString& sureTitle,
                            const QString& cancelTitle, std::function<void()> sure,
                            std::function<void()> cancel) = 0;
    // Presents the Settings screen over the current screen.
    virtual void presentSettings() = 0;
    // Shows the daily-pause notice view with `text`.
    virtual void showLimitCacheNotice(const QString& text) = 0;
    // POST "/App/Config/cacheTime": `success` gets the whole reply, `failed` a transport error.
    // Both on the main thread.
    virtual void requestLimitCacheTime(std::function<void(const QJsonObject&)> success,
                                       std::function<void()> failed) = 0;

    // The installed environment (a StoredDownloadEnvironment unless set). Not owned.
    static DownloadEnvironment& current();
    static void setCurrent(DownloadEnvironment* environment);
};

// The environment of a process without the controller (tools, benchmarks): the persisted
// settings, no referer, the log for toasts and notices; alerts are answered with their
// cancel-style button and the window request fails.
class StoredDownloadEnvironment : public DownloadEnvironment {
public:
    int netType() const override;
    bool allowCellurCacheMedia() const override;
    bool isFirstCacheMedia() const override;
    void setIsFirstCacheMedia(bool first) override;
    QString localSeverPath() const override;
    QString nowSecret() const override;
    QString playRef() const override;
    void showToast(const QString& text) override;
    void tipMessage(const QString& message, const QString& title, const QString& sureTitle,
                    const QString& cancelTitle, std::function<void()> sure,
                    std::function<void()> cancel) override;
    void presentSettings() override;
    void showLimitCacheNotice(const QString& text) override;
    void requestLimitCacheTime(std::function<void(const QJsonObject&)> success,
                               std::function<void()> failed) override;
};
