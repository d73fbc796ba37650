// The program's stored files, with the program itself (a separate process, offscreen, against
// the local backend on 127.0.0.1).
// A settings or secrets file it cannot read is left byte for byte as it was by a start, the
// launch's changes and a normal end, with a line in the log, and no other device signs in; once
// it reads again, the same account comes back. A missing file starts empty and a damaged one is
// set aside.
// Replies too large to keep never take the settings past what the next start reads, so the
// user's own settings outlive them.
#include "BackendServer.h"
#include "kit/core/SecretStore.h"
#include "kit/core/Settings.h"
#include "kit/db/Database.h"
#include "store/QRXDao.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <memory>
#include <ostream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Root reads a file whatever its mode. The program runs as root without the two capabilities
// that allow it, so a mode-000 file refuses it as it refuses an ordinary user (EACCES).
bool refuseReadsByMode() {
    if (::geteuid() != 0)
        return true;
    return ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
           ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}

// Whether a started program is refused a mode-000 file here (tried on a child process).
bool modeRefusesReads(const QString& folder) {
    const QByteArray probe = QFile::encodeName(folder + "/probe");
    const int fd = ::open(probe.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ::close(fd);
    const pid_t child = ::fork();
    if (child == 0) {
        if (!refuseReadsByMode() ||
            ::execl("/bin/sh", "sh", "-c", "exec cat \"$0\" </dev/null 2>/dev/null",
                    probe.constData(), nullptr) != 0)
            ::_exit(3);
    }
    int status = 0;
    const bool refused = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                         WEXITSTATUS(status) == 1;
    ::unlink(probe.constData());
    return refused;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists and arrays as text, for readable messages.
std::string text(QStringList list, bool distinct = false) {
    if (distinct)
        list.removeDuplicates();
    return list.join(QStringLiteral(" | ")).toStdString();
}
std::string text(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The program against its own backend, with one home kept across its runs.
class StoredFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(program()).isExecutable()) << program().toStdString();
        ASSERT_TRUE(QDir().mkpath(dir.filePath("user/runtime")));
        ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("user/runtime")).constData(), 0700), 0);
        ASSERT_GT(server.start(0), 0);
    }
    void TearDown() override {
        if (m_window) {
            m_window->kill();
            m_window->waitForFinished(5000);
        }
        server.stop();
    }

    static QString program() {
        return QStringLiteral(VELMORA_TEST_BINARY_DIR) + QStringLiteral("/src/velmora");
    }
    QString home() const { return dir.filePath("home"); }
    QString settingsPath() const { return home() + "/Library/Preferences/settings.json"; }
    QString secretsPath() const { return home() + "/Library/secrets.json"; }
    // The first episode's download folder of `mediaTitle` (title 1004) with its task record, and
    // no database: the next start lists the folder again, as a paused task. Empty when it could
    // not be written.
    QString folderToListAgain(const QString& mediaTitle) const {
        for (const char* part : {"", "-wal", "-shm"})
            QFile::remove(home() + "/Documents/qrx.db" + QLatin1String(part));
        const QString title = mediaTitle + QStringLiteral(" 第1集");
        const QString folder = home() + "/Library/Caches/KKVMMedias/" + title;
        const QJsonObject task{{"version", 1},
                               {"title", title},
                               {"mediaTitle", mediaTitle},
                               {"vodId", "1004"},
                               {"downUrl", "http://127.0.0.1:9/a.m3u8"},
                               {"mediaIndex", 0}};
        if (!QDir().mkpath(folder) ||
            !writeBytes(folder + "/task.json", QJsonDocument(task).toJson(QJsonDocument::Compact)))
            return {};
        return folder;
    }

    // A run: the request log then holds this run's requests only.
    void start() {
        server.clearLog();
        m_output.clear();
        m_window = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", dir.filePath("user"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("user/runtime"));
        env.remove("VELMORA_HOME");
        m_window->setProcessEnvironment(env);
        m_window->setProcessChannelMode(QProcess::MergedChannels);
        // Where it cannot be done, the cases that need it are skipped (modeRefusesReads).
        m_window->setChildProcessModifier([] { refuseReadsByMode(); });
        m_window->start(program(), {"--home", home(), "--backend", server.baseUrl()});
        ASSERT_TRUE(m_window->waitForStarted(5000));
    }
    // A normal end, as a logout gives it.
    void stop() {
        ASSERT_TRUE(m_window);
        ASSERT_EQ(m_window->state(), QProcess::Running) << output().toStdString();
        ASSERT_EQ(::kill(pid_t(m_window->processId()), SIGTERM), 0);
        EXPECT_TRUE(m_window->waitForFinished(15000));
        output();
        EXPECT_EQ(m_window->exitStatus(), QProcess::NormalExit) << m_output.toStdString();
        EXPECT_EQ(m_window->exitCode(), 0) << m_output.toStdString();
        m_window.reset();
    }
    QString output() {
        if (m_window)
            m_output += QString::fromLocal8Bit(m_window->readAll());
        return m_output;
    }
    // Waits (really: the program is another process) for `done`, or until the program ended.
    // A whole test of two starts took 10 to 15 s at a load of 50, and 33 to 44 s with twelve of
    // them at once beside it; one launch's replies once took longer than 45 s: 90 s.
    bool waitFor(const std::function<bool()>& done, int ms = 90000) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < ms && m_window &&
               m_window->state() == QProcess::Running) {
            m_window->waitForReadyRead(50);
            QCoreApplication::processEvents();
        }
        return done();
    }
    // The paths the backend was asked for in this run, in order (for a failure's message).
    std::string seenPaths() const {
        std::string paths;
        for (const auto& r : server.requestLog())
            paths += r.path + " ";
        return paths;
    }
    // The launch has answered the device login (a user token kept in memory shows in the user
    // requests that follow it).
    bool signedIn() const {
        bool login = false;
        for (const auto& r : server.requestLog()) {
            login = login || r.path == "/App/User/newLogin";
            if (login && r.path == "/App/UserInfo/userInfo" && !r.tokenId.empty())
                return true;
        }
        return false;
    }

    // The device ids the backend was asked to sign in with.
    QStringList logins() const {
        QStringList ids;
        for (const auto& r : server.requestLog())
            if (r.path == "/App/User/newLogin")
                ids << r.params.toObject().value("old_key").toString();
        return ids;
    }
    // The users the requests named.
    QStringList users() const {
        QStringList ids;
        for (const auto& r : server.requestLog())
            if (!r.tokenId.empty() && !ids.contains(QString::fromStdString(r.tokenId)))
                ids << QString::fromStdString(r.tokenId);
        return ids;
    }
    struct Account {
        std::string device;
        std::string user;
    };
    Account account() const {
        const QJsonObject all = QJsonDocument::fromJson(bytesOf(secretsPath())).object();
        return {
            all.value("UUID").toObject().value("com.velmora.app").toString().toStdString(),
            all.value("velmora.user").toObject().value("usertoken_id").toString().toStdString()};
    }
    QStringList damagedCopies() const {
        QStringList all;
        for (const QString& path : {settingsPath(), secretsPath()}) {
            const QFileInfo file(path);
            for (const QString& name :
                 file.dir().entryList({file.completeBaseName() + ".damaged*"}))
                all << file.dir().filePath(name);
        }
        return all;
    }

    QTemporaryDir dir;
    backend::BackendServer server;
    std::unique_ptr<QProcess> m_window;
    QString m_output;
};

