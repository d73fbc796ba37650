// What the shared helpers need from the application controller, which sits above them: the play
// key and referer, the screen on top, the rotation switch and the new-version overlay. The
// controller installs its implementation at start; until then the defaults answer "nothing
// known" and do nothing.
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

class ToolsHooks {
public:
    virtual ~ToolsHooks() = default;

    // The play referer sent as "referer" with media requests; empty while none is known.
    // Called from any thread: an implementation must be safe to read concurrently.
    virtual QString playRef() const { return {}; }
    // The play key appended verbatim to media URLs; empty while none is known. Any thread.
    virtual QString nowSecret() const { return {}; }
    // The class name of the screen now on top ("MediaPlaySubViewController" for the play
    // screen); empty when unknown. Main thread.
    virtual QString currentScreenName() const { return {}; }
    // Allows or forbids turning the window. Main thread.
    virtual void setAllowRotation(bool /*allow*/) {}
    // Shows the new-version overlay for the backend's "iOS" dictionary. Main thread.
    virtual void alertVersionAlertViewWithDataDic(const QJsonObject& /*dataDic*/) {}

    // The installed hooks (the do-nothing defaults when none is installed). Safe from any
    // thread; the reference stays valid while the caller holds the returned pointer.
    static std::shared_ptr<ToolsHooks> current();
    // Installs `hooks`; nullptr restores the defaults.
    static void setCurrent(std::shared_ptr<ToolsHooks> hooks);
};
