// VazAvaVud: the share operations every share button ends in. Links and pictures go to the
// WeChat interface (whose response the application delegate reports); GIF files go through the
// social-share service, whose result is shown here.
#include "app/VazAvaVud.h"

#include "app/AppOverlayPresenter.h"
#include "app/OverlayPresenter.h"
#include "app/ShareActions.h"
#include "kit/services/ShareService.h"
#include "kit/services/WeChatService.h"
#include "kit/ui/Resources.h"

#include <QBuffer>
#include <QFile>
#include <QLoggingCategory>

// Turns a share request into a message for one of two services. A web page or a still picture
// becomes a WeChat message whose scene comes from the share type, and nothing is reported here
// after it is sent. A GIF is read from disk and handed to the share service, whose callback turns
// the result into a toast.
Q_LOGGING_CATEGORY(lcShareActions, "velmora.share.actions")

namespace {

kit::WeChatMessage::Scene sceneFor(unsigned type) {
    return type == 2 ? kit::WeChatMessage::Scene::Timeline : kit::WeChatMessage::Scene::Session;
}

// An error text wins over the state: state 1 with the error "timeout" still reads as a failure
// with "timeout" appended. Without an error, states 1 to 4 have fixed texts, and another value
// such as 0 gives an empty string, which the caller takes as no toast.
QString shareResultText(int state, const QString& error) {
    if (!error.isEmpty())
        return QStringLiteral("分享失败,error:%1").arg(error);
    switch (state) {
    case 1:
        return QStringLiteral("分享成功");
    case 2:
        return QStringLiteral("分享失败");
    case 3:
        return QStringLiteral("分享取消");
    case 4:
        return QStringLiteral("Unknown");
    default:
        return {};
    }
}

} // namespace

void VazAvaVud::alertShareCustomViewWithPageName(const QString& pageName) {
    presenterOf(m_overlayPresenter).presentShareSheet(pageName);
}

void VazAvaVud::shareWithType(unsigned type, const QString& /*shareURL*/) {
    kit::WeChatMessage message;
    message.kind = kit::WeChatMessage::Kind::WebPage;
    message.scene = sceneFor(type);
    message.bText = false;
    message.title = ShareActions::displayName();
    message.description = ShareActions::shareDescription();
    message.thumbnail = kit::ui::Resources::image(QStringLiteral("pic_logo_about"));
    message.webpageUrl = ShareActions::invitationLink();
    kit::WeChatService::shared().sendReq(message);
}

// A non-empty path selects the GIF route and the image is then ignored. On that route the type
// goes out unchanged as the platform, not through sceneFor.
void VazAvaVud::shareWithType(unsigned type, const QString& gifPath, const QImage& image) {
    if (!gifPath.isEmpty()) {
        QFile file(gifPath);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcShareActions) << "cannot read the GIF to share:" << file.errorString();
            ShareActions::showToast(QStringLiteral("分享失败,error:%1").arg(file.errorString()));
            return;
        }
        kit::ShareMessage message;
        message.url = ShareActions::invitationLink();
        message.text = ShareActions::shareDescription();
        message.title = ShareActions::displayName();
        message.platform = type;
        message.mediaType = kit::ShareMessage::MediaType::Emoticon;
        message.emoticonData = file.readAll();
        // The callback captures nothing, so it stays valid however late the result arrives.
        kit::ShareService::shared().share(message, [](int state, const QString& error) {
            const QString text = shareResultText(state, error);
            if (!text.isEmpty())
                ShareActions::showToast(text);
        });
        // Ends the GIF route here, so the picture below is not sent as well.
        return;
    }
    QByteArray jpeg;
    // The buffer writes straight into jpeg, so the array holds the encoded bytes once save
    // returns. It must be open for writing before save is called.
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 70);
    kit::WeChatMessage message;
    message.kind = kit::WeChatMessage::Kind::Image;
    message.scene = sceneFor(type);
    message.bText = false;
    message.imageData = jpeg;
    kit::WeChatService::shared().sendReq(message);
}
