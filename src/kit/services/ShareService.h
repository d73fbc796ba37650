// The social-share service: hands a message (here: an animated emoticon for WeChat) to a
// platform and reports the outcome. On Linux there is no platform to hand it to, so the local
// implementation answers every share with a failure that says so.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace kit {

struct ShareMessage {
    enum class MediaType { Emoticon };
    QString url;
    QString text;
    QString title;
    unsigned platform = 0; // 1 WeChat chat, 2 WeChat moments
    MediaType mediaType = MediaType::Emoticon;
    QByteArray emoticonData;
};

// What the service is set up with at launch: the service's own application key, the WeChat
// application id and secret it shares through, and production or test servers.
struct ShareSetup {
    QString appKey;
    QString weChatAppId;
    QString weChatAppSecret;
    bool production = true;
};

// Result states as the service reports them.
enum class ShareState : int { Success = 1, Fail = 2, Cancel = 3, Unknown = 4 };

class ShareService {
public:
    // `state` is the service's state number; `error` is empty unless an error is reported.
    using Completion = std::function<void(int state, const QString& error)>;

    virtual ~ShareService() = default;
    static ShareService& shared();
    static void install(std::shared_ptr<ShareService> service);

    // Once at launch, before the first share.
    virtual void setup(const ShareSetup& setup) = 0;
    virtual void share(const ShareMessage& message, Completion completion) = 0;
};

class LocalShareService : public ShareService {
public:
    // Keeps the set-up; the secret is never logged.
    void setup(const ShareSetup& setup) override;
    ShareSetup currentSetup() const;
    // Completes at once, on the calling thread.
    void share(const ShareMessage& message, Completion completion) override;

private:
    mutable std::mutex m_mutex;
    ShareSetup m_setup;
};

} // namespace kit