// --- A stored file that is missing, damaged or cannot be read ----------------------------------

struct FileCase {
    const char* name;
    bool secrets;
    enum class State { Unreadable, Damaged, Missing } state;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

// The rows of the tables below are named by their names.
template <typename Row> std::string rowName(const testing::TestParamInfo<Row>& row) {
    return row.param.name;
}

const FileCase kFileCases[] = {
    {"UnreadableSettings", false, FileCase::State::Unreadable},
    {"UnreadableSecrets", true, FileCase::State::Unreadable},
    {"DamagedSettings", false, FileCase::State::Damaged},
    {"DamagedSecrets", true, FileCase::State::Damaged},
    {"MissingSettings", false, FileCase::State::Missing},
    {"MissingSecrets", true, FileCase::State::Missing},
};

class StoredFileStates : public StoredFilesTest, public testing::WithParamInterface<FileCase> {};

TEST_P(StoredFileStates, KeepTheAccountAndTheSettingsTheyCanRead) {
    const FileCase& c = GetParam();
    using State = FileCase::State;
    if (c.state == State::Unreadable && !modeRefusesReads(dir.path()))
        GTEST_SKIP() << "a mode-000 file cannot be refused to the program here (root, and the "
                        "capabilities that let root read it cannot be dropped)";

    // A first run signs the device in and keeps the account and the settings; the user searched.
    start();
    ASSERT_TRUE(waitFor([&] { return signedIn() && !account().user.empty(); }))
        << output().toStdString();
    stop();
    const Account first = account();
    ASSERT_FALSE(first.device.empty());
    ASSERT_FALSE(first.user.empty());
    ASSERT_FALSE(logins().isEmpty());
    {
        kit::Settings settings(settingsPath());
        ASSERT_GT(settings.integer("lastTerminatetime"), 0);
        ASSERT_TRUE(settings.setValue("searchHistoryWord", QJsonArray{"长河"}));
    }
    const QString path = c.secrets ? secretsPath() : settingsPath();
    const QByteArray before = bytesOf(path);
    ASSERT_FALSE(before.isEmpty());
    switch (c.state) {
    case State::Unreadable:
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
        break;
    case State::Damaged:
        ASSERT_TRUE(writeBytes(path, "{\"cut short"));
        break;
    case State::Missing:
        ASSERT_TRUE(QFile::remove(path));
        break;
    }

    // A run with the file in that state: the launch, what it stores, and a normal end.
    start();
    ASSERT_TRUE(waitFor([&] { return signedIn() || output().contains("no device login"); }))
        << output().toStdString();
    stop();

    if (c.state == State::Unreadable) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        EXPECT_TRUE(bytesOf(path) == before) << "the file was written over";
        EXPECT_TRUE(m_output.contains(path + " cannot be read")) << m_output.toStdString();
        EXPECT_TRUE(damagedCopies().isEmpty());
        // No other device signs in for this one.
        for (const QString& id : logins())
            EXPECT_EQ(id.toStdString(), first.device);
        // Without its device id the program sends no device login at all.
        if (c.secrets) {
            EXPECT_EQ(text(logins()), "");
        } else {
            EXPECT_EQ(text(users()), first.user);
        }

        // Readable again: the same device signs in as the same user, with the settings kept.
        start();
        ASSERT_TRUE(waitFor([&] { return signedIn(); })) << output().toStdString();
        stop();
        EXPECT_EQ(text(logins(), true), first.device);
        EXPECT_EQ(text(users()), first.user);
        EXPECT_EQ(account().device, first.device);
        EXPECT_EQ(account().user, first.user);
        EXPECT_EQ(text(kit::Settings(settingsPath()).array("searchHistoryWord")), R"(["长河"])");
        return;
    }

