// The program itself playing a title against its own local backend (on 127.0.0.1, serving an HLS
// fixture), on the offscreen platform or on an X server of its own, for the tests that end it
// while it plays; and what the home's database and the backend then hold.
#pragma once

#include "BackendServer.h"
#include "OwnXServer.h"

#include "kit/db/Database.h"
#include "support/HlsFixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace shelltest {

inline constexpr const char* kTitle = "1012";
inline const QString kHistoryAdd = QStringLiteral("/App/UserHistory/add");

// The position the home's database keeps for a title, -1 when it keeps none.
inline qint64 storedSeconds(const QString& home, const QString& id) {
    kit::db::Database db;
    if (!db.open(home + "/Documents/qrx.db"))
        return -1;
    kit::db::Statement st = db.prepare("select progress from playmedias where mediaid=?");
    st.bind(1, id);
    return st.step() ? st.integer(0) : -1;
}

// The program playing a title against its own backend, on the offscreen platform or on an X
// server of its own.
class PlayingProgram {
public:
    // The home the program runs with: a folder of its own unless set before the start.
    void setHome(const QString& home) { m_home = home; }
    // A variable of the program's environment, set before the start.
    void setEnvironment(const QString& name, const QString& value) { m_env.insert(name, value); }

    // False (with the reason in `failure`) when the title did not start playing.
    bool start(bool ownDisplay) {
        namespace fs = std::filesystem;
        const fs::path media = fs::path(m_dir.path().toStdString()) / "media";
        // Twenty seconds of small pictures: the position keeps moving until the end comes.
        for (const char* name : {"demo01", "demo02", "demo03", "demo04", "demo05", "demo06"}) {
            fs::create_directories(media / name);
            fs::copy(testsupport::HlsFixture::hundredSegments().dir, media / name,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        backend::BackendOptions options;
        options.mediaDir = QString::fromStdString(media.string());
        m_server = std::make_unique<backend::BackendServer>(options);
        if (m_server->start(0) <= 0)
            return fail("the backend did not start");
        // No pre-roll holds the episode back.
        m_server->replaceData("/App/Index/getPlayAdInfo", QJsonObject{});

        const QString program = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/src/velmora";
        if (!QFileInfo(program).isExecutable())
            return fail("no program at " + program.toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMORA_MPV_AO", "null");
        env.remove("VELMORA_HOME");
        env.insert(m_env);
        if (ownDisplay) {
            if (!m_x.start())
                return fail("no Xvfb here");
            m_x.placeOn(env);
        } else {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        }
        m_window.setProcessEnvironment(env);
        m_window.start(program, {"--home", home(), "--backend", m_server->baseUrl(), "--open-url",
                                 QStringLiteral("qevideo://video?vodId=%1").arg(kTitle)});
        if (!m_window.waitForStarted(5000))
            return fail("the program did not start");
        // The episode has started once its first history entry (at the start of play) arrives.
        if (!waitReally([&] { return historyEntries() > 0; }, 60'000))
            return fail("nothing played: " + m_window.readAllStandardError().toStdString());
        // Real playback in another process: some seconds of the fixture's twenty. A fixed wait:
        // the program keeps its position only as it ends, so nothing shows it sooner; the tests
        // ask for 3 s of the 8, room for a machine with every CPU busy.
        waitReally([] { return false; }, 8'000);
        if (m_window.state() != QProcess::Running)
            return fail("the program ended by itself");
        return true;
    }

    // Ends the program as `endIt` does; the milliseconds it took to end, or nothing when it had
    // not ended after 20 s (it is then killed).
    std::optional<qint64> end(const std::function<bool()>& endIt) {
        QElapsedTimer took;
        took.start();
        if (!endIt())
            ADD_FAILURE() << "could not ask the program to end";
        const bool ended = m_window.waitForFinished(20'000);
        const qint64 ms = took.elapsed();
        if (!ended) {
            m_window.kill();
            m_window.waitForFinished(5000);
            return std::nullopt;
        }
        m_errors = m_window.readAllStandardError().toStdString();
        return ms;
    }

    int historyEntries() const {
        int n = 0;
        for (const auto& r : m_server->requestLog())
            n += r.path == kHistoryAdd.toStdString() &&
                 r.params.toObject()["vod_id"].toString() == QLatin1String(kTitle);
        return n;
    }
    // The position (in seconds) of the title's last history entry sent to the backend.
    double lastHistorySeconds() const {
        double seconds = -1;
        for (const auto& r : m_server->requestLog())
            if (r.path == kHistoryAdd.toStdString() &&
                r.params.toObject()["vod_id"].toString() == QLatin1String(kTitle))
                seconds = r.params.toObject()["nowtime"].toString().toDouble() / 1000.0;
        return seconds;
    }

    QString home() const { return m_home.isEmpty() ? m_dir.filePath("home") : m_home; }
    qint64 pid() const { return m_window.processId(); }
    backend::BackendServer& server() { return *m_server; }
    QProcess& window() { return m_window; }
    const std::string& errors() const { return m_errors; }
    const std::string& failure() const { return m_failure; }
    shelltest::OwnXServer& x() { return m_x; }

private:
    bool fail(std::string why) {
        m_failure = std::move(why);
        return false;
    }

    QTemporaryDir m_dir;
    QString m_home;
    QProcessEnvironment m_env;
    std::unique_ptr<backend::BackendServer> m_server;
    shelltest::OwnXServer m_x;
    QProcess m_window;
    std::string m_errors;
    std::string m_failure;
};

} // namespace shelltest
