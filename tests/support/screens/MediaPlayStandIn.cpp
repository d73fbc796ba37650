// The play screen's stand-in.
#include "support/screens/MediaPlayStandIn.h"

#include "app/OrientationControl.h"
#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"
#include "download/MediaCacheManager.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "model/MediaModel.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/UIColor.h"

#include <QJsonArray>
#include <algorithm>

using namespace kit::ui;

// Before the view loads, refresh() returns at once and the id is only stored; viewDidLoad() then
// draws the latest one.
void MediaPlayStandIn::setMediaId(const QString& mediaId) {
    m_mediaId = mediaId;
    refresh();
}

// A history entry also supplies the media id, replacing one set earlier. A null entry clears the
// history but keeps the id.
void MediaPlayStandIn::setHistroyModel(std::shared_ptr<model::MediaModel> history) {
    m_history = std::move(history);
    if (m_history)
        m_mediaId = m_history->vod_id;
    refresh();
}

// A non-empty address turns this into the screen of a local title: landscape only, with the local
// name as its label. The download buttons are decided in viewDidLoad(), so the address has to be
// set before then to leave them out.
void MediaPlayStandIn::setLocalPlayUrl(const QString& url) {
    m_localPlayUrl = url;
    refresh();
}

void MediaPlayStandIn::viewDidLoad() {
    MediaPlayScreen::viewDidLoad();
    setQztitle(QStringLiteral("播放"));
    view()->setBackgroundColor(Qt::black);
    if (m_localPlayUrl.isEmpty()) {
        rightBtn().setFrame(
            QRectF(Screen::mainBounds().width() - 83, rightBtn().frame().y(), 70, 44));
        rightBtn().setTitle(QStringLiteral("缓存列表"));
        rightBtn().setHidden(false);
        const double w = Screen::mainBounds().width();
        // Centred, 20 below a 16:9 area that starts under the bar. At a width of 400 that area is
        // 225 high and the button runs from x 140 to 260.
        m_downloadBtn = std::make_shared<Button>(
            QRectF(w / 2 - 60, navBar().frame().bottom() + w * 9 / 16 + 20, 120, 36));
        m_downloadBtn->setTitle(QStringLiteral("下载剧集"));
        m_downloadBtn->setTitleColor(UIColor::hexString("ffad43"));
        m_downloadBtn->setBorderColor(UIColor::hexString("ffad43"));
        m_downloadBtn->setBorderWidth(1);
        m_downloadBtn->setCornerRadius(18);
        m_downloadBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { showEpisodes(); });
        view()->addSubview(m_downloadBtn);
    }
    refresh();
}

void MediaPlayStandIn::rightBtnClick(Button&) {
    auto home = ScreenFactory::make(QStringLiteral("MyCacheMediaHomeViewController"));
    // Nothing opens when the factory gives no screen for the name or when this screen is not
    // inside a navigation controller.
    if (!home || !navigationController())
        return;
    home->setHidesBottomBarWhenPushed(true);
    navigationController()->pushViewController(home, true);
}