    // As before: a damaged file is kept beside the new one, and either starts anew.
    const QStringList kept = damagedCopies();
    if (c.state == State::Damaged) {
        ASSERT_EQ(kept.size(), 1) << m_output.toStdString();
        EXPECT_EQ(bytesOf(kept[0]), QByteArray("{\"cut short"));
    } else {
        EXPECT_TRUE(kept.isEmpty());
    }
    if (c.secrets) {
        // A new device, signed in as a new user.
        const Account now = account();
        EXPECT_FALSE(now.device.empty());
        EXPECT_NE(now.device, first.device);
        EXPECT_EQ(text(logins(), true), now.device);
        EXPECT_NE(now.user, first.user);
        EXPECT_EQ(text(kit::Settings(settingsPath()).array("searchHistoryWord")), R"(["长河"])");
    } else {
        EXPECT_EQ(account().device, first.device);
        EXPECT_EQ(account().user, first.user);
        kit::Settings settings(settingsPath());
        EXPECT_GT(settings.integer("lastTerminatetime"), 0);
        EXPECT_FALSE(settings.contains("searchHistoryWord"));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, StoredFileStates, testing::ValuesIn(kFileCases), rowName<FileCase>);

// --- Something other than a file in a store's place ---------------------------------------------

struct OddFile {
    const char* name;
    bool secrets;
    enum class Kind { Fifo, Socket, LinkToZero, Device } kind;
};

const OddFile kOddFiles[] = {
    {"SettingsFifo", false, OddFile::Kind::Fifo},
    {"SecretsFifo", true, OddFile::Kind::Fifo},
    {"SettingsSocket", false, OddFile::Kind::Socket},
    {"SecretsSocket", true, OddFile::Kind::Socket},
    {"SettingsLinkToDevZero", false, OddFile::Kind::LinkToZero},
    {"SecretsLinkToDevZero", true, OddFile::Kind::LinkToZero},
    {"SettingsDevice", false, OddFile::Kind::Device},
    {"SecretsDevice", true, OddFile::Kind::Device},
};

void PrintTo(const OddFile& c, std::ostream* os) {
    *os << c.name;
}

// What is at `path`, for comparing before and after a run: its type, and a link's target.
std::string whatIsAt(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "nothing";
    return std::to_string(st.st_mode & S_IFMT) + " " + std::to_string(st.st_rdev) + " " +
           QFile::symLinkTarget(path).toStdString();
}

class StoredFileKinds : public StoredFilesTest, public testing::WithParamInterface<OddFile> {};

// A FIFO would hold the read (and the program) until a writer came, a device would be read to
// the bound and set aside: each is unreadable, logged, and left as it is; the run goes on
// without it and ends on SIGTERM.
TEST_P(StoredFileKinds, AreUnreadableAndLeftAsTheyAre) {
    const OddFile& c = GetParam();
    const QString path = c.secrets ? secretsPath() : settingsPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QByteArray name = QFile::encodeName(path);
    int listener = -1;
    switch (c.kind) {
    case OddFile::Kind::Fifo:
        ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
        break;
    case OddFile::Kind::Socket: {
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(name.size(), qsizetype(sizeof address.sun_path));
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 4), 0);
        break;
    }
    case OddFile::Kind::LinkToZero:
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
        break;
    case OddFile::Kind::Device:
        if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 5)) != 0)
            GTEST_SKIP() << "a device node cannot be made here (it needs root)";
        break;
    }
    const std::string before = whatIsAt(path);

    start();
    EXPECT_TRUE(waitFor([&] { return signedIn() || output().contains("no device login"); }))
        << output().toStdString();
    stop();
    if (listener >= 0)
        ::close(listener);
    EXPECT_EQ(whatIsAt(path), before);
    EXPECT_TRUE(m_output.contains(path + " cannot be read")) << m_output.toStdString();
    EXPECT_TRUE(damagedCopies().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoredFileKinds, testing::ValuesIn(kOddFiles), rowName<OddFile>);

