// What the shared helpers need from the application controller, which sits above them: the play
// key and referer, the screen on top, the rotation switch and the new-version overlay. The
// controller installs its implementation at start; every operation is pure, so that
// implementation cannot leave one out and still build. Until it is installed, hooks that answer
// "nothing known" and do nothing serve.
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

class ToolsHooks {
public:
    virtual ~ToolsHooks() = default;

    // The play referer sent as "referer" with media requests; empty while none is known.
    // Called from any thread: an implementation must be safe to read concurrently.
    virtual QString playRef() const = 0;
    // The play key appended verbatim to media URLs; empty while none is known. Any thread.
    virtual QString nowSecret() const = 0;
    // The class name of the screen now on top ("MediaPlaySubViewController" for the play
    // screen); empty when unknown. Main thread.
    virtual QString currentScreenName() const = 0;
    // Allows or forbids turning the window. Main thread.
    virtual void setAllowRotation(bool allow) = 0;
    // Shows the new-version overlay for the backend's "iOS" dictionary. Main thread.
    virtual void alertVersionAlertViewWithDataDic(const QJsonObject& dataDic) = 0;

    // The installed hooks (the do-nothing defaults when none is installed). Safe from any
    // thread; the reference stays valid while the caller holds the returned pointer.
    static std::shared_ptr<ToolsHooks> current();
    // Installs `hooks`; nullptr restores the defaults.
    static void setCurrent(std::shared_ptr<ToolsHooks> hooks);
};
