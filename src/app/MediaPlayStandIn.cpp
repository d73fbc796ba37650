// The play screen's stand-in.
#include "app/MediaPlayStandIn.h"

#include "app/OrientationControl.h"
#include "app/VazAvaVud.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "model/MediaModel.h"

#include <algorithm>

using namespace kit::ui;

// The setters may be called before the view exists: refresh() then does nothing, and viewDidLoad()
// draws the label from the stored values.
void MediaPlayStandIn::setMediaId(const QString& mediaId) {
    m_mediaId = mediaId;
    refresh();
}

void MediaPlayStandIn::setHistroyModel(std::shared_ptr<model::MediaModel> history) {
    m_history = std::move(history);
    // A history entry also replaces the title id, so of this and setMediaId() the later call wins.
    // A null entry clears the history but keeps the id.
    if (m_history)
        m_mediaId = m_history->vod_id;
    refresh();
}

void MediaPlayStandIn::setLocalPlayUrl(const QString& url) {
    m_localPlayUrl = url;
    refresh();
}

void MediaPlayStandIn::viewDidLoad() {
    MediaPlayScreen::viewDidLoad();
    setQztitle(QStringLiteral("播放"));
    view()->setBackgroundColor(Qt::black);
    refresh();
}

void MediaPlayStandIn::viewWillAppear(bool animated) {
    // The base clears the rotation flag first; every screen that appears after this one clears
    // it again.
    MediaPlayScreen::viewWillAppear(animated);
    // A local file leaves the flag as the base set it, because its mask below allows landscape
    // only.
    if (m_localPlayUrl.isEmpty())
        VazAvaVud::defaultObj().setAllowRotation(true);
}

void MediaPlayStandIn::viewWillTransitionToSize(const QSizeF& size) {
    MediaPlayScreen::viewWillTransitionToSize(size);
    refresh();
}

unsigned MediaPlayStandIn::supportedInterfaceOrientations() const {
    // The local file is tested first, so it overrides orientations chosen elsewhere. Portrait
    // counts as nothing chosen.
    if (!m_localPlayUrl.isEmpty())
        return InterfaceOrientationMask::Landscape;
    // Turning with the device unless orientations were chosen.
    return omSupportOrientations() == OrientationControl::Option::Portrait
               ? InterfaceOrientationMask::AllButUpsideDown
               : MediaPlayScreen::supportedInterfaceOrientations();
}

int MediaPlayStandIn::preferredInterfaceOrientationForPresentation() const {
    return m_localPlayUrl.isEmpty() ? InterfaceOrientation::Portrait
                                    : InterfaceOrientation::LandscapeRight;
}

void MediaPlayStandIn::refresh() {
    if (!isViewLoaded())
        return;
    // The label is rebuilt on every call, so the old one has to go first or the texts would pile
    // up.
    if (m_label)
        m_label->removeFromSuperview();
    const double w = view()->bounds().width();
    const double top = navBar().frame().bottom();
    // The label is centred in a 16:9 area below the bar, cut to the height that is left. A view
    // 800 by 375 with the bar ending at 44 wants 450 but has 331, so the label starts at 44 +
    // 165.5 - 20 = 189.5.
    const double h = std::min(w * 9 / 16, view()->bounds().height() - top);
    auto label = std::make_shared<Label>(QRectF(0, top + h / 2 - 20, w, 40));
    label->setTextAlignment(Qt::AlignHCenter);
    label->setTextColor(Qt::white);
    label->setFont(Fonts::named("PingFangSC-Medium", 16));
    label->setText(m_localPlayUrl.isEmpty() ? QStringLiteral("vodId %1").arg(m_mediaId)
                                            : m_localMediaName + QStringLiteral(" (本地)"));
    m_label = label;
    view()->addSubview(label);
}