// --- What a start could be held by --------------------------------------------------------------

struct HeldStart {
    const char* name;
    enum class Kind { JournalFifo, PlaylistFifo, Locked } kind;
    const char* logged; // the line that names what was not read or waited for
};

void PrintTo(const HeldStart& c, std::ostream* os) {
    *os << c.name;
}

const HeldStart kHeldStarts[] = {
    {"FifoAtTheDatabaseJournal", HeldStart::Kind::JournalFifo, "qrx.db-journal is a FIFO"},
    {"FifoAtAListedFoldersPlaylist", HeldStart::Kind::PlaylistFifo, "movie.m3u8 cannot be read"},
    {"DatabaseLockedByAnotherProcess", HeldStart::Kind::Locked, "locked by another process"},
};

class HeldStarts : public StoredFilesTest, public testing::WithParamInterface<HeldStart> {
protected:
    // A start that quits by itself once the home shows its content: how long that took in the
    // process, or -1 when it did not within `ms` (the program is then killed).
    qint64 msToHome(int ms) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", dir.filePath("user"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("user/runtime"));
        env.remove("VELMORA_HOME");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program(), {"--home", home(), "--backend", server.baseUrl(), "--bench-first-frame"});
        const bool ended = p.waitForFinished(ms);
        if (!ended) {
            p.kill();
            p.waitForFinished(5000);
        }
        m_output = QString::fromLocal8Bit(p.readAll());
        static const QRegularExpression shown(QStringLiteral("home content after (\\d+) ms"));
        const QRegularExpressionMatch match = shown.match(m_output);
        return ended && match.hasMatch() ? match.captured(1).toLongLong() : -1;
    }
    // Whether the program catches SIGTERM yet (its handler is installed just before the start).
    bool catchesTerm() const {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_window->processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
        return false;
    }
};

