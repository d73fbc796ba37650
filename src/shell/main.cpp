// velmora: the phone-sized window of the application. The command line plays the operating
// system's part: the screen size, the backend, the application root, and deep links or push
// payloads, which go to the running instance through its local socket when there is one.
#include "app/OrientationControl.h"
#include "app/VazAvaVud.h"
#include "kit/core/AllocatorPolicy.h"
#include "kit/core/AppPaths.h"
#include "kit/core/BrowserEngineSetup.h"
#include "kit/core/WebAddress.h"
#include "kit/net/Reachability.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/Window.h"
#include "net/NetConfig.h"
#include "net/QZRequestManager.h"
#include "shell/AppCommandLine.h"
#include "shell/AppDelegate.h"
#include "shell/DisplayLoss.h"
#include "shell/InstanceChannel.h"
#include "shell/InstanceMessageReader.h"
#include "shell/LifeCycleBridge.h"
#include "shell/TerminationSignals.h"
#include "store/QRXDao.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <clocale>
#include <cstdio>
#include <functional>

namespace {

// Hands a URL to the delegate as the platform would: web addresses as a visited web page (a
// universal link), every other scheme as an opened URL.
void deliverUrl(AppDelegate& delegate, const QString& text) {
    const QUrl url(text);
    if (kit::isWebAddress(url))
        delegate.continueUserActivity(url);
    else
        delegate.openURL(url);
}

// Saves the window's picture into a folder, numbered in order, after the screens have settled.
class Screenshots {
public:
    explicit Screenshots(QString folder) : m_folder(std::move(folder)) {
        if (!m_folder.isEmpty())
            QDir().mkpath(m_folder);
    }
    void take(AppDelegate& delegate, const QString& what, int settleMs = 1500) {
        if (m_folder.isEmpty())
            return;
        const QString name = QStringLiteral("%1/%2-%3.png")
                                 .arg(m_folder)
                                 .arg(++m_count, 2, 10, QLatin1Char('0'))
                                 .arg(what);
        QTimer::singleShot(settleMs, [&delegate, name] {
            if (delegate.window() && delegate.window()->renderImage(2).save(name))
                std::printf("velmora: screenshot %s\n", qPrintable(name));
            std::fflush(stdout);
        });
    }

private:
    QString m_folder;
    int m_count = 0;
};

// Turning the device, which the operating system reports on the phone: Ctrl+Left and Ctrl+Right
// turn it into landscape (left, right), Ctrl+Up back upright, Ctrl+Down lays it face up. The window
// follows when the application and the screen on top allow it; a screenshot follows each turn.
class DeviceTurnKeys : public QObject {
public:
    DeviceTurnKeys(AppDelegate& delegate, Screenshots& screenshots)
        : m_delegate(delegate), m_screenshots(screenshots) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (OrientationControl::handleTurnKey(key->key(), int(key->modifiers()))) {
                m_screenshots.take(m_delegate, QStringLiteral("turned"));
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    AppDelegate& m_delegate;
    Screenshots& m_screenshots;
};

// Notices the window's first paint, then the first paint that shows the home tab's content: rows
// or poster cells on screen and every picture in view that loads from an address arrived (for the
// start-up benchmark, which reads both lines).
class FirstFrameWatch : public QObject {
public:
    explicit FirstFrameWatch(QElapsedTimer started) : m_started(started) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            auto* window = dynamic_cast<kit::ui::Window*>(watched);
            QTimer::singleShot(0, [this, window] { check(window); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void check(kit::ui::Window* window) {
        if (m_done)
            return;
        if (!m_seen) {
            m_seen = true;
            report("first frame");
            // A start that never shows content still ends.
            QTimer::singleShot(30'000, [this] {
                m_done = true;
                QCoreApplication::quit();
            });
        }
        if (window && window->view() && contentShown(*window->view())) {
            m_done = true;
            report("home content");
            QCoreApplication::quit();
        }
    }
    void report(const char* what) {
        std::printf("velmora: %s after %lld ms in the process\n", what,
                    static_cast<long long>(m_started.elapsed()));
        std::fflush(stdout);
    }
    // Rows in view, and no picture in view still waiting for its address.
    static bool contentShown(kit::ui::View& root) {
        int rows = 0;
        bool waiting = false;
        const QRectF screen = kit::ui::Screen::mainBounds();
        std::function<void(kit::ui::View&)> walk = [&](kit::ui::View& v) {
            if (v.isHidden() || !v.convertRectTo(v.bounds(), nullptr).intersects(screen))
                return;
            if (dynamic_cast<kit::ui::TableViewCell*>(&v) ||
                dynamic_cast<kit::ui::CollectionViewCell*>(&v))
                ++rows;
            if (auto* image = dynamic_cast<kit::ui::ImageView*>(&v);
                image && image->imageURL().isValid() &&
                kit::ui::ImageCache::shared().cachedImage(image->imageURL()).isNull())
                waiting = true;
            for (const auto& child : v.subviews())
                walk(*child);
        };
        walk(root);
        return rows > 0 && !waiting;
    }

    QElapsedTimer m_started;
    bool m_seen = false;
    bool m_done = false;
};

// Hands the start's message to the running instance of its home: the exit status of this start
// when it ends here (delivered, or refused as too long), -1 when no instance answers.
int handOver(const QString& socketPath, const QJsonObject& message) {
    switch (InstanceChannel::send(socketPath, message)) {
    case InstanceChannel::SendResult::Delivered:
        std::printf("velmora: delivered to the running instance\n");
        return 0;
    case InstanceChannel::SendResult::TooLarge:
        std::fprintf(stderr,
                     "velmora: not delivered: the message for the running instance takes %lld "
                     "bytes, more than the %lld it accepts\n",
                     static_cast<long long>(InstanceChannel::line(message).size()),
                     static_cast<long long>(InstanceMessageReader::kMaxMessage));
        return 2;
    case InstanceChannel::SendResult::NoInstance:
        break;
    }
    return -1;
}

// The termination steps send what the user did last (the position reached, above all) to the
// backend; the program waits for those requests after its loop has ended, this long in all, so
// a backend that is down or does not answer never holds the exit. What did not go out is logged.
constexpr std::int64_t kFinishRecordsMs = 2000;

// Every orderly end (a signal, the window closed, a quit, the display gone) closes the database
// last, which writes its log into the file itself: a copy of qrx.db alone holds what the user did.
void closeDatabase() {
    store::QRXDao::dao().close();
}

int finish(int status) {
    QZRequestManager::manger().finishRecords(kFinishRecordsMs);
    closeDatabase();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer started;
    started.start();
    // Before any thread: the picture cache's frames go back to the system when dropped (what it
    // costs, and who must keep their own large buffers, is in the header).
    kit::applyAllocatorPolicy();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const AppCommandLine line = AppCommandLine::parse(arguments);
    if (line.help || !line.error.isEmpty()) {
        if (!line.error.isEmpty())
            std::fprintf(stderr, "velmora: %s\n", qPrintable(line.error));
        std::fprintf(line.help ? stdout : stderr, "%s", qPrintable(AppCommandLine::usage()));
        return line.help ? 0 : 2;
    }
    line.useHome();

    // What this start carries, for the running instance or for its own launch. Handing it to a
    // running instance needs no display, so it happens before the GUI application exists.
    QJsonObject pushPayload;
    if (!line.pushFile.isEmpty()) {
        QString error;
        pushPayload = readPushPayloadFile(line.pushFile, &error);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "velmora: %s\n", qPrintable(error));
            return 2;
        }
    }
    // A start always asks the instance of its home first: when one answers it takes the link,
    // the payload or, for a plain start, just comes to the front; this start then ends. One home
    // never has two windows (settings, database and downloads are the home's).
    const QString socketPath = InstanceChannel::socketPath(kit::AppPaths::root());
    QJsonObject message;
    if (!line.openUrl.isEmpty())
        message.insert(QStringLiteral("open_url"), line.openUrl);
    if (!pushPayload.isEmpty())
        message.insert(QStringLiteral("push"), pushPayload);
    {
        QCoreApplication sender(argc, argv);
        if (const int status = handOver(socketPath, message); status >= 0)
            return status;
    }
    if (line.deliverOnly) {
        std::fprintf(stderr, "velmora: no running instance at %s\n", qPrintable(socketPath));
        return AppCommandLine::kNoInstance;
    }

