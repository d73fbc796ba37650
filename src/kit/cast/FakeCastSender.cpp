// The scripted casting sender.
#include "kit/cast/FakeCastSender.h"

namespace kit {

// The operations record what was asked in counters, flags and a command list, and the report
// methods call the delegate at once if one is set. The only operation that causes a report by
// itself is dropping a live connection; one comes up only through reportConnected().
void FakeCastBrowser::startSearch() {
    ++startCount;
    searching = true;
}

void FakeCastBrowser::stopSearch() {
    ++stopCount;
    searching = false;
}

void FakeCastBrowser::reportFound(const std::vector<CastReceiverPtr>& receivers) {
    if (delegate())
        delegate()->castBrowserFound(receivers);
}

void FakeCastBrowser::reportError(const QString& text) {
    if (delegate())
        delegate()->castBrowserError(CastError{text});
}

void FakeCastConnection::setReceiver(CastReceiverPtr receiver) {
    // Disconnects while m_receiver is still the old one, so castDisconnected names the receiver
    // that was lost. Setting the same pointer again keeps the connection.
    if (receiver != m_receiver && m_connected)
        disconnect();
    m_receiver = std::move(receiver);
}

void FakeCastConnection::disconnect() {
    ++disconnectCount;
    // The call is counted even with no connection up, but then nothing is reported.
    if (m_connected)
        reportDisconnected();
}

void FakeCastConnection::reportConnected() {
    m_connected = true;
    if (delegate())
        delegate()->castConnected(m_receiver);
}

void FakeCastConnection::reportDisconnected() {
    // Cleared before the delegate hears of it, so a disconnect() made from inside the report does
    // not report again.
    m_connected = false;
    if (delegate())
        delegate()->castDisconnected(m_receiver);
}

void FakeCastConnection::reportError(const QString& text) {
    if (delegate())
        delegate()->castConnectionError(CastError{text});
}

void FakeCastPlayer::seekTo(unsigned seconds) {
    commands << QStringLiteral("seek %1").arg(seconds);
}

void FakeCastPlayer::setVolume(int volume) {
    commands << QStringLiteral("volume %1").arg(volume);
}

void FakeCastPlayer::reportStatus(unsigned status) {
    if (delegate())
        delegate()->castPlayerStatus(status);
}

void FakeCastPlayer::reportProgress(unsigned currentTime, unsigned duration) {
    if (delegate())
        delegate()->castPlayerProgress(CastProgress{currentTime, duration});
}

void FakeCastPlayer::reportError(const QString& text) {
    if (delegate())
        delegate()->castPlayerError(CastError{text});
}

std::unique_ptr<CastBrowser> FakeCastSender::createBrowser() {
    auto b = std::make_unique<FakeCastBrowser>();
    // Not owned: it dangles once the caller destroys the browser, and the next createBrowser()
    // replaces it.
    browser = b.get();
    return b;
}

std::unique_ptr<CastConnection> FakeCastSender::createConnection() {
    auto c = std::make_unique<FakeCastConnection>();
    connection = c.get();
    return c;
}

std::unique_ptr<CastPlayer> FakeCastSender::createPlayer() {
    auto p = std::make_unique<FakeCastPlayer>();
    player = p.get();
    return p;
}

} // namespace kit