// A FIFO where the start reads the database's journal or a download folder's playlist would hold
// the start (and the window) for ever, and a database another process keeps locked held it for
// six busy time-outs one after another: the home shows within the usual time plus the lock's
// bound, and SIGTERM as the start begins ends the program within 3 s.
TEST_P(HeldStarts, ShowTheHomeAndEndOnTerm) {
    const HeldStart& c = GetParam();
    // A first run makes the database and signs in; the usual time to the home is measured on it.
    start();
    ASSERT_TRUE(waitFor([&] { return signedIn(); })) << output().toStdString();
    stop();
    const qint64 usual = msToHome(90000);
    ASSERT_GT(usual, 0) << m_output.toStdString();

    const QString db = home() + "/Documents/qrx.db";
    kit::db::Database holder;
    switch (c.kind) {
    case HeldStart::Kind::JournalFifo:
        ASSERT_EQ(::mkfifo(QFile::encodeName(db + "-journal").constData(), 0600), 0);
        break;
    case HeldStart::Kind::PlaylistFifo: {
        const QString folder = folderToListAgain("管道");
        ASSERT_FALSE(folder.isEmpty());
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/movie.m3u8").constData(), 0600), 0);
        break;
    }
    case HeldStart::Kind::Locked:
        // Held by this process until the row ends, as a backup tool or an open shell holds it.
        ASSERT_TRUE(holder.open(db));
        ASSERT_TRUE(holder.exec("BEGIN EXCLUSIVE"));
        break;
    }

    // The usual time plus the bound, with room for a machine whose every CPU is busy (the start
    // took 2 to 4 s here, quiet): before, a FIFO held it for ever and the lock for 30 s.
    const qint64 ceiling = 2 * usual + store::QRXDao::kStartLockWaitMs + 8000;
    const qint64 took = msToHome(int(ceiling) + 5000);
    EXPECT_GT(took, 0) << "the home never showed\n" << m_output.toStdString();
    EXPECT_LE(took, ceiling) << "usual " << usual << " ms";
    EXPECT_TRUE(m_output.contains(c.logged)) << m_output.toStdString();

    start();
    ASSERT_TRUE(waitFor([&] { return catchesTerm(); }, 30000));
    QElapsedTimer ending;
    ending.start();
    ASSERT_EQ(::kill(pid_t(m_window->processId()), SIGTERM), 0);
    const bool ended = m_window->waitForFinished(3000);
    EXPECT_TRUE(ended) << "still running " << ending.elapsed() << " ms after SIGTERM";
    if (ended) {
        EXPECT_EQ(m_window->exitStatus(), QProcess::NormalExit) << output().toStdString();
    }
    m_window->kill();
    m_window->waitForFinished(5000);
    m_window.reset();
}

INSTANTIATE_TEST_SUITE_P(Starts, HeldStarts, testing::ValuesIn(kHeldStarts), rowName<HeldStart>);

// A download the last run left is listed again at the start, and its resume first waits for the
// play key, which the backend holds here: the user ends the program during that wait. It ends
// cleanly, with nothing of it left running while the end takes the program down (a worker in
// that wait read a destroyed object there: a crash under AddressSanitizer).
TEST_F(StoredFilesTest, AnEndWhileAnInterruptedDownloadWaitsToResumeIsClean) {
    // No launch advertising: a second start over ten seconds after the first one's end (a busy
    // machine's) would wait on its skip button, and the home's first load would never come.
    for (const char* path : {"/App/Config/splashInfo", "/App/Config/splashInfo/"})
        server.replaceData(QString::fromLatin1(path), QJsonObject{});
    start();
    ASSERT_TRUE(waitFor([&] { return signedIn(); })) << output().toStdString();
    stop();
    ASSERT_FALSE(folderToListAgain("等待").isEmpty());
    backend::Fault hold;
    hold.kind = backend::Fault::Kind::Hold;
    server.setFault("/App/UserInfo/getUserInfo", hold);

    start();
    // The home's first load asks for the activities and starts the resume in the same step.
    const auto asked = [&](const char* path) {
        for (const auto& r : server.requestLog())
            if (r.path == path)
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] {
        return asked("/App/UserInfo/getUserInfo") && asked("/App/Index/activity0115");
    })) << seenPaths();
    ASSERT_EQ(::kill(pid_t(m_window->processId()), SIGTERM), 0);
    const bool ended = m_window->waitForFinished(15000);
    server.releaseHeld();
    ASSERT_TRUE(ended) << output().toStdString();
    EXPECT_EQ(m_window->exitStatus(), QProcess::NormalExit) << output().toStdString();
    EXPECT_EQ(m_window->exitCode(), 0) << output().toStdString();
    EXPECT_TRUE(output().contains("listing 等待 第1集 again"))
        << "the folder was not listed again\n"
        << output().toStdString();
    m_window.reset();
}

