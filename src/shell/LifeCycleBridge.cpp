// Qt application states to the delegate's life-cycle events.
#include "shell/LifeCycleBridge.h"

#include "shell/AppDelegate.h"

void LifeCycleBridge::stateChanged(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        if (m_phase == Phase::Active)
            return;
        if (m_phase == Phase::Background)
            m_delegate.applicationWillEnterForeground();
        m_phase = Phase::Active;
        m_delegate.applicationDidBecomeActive();
        break;
    case Qt::ApplicationInactive:
        if (m_phase == Phase::Active) {
            m_phase = Phase::Inactive;
            m_delegate.applicationWillResignActive();
        }
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        if (m_phase == Phase::Active)
            m_delegate.applicationWillResignActive();
        if (m_phase == Phase::Active || m_phase == Phase::Inactive) {
            m_phase = Phase::Background;
            m_delegate.applicationDidEnterBackground();
        }
        break;
    }
}
