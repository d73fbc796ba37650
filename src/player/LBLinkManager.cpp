// The casting glue: see LBLinkManager.h.
#include "player/LBLinkManager.h"

#include "app/VazAvaVud.h"
#include "kit/cast/UpnpCastSender.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/ProgressHud.h"
#include "util/Tools.h"

#include <cmath>
#include <utility>

namespace {
std::shared_ptr<kit::CastSender>& installedSender() {
    static std::shared_ptr<kit::CastSender> sender;
    return sender;
}
} // namespace

QString LBLinkManager::connectFailedText() {
    return QStringLiteral("投屏时发生错误，请重试");
}

LBLinkManager& LBLinkManager::manager() {
    // Never released: the sender's objects must not be torn down after the event loop is gone.
    static LBLinkManager* instance = new LBLinkManager;
    return *instance;
}

void LBLinkManager::installSender(std::shared_ptr<kit::CastSender> sender) {
    installedSender() = std::move(sender);
    resetForTesting();
}

void LBLinkManager::resetForTesting() {
    LBLinkManager& m = manager();
    if (m.m_connectTimeout)
        m.m_connectTimeout->cancel();
    m.m_connectTimeout.reset();
    // The player refers to the connection: it goes first.
    m.m_player.reset();
    m.m_connection.reset();
    m.m_browser.reset();
    m.m_sender.reset();
    m.m_service.reset();
    m.m_linkServices.clear();
    m.m_progress = {};
    m.m_playerUrl.clear();
    m.m_delegate = nullptr;
    m.m_resume = Resume::None;
    m.dropPending();
    m.m_status = kit::CastStatusUnknown;
    ++m.m_itemGeneration;
}

kit::CastSender& LBLinkManager::sender() {
    if (!m_sender) {
        m_sender = installedSender();
        if (!m_sender)
            m_sender = std::make_shared<kit::UpnpCastSender>();
    }
    return *m_sender;
}

void LBLinkManager::searchLinkBrower() {
    if (!m_browser) {
        m_browser = sender().createBrowser();
        m_browser->setDelegate(this);
    }
    m_browser->startSearch();
}

void LBLinkManager::connectionLBLinkWithService(const kit::CastReceiverPtr& receiver) {
    // The user's choice: a cast of its own, whatever commands were waiting.
    m_resume = Resume::None;
    dropPending();
    connectTo(receiver);
}

void LBLinkManager::connectTo(const kit::CastReceiverPtr& receiver) {
    if (!receiver)
        return;
    if (!m_connection) {
        m_connection = sender().createConnection();
        m_connection->setDelegate(this);
    }
    m_service = receiver;
    m_connection->setReceiver(receiver);
    if (m_connectTimeout)
        m_connectTimeout->cancel();
    // The indicator the device lists put up blocks every touch: a connection that never answers
    // must not leave it there for good.
    m_connectTimeout =
        kit::OneShot::after(kConnectTimeoutMs, kit::mainQueue(), [this] { connectFailed(); });
    m_connection->connect();
}

void LBLinkManager::connectFailed() {
    if (m_connectTimeout)
        m_connectTimeout->cancel();
    m_connectTimeout.reset();
    const bool playOnly = m_pendingPlayOnly;
    const bool commands = dropPending();
    if (std::exchange(m_resume, Resume::None) != Resume::None && m_browser)
        m_browser->stopSearch();
    kit::ui::ProgressHud::dismiss();
    Tools::showToast(connectFailedText());
    if (auto* d = commands ? m_delegate.get() : nullptr) {
        // The bar's button was turned by the tap: it goes back to what the receiver last showed.
        d->linkManagPlayStatus(m_status);
        if (!playOnly)
            d->linkManagerPlayOnError(
                kit::CastError{QStringLiteral("Not connected to a receiver")});
    }
}

bool LBLinkManager::dropPending() {
    m_pendingPlayOnly = true;
    return !std::exchange(m_pending, {}).empty();
}

void LBLinkManager::send(Command command, bool play) {
    if (!m_player)
        return;
    const bool connected = m_connection && m_connection->isConnected();
    // While the user's own choice of receiver connects, nothing else goes to it.
    if (m_resume == Resume::None &&
        (connected || !m_service || !m_connection || m_connectTimeout || !m_player->castLives())) {
        command(*m_player);
        return;
    }
    m_pending.push_back(std::move(command));
    m_pendingPlayOnly = m_pendingPlayOnly && play;
    if (m_resume != Resume::None)
        return; // sent with those already waiting
    // The connection was ended while our cast lives: the player keeps its receiver, which is
    // reached again without a search.
    m_resume = Resume::Connecting;
    connectTo(m_service);
}

void LBLinkManager::begeinLink() {
    if (!m_connection)
        return;
    if (!m_player) {
        m_player = sender().createPlayer();
        m_player->setDelegate(this);
    }
    // Every time: a reused player follows the latest connection.
    m_player->setConnection(m_connection.get());
    castItemForUrl(m_playerUrl);
}

void LBLinkManager::changeLinkPlayUrl(const QString& url) {
    if (!m_player || !m_connection)
        return;
    m_player->stop();
    castItemForUrl(url);
}

void LBLinkManager::castItemForUrl(const QString& url) {
    const std::uint64_t generation = ++m_itemGeneration;
    const QString key = VazAvaVud::defaultObj().nowSecret();
    const QString keyed = url + key;
    Tools::getM3U8WithUrl(keyed, [this, generation, keyed, key](std::optional<QString> text) {
        // A newer item, or a stop, came while this playlist was on its way.
        if (generation != m_itemGeneration || !m_player)
            return;
        kit::CastItem item;
        item.mediaType = 0;
        item.url = Tools::resolveMasterPlaylist(keyed, text, key);
        item.startPosition = 0;
        const QJsonObject headers = Tools::getRefererDic();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            item.headerFields.append({it.key(), it.value().toString()});
        m_player->play(item);
    });
}