// --- Secrets at their read bound ----------------------------------------------------------------

// A sign-in reply whose token is past what the secret store keeps: it is not stored, the file
// stays readable, and the next start signs in with the same device as the same user.
TEST_F(StoredFilesTest, ATokenTooLargeToKeepLeavesTheDeviceAndTheUser) {
    start();
    ASSERT_TRUE(waitFor([&] { return signedIn() && !account().user.empty(); }))
        << output().toStdString();
    stop();
    const Account first = account();
    ASSERT_FALSE(first.device.empty());

    backend::Fault reply;
    reply.kind = backend::Fault::Kind::Body;
    reply.contentType = "application/text"; // not compressed: see above
    const QJsonObject data{{"token", QString(1100 * 1000, QLatin1Char('t'))},
                           {"token_id", QString::fromStdString(first.user)},
                           {"serverCode", "122"}};
    reply.body = server.encryptedReply(
        QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
    server.setFault("/App/User/newLogin", reply);
    start();
    EXPECT_TRUE(waitFor([&] { return output().contains("is not taken"); }))
        << output().toStdString();
    stop();
    EXPECT_LE(QFileInfo(secretsPath()).size(), kit::SecretStore::kMaxFileBytes);

    server.clearFaults();
    start();
    ASSERT_TRUE(waitFor([&] { return signedIn(); })) << output().toStdString();
    stop();
    EXPECT_FALSE(m_output.contains("damaged")) << m_output.toStdString();
    EXPECT_TRUE(damagedCopies().isEmpty());
    EXPECT_EQ(text(logins(), true), first.device);
    EXPECT_EQ(text(users()), first.user);
    EXPECT_EQ(account().device, first.device);
}

// --- Settings at their read bound ---------------------------------------------------------------

// Screen data, the activity, the user-centre strip and the download page's advertising, each
// about 1.4 MB (a reply within the API's bound), would together take the settings past what a
// start reads: none is kept, and the next start still has the user's settings.
TEST_F(StoredFilesTest, RepliesTooLargeToKeepLeaveTheUsersSettingsInPlace) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsPath()).absolutePath()));
    {
        kit::Settings user(settingsPath());
        user.setValue("cast.interfaces", QJsonArray{"veth-tv"});
        user.setValue("searchHistoryWord", QJsonArray{"长河"});
    }
    const QString pad(1400 * 1000, QLatin1Char('p'));
    const QString end = QString::number(QDateTime::currentSecsSinceEpoch() + 86400);
    const struct Big {
        const char* path;
        const char* key;
        QJsonValue data;
    } bigs[] = {
        {"/App/Index/screenData", "siftdatadic",
         QJsonObject{{"1", QJsonObject{{"screen_type", QJsonArray{QJsonObject{{"type_key", "全部"},
                                                                              {"type_val", ""}}}},
                                       {"pad", pad}}}}},
        {"/App/Index/activity0115", "activityCacheData",
         QJsonArray{QJsonObject{{"id", "21"},
                                {"activity_type", "1"},
                                {"activity_pic", "{base}/static/ad/activity.png"},
                                {"type", "1"},
                                {"vod_id", "1005"},
                                {"end_time", end},
                                {"show_num", "1"},
                                {"pad", pad}}}},
        {"/App/UserInfo/backUserAd", "usercenteradinfo",
         QJsonObject{{"is_ad", 1},
                     {"ad_info", QJsonObject{{"ad_name", "会员特惠"},
                                             {"ad_pic", "{base}/static/strip/usercenter.gif"},
                                             {"type", 98},
                                             {"pad", pad}}}}},
        {"/App/Index/cacheInfo", "CacheIndexTopAdData",
         QJsonObject{{"id", "11"},
                     {"type", "1"},
                     {"vod_id", "1002"},
                     {"cache_pic", "{base}/static/ad/cache_top.jpeg"},
                     {"end_time", end},
                     {"pad", pad}}},
    };
    // Sent as "application/text", which the backend does not compress (compressing megabytes of
    // cipher text would take most of the test's time) and the program takes as it takes JSON.
    for (const Big& big : bigs) {
        backend::Fault reply;
        reply.kind = backend::Fault::Kind::Body;
        reply.contentType = "application/text";
        QByteArray text = big.data.isArray()
                              ? QJsonDocument(big.data.toArray()).toJson(QJsonDocument::Compact)
                              : QJsonDocument(big.data.toObject()).toJson(QJsonDocument::Compact);
        text.replace("{base}", server.baseUrl().toUtf8());
        reply.body = server.encryptedReply(QString::fromUtf8(text));
        server.setFault(big.path, reply);
    }

    // The run has dealt with each reply once it kept it, or logged that it did not.
    start();
    qint64 seenSize = -1;
    QJsonObject onDisk;
    const auto dealtWith = [&](const Big& big) {
        return output().contains(QStringLiteral("\"%1\" not stored").arg(big.key)) ||
               onDisk.contains(big.key);
    };
    EXPECT_TRUE(waitFor([&] {
        if (const qint64 size = QFileInfo(settingsPath()).size(); size != seenSize) {
            seenSize = size;
            onDisk = QJsonDocument::fromJson(bytesOf(settingsPath())).object();
        }
        return std::all_of(std::begin(bigs), std::end(bigs), dealtWith);
    })) << output().toStdString() << "requests seen: " << seenPaths();
    stop();
    EXPECT_LE(QFileInfo(settingsPath()).size(), kit::Settings::kMaxFileBytes);

    // The next start reads the file it left, whole.
    server.clearFaults();
    start();
    EXPECT_TRUE(waitFor([&] { return signedIn(); })) << output().toStdString();
    stop();
    EXPECT_FALSE(m_output.contains("damaged")) << m_output.toStdString();
    EXPECT_TRUE(damagedCopies().isEmpty());
    kit::Settings after(settingsPath());
    EXPECT_EQ(text(after.array("cast.interfaces")), R"(["veth-tv"])");
    EXPECT_EQ(text(after.array("searchHistoryWord")), R"(["长河"])");
}

