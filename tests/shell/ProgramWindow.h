// The program itself in a window on an X server of its own, against its local backend on
// 127.0.0.1, clicked as a user clicks: the backend without launch advertising, the program's start
// and end, pictures of its window, clicks, and waits for its screens to settle.
#pragma once

#include "BackendServer.h"
#include "OwnXServer.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

namespace shelltest {

class ProgramWindow : public testing::Test {
protected:
    void TearDown() override {
        if (m_window.state() != QProcess::NotRunning) {
            m_window.kill();
            m_window.waitForFinished(5000);
        }
        if (m_server)
            m_server->stop();
    }

    // The backend with `options`, without launch advertising: a start more than ten seconds after
    // the last end (a busy machine's) shows it, and it waits on its skip button where the clicks
    // go to the tabs.
    void startBackend(const backend::BackendOptions& options = {}) {
        m_server = std::make_unique<backend::BackendServer>(options);
        ASSERT_GT(m_server->start(0), 0);
        for (const char* path : {"/App/Config/splashInfo", "/App/Config/splashInfo/"})
            m_server->replaceData(QString::fromLatin1(path), QJsonObject{});
    }

    QString home() const { return m_dir.filePath("home"); }

    // The program with the home and `extra` arguments in `env` (which the caller has placed on
    // the X server); true once its window is on screen.
    bool launch(const QProcessEnvironment& env, const QStringList& extra = {}) {
        m_window.setProcessEnvironment(env);
        m_window.setProcessChannelMode(QProcess::MergedChannels);
        m_window.start(QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/src/velmora",
                       QStringList{"--home", home(), "--backend", m_server->baseUrl()} + extra);
        if (!m_window.waitForStarted(5000))
            return false;
        m_screen = std::make_unique<XScreen>(m_x.display());
        return waitReally([&] { return !m_screen->windowTitled("velmora").isEmpty(); }, 60'000);
    }
    // SIGTERM, as a logout ends it; the milliseconds it took to end, or -1 when it had not ended
    // after 20 s (it is then killed).
    qint64 end() {
        QElapsedTimer took;
        took.start();
        ::kill(pid_t(m_window.processId()), SIGTERM);
        const bool ended = m_window.waitForFinished(20'000);
        const qint64 ms = took.elapsed();
        if (!ended)
            m_window.kill();
        m_window.waitForFinished(5000);
        m_log += m_window.readAll();
        return ended ? ms : -1;
    }
    // All the program has printed so far.
    std::string output() { return (m_log += m_window.readAll()).toStdString(); }

    // What the screenshots of this test are named after.
    virtual QString shotPrefix() const {
        QString name =
            QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
        return name.replace(QLatin1Char('/'), QLatin1Char('_')) + QLatin1Char('_');
    }

    QRect window() { return m_screen->windowTitled("velmora"); }
    // The window once it is on screen: the first GL view (a page, a picture) makes the window
    // again, which a busy machine takes seconds over. Empty once the program is gone.
    QRect shownWindow() {
        QRect shown;
        waitReally(
            [&] { return !(shown = window()).isEmpty() || m_window.state() != QProcess::Running; },
            20'000);
        return shown;
    }
    // The window's picture, once it is on screen; null once the program is gone.
    QImage picture() {
        const QRect shown = shownWindow();
        return shown.isEmpty() ? QImage() : m_screen->grab(shown);
    }
    // Saves the window as <build>/screenshots/shell/<prefix><what>.png, and returns it.
    QImage shot(const QString& what) { return keep(what, picture()); }
    QImage keep(const QString& what, const QImage& image) {
        const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/shell";
        QDir().mkpath(folder);
        image.save(folder + "/" + shotPrefix() + what + ".png");
        return image;
    }

    // Waits until the window shows something (it is black until its first screen draws), then
    // until its picture stays the same for half a second (the screen pushed, its replies shown).
    // A program gone shows nothing and stands still.
    void settle() {
        waitReally(
            [&] {
                if (m_window.state() != QProcess::Running)
                    return true;
                const QImage now = picture();
                int lit = 0;
                for (int y = 0; y < now.height(); y += 8)
                    for (int x = 0; x < now.width(); x += 8)
                        lit += QColor(now.pixel(x, y)).lightness() > 60;
                return lit > 200;
            },
            60'000);
        standsStill(15'000);
    }
    // Whether the window's picture stays the same for half a second within `ms`.
    bool standsStill(int ms) {
        QImage last = picture();
        QElapsedTimer still;
        still.start();
        return waitReally(
            [&] {
                const QImage now = picture();
                if (now != last) {
                    last = now;
                    still.restart();
                }
                return still.elapsed() >= 500;
            },
            ms);
    }
    // A click at `at` in the window, once it is on screen; then the screens settle, unless it
    // starts a picture that never stands still.
    void click(QPoint at, bool settles = true) {
        const QRect shown = shownWindow();
        ASSERT_FALSE(shown.isEmpty()) << "no window: " << output();
        ASSERT_TRUE(m_screen->click(shown.topLeft() + at));
        if (settles)
            settle();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<backend::BackendServer> m_server;
    OwnXServer m_x;
    std::unique_ptr<XScreen> m_screen;
    QProcess m_window;
    QByteArray m_log;
};

} // namespace shelltest