void LBLinkManager::pauseLinkPlay() {
    send([](kit::CastPlayer& p) { p.pause(); });
}

void LBLinkManager::startLinkPlay() {
    if (!m_player)
        return;
    const auto resume = [](kit::CastPlayer& p) { p.resume(); };
    const bool connected = m_connection && m_connection->isConnected();
    // A receiver that answers, however slowly, is sent Play (connected again first when the
    // connection was ended while the cast lives).
    if (!m_service || m_resume != Resume::None ||
        (m_player->receiverAnswers() && (connected || m_player->castLives()))) {
        send(resume, true);
        return;
    }
    // A receiver that no longer answers (switched off, say): a command would only fail. It is
    // found again, as one that went and came back.
    if (connected)
        m_connection->disconnect();
    // Connecting stopped the search, so a receiver that went and came back is not known again
    // until a search hears it; the search makes its receivers anew.
    m_pending.push_back(resume);
    m_resume = Resume::Searching;
    if (m_connectTimeout)
        m_connectTimeout->cancel();
    m_connectTimeout =
        kit::OneShot::after(kConnectTimeoutMs, kit::mainQueue(), [this] { connectFailed(); });
    searchLinkBrower();
}

void LBLinkManager::connectIfListed(const std::vector<kit::CastReceiverPtr>& receivers) {
    if (m_resume != Resume::Searching || !m_service)
        return;
    const QString identity = m_service->identity();
    for (const auto& r : receivers) {
        if (r && r->identity() == identity) {
            m_resume = Resume::Connecting;
            connectTo(r);
            return;
        }
    }
}

void LBLinkManager::leave() {
    if (std::exchange(m_resume, Resume::None) != Resume::None && m_connectTimeout) {
        m_connectTimeout->cancel();
        m_connectTimeout.reset();
    }
    dropPending();
    if (m_browser)
        m_browser->stopSearch();
    if (m_connection)
        m_connection->disconnect();
    // The cast goes on without the screen: what the receiver does next is no one's to show.
    if (m_player)
        m_player->setConnection(nullptr);
}

unsigned LBLinkManager::seekSeconds(double fraction, unsigned duration) {
    const double seconds = fraction * double(duration);
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return seconds >= double(UINT_MAX) ? UINT_MAX : unsigned(seconds);
}

void LBLinkManager::seekTo(double fraction) {
    const unsigned seconds = seekSeconds(fraction, m_progress.duration);
    send([seconds](kit::CastPlayer& p) { p.seekTo(seconds); });
}

void LBLinkManager::setVolume(int volume) {
    send([volume](kit::CastPlayer& p) { p.setVolume(volume); });
}

void LBLinkManager::stop() {
    ++m_itemGeneration;
    m_resume = Resume::None;
    dropPending();
    if (m_player)
        m_player->stop();
    if (m_connection)
        m_connection->disconnect();
    if (m_browser)
        m_browser->stopSearch();
}

QString LBLinkManager::parsUrlStr(const QString& url) {
    return Tools::resolveMasterPlaylist(url);
}

void LBLinkManager::castBrowserFound(const std::vector<kit::CastReceiverPtr>& receivers) {
    connectIfListed(receivers);
    if (auto* d = m_delegate.get())
        d->linkManagerSearchServices(receivers);
}

void LBLinkManager::castBrowserError(const kit::CastError& error) {
    Tools::showToast(error.text);
}

void LBLinkManager::castConnected(const kit::CastReceiverPtr& receiver) {
    if (m_connectTimeout)
        m_connectTimeout->cancel();
    m_connectTimeout.reset();
    kit::ui::ProgressHud::dismiss();
    if (m_browser)
        m_browser->stopSearch();
    if (std::exchange(m_resume, Resume::None) != Resume::None && m_player) {
        // The commands that waited for the receiver (a play casts again from where it was when
        // the cast ended meanwhile).
        m_player->setConnection(m_connection.get());
        auto pending = std::exchange(m_pending, {});
        m_pendingPlayOnly = true;
        for (const Command& command : pending)
            command(*m_player);
    } else {
        begeinLink();
    }
    VazAvaVud::defaultObj().setMediaIslinking(true);
    const QString name = receiver ? receiver->displayName() : QString();
    if (auto* d = m_delegate.get())
        d->linkManagerLinkSuccess(name);
}

void LBLinkManager::castDisconnected(const kit::CastReceiverPtr&) {
    VazAvaVud::defaultObj().setMediaIslinking(false);
}

void LBLinkManager::castConnectionError(const kit::CastError&) {
    // The guard and a connection's own time-out end the same attempt at the same moment: the
    // attempt has been reported once the guard is gone.
    if (!m_connectTimeout)
        return;
    connectFailed();
}

void LBLinkManager::castPlayerStatus(unsigned status) {
    m_status = status;
    if (auto* d = m_delegate.get())
        d->linkManagPlayStatus(status);
}

void LBLinkManager::castPlayerProgress(const kit::CastProgress& progress) {
    m_progress = progress;
    if (auto* d = m_delegate.get())
        d->linkManagerPlayProgressInfo(progress);
}

void LBLinkManager::castPlayerError(const kit::CastError& error) {
    if (error.text.isEmpty())
        return;
    if (auto* d = m_delegate.get())
        d->linkManagerPlayOnError(error);
}
