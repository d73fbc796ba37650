// The shell's fixture with the local backend on 127.0.0.1 as the only host: the feature's
// screens registered from its tables for the test's life, a clean image cache, the network up,
// and helpers the feature fixtures share: wait for requests, sign in, read the backend's request
// log, read the labels and the toast on screen, and save screenshots once pictures arrived.
#pragma once

#include "DeviceSignIn.h"
#include "ShellFixture.h"

#include "BackendServer.h"

#include "kit/net/HttpClient.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Toast.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "net/NetConfig.h"
#include "net/QZRequestManager.h"
#include "shell/screens/ScreenTable.h"
#include "support/WaitFor.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace shelltest {

class BackendShellTest : public ShellTest {
protected:
    using TableOf = ScreenTable (*)();
    // `tables`: the feature tables whose screens the registry makes during the test.
    explicit BackendShellTest(std::vector<TableOf> tables) : m_tables(std::move(tables)) {}

    void SetUp() override {
        ShellTest::SetUp();
        server = std::make_unique<backend::BackendServer>();
        ASSERT_GT(server->start(0), 0);
        useServer();
        registerTables(true);
        kit::ui::ImageCache::shared().clearMemory();
        kit::ui::ImageCache::shared().clearDisk();
        VazAvaVud::defaultObj().setNetType(3);
    }

    void TearDown() override {
        if (window)
            kit::ui::ViewController::setRootViewController(*window, nullptr);
        nav.reset();
        server->releaseHeld();
        drainRequests();
        registerTables(false);
        ShellTest::TearDown();
        server->stop();
        NetConfig::setFallbackHostOverride(QString());
    }

    // Replaces the backend with one started with `options` (another catalogue, say).
    void restartServer(const backend::BackendOptions& options) {
        server->stop();
        server = std::make_unique<backend::BackendServer>(options);
        ASSERT_GT(server->start(0), 0);
        useServer();
    }

    // Runs the event loop until `done` holds, for at most 10 s of real time.
    static bool waitFor(const std::function<bool()>& done) { return testsupport::waitFor(done); }
    // Waits for the requests in flight to end.
    static void drainRequests() {
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
    }
    // Moves the virtual clock on by `ms`, delivers what it handed to the main queue, lays out.
    void advance(std::int64_t ms = 500) { settle(ms); }

    // Signs the device in through the backend (as the home tab's device login does); the token
    // pair becomes the current user's and the request log starts empty.
    void signIn() {
        const std::optional<QString> id = signInDevice();
        ASSERT_TRUE(id.has_value());
        m_userId = *id;
        ASSERT_FALSE(m_userId.isEmpty());
        server->clearLog();
    }
    // The backend's id of the signed-in user (for BackendApi calls that replace its lists).
    QString userId() const { return m_userId; }

    // A navigation stack with a plain screen titled "我的" as the window's root, settled.
    std::shared_ptr<kit::ui::NavigationController> showHost(const QColor& background = QColor()) {
        auto host = std::make_shared<HostScreen>();
        host->background = background;
        nav = std::make_shared<kit::ui::NavigationController>(host);
        kit::ui::ViewController::setRootViewController(*window, nav);
        advance();
        return nav;
    }

    // The decrypted parameters of the requests to `path`, in order; the API paths seen, in order.
    std::vector<QJsonObject> paramsOf(const QString& path) const {
        std::vector<QJsonObject> out;
        for (const auto& entry : server->requestLog())
            if (QString::fromStdString(entry.path) == path)
                out.push_back(entry.params.toObject());
        return out;
    }
    QStringList apiPaths() const {
        QStringList paths;
        for (const auto& entry : server->requestLog())
            if (entry.method == "POST")
                paths << QString::fromStdString(entry.path);
        return paths;
    }

    // Every shown label text under `root`, in tree order (hidden subtrees skipped).
    static QStringList shownTexts(kit::ui::View& root) {
        QStringList out;
        collectTexts(root, out);
        return out;
    }
    // The text of the toast on screen, its labels joined by spaces ("" when none).
    static QString toastText() {
        QCoreApplication::processEvents();
        kit::ui::View* toast = kit::ui::Toast::current();
        return toast ? shownTexts(*toast).join(" ") : QString();
    }
    // Every picture of the subtree that loads from an address has arrived.
    static bool picturesLoaded(kit::ui::View& root) {
        if (root.isHidden())
            return true;
        if (auto* image = dynamic_cast<kit::ui::ImageView*>(&root)) {
            const QUrl url = image->imageURL();
            if (url.isValid() && !url.isEmpty() &&
                kit::ui::ImageCache::shared().cachedImage(url).isNull())
                return false;
        }
        for (const auto& child : root.subviews())
            if (!picturesLoaded(*child))
                return false;
        return true;
    }
    // Saves the window as <build>/screenshots/FOLDER/NAME.png once its pictures have arrived,
    // the clock moved on by `settleMs` before and after they did, and returns the picture.
    QImage saveShot(const QString& folder, const QString& name, std::int64_t settleMs = 1000) {
        settle(settleMs);
        waitFor([&] { return picturesLoaded(*window->view()); });
        settle(settleMs);
        QString base = qEnvironmentVariable("VELMORA_BINARY_DIR");
        if (base.isEmpty())
            base = QStringLiteral(VELMORA_TEST_BINARY_DIR);
        const QString dir = base + "/screenshots/" + folder;
        QDir().mkpath(dir);
        const QImage image = window->renderImage(2);
        EXPECT_TRUE(image.save(dir + "/" + name + ".png"));
        return image;
    }

    std::unique_ptr<backend::BackendServer> server;
    std::shared_ptr<kit::ui::NavigationController> nav;

private:
    // A screen with nothing on it, standing for the screen that opens the one under test.
    class HostScreen : public QRXBaseViewController {
    public:
        QString className() const override { return QStringLiteral("HostScreen"); }
        void viewDidLoad() override {
            QRXBaseViewController::viewDidLoad();
            setQztitle(QStringLiteral("我的"));
            if (background.isValid())
                view()->setBackgroundColor(background);
        }
        QColor background;
    };

    void useServer() {
        NetConfig::setFallbackHostOverride(server->baseUrl());
        settings().setValue("hostUrls", QJsonArray{server->baseUrl()});
    }

    void registerTables(bool on) {
        for (TableOf table : m_tables)
            for (const ScreenRow& row : table())
                if (row.make)
                    ScreenFactory::registerScreen(row.name, on ? row.make : ScreenFactory::Maker(),
                                                  row.routable);
    }

    static void collectTexts(kit::ui::View& view, QStringList& out) {
        if (view.isHidden() || view.alpha() <= 0)
            return;
        if (auto* label = dynamic_cast<kit::ui::Label*>(&view); label && !label->text().isEmpty())
            out << label->text();
        for (const auto& sub : view.subviews())
            collectTexts(*sub, out);
    }

    std::vector<TableOf> m_tables;
    QString m_userId;
};

} // namespace shelltest
