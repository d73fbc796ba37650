// A casting sender for screen tests: nothing is sent anywhere. The test makes receivers, sends
// the reports (found, connected, status, progress, errors) and reads back what was asked.
#pragma once

#include "kit/cast/CastSender.h"

#include <QStringList>

namespace kit {

class FakeCastReceiver final : public CastReceiver {
public:
    explicit FakeCastReceiver(QString name) : m_name(std::move(name)) {}
    QString displayName() const override { return m_name; }

private:
    QString m_name;
};

class FakeCastBrowser final : public CastBrowser {
public:
    int startCount = 0;
    int stopCount = 0;
    bool searching = false;

    void startSearch() override;
    void stopSearch() override;
    void reportFound(const std::vector<CastReceiverPtr>& receivers);
    void reportError(const QString& text);
};

class FakeCastConnection final : public CastConnection {
public:
    int connectCount = 0;
    int disconnectCount = 0;

    void setReceiver(CastReceiverPtr receiver) override;
    CastReceiverPtr receiver() const override { return m_receiver; }
    void connect() override { ++connectCount; }
    void disconnect() override;
    bool isConnected() const override { return m_connected; }

    // Connected to the receiver last set.
    void reportConnected();
    // Drops the connection as a receiver that went away would.
    void reportDisconnected();
    void reportError(const QString& text);

private:
    CastReceiverPtr m_receiver;
    bool m_connected = false;
};

class FakeCastPlayer final : public CastPlayer {
public:
    CastConnection* connection = nullptr;
    std::vector<CastItem> items; // every item played, in order
    // Every other command in order: "stop", "pause", "resume", "seek 900", "volume 40".
    QStringList commands;
    bool lives = false; // castLives()

    void setConnection(CastConnection* c) override { connection = c; }
    void play(const CastItem& item) override { items.push_back(item); }
    void stop() override { commands << QStringLiteral("stop"); }
    void pause() override { commands << QStringLiteral("pause"); }
    void resume() override { commands << QStringLiteral("resume"); }
    void seekTo(unsigned seconds) override;
    void setVolume(int volume) override;
    bool castLives() const override { return lives; }

    void reportStatus(unsigned status);
    void reportProgress(unsigned currentTime, unsigned duration);
    void reportError(const QString& text);
};

// Keeps a pointer to each object it made (the last of each kind) for the test to drive.
class FakeCastSender final : public CastSender {
public:
    FakeCastBrowser* browser = nullptr;
    FakeCastConnection* connection = nullptr;
    FakeCastPlayer* player = nullptr;

    std::unique_ptr<CastBrowser> createBrowser() override;
    std::unique_ptr<CastConnection> createConnection() override;
    std::unique_ptr<CastPlayer> createPlayer() override;
};

} // namespace kit
