// The play screen's other actions: the favourite toggle (header, bar and full-screen panel), the
// user card, feedback, sharing, topics, the phone-binding prompt, a screen the player hands over,
// the pause and next-episode messages, and the casting strip.
#include "player/MediaPlaySubViewController.h"

#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHud.h"
#include "model/MediaModel.h"
#include "model/MediaUserModel.h"
#include "net/QZRequestManager.h"
#include "player/MediaPlayerView.h"
#include "promo/ADManager.h"
#include "user/UserInfoCardView.h"
#include "util/Tools.h"
#include "util/UIColor.h"
#include "util/UIView.h"

#include <QJsonArray>

namespace {

// The code is converted through QVariant, so the number 200 and the string "200" both count as
// success. A reply without a code converts to 0 and is treated as a failure.
bool isSuccess(const QJsonObject& reply) {
    return reply.value(QLatin1String("code")).toVariant().toInt() == 200;
}

// Servers may send an id as a number or as a string. A whole number goes through its integer
// value, so 12345678 comes out as plain digits and never in exponent form; 12.5 fails the
// comparison and takes the general path. A missing or null value gives an empty string.
QString textOf(const QJsonValue& value) {
    if (value.isDouble() && value.toDouble() == double(value.toInteger()))
        return QString::number(value.toInteger());
    return value.toVariant().toString();
}

} // namespace

// ---- favourites ----

void MediaPlaySubViewController::mediaPlayHeaderViewCollecBtnClick(kit::ui::Button& button) {
    toggleCollection(button);
}

void MediaPlaySubViewController::MediaPlayControllerViewCollecBtnClick(kit::ui::Button& button) {
    toggleCollection(button);
    // This runs after either direction of the toggle, and also when toggleCollection returned
    // early for want of a title.
    addMediaInfoWithType(QStringLiteral("3"));
}

void MediaPlaySubViewController::mediaPlayerViewVerControlAddCollectionBtnClick(
    kit::ui::Button* button, const std::shared_ptr<model::MediaModel>&) {
    // The title passed in is ignored: the toggle acts on m_model, whichever view sent the tap.
    if (button)
        toggleCollection(*button);
}

// The new state is the opposite of what the tapped button shows, not of the model's is_collect. It
// is written to the screen first, then sent, and the request carries a rollback that writes the
// old state back if the server refuses or cannot be reached.
void MediaPlaySubViewController::toggleCollection(kit::ui::Button& button) {
    if (!m_model || m_model->vod_id.isEmpty())
        return;
    const bool selected = !button.isSelected();
    // The buttons show the change at once; a change the server did not make is put back.
    const auto show = [](MediaPlaySubViewController& self, kit::ui::Button* sender, bool state) {
        // The sender is null when a rollback runs after the tapped button has been destroyed; the
        // model and the remaining views are still corrected.
        if (sender)
            sender->setSelected(state);
        // Written before the panel is refreshed below, because the panel is handed the whole model
        // rather than a state.
        self.m_model->is_collect = state;
        if (self.m_mediaHeaderView)
            self.m_mediaHeaderView->collectBtn().setSelected(state);
        if (self.m_mediaCroView)
            self.m_mediaCroView->setModel(self.m_model);
    };
    show(*this, &button, selected);
    auto weak = weakSelf();
    // Only a weak reference is kept, as the reply can arrive long after the button's view has
    // gone.
    std::weak_ptr<kit::ui::View> sender = button.sharedFromThis();
    const model::MediaModelPtr title = m_model;
    auto rollback = [weak, sender, title, selected, show] {
        auto self = weak.lock();
        // If another title was opened while the request was running, m_model no longer belongs to
        // this request, and putting the state back would mark the wrong title.
        if (!self || self->m_model != title)
            return;
        auto view = sender.lock();
        // A tap on an unselected button gives selected = true, so the rollback shows false;
        // cancelling a favourite works the other way round.
        show(*self, static_cast<kit::ui::Button*>(view.get()), !selected);
    };
    if (selected)
        addCollection(rollback);
    else
        deleCollection(rollback);
}

