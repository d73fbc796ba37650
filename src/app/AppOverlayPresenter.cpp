// The application's overlays on the view kit.
#include "app/AppOverlayPresenter.h"

#include "app/ActivityAlertView.h"
#include "app/QZAlertView.h"
#include "app/ShareCustomView.h"
#include "app/VersionAlertView.h"
#include "app/VipExpireView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "util/SlideInCard.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOverlays, "velmora.overlays")

using namespace kit::ui;

namespace {

QRectF above() { return SlideInCard::frameAboveScreen(); }

// Returns false when there is no key window. The callers then skip the slide, and the overlay is
// released when their own pointer goes out of scope.
bool addToKeyWindow(const std::shared_ptr<View>& overlay) {
    Window* window = Window::keyWindow();
    if (!window) {
        qCWarning(lcOverlays) << "no key window: overlay not shown";
        return false;
    }
    window->addOverlay(overlay);
    return true;
}

} // namespace

void AppOverlayPresenter::slideIn(const std::shared_ptr<View>& overlay, double backdropAlpha) {
    SlideInCard::slideIn(overlay, backdropAlpha);
}

void AppOverlayPresenter::presentActivityAlert(const QJsonObject& record,
                                               ViewController* curVc,
                                               std::weak_ptr<ActivityAlertDeleage> delegate) {
    // This pop-up lives in the screen's own view, so without a screen there is nowhere to put it
    // and the record is dropped.
    if (!curVc)
        return;
    auto view = View::make<ActivityAlertView>(above());
    // The view already has its full size above the screen, so the card is laid out for its final
    // size before the slide begins.
    view->setDataDic(record);
    view->setCurVc(curVc);
    view->setDelegate(std::move(delegate));
    curVc->view()->addSubview(view);
    slideIn(view, 0.4);
}

// Here curVc is only passed on to the view; whether the alert shows depends on the key window
// alone.
void AppOverlayPresenter::presentPrivilegeAlert(const QString& imageUrl, const QString& btnUrl,
                                                const QString& vipTime, ViewController* curVc) {
    auto view = View::make<QZAlertView>(above());
    view->setImageUrl(imageUrl);
    view->setBtnUrl(btnUrl);
    view->setVipTime(vipTime);
    view->setCurVc(curVc);
    if (addToKeyWindow(view))
        slideIn(view, 0.4);
}

void AppOverlayPresenter::presentVersionAlert(const QJsonObject& data) {
    auto view = View::make<VersionAlertView>(above());
    view->setDataDic(data);
    if (addToKeyWindow(view))
        slideIn(view, 0.4);
}

void AppOverlayPresenter::presentVipExpire(ViewController* curVc) {
    auto view = View::make<VipExpireView>(above());
    view->setCurVc(curVc);
    if (addToKeyWindow(view))
        slideIn(view, 0.4);
}

// One sheet at a time: a page's script may ask for the sheet in a loop, and each further sheet
// would need its own cancel tap.
void AppOverlayPresenter::presentShareSheet(const QString& pageName) {
    // Both tests are needed: the weak pointer is empty once the sheet is freed, and a sheet that
    // something still holds after its removal has no superview. In either case a new sheet may be
    // shown.
    if (auto shown = m_shareSheet.lock(); shown && shown->superview())
        return;
    auto view = View::make<ShareCustomView>(SlideInCard::frameBelowScreen());
    view->setPageName(pageName);
    if (addToKeyWindow(view)) {
        // Remembered only after the window has taken it, and weakly, so the presenter does not
        // keep a closed sheet alive.
        m_shareSheet = view;
        slideIn(view, 0.5);
    }
}

// The slot owns the presenter, so the reference returned is good only while the slot, or another
// holder, keeps that object. A presenter already in the slot is left as it is.
OverlayPresenter& presenterOf(std::shared_ptr<OverlayPresenter>& slot) {
    if (!slot)
        slot = std::make_shared<AppOverlayPresenter>();
    return *slot;
}
