// Share texts, the share sheet's buttons and the share toasts.
#include "app/ShareActions.h"

#include "app/VazAvaVud.h"
#include "kit/services/WeChatService.h"
#include "model/UserModel.h"
#include "util/Tools.h"

#include <QGuiApplication>

#include <mutex>

namespace ShareActions {

namespace {
// Supplies the texts of a share and takes a share button's press either to a toast or on to the
// controller. Toasts pass through one replaceable sink kept in function-local statics, which are
// built on first use. These accessors hand out bare references, so a caller takes sinkMutex()
// before touching sink().
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
std::function<void(const QString&)>& sink() {
    static std::function<void(const QString&)> s;
    return s;
}
} // namespace

QString shareDescription() { return QStringLiteral("邀请小伙伴 特权会员月卡等您来拿!"); }

QString placeholderLink() { return QStringLiteral("https://velmora.app/"); }

QString invitationLink() {
    auto user = model::UserModel::current();
    const QString link = user ? user->shareURL() : QString();
    return link.isEmpty() ? placeholderLink() : link;
}

QString displayName() {
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("velmora") : name;
}

void shareFromSheet(unsigned type) {
    if (type != 4 && !kit::WeChatService::shared().isInstalled()) {
        showToast(QStringLiteral("您还未安装微信"));
        return;
    }
    VazAvaVud::defaultObj().shareWithType(type, QString());
}

void showToast(const QString& text) {
    std::function<void(const QString&)> installed;
    {
        // The sink is copied under the lock and called after its release, so a sink that itself
        // calls setToastSink or showToast does not deadlock on this non-recursive mutex.
        std::lock_guard lock(sinkMutex());
        installed = sink();
    }
    if (installed)
        installed(text);
    else
        Tools::showToast(text);
}

void setToastSink(std::function<void(const QString&)> s) {
    std::lock_guard lock(sinkMutex());
    sink() = std::move(s);
}

} // namespace ShareActions