void MediaPlayStandIn::showEpisodes() {
    // The episode list is placed under the download button, which a local title does not have, and
    // the request needs an id.
    if (m_mediaId.isEmpty() || !m_downloadBtn)
        return;
    // The reply may arrive after the screen is gone. The weak pointer lets the callback notice
    // that and return; a strong one would keep the screen alive until the reply came.
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getPlayDataWithMeidaId(
        m_mediaId,
        [weak](const QJsonObject& reply) {
            auto self = std::static_pointer_cast<MediaPlayStandIn>(weak.lock());
            if (!self)
                return;
            if (!model::ReplyValue::isSuccess(reply)) {
                qWarning("play stand-in: the play data reply has code %lld",
                         static_cast<long long>(model::ReplyValue::code(reply)));
                return;
            }
            // The title is the first entry of the reply's list.
            const QJsonArray list = reply.value(QStringLiteral("data"))
                                        .toObject()
                                        .value(QStringLiteral("list"))
                                        .toArray();
            if (list.isEmpty())
                return;
            auto media = model::MediaModel::playModelWithDic(list.first().toObject());
            if (!media)
                return;
            // The old buttons go only once a usable title was read, so a failed or empty reply
            // leaves the earlier list on screen. They must leave the view before clear() drops the
            // pointers needed to remove them.
            for (auto& b : self->m_episodeButtons)
                b->removeFromSuperview();
            self->m_episodeButtons.clear();
            const double w = Screen::mainBounds().width();
            const double top = self->m_downloadBtn->frame().bottom() + 16;
            int i = 0;
            for (const auto& episode : media->play_urls) {
                // A skipped episode does not advance `i`, so the grid has no gaps.
                if (!episode || episode->downUrl.isEmpty())
                    continue;
                // Four to a row. At a width of 430 a column takes 100 and its button 92, leaving a
                // gap of 8; `i` = 5 is column 1 of row 1, so x is 115 and y is 44 below the first
                // row.
                auto button = std::make_shared<Button>(QRectF(
                    15 + (i % 4) * ((w - 30) / 4), top + (i / 4) * 44, (w - 30) / 4 - 8, 36));
                button->setTitle(episode->title.simplified());
                button->setTitle(QStringLiteral("已加入"), Selected);
                button->setTitleColor(Qt::white);
                button->setBackgroundColor(UIColor::hexString("333333"));
                button->setCornerRadius(4);
                // The handler runs at some later tap, when this reply's objects may be released,
                // so it captures its own copies of the strings.
                const QString downUrl = episode->downUrl;
                const QString name = episode->title.simplified();
                const QString title = media->vod_name;
                const QString id = media->vod_id;
                button->addTarget(ControlEvent::TouchUpInside, [downUrl, name, title,
                                                                id](Control& sender) {
                    // The selected state doubles as the mark for an episode already queued: a
                    // second tap on the same button adds no second task.
                    if (sender.isSelected())
                        return;
                    sender.setSelected(true);
                    MediaCacheManager::manager().addCacheTaskWithDownUrl(downUrl, name, title, id);
                });
                self->view()->addSubview(button);
                self->m_episodeButtons.push_back(button);
                // Counted after the button is added, so the list ends at twelve shown episodes,
                // three full rows.
                if (++i == 12)
                    break;
            }
        },
        [](const kit::HttpError&) { qWarning("play stand-in: the play data request failed"); });
}

void MediaPlayStandIn::viewWillAppear(bool animated) {
    // The base clears the rotation flag first; every screen that appears after this one clears
    // it again.
    MediaPlayScreen::viewWillAppear(animated);
    // A local title leaves the flag as the base set it, since it offers landscape only.
    if (m_localPlayUrl.isEmpty())
        VazAvaVud::defaultObj().setAllowRotation(true);
}

void MediaPlayStandIn::viewWillTransitionToSize(const QSizeF& size) {
    MediaPlayScreen::viewWillTransitionToSize(size);
    // The label's frame is computed from the view's bounds, so the label is built again once the
    // base has handled the change.
    refresh();
}

// A local address outweighs any chosen orientation. Otherwise Portrait is taken as no choice made,
// and any other option is left to the base.
unsigned MediaPlayStandIn::supportedInterfaceOrientations() const {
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
    if (m_label)
        m_label->removeFromSuperview();
    const double w = view()->bounds().width();
    const double top = navBar().frame().bottom();
    // The 16:9 height is capped by the room under the bar, which matters in landscape. For a view
    // of 800 by 400 with the bar ending at 64, min(450, 336) gives 336, and the label's top is 64
    // + 168 - 20 = 212.
    const double h = std::min(w * 9 / 16, view()->bounds().height() - top);
    auto label = std::make_shared<Label>(QRectF(0, top + h / 2 - 20, w, 40));
    label->setTextAlignment(Qt::AlignHCenter);
    label->setTextColor(Qt::white);
    label->setFont(Fonts::named("PingFangSC-Medium", 16));
    label->setText(m_localPlayUrl.isEmpty() ? QStringLiteral("vodId %1").arg(m_mediaId)
                                            : m_localMediaName + QStringLiteral(" (本地)"));
    // Kept so that the next refresh() can remove this label; without it the texts would pile up on
    // each other.
    m_label = label;
    view()->addSubview(label);
}