    kit::prepareBrowserEngine();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv refuses any other numeric locale
    QApplication::setApplicationName(QStringLiteral("velmora"));

    // Pictures are held at the ratio the window draws at, so that a frame is drawn as it is
    // held; a run that takes screenshots (drawn at the phone's 2) keeps the default.
    if (line.screenshots.isEmpty())
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            kit::ui::ImageCache::setScreenScale(screen->devicePixelRatio());
    if (!line.backend.isEmpty())
        NetConfig::useBackendForThisRun(line.backend);
    // A backend on this machine is reachable with no network interface at all.
    kit::Reachability::shared().setLoopbackServerInUse(line.backendOnLoopback());

    // A logout, a shutdown or Ctrl+C ends the program as closing the window does.
    TerminationSignals termination([] { QCoreApplication::quit(); });
    AppDelegate delegate(line.screen);
    // A display that goes away ends the program with the termination steps, as a signal does.
    DisplayLossWatch displayLoss([&] {
        delegate.applicationWillTerminate();
        closeDatabase();
    });
    Screenshots screenshots(line.screenshots);
    InstanceChannel channel([&](const QJsonObject& received) {
        const QString url = received.value(QStringLiteral("open_url")).toString();
        const QJsonObject push = received.value(QStringLiteral("push")).toObject();
        if (kit::ui::Window* window = delegate.window()) {
            // As a tapped link or icon does: the application comes to the front.
            if (window->isMinimized())
                window->showNormal();
            window->raise();
            window->activateWindow();
        }
        if (!url.isEmpty()) {
            deliverUrl(delegate, url);
            screenshots.take(delegate, QStringLiteral("open-url"));
        }
        if (!push.isEmpty()) {
            delegate.notificationOpened(push); // the user tapped the notification
            screenshots.take(delegate, QStringLiteral("push"));
        }
    });
    switch (channel.listen(socketPath)) {
    case InstanceChannel::ListenResult::Listening:
        break;
    case InstanceChannel::ListenResult::InstanceAnswers:
        // Another start of the same home took the socket meanwhile: it takes the message.
        if (const int status = handOver(socketPath, message); status >= 0)
            return status;
        std::fprintf(stderr, "velmora: another instance holds %s\n", qPrintable(socketPath));
        return 1;
    case InstanceChannel::ListenResult::NotASocket:
        // Without the socket a second window of this home could start beside this one.
        std::fprintf(stderr,
                     "velmora: %s is not a socket; it is left as it is and nothing starts (move "
                     "it away, or name another home)\n",
                     qPrintable(socketPath));
        return 1;
    case InstanceChannel::ListenResult::Failed:
        break; // runs without the channel: later starts cannot reach this one
    }

    QJsonObject launchOptions;
    if (!pushPayload.isEmpty())
        launchOptions.insert(QString::fromLatin1(AppDelegate::kRemoteNotificationKey), pushPayload);

    FirstFrameWatch firstFrame(started);
    LifeCycleBridge lifeCycle(delegate);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                     [&] { delegate.applicationWillTerminate(); });

    // The life cycle is followed from the end of the launch on (its advertising wait runs a
    // nested loop); the first activation comes after it.
    lifeCycle.launch(launchOptions);
    // A signal during the launch's own waits found no running loop to quit.
    if (termination.received()) {
        delegate.applicationWillTerminate();
        return finish(0);
    }
    if (line.benchFirstFrame && delegate.window())
        delegate.window()->installEventFilter(&firstFrame);
    DeviceTurnKeys turnKeys(delegate, screenshots);
    if (delegate.window())
        delegate.window()->installEventFilter(&turnKeys);
    if (!line.openUrl.isEmpty())
        QTimer::singleShot(0, [&] { deliverUrl(delegate, line.openUrl); });
    screenshots.take(delegate, QStringLiteral("start"), 2500);
    return finish(app.exec());
}