// The callbacks hold the title itself and not the screen, so a successful reply is recorded on the
// right title even if the user has moved on or closed the screen. The rollback checks for the
// screen on its own.
void MediaPlaySubViewController::addCollection(std::function<void()> rollback) {
    if (!m_model || m_model->vod_id.isEmpty())
        return;
    const model::MediaModelPtr title = m_model;
    QZRequestManager::manger().collectionsAddListWithMediaId(
        title->vod_id,
        [title, rollback](const QJsonObject& reply) {
            if (!isSuccess(reply)) {
                if (rollback)
                    rollback();
                return;
            }
            Tools::showDropAlert(QStringLiteral("收藏成功"));
            const QJsonObject data = reply.value(QLatin1String("data")).toObject();
            // The record's id is kept because deleCollection needs it: without an edit_id it sends
            // no request.
            title->edit_id = textOf(data.value(QLatin1String("collect_id")));
            title->is_collect = true;
            // Done last, so that the application object receives the title with its new id and
            // state already in place.
            VazAvaVud::defaultObj().setCurPlayModel(title);
        },
        [rollback](const kit::HttpError&) {
            if (rollback)
                rollback();
        });
}

void MediaPlaySubViewController::deleCollection(std::function<void()> rollback) {
    if (!m_model)
        return;
    const model::MediaModelPtr title = m_model;
    if (title->edit_id.isEmpty()) {
        // No server record to remove: nothing is sent and the title stays a favourite.
        if (rollback)
            rollback();
        return;
    }
    // The call takes a list of record ids, so the single edit_id is wrapped in an array. It is the
    // id of the favourite record, not the vod_id that addCollection sends.
    QZRequestManager::manger().collectionsDeleListWithMediaIds(
        QJsonArray{title->edit_id},
        [title, rollback](const QJsonObject& reply) {
            if (!isSuccess(reply)) {
                if (rollback)
                    rollback();
                return;
            }
            Tools::showDropAlert(QStringLiteral("已取消收藏"));
            title->is_collect = false;
            VazAvaVud::defaultObj().setCurPlayModel(title);
        },
        [rollback](const kit::HttpError&) {
            if (rollback)
                rollback();
        });
}

// ---- the user card ----

void MediaPlaySubViewController::mediaPlayHeaderViewUploderInfoBtnClick() {
    // The uploader's card is requested with type "2", a commenter's card below with type "1".
    addCardViewWithUserId(m_uploadUserId, QStringLiteral("2"));
}

void MediaPlaySubViewController::commentCellDidSelectWithUserId(const QString& userId) {
    addCardViewWithUserId(userId, QStringLiteral("1"));
}

void MediaPlaySubViewController::addCardViewWithUserId(const QString& userId,
                                                       const QString& userType) {
    // At most one card is kept: an earlier one leaves the view before its pointer is replaced,
    // otherwise it would stay underneath the new card.
    if (m_infoCard)
        m_infoCard->removeFromSuperview();
    const Geometry g = geometry();
    m_infoCard = std::make_shared<UserInfoCardView>(QRectF(0, 0, g.W, g.H));
    m_infoCard->setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.55));
    // The user has to be set before requestProfile below, which takes no id of its own.
    m_infoCard->setUser(userId, userType);
    view()->addSubview(m_infoCard);
    // The card asks for the profile itself: a profile fills it, a failure shows its failure
    // state, another code changes nothing.
    m_infoCard->requestProfile();
}

// ---- feedback, sharing, topics ----

void MediaPlaySubViewController::mediaPlayHeaderViewFeedBackClick() {
    auto form = ScreenFactory::make(QStringLiteral("PlayFeedBackViewController"));
    if (!form)
        return;
    form->setHidesBottomBarWhenPushed(true);
    form->setRoutedValue(QStringLiteral("mediaid"), m_mediaId);
    // The address is read from the player while the form is being prepared; without a player the
    // form gets an empty one.
    form->setRoutedValue(QStringLiteral("playUrl"),
                         m_playView ? m_playView->play_url() : QString());
    pauseTimerOrPlay();
    if (kit::ui::NavigationController* nav = navigationController())
        nav->pushViewController(form, true);
}

void MediaPlaySubViewController::mediaPlayHeaderViewShareBtnClick() {
    VazAvaVud::defaultObj().alertShareCustomViewWithPageName(QStringLiteral("playdetail"));
}

void MediaPlaySubViewController::MediaPlayControllerViewShareBtnClick() {
    // Editing ends first, so the keyboard does not stay up over the share view.
    kit::ui::Keyboard::endEditing();
    VazAvaVud::defaultObj().alertShareCustomViewWithPageName(QStringLiteral("playdetail"));
}

