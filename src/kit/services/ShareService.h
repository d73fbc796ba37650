// The social-share service: hands a message (here: an animated emoticon for WeChat) to a
// platform and reports the outcome. On Linux there is no platform to hand it to, so the local
// implementation answers every share with a failure that says so.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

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

// Result states as the service reports them.
enum class ShareState : int { Success = 1, Fail = 2, Cancel = 3, Unknown = 4 };

class ShareService {
public:
    // `state` is the service's state number; `error` is empty unless an error is reported.
    using Completion = std::function<void(int state, const QString& error)>;

    virtual ~ShareService() = default;
    static ShareService& shared();
    static void install(std::shared_ptr<ShareService> service);

    virtual void share(const ShareMessage& message, Completion completion) = 0;
};

class LocalShareService : public ShareService {
public:
    // Completes at once, on the calling thread.
    void share(const ShareMessage& message, Completion completion) override;
};

} // namespace kit
