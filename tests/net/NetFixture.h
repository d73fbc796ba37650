// A fixture for the API client's tests: an in-process velmora-backend on an ephemeral loopback
// port as the fallback host, a fake request context, a feedback recorder, and a fresh shared
// client per test.
#pragma once

#include "BackendServer.h"
#include "kit/core/NestedWait.h"
#include "kit/core/Settings.h"
#include "net/NetConfig.h"
#include "net/QZRequestManager.h"
#include "net/RequestContext.h"
#include "net/RequestFeedback.h"
#include "support/ClosedPort.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QStringList>

#include <QJsonDocument>

#include <memory>
#include <ostream>

// Readable gtest messages for Qt values.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}
inline void PrintTo(const QJsonValue& v, std::ostream* os) {
    if (v.isUndefined())
        *os << "<undefined>";
    else
        *os << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}
inline void PrintTo(const QJsonObject& o, std::ostream* os) {
    PrintTo(QJsonValue(o), os);
}
inline void PrintTo(const QJsonArray& a, std::ostream* os) {
    PrintTo(QJsonValue(a), os);
}
QT_END_NAMESPACE

class FakeContext : public RequestContext {
public:
    QString tokenValue;
    QString tokenIdValue;
    QString preferred;
    int net = 3;
    QJsonArray hosts;
    std::optional<QString> share;

    QString token() const override { return tokenValue; }
    QString tokenId() const override { return tokenIdValue; }
    QString lastSuccessHostPath() const override { return preferred; }
    void setLastSuccessHostPath(const QString& baseUrl) override {
        if (baseUrl != NetConfig::fallbackHost())
            preferred = baseUrl;
    }
    int netType() const override { return net; }
    QJsonArray hostUrls() const override { return hosts; }
    void setHostUrls(const QJsonArray& urls) override { hosts = urls; }
    std::optional<QString> shareId() const override { return share; }
    QString deviceId() const override { return QStringLiteral("DEVICE-1"); }
    QString providerDeviceId() const override { return QStringLiteral("PROVIDER-1"); }
    QString deviceModel() const override { return QStringLiteral("TestPhone"); }
    double systemVersion() const override { return 13.5; }
};

class RecordingFeedback : public RequestFeedback {
public:
    QStringList events; // "hud", "dismiss", "toast:<text>"
    void showHUD() override { events << QStringLiteral("hud"); }
    void dismissHUD() override { events << QStringLiteral("dismiss"); }
    void showToast(const QString& text) override { events << QStringLiteral("toast:") + text; }
    QStringList toasts() const {
        QStringList out;
        for (const QString& e : events)
            if (e.startsWith(QLatin1String("toast:")))
                out << e.mid(6);
        return out;
    }
};

// The outcome of one request.
struct Outcome {
    int successes = 0;
    int failures = 0;
    QJsonObject reply;
    kit::HttpError error;
    bool done() const { return successes + failures > 0; }
    QZRequestManager::Success onSuccess() {
        return [this](const QJsonObject& r) {
            ++successes;
            reply = r;
        };
    }
    QZRequestManager::Failed onFailed() {
        return [this](const kit::HttpError& e) {
            ++failures;
            error = e;
        };
    }
};

class NetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(server.start(0), 0);
        ASSERT_GT(fallback.start(0), 0);
        // The fallback host's host list names the API server.
        fallback.setApiHosts({server.baseUrl()});
        NetConfig::setFallbackHostOverride(fallback.baseUrl());
        context = std::make_shared<FakeContext>();
        feedback = std::make_shared<RecordingFeedback>();
        RequestContext::setCurrent(context);
        RequestFeedback::setCurrent(feedback);
        QZRequestManager::resetShared();
    }
    void TearDown() override {
        // Let replies still in flight finish before the client they call goes away.
        kit::waitUntil([] { return kit::HttpClient::shared().inFlight() == 0; }, 5000);
        server.stop();
        fallback.stop();
        QZRequestManager::resetShared();
        RequestContext::setCurrent(nullptr);
        RequestFeedback::setCurrent(nullptr);
        NetConfig::setFallbackHostOverride(QString());
    }
    static bool wait(const std::function<bool()>& done, int ms = 20000) {
        return kit::waitUntil(done, ms);
    }
    // Runs the event loop briefly so that anything wrongly sent or called would show.
    static void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Runs the event loop until `backend` has logged `count` requests.
    static bool waitLogged(const backend::BackendServer& backend, std::size_t count) {
        return wait([&] { return backend.requestLog().size() >= count; });
    }
    QZRequestManager& client() { return QZRequestManager::manger(); }
    // A loopback port with nothing listening.
    QString refusedBase() const { return closed.baseUrl(); }

    backend::BackendServer server;   // the API host
    backend::BackendServer fallback; // the fallback host (host list, backup host file)
    std::shared_ptr<FakeContext> context;
    std::shared_ptr<RecordingFeedback> feedback;
    testsupport::ClosedPort closed;
};
