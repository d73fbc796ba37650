// LifeCycleBridge: runs the launch and then turns what the desktop reports into the delegate's
// life-cycle events, in the platform's order (active → resign active → background, and back
// through foreground to active).
//
// On a desktop the window stands for the application on the phone's screen: minimising or hiding
// the window leaves the application (resign active, then background), restoring it returns
// (foreground, then active). The window losing the focus alone (another window activated) is an
// interruption, as a pulled-down notification centre is on the phone: resign active, and active
// again when the window has the focus back; the application stays in the foreground. Qt's Hidden
// and Suspended application states (platforms that report them) leave as well.
//
// Nothing reaches the delegate during the launch, whose advertising wait runs a nested loop: the
// bridge starts watching once the launch has returned, reads the state then, and queues the first
// activation.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <Qt>

class AppDelegate;

class LifeCycleBridge : public QObject {
public:
    explicit LifeCycleBridge(AppDelegate& delegate) : m_delegate(delegate) {}
    ~LifeCycleBridge() override;

    // didFinishLaunchingWithOptions, then watching the delegate's window and the application
    // state; the first activation follows on the main loop.
    bool launch(const QJsonObject& launchOptions);

    enum class Phase { Launching, Launched, Active, Inactive, Background };
    Phase phase() const { return m_phase; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activateAfterLaunch();
    void applicationStateChanged(Qt::ApplicationState state);
    void focusChanged(bool focused);
    void windowChanged();
    bool away() const;
    void leave();
    void comeBack();

    AppDelegate& m_delegate;
    QPointer<QWidget> m_window;
    Phase m_phase = Phase::Launching;
    bool m_hidden = false;       // the window was hidden (by the program or the window system)
    bool m_platformAway = false; // Qt reported Hidden or Suspended
};
