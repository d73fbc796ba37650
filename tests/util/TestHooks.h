// Hooks of the shared helpers for tests: settable play key and referer, screen name, and a
// record of the rotation switches and version overlays asked for.
#pragma once

#include "util/ToolsHooks.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class TestHooks : public ToolsHooks {
public:
    QString playRef() const override {
        std::lock_guard lock(mutex);
        return referer;
    }
    QString nowSecret() const override {
        std::lock_guard lock(mutex);
        return key;
    }
    QString currentScreenName() const override { return screen; }
    void setAllowRotation(bool allow) override { rotations.push_back(allow); }
    void alertVersionAlertViewWithDataDic(const QJsonObject& dataDic) override {
        versionAlerts.push_back(dataDic);
    }

    mutable std::mutex mutex;
    QString referer;
    QString key;
    QString screen;
    std::vector<bool> rotations;
    std::vector<QJsonObject> versionAlerts;
};

// Installs TestHooks for the scope of a test.
struct ScopedTestHooks {
    ScopedTestHooks() : hooks(std::make_shared<TestHooks>()) { ToolsHooks::setCurrent(hooks); }
    ~ScopedTestHooks() { ToolsHooks::setCurrent(nullptr); }
    TestHooks* operator->() { return hooks.get(); }
    std::shared_ptr<TestHooks> hooks;
};
