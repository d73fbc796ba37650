// Photo-library authorisation before a save.
#include "promo/PhotoSaving.h"

#include "kit/core/DispatchQueue.h"
#include "kit/services/PhotoLibrary.h"
#include "util/Tools.h"

namespace PhotoSaving {

void showPermissionAlert() {
    Tools::gotoSetPageWithText(QStringLiteral("请在iPhone的“设置-隐私-照片”中允许样例访问您的照片"),
                               QStringLiteral("无法访问相册"), QStringLiteral("不允许"));
}

// `save` runs before this function returns when access is already granted, but only after the
// user's answer when it must ask, and not at all on refusal. Callers must therefore let it capture
// only what may outlive the call.
void saveWithAuthorization(std::function<void()> save) {
    kit::PhotoLibrary& library = kit::PhotoLibrary::shared();
    switch (library.authorizationStatus()) {
    case kit::PhotoAuthorization::Authorized:
        save();
        return;
    case kit::PhotoAuthorization::NotDetermined:
        library.requestAuthorization([save](kit::PhotoAuthorization answer) {
            // Both outcomes touch the interface, so the answer is carried to the main queue first.
            kit::onMain([save, answer] {
                if (answer == kit::PhotoAuthorization::Restricted ||
                    answer == kit::PhotoAuthorization::Denied)
                    showPermissionAlert();
                else
                    save();
            });
        });
        return;
    default: // restricted, denied, limited
        showPermissionAlert();
        return;
    }
}

} // namespace PhotoSaving
