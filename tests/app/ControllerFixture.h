// The fixture of the controller's tests: a fresh controller over clean settings and secrets, a
// router whose top screen the test names, and a feedback sink that records toasts.
#pragma once

#include "app/ScreenRouter.h"
#include "app/VazAvaVud.h"
#include "kit/core/SecretStore.h"
#include "kit/core/Settings.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "net/RequestFeedback.h"
#include "support/screens/StandInScreens.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(", ").toStdString() << ']';
}

namespace apptest {

class RecordingFeedback : public RequestFeedback {
public:
    void showHUD() override {}
    void dismissHUD() override {}
    void showToast(const QString& text) override { toasts << text; }
    QStringList toasts;
};

class FakeRouter : public ScreenRouter {
public:
    QString currentScreenClassName() const override { return topScreen; }
    void presentLaunchAdvertising() override { ++launchAdPresented; }
    void showMain() override { ++mainShown; }
    QString topScreen = QStringLiteral("HomeViewController");
    int launchAdPresented = 0;
    int mainShown = 0;
};

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        VazAvaVud::resetForTesting();
        QZRequestManager::resetShared();
        // A clean application root: no settings, no secrets.
        kit::Settings::standard().removeAll(); // changes not yet written would come back
        QFile::remove(kit::Settings::standard().filePath());
        QFile::remove(kit::SecretStore::standard().filePath());
        kit::Settings::reloadStandard();
        kit::SecretStore::reloadStandard();
        model::UserModel::setCurrent(std::make_shared<model::UserModel>());
        feedback = std::make_shared<RecordingFeedback>();
        RequestFeedback::setCurrent(feedback);
        router = std::make_shared<FakeRouter>();
        // Screens nobody registered open as stand-ins that show what they were given.
        StandInScreens::install();
    }

    void TearDown() override {
        drain();
        VazAvaVud::resetForTesting();
        RequestFeedback::setCurrent(nullptr);
    }

    VazAvaVud& controller() {
        VazAvaVud& c = VazAvaVud::defaultObj();
        c.setScreenRouter(router);
        return c;
    }

    // A restart: the stores read their files again and a fresh controller restores from them.
    VazAvaVud& restart() {
        drain();
        VazAvaVud::resetForTesting();
        QZRequestManager::resetShared();
        kit::Settings::reloadStandard();
        kit::SecretStore::reloadStandard();
        VazAvaVud& c = controller();
        c.initUserLocalData();
        return c;
    }

    static void drain() { QCoreApplication::processEvents(); }
    static kit::Settings& settings() { return kit::Settings::standard(); }

    std::shared_ptr<RecordingFeedback> feedback;
    std::shared_ptr<FakeRouter> router;
};

} // namespace apptest