void MediaPlaySubViewController::mediaPlayHeaderViewSpecailViewClick(const QJsonObject&) {
    // The header opens the topic itself.
    pauseTimerOrPlay();
}

// ---- phone binding ----

void MediaPlaySubViewController::checkUserTel() {
    // The prompt can outlive the screen, so both answers hold a weak reference and check it before
    // touching the player.
    auto weak = weakSelf();
    Tools::tipMessage(
        QStringLiteral("绑定手机号即可观看，去绑定？"), QStringLiteral("温馨提示"),
        QStringLiteral("去绑定"), QStringLiteral("不用了"),
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            if (self->m_playView)
                self->m_playView->pasueMedia();
            self->pauseTimerOrPlay();
            auto screen = ScreenFactory::make(QStringLiteral("BindChangeTelDViewController"));
            // The push goes through the controller the application reports as current, not through
            // this screen's own navigation controller.
            kit::ui::ViewController* top = VazAvaVud::defaultObj().getCurrentVC();
            if (screen && top && top->navigationController())
                top->navigationController()->pushViewController(screen, true);
        },
        [weak] {
            // Declining clears the progress display even when the screen is already gone, then
            // leaves the play screen if it still exists.
            kit::ui::ProgressHud::dismiss();
            if (auto self = weak.lock())
                self->goBack();
        });
}

// ---- the player's other messages ----

void MediaPlaySubViewController::mediaPlayerViewPresentVc(kit::ui::ViewController* screen) {
    kit::ui::NavigationController* nav = navigationController();
    // Both are checked before anything changes, so a request that cannot be carried out leaves
    // playback as it was.
    if (!screen || !nav)
        return;
    screen->setTitle(QStringLiteral("playMedia"));
    pauseTimerOrPlay();
    // shared_from_this needs a screen that a shared_ptr already owns; one created on the stack or
    // held by a raw pointer would throw here.
    nav->pushViewController(screen->shared_from_this(), true);
}

void MediaPlaySubViewController::mediaPlayPaused() {
    // This only reveals the view that insertCenterAdView built earlier; if none was built,
    // showCenterAdVew returns without effect.
    if (VazAvaVud::defaultObj().hasCenterAd())
        showCenterAdVew(true);
}

void MediaPlaySubViewController::sendPlayConutine() {
    if (VazAvaVud::defaultObj().hasCenterAd())
        showCenterAdVew(false);
}

void MediaPlaySubViewController::willPlayNextMedia() {
    insertAdView();
}

// ---- the casting strip ----

void MediaPlaySubViewController::addBottomAdView() {
    // A strip that is already up blocks a second one, so connecting to another receiver does not
    // stack strips. The pointer is cleared only by the close button's handler among the methods
    // here.
    if (isOffline() || m_adBottomView || !m_contentView)
        return;
    const QJsonObject record = ADManager::manager().mediaPlayBottomAdDic();
    if (record.isEmpty())
        return;
    const Geometry g = geometry();
    const double h = m_contentView->frame().height();
    // The strip starts one full g.H above its place and slides down to y = 0. With g.H = 800 and h
    // = 500 it covers -800 to -300 at first, entirely above the content view.
    m_adBottomView = std::make_shared<MediaLinkHorAdBottomView>(QRectF(0, -g.H, g.W, h));
    auto self = weakSelf().lock();
    m_adBottomView->setDelegate(std::static_pointer_cast<MediaLinkHorAdBottomDelegate>(self));
    m_adBottomView->setDataDic(record);
    m_contentView->addSubview(m_adBottomView);
    // The animation block holds the strip weakly, so it does not keep alive a strip that was
    // closed in the meantime.
    std::weak_ptr<MediaLinkHorAdBottomView> strip = m_adBottomView;
    const double w = g.W;
    kit::ui::Animator::animate(0.3, [strip, w, h] {
        if (auto s = strip.lock())
            s->setFrame(QRectF(0, 0, w, h));
    });
}

void MediaPlaySubViewController::mediaLinkHorAdBottomCloseBtnClick() {
    if (m_adBottomView)
        UIView::removeSelf(*m_adBottomView);
    // Clearing the pointer is what lets addBottomAdView build a new strip at the next connection.
    m_adBottomView.reset();
}
