// The desktop's window and focus changes to the delegate's life-cycle events.
#include "shell/LifeCycleBridge.h"

#include "kit/ui/Window.h"
#include "shell/AppDelegate.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

LifeCycleBridge::~LifeCycleBridge() {
    // The QPointer turns null when the window is destroyed first, so the filter is removed only
    // from a live window.
    if (m_window)
        m_window->removeEventFilter(this);
}

bool LifeCycleBridge::launch(const QJsonObject& launchOptions) {
    const bool result = m_delegate.didFinishLaunchingWithOptions(launchOptions);
    // Launched still holds events back: focusChanged and windowChanged return early in this phase,
    // until activateAfterLaunch moves it to Active.
    m_phase = Phase::Launched;
    m_window = m_delegate.window();
    if (m_window) {
        m_window->installEventFilter(this);
        // Show and Hide events from before the filter was installed were missed, so the flag
        // starts from the window's present visibility.
        m_hidden = !m_window->isVisible();
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState state) { applicationStateChanged(state); });
    // The platform activates the application after its launch, whatever the focus: window
    // systems without focus (a virtual display, offscreen) leave it at that.
    QTimer::singleShot(0, this, [this] { activateAfterLaunch(); });
    return result;
}

void LifeCycleBridge::activateAfterLaunch() {
    if (m_phase != Phase::Launched)
        return;
    m_phase = Phase::Active;
    m_delegate.applicationDidBecomeActive();
    windowChanged(); // minimised or hidden during the launch: leave at once
}

bool LifeCycleBridge::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Hide:
            m_hidden = true;
            windowChanged();
            break;
        case QEvent::Show:
            m_hidden = false;
            windowChanged();
            break;
        case QEvent::WindowStateChange:
            windowChanged();
            break;
        case QEvent::WindowActivate:
            focusChanged(true);
            break;
        case QEvent::WindowDeactivate:
            focusChanged(false);
            break;
        default:
            break;
        }
    }
    // The filter only observes: the event goes on to the window as usual.
    return QObject::eventFilter(watched, event);
}

bool LifeCycleBridge::away() const {
    // One reason is enough to be away. A window both minimised and hidden that gets a Show clears
    // m_hidden but is still minimised, so it stays in the background.
    return m_platformAway || m_hidden || (m_window && m_window->isMinimized());
}

void LifeCycleBridge::applicationStateChanged(Qt::ApplicationState state) {
    // ApplicationInactive doesn't count as away; loss of focus arrives through the window's own
    // events instead.
    m_platformAway = state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
    windowChanged();
}

void LifeCycleBridge::focusChanged(bool focused) {
    if (m_phase == Phase::Launching || m_phase == Phase::Launched)
        return; // the first activation follows the launch whatever the focus
    // Focus gained in Background is ignored here. If WindowActivate comes before the window counts
    // as restored, comeBack later sends the foreground and active events together, in order.
    if (focused && m_phase == Phase::Inactive) {
        m_phase = Phase::Active;
        m_delegate.applicationDidBecomeActive();
    } else if (!focused && m_phase == Phase::Active) {
        m_phase = Phase::Inactive;
        m_delegate.applicationWillResignActive();
    }
}

void LifeCycleBridge::windowChanged() {
    if (m_phase == Phase::Launching || m_phase == Phase::Launched)
        return;
    // A repeated report changes nothing: leave returns when already in Background, and a window
    // that isn't away matters only in Background.
    if (away())
        leave();
    else if (m_phase == Phase::Background)
        comeBack();
}

void LifeCycleBridge::leave() {
    if (m_phase == Phase::Background)
        return;
    // From Inactive the resign event has already gone out, so only the background event follows;
    // from Active both are sent.
    if (m_phase == Phase::Active)
        m_delegate.applicationWillResignActive();
    m_phase = Phase::Background;
    m_delegate.applicationDidEnterBackground();
}

void LifeCycleBridge::comeBack() {
    // The phase changes before the delegate is called, so an event raised inside these calls is
    // judged against the new phase.
    m_phase = Phase::Active;
    m_delegate.applicationWillEnterForeground();
    m_delegate.applicationDidBecomeActive();
}