// A valid file of exactly the size a start reads: the program's changes to it and the end of the
// run leave a file the next start reads, with the user's settings.
TEST_F(StoredFilesTest, AFileAtTheReadBoundSurvivesAChangeAndARestart) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsPath()).absolutePath()));
    const qint64 earlier = QDateTime::currentSecsSinceEpoch() - 86400;
    QJsonObject user{{"cast.interfaces", QJsonArray{"veth-tv"}},
                     {"lastTerminatetime", earlier},
                     {"searchHistoryWord", QJsonArray{"长河"}},
                     {"zz", QString()}};
    const qint64 overhead = QJsonDocument(user).toJson(QJsonDocument::Compact).size();
    user.insert("zz", QString(int(kit::Settings::kMaxFileBytes - overhead), QLatin1Char('z')));
    const QByteArray full = QJsonDocument(user).toJson(QJsonDocument::Compact);
    ASSERT_EQ(full.size(), kit::Settings::kMaxFileBytes);
    ASSERT_TRUE(writeBytes(settingsPath(), full));

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the run that changes it" : "the next start");
        start();
        EXPECT_TRUE(waitFor([&] { return signedIn(); })) << output().toStdString();
        stop();
        EXPECT_FALSE(m_output.contains("damaged")) << m_output.toStdString();
        EXPECT_TRUE(damagedCopies().isEmpty());
        EXPECT_LE(QFileInfo(settingsPath()).size(), kit::Settings::kMaxFileBytes);
        kit::Settings after(settingsPath());
        EXPECT_EQ(text(after.array("cast.interfaces")), R"(["veth-tv"])");
        EXPECT_EQ(text(after.array("searchHistoryWord")), R"(["长河"])");
        // The end of the run is stored.
        EXPECT_GT(after.integer("lastTerminatetime"), earlier);
    }
}

} // namespace
