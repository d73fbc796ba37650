// The casting glue over the real UPnP sender and a real renderer (gmediarender) in the test's
// network namespace: a renderer that stops answering while the glue connects to it gives up after
// 10 s with one toast, although both the connection and the glue watch the time.
#include "CastTestNet.h"

#include "app/VazAvaVud.h"
#include "kit/core/Settings.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "player/LBLinkManager.h"
#include "support/VirtualClock.h"
#include "util/Tools.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using cast_test::spinUntil;

constexpr int kWait = 20'000;

// The first non-empty label text under `view`.
QString labelText(kit::ui::View& view) {
    if (auto* label = dynamic_cast<kit::ui::Label*>(&view); label && !label->text().isEmpty())
        return label->text();
    for (const auto& child : view.subviews())
        if (QString t = labelText(*child); !t.isEmpty())
            return t;
    return {};
}

// A root view that counts the toasts of a failed connection added to it.
class ToastCountingView : public kit::ui::View {
public:
    int failures = 0;
    void didAddSubview(kit::ui::View* subview) override {
        View::didAddSubview(subview);
        if (labelText(*subview) == LBLinkManager::connectFailedText())
            ++failures;
    }
};

class CountingRoot : public kit::ui::ViewController {
public:
    std::shared_ptr<ToastCountingView> counting = std::make_shared<ToastCountingView>();
    void loadView() override { setView(counting); }
};

class FoundReceivers : public LBLinkManagerDelegate {
public:
    std::vector<kit::CastReceiverPtr> found;
    void linkManagerSearchServices(const std::vector<kit::CastReceiverPtr>& r) override {
        found = r;
    }
    kit::CastReceiverPtr named(const QString& name) const {
        for (const auto& r : found)
            if (r && r->displayName() == name)
                return r;
        return nullptr;
    }
};

class LinkManagerUpnp : public ::testing::Test {
protected:
    void SetUp() override {
        const QString reason = cast_test::unavailableReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        VazAvaVud::resetForTesting();
        kit::Settings::standard().setValue(QStringLiteral("cast.interfaces"),
                                           QJsonArray{cast_test::netInterface()});
        LBLinkManager::installSender(nullptr); // the real sender
        name = QStringLiteral("Test renderer %1")
                   .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        renderer = std::make_unique<cast_test::Renderer>(name);
        ASSERT_TRUE(renderer->started()) << renderer->log().toStdString();
        kit::ui::ViewController::setRootViewController(window, root);
        window.makeKey();
        LBLinkManager::manager().setDelegate(&receivers);
    }

    void TearDown() override {
        if (!renderer)
            return;
        renderer->signal(SIGCONT);
        LBLinkManager::manager().stop();
        LBLinkManager::installSender(nullptr);
        kit::ui::ViewController::setRootViewController(window, nullptr);
        kit::Settings::standard().remove(QStringLiteral("cast.interfaces"));
        VazAvaVud::resetForTesting();
    }

    void advance(testsupport::VirtualClock& clock, std::int64_t ms) {
        QCoreApplication::processEvents();
        clock.advance(ms);
        QCoreApplication::processEvents();
    }

    QString name;
    std::unique_ptr<cast_test::Renderer> renderer;
    kit::ui::Window window{QSize(375, 812)};
    std::shared_ptr<CountingRoot> root = std::make_shared<CountingRoot>();
    FoundReceivers receivers;
};

TEST_F(LinkManagerUpnp, ARendererThatStopsAnsweringFailsTheConnectionWithOneToast) {
    LBLinkManager::manager().searchLinkBrower();
    ASSERT_TRUE(spinUntil([&] { return receivers.named(name) != nullptr; }, kWait));
    const kit::CastReceiverPtr tv = receivers.named(name);

    testsupport::ScopedVirtualClock clock;
    renderer->signal(SIGSTOP);
    Tools::showHUD();
    LBLinkManager::manager().connectionLBLinkWithService(tv);
    advance(clock.clock, LBLinkManager::kConnectTimeoutMs - 100);
    EXPECT_TRUE(kit::ui::ProgressHud::isVisible());
    EXPECT_EQ(root->counting->failures, 0);

    advance(clock.clock, 100);
    EXPECT_FALSE(kit::ui::ProgressHud::isVisible());
    advance(clock.clock, 1000);
    EXPECT_EQ(root->counting->failures, 1);
    EXPECT_FALSE(VazAvaVud::defaultObj().mediaIslinking());
}

} // namespace
