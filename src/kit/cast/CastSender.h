// The screen-casting sender, as three small objects by role: a browser that finds receivers, a
// connection to one receiver, and a player on the receiver. Implementations: the UPnP/DLNA
// sender (UpnpCastSender.h) and the scripted fakes (FakeCastSender.h).
//
// Threads: every operation is called on the main thread and every report arrives there.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <vector>

namespace kit {

// A receiver as the sender found it; opaque except for its name.
class CastReceiver {
public:
    virtual ~CastReceiver();
    // Plain text, at most 64 characters.
    virtual QString displayName() const = 0;
    // The device itself, the same in every search that finds it (each search makes its receivers
    // anew); the name unless the sender knows better.
    virtual QString identity() const { return displayName(); }
};
using CastReceiverPtr = std::shared_ptr<CastReceiver>;

// An error report. `text` is never empty.
struct CastError {
    QString text;
};

// What the receiver plays.
struct CastItem {
    int mediaType = 0; // 0: video
    QString url;
    unsigned startPosition = 0; // whole seconds
    // Sent with every request for the media (the referer, say); the receiver never sees them.
    QList<QPair<QString, QString>> headerFields;
};

// Status values the player reports.
enum CastStatus : unsigned {
    CastStatusUnknown = 0,
    CastStatusLoading = 1,
    CastStatusPlaying = 2,
    CastStatusPaused = 3,
    CastStatusStopped = 4,
    CastStatusEnded = 5,
};

struct CastProgress {
    unsigned currentTime = 0; // whole seconds
    unsigned duration = 0;
};

class CastBrowserDelegate {
public:
    virtual ~CastBrowserDelegate();
    // The whole list found so far; each report replaces the previous one.
    virtual void castBrowserFound(const std::vector<CastReceiverPtr>& receivers);
    virtual void castBrowserError(const CastError& error);
};

class CastBrowser {
public:
    virtual ~CastBrowser();
    // Not owned; may be null.
    void setDelegate(CastBrowserDelegate* delegate) { m_delegate = delegate; }
    CastBrowserDelegate* delegate() const { return m_delegate; }
    virtual void startSearch() = 0;
    virtual void stopSearch() = 0;

private:
    CastBrowserDelegate* m_delegate = nullptr;
};

class CastConnectionDelegate {
public:
    virtual ~CastConnectionDelegate();
    virtual void castConnected(const CastReceiverPtr& receiver);
    virtual void castDisconnected(const CastReceiverPtr& receiver);
    virtual void castConnectionError(const CastError& error);
};

class CastConnection {
public:
    virtual ~CastConnection();
    void setDelegate(CastConnectionDelegate* delegate) { m_delegate = delegate; }
    CastConnectionDelegate* delegate() const { return m_delegate; }
    // The receiver the next connect() reaches. Setting another one disconnects first.
    virtual void setReceiver(CastReceiverPtr receiver) = 0;
    virtual CastReceiverPtr receiver() const = 0;
    virtual void connect() = 0;
    // Reports disconnected when a connection was up.
    virtual void disconnect() = 0;
    virtual bool isConnected() const = 0;

private:
    CastConnectionDelegate* m_delegate = nullptr;
};

class CastPlayerDelegate {
public:
    virtual ~CastPlayerDelegate();
    // Sent when the status changes.
    virtual void castPlayerStatus(unsigned status);
    virtual void castPlayerProgress(const CastProgress& progress);
    virtual void castPlayerError(const CastError& error);
};

class CastPlayer {
public:
    virtual ~CastPlayer();
    void setDelegate(CastPlayerDelegate* delegate) { m_delegate = delegate; }
    CastPlayerDelegate* delegate() const { return m_delegate; }
    // Not owned; the connection must outlive the attachment (attach another or null first).
    virtual void setConnection(CastConnection* connection) = 0;
    virtual void play(const CastItem& item) = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void seekTo(unsigned seconds) = 0;
    virtual void setVolume(int volume) = 0;
    // False while the receiver of the cast does not answer (switched off, say): a command would
    // only fail, and the receiver has to be found again first.
    virtual bool receiverAnswers() const { return true; }
    // Whether a cast of ours lives on the receiver (it holds our item, whether a connection is up
    // or not): a command for it may connect to that receiver again and be sent.
    virtual bool castLives() const { return false; }

private:
    CastPlayerDelegate* m_delegate = nullptr;
};

// Makes the three objects of one implementation; the program installs one at start.
class CastSender {
public:
    virtual ~CastSender();
    virtual std::unique_ptr<CastBrowser> createBrowser() = 0;
    virtual std::unique_ptr<CastConnection> createConnection() = 0;
    virtual std::unique_ptr<CastPlayer> createPlayer() = 0;
};

} // namespace kit
