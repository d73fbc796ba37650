// LifeCycleBridge: turns Qt's application state changes into the delegate's life-cycle events,
// in the platform's order (active → resign active → background, and back through foreground
// to active). The first activation follows the launch.
#pragma once

#include <Qt>

class AppDelegate;

class LifeCycleBridge {
public:
    explicit LifeCycleBridge(AppDelegate& delegate) : m_delegate(delegate) {}
    void stateChanged(Qt::ApplicationState state);

private:
    enum class Phase { Launched, Active, Inactive, Background };
    AppDelegate& m_delegate;
    Phase m_phase = Phase::Launched;
};
