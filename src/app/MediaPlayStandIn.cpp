// The play screen's stand-in.
#include "app/MediaPlayStandIn.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "model/MediaModel.h"

using namespace kit::ui;

void MediaPlayStandIn::setMediaId(const QString& mediaId) {
    m_mediaId = mediaId;
    refresh();
}

void MediaPlayStandIn::setHistroyModel(std::shared_ptr<model::MediaModel> history) {
    m_history = std::move(history);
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

void MediaPlayStandIn::refresh() {
    if (!isViewLoaded())
        return;
    if (m_label)
        m_label->removeFromSuperview();
    const double w = Screen::mainBounds().width();
    const double top = navBar().frame().bottom();
    auto label = std::make_shared<Label>(QRectF(0, top + w * 9 / 32 - 20, w, 40));
    label->setTextAlignment(Qt::AlignHCenter);
    label->setTextColor(Qt::white);
    label->setFont(Fonts::named("PingFangSC-Medium", 16));
    label->setText(m_localPlayUrl.isEmpty() ? QStringLiteral("vodId %1").arg(m_mediaId)
                                            : m_localMediaName + QStringLiteral(" (本地)"));
    m_label = label;
    view()->addSubview(label);
}
