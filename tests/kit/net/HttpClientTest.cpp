// The HTTP client against small loopback servers: form encoding, status and content-type
// failures, JSON parsing, multipart, TLS verification with a test certificate authority, and
// the reachability monitor.
#include "kit/net/HttpClient.h"
#include "kit/core/NestedWait.h"
#include "kit/net/Reachability.h"
#include "support/ClosedPort.h"
#include "support/OwnThread.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

// A plain or TLS httplib server on 127.0.0.1 with its own thread.
class LoopbackServer {
public:
    // Takes ownership of a server that is not listening yet, so a test registers its handlers
    // through operator* first and calls start() afterwards.
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server) : m_server(std::move(server)) {
        // One request per connection: the server closes it after the reply, so a connection the
        // client keeps open cannot hold a worker and delay the join in the destructor.
        m_server->set_keep_alive_max_count(1);
    }
    ~LoopbackServer() {
        // stop() makes listen_after_bind() return, so it has to come before the join. A server
        // that was never started has no joinable thread and skips it.
        m_server->stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    httplib::Server& operator*() { return *m_server; }
    QString start(const char* scheme = "http") {
        // The system picks a free port during the bind, so the number is known before the thread
        // starts and tests running side by side do not collide.
        const int port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // stop() acts only on a running server. Returning before this point could let the
        // destructor ask too early and then join a thread that goes on listening.
        while (!m_server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The address has no trailing slash, so callers append a path that starts with one.
        return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port);
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
};

// The outcome of one request. Both callbacks capture this object's address, so it must neither
// move nor go away before one of them has run. The flag has no lock, so they must run on the
// thread that waits.
struct Result {
    bool done = false;
    std::optional<kit::HttpResponse> response;
    std::optional<kit::HttpError> error;
    kit::HttpSuccess ok() {
        return [this](const kit::HttpResponse& r) {
            response = r;
            done = true;
        };
    }
    kit::HttpFailure fail() {
        return [this](const kit::HttpError& e) {
            error = e;
            done = true;
        };
    }
};

// True says only that the request ended, by either callback. The caller still has to look at which
// of response and error is set.
bool wait(Result& r) {
    return kit::waitUntil([&] { return r.done; }, 15000);
}

// Plain text is accepted beside JSON so that a malformed body sent as text/plain gets past the
// type check and fails in the parser instead.
kit::HttpOptions jsonOptions() {
    kit::HttpOptions o;
    o.acceptedContentTypes = {"application/json", "text/plain"};
    return o;
}

} // namespace

TEST(HttpClientTest, FormEncodingEscapesPlusAndEverythingReserved) {
    // A space becomes %20 and a literal plus %2B, since a form decoder reads a bare plus as a
    // space. Keys are escaped like values, 中 turns into its three UTF-8 bytes E4 B8 AD, the
    // unreserved ~._- stay as they are, and the pairs keep their order.
    EXPECT_EQ(kit::HttpClient::encodeForm({{"a", "1+1 = 2"}, {"b&c", "x/y?"}, {"中", "~._-"}}),
              "a=1%2B1%20%3D%202&b%26c=x%2Fy%3F&%E4%B8%AD=~._-");
}

TEST(HttpClientTest, FormPostJsonReplyAndFailures) {
    LoopbackServer server(std::make_unique<httplib::Server>());
    // Written on the server's thread; the reply reaching the client orders it before the checks,
    // but only through the socket, which ThreadSanitizer does not see.
    std::mutex seenMutex;
    std::string seenBody;
    std::string seenType;
    (*server).Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(seenMutex);
        seenBody = req.body;
        seenType = req.get_header_value("Content-Type");
        // The charset parameter is there on purpose: the client must still accept the type, and it
        // reports it below without the parameter.
        res.set_content(R"({"ok":true})", "application/json; charset=utf-8");
    });
    (*server).Post("/missing", [](const httplib::Request&, httplib::Response& res) {
        // The body is valid JSON of an accepted type, so the status alone has to cause the
        // failure.
        res.status = 404;
        res.set_content("{}", "application/json");
    });
    (*server).Post("/xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<a/>", "application/xml");
    });
    (*server).Post("/broken", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{not json", "text/plain");
    });
    // Past the bound, announced or streamed without a length: a lost connection.
    const std::string large = "\"" + std::string(3 << 20, 'a') + "\"";
    (*server).Post("/large", [&](const httplib::Request&, httplib::Response& res) {
        // Valid JSON of 3 MiB plus two quotes, 3,145,730 bytes, announced in Content-Length. Only
        // the 1 MiB bound set below can make it fail.
        res.set_content(large, "application/json");
    });
    (*server).Post("/streamed", [&](const httplib::Request&, httplib::Response& res) {
        // Chunked, so no length is announced and the client can notice the excess only by counting
        // what arrives. The provider runs after this handler has returned, which is why the text
        // it sends belongs to the test and not to the handler.
        res.set_chunked_content_provider("application/json", [&](std::size_t, httplib::DataSink& s) {
            s.write(large.data(), large.size());
            s.done();
            return true;
        });
    });
    const QString base = server.start();
    kit::HttpClient client;

    Result ok;
    client.postForm(QUrl(base + "/echo"), {{"k", "a+b"}}, jsonOptions(), ok.ok(), ok.fail());
    ASSERT_TRUE(wait(ok));
    ASSERT_TRUE(ok.response);
    EXPECT_EQ(ok.response->json.toObject().value("ok").toBool(), true);
    EXPECT_EQ(ok.response->contentType, "application/json");
    {
        std::lock_guard lock(seenMutex);
        EXPECT_EQ(seenBody, "k=a%2Bb");
        EXPECT_EQ(seenType, "application/x-www-form-urlencoded");
    }

    // What each path must fail with. The HTTP status is kept when the reply arrived but its
    // content was refused (200 for /xml and /broken), and is 0 when the reply was cut off.
    struct Case {
        const char* path;
        int code;
        int status;
    };
    const Case cases[] = {
        {"/missing", kit::UrlError::BadServerResponse, 404},
        {"/xml", kit::UrlError::CannotDecodeContentData, 200},
        {"/broken", kit::UrlError::CannotParseResponse, 200},
        {"/large", kit::UrlError::NetworkConnectionLost, 0},
        {"/streamed", kit::UrlError::NetworkConnectionLost, 0},
    };
    kit::HttpOptions bounded = jsonOptions();
    // 1,048,576 bytes: far above the few bytes of the first three replies and a third of the last
    // two, so one set of options serves all cases.
    bounded.maxReplyBytes = 1 << 20;
    for (const Case& c : cases) {
        // A new object for each case, because a flag left true by the previous one would end the
        // wait at once.
        Result r;
        client.postForm(QUrl(base + c.path), {}, bounded, r.ok(), r.fail());
        ASSERT_TRUE(wait(r)) << c.path;
        ASSERT_TRUE(r.error) << c.path;
        EXPECT_EQ(r.error->code, c.code) << c.path;
        EXPECT_EQ(r.error->httpStatus, c.status) << c.path;
    }
    // An unusable address fails at once.
    Result unusable;
    // A bare path has neither scheme nor host, so there is no server to ask.
    client.postForm(QUrl("/App/x"), {}, jsonOptions(), unusable.ok(), unusable.fail());
    ASSERT_TRUE(wait(unusable));
    EXPECT_EQ(unusable.error->code, kit::UrlError::UnsupportedURL);
    // Each way of ending must give back its place in the count: the success, the refused replies,
    // the two cut off at the bound and the address that was never usable.
    EXPECT_EQ(client.inFlight(), 0);
}

TEST(HttpClientTest, RefusedConnectionAndRawGetAndMultipart) {
    LoopbackServer server(std::make_unique<httplib::Server>());
    std::mutex seenMutex; // written on the server's thread (see above)
    std::string fileName;
    std::string fileType;
    std::string fileBytes;
    std::string token;
    (*server).Get("/raw", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("abcdef0123", "text/plain");
    });
    (*server).Post("/up", [&](const httplib::Request& req, httplib::Response& res) {
        // httplib finds a part by its form field name, and the plain text field below is read the
        // same way. The lock is needed only for the variables shared with the test.
        const auto file = req.get_file_value("pic");
        std::lock_guard lock(seenMutex);
        fileName = file.filename;
        fileType = file.content_type;
        fileBytes = file.content;
        token = req.get_file_value("token").content;
        res.set_content(R"({"code":200})", "application/json");
    });
    const QString base = server.start();
    kit::HttpClient client;

    Result raw;
    kit::HttpOptions rawOptions;
    // The reply is not JSON, so with parsing left on it would end as an error instead of handing
    // over its bytes.
    rawOptions.parseJson = false;
    client.get(QUrl(base + "/raw"), rawOptions, raw.ok(), raw.fail());
    ASSERT_TRUE(wait(raw));
    EXPECT_EQ(raw.response->body, "abcdef0123");

    Result up;
    // The length 6 counts FF, D8 and the four letters; the hex escape ends at the j, which is no
    // hex digit. The first two bytes are not valid UTF-8, so a body passed through a text
    // conversion would arrive changed.
    client.postMultipart(QUrl(base + "/up"), {{"token", "t1"}},
                         {"pic", "header.jpeg", "image/jpeg", QByteArray("\xFF\xD8jpeg", 6)},
                         jsonOptions(), up.ok(), up.fail());
    ASSERT_TRUE(wait(up));
    EXPECT_EQ(up.response->json.toObject().value("code").toInt(), 200);
    {
        std::lock_guard lock(seenMutex);
        EXPECT_EQ(fileName, "header.jpeg");
        EXPECT_EQ(fileType, "image/jpeg");
        EXPECT_EQ(fileBytes, std::string("\xFF\xD8jpeg", 6));
        EXPECT_EQ(token, "t1");
    }

    const testsupport::ClosedPort closed;
    Result refused;
    client.get(QUrl(closed.baseUrl() + '/'), rawOptions, refused.ok(), refused.fail());
    ASSERT_TRUE(wait(refused));
    EXPECT_EQ(refused.error->code, kit::UrlError::CannotConnectToHost);
    QTcpServer thief; // with tests side by side, no other server may answer there meanwhile
    // The listen has to fail: the closed port is still held, so the refusal above came from a
    // number that no other server could have taken over.
    EXPECT_FALSE(thief.listen(QHostAddress::LocalHost, static_cast<quint16>(closed.port())));
}

namespace {

// The threads of this process named as Qt names a network access manager's.
int networkThreads() {
    // Linux lists one directory per thread here, and comm holds the thread's name cut to 15
    // characters, which is why the prefix stops at the M. It is compared as a prefix because the
    // file ends with a newline.
    int count = 0;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        // A thread may end between the listing and this open; it then simply does not count.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QNetworkAccessM"))
            ++count;
    }
    return count;
}

// Runs at the child's exit, after its application object ended: a network thread still there
// runs on while the libraries under it are unloaded. It is waited for up to 5 s to go.
void reportNetworkThreadsAtExit() {
    QElapsedTimer waited;
    waited.start();
    // Leaves as soon as the count is zero. The line printed below counts again, so a thread that
    // outlasts the wait shows up as a number above 0.
    while (networkThreads() > 0 && waited.elapsed() < 5000)
        ::usleep(10'000);
    std::printf("network threads at exit: %d\n", networkThreads());
    // Standard output is a pipe to the parent and therefore buffered. Flushing here keeps the line
    // even if the process crashes later in its exit.
    std::fflush(stdout);
}

} // namespace

// The child: the shared client's request to a server that never answers is still open when the
// program ends. Runs only under the test below.
TEST(HttpClientEndChild, ARequestOpenAtTheEnd) {
    if (qEnvironmentVariableIsEmpty("VELMORA_HTTP_END_CHILD"))
        GTEST_SKIP() << "runs only as the child of TheNetworkThreadEndsWithTheApplication";
    // Static, since a local would close at the end of the test body and end the request. It is
    // built before the exit handler is registered, so it is destroyed only after that handler has
    // run.
    static QTcpServer silent; // takes the connection and never answers; ends with the process
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    kit::HttpOptions options;
    options.timeoutMs = 0;
    // The callbacks capture nothing, because the request outlives this function and they may be
    // called when its locals are gone.
    kit::HttpClient::shared().get(QUrl(QString("http://127.0.0.1:%1/").arg(silent.serverPort())),
                                  options, [](const kit::HttpResponse&) {},
                                  [](const kit::HttpError&) {});
    QElapsedTimer waited;
    waited.start();
    // The server notices a connection only while events are processed, so the loop has to run them
    // and not just sleep.
    while (!silent.hasPendingConnections() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(silent.hasPendingConnections());
    // Shows that the thread is there and is found by its name. Without this, a count of 0 at exit
    // would prove nothing.
    ASSERT_GT(networkThreads(), 0);
    // Reached only when the checks above held. A child that failed earlier prints no report, and
    // the parent then misses the line.
    std::atexit(reportNetworkThreadsAtExit);
}

// A request still open at the end: the client's network thread ends with the application
// object, before the program's exit unloads what it runs on.
TEST(HttpClientTest, TheNetworkThreadEndsWithTheApplication) {
    // The starting values all mean failure, so a child that never ran cannot pass for a good one.
    QByteArray output;
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    testsupport::onOwnThread([&] {
        QProcess child;
        // Starts from the parent's environment, so the child keeps its library and platform
        // settings, and the variable is set for the child alone.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMORA_HTTP_END_CHILD", "1");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=HttpClientEndChild.ARequestOpenAtTheEnd"});
        // Longer than the child's own limits together: 30 s for the connection and 5 s for the
        // thread to go.
        finished = child.waitForFinished(60000);
        if (!finished) {
            child.kill();
            // Waits for the killed child to be gone before its output and exit state are read and
            // the QProcess is destroyed.
            child.waitForFinished(5000);
        }
        output = child.readAllStandardOutput() + child.readAllStandardError();
        status = child.exitStatus();
        code = child.exitCode();
    });
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(status, QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(code, 0) << output.toStdString();
    // The exit code is not enough: a child that skipped its test would also return 0, but without
    // this line.
    EXPECT_TRUE(output.contains("network threads at exit: 0\n")) << output.toStdString();
}

namespace {

// Runs openssl in the given directory, so the file names in the arguments can be relative. False
// covers a program that could not start, one that took over 30 s, a crash and a nonzero exit code
// alike.
bool run(const QString& dir, const QStringList& args) {
    bool ok = false;
    testsupport::onOwnThread([dir, args, &ok] {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start("openssl", args);
        ok =
            p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    });
    return ok;
}

} // namespace

TEST(HttpClientTest, TlsIsVerifiedAgainstTheConfiguredAuthority) {
    QTemporaryDir dir;
    const QString d = dir.path();
    // Elliptic curve keys are quick to make, and -nodes leaves them without a passphrase, so the
    // server can load them unattended.
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    ASSERT_TRUE(run(d, QStringList{"req", "-x509"} + ec +
                           QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                       "/CN=Velmora Test CA"}));
    ASSERT_TRUE(run(d, QStringList{"req"} + ec +
                           QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                       "/CN=127.0.0.1"}));
    {
        // The inner block closes the file, and so writes it out, before openssl reads it.
        QFile ext(dir.filePath("ext.cnf"));
        ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
        // The URL names an IP address, so the certificate must carry it as an alternative name of
        // type IP. It goes in through a file at signing, as x509 -req does not by default take
        // extensions over from the request.
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    }
    ASSERT_TRUE(
        run(d, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"}));
    // A certificate that signs itself, for the same address.
    ASSERT_TRUE(
        run(d, QStringList{"req", "-x509"} + ec +
                   QStringList{"-keyout", "self.key", "-out", "self.pem", "-days", "2", "-subj",
                               "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}));

    // Returns a pointer because a LoopbackServer cannot be moved: its thread holds its address.
    // The server is not started yet, so the caller can still add routes. In (**server) the first
    // star opens the pointer and the second reaches the httplib server.
    auto serve = [](const QString& cert, const QString& key) {
        auto server = std::make_unique<LoopbackServer>(std::make_unique<httplib::SSLServer>(
            cert.toLocal8Bit().constData(), key.toLocal8Bit().constData()));
        (**server).Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        return server;
    };
    auto signedByCa = serve(dir.filePath("server.pem"), dir.filePath("server.key"));
    // Redirects from it: to itself over https (followed) and down to plain http (refused).
    LoopbackServer plain(std::make_unique<httplib::Server>());
    // Counted on the plain server's thread and read by the test.
    std::atomic<int> plainRequests{0};
    (*plain).Get("/", [&](const httplib::Request&, httplib::Response& res) {
        ++plainRequests;
        res.set_content("{}", "application/json");
    });
    const QString plainBase = plain.start();
    (**signedByCa).Get("/to-http", [plainBase](const httplib::Request&, httplib::Response& res) {
        res.set_redirect((plainBase + "/").toStdString());
    });
    (**signedByCa).Get("/to-https", [](const httplib::Request&, httplib::Response& res) {
        // A relative target keeps the scheme and port of the request, so this redirect stays on
        // https.
        res.set_redirect("/");
    });
    const QString caBase = signedByCa->start("https");
    auto selfSigned = serve(dir.filePath("self.pem"), dir.filePath("self.key"));
    const QString selfBase = selfSigned->start("https");

    kit::HttpClient client;
    // Neither certificate leads to an authority the client knows yet. The refusal of the first one
    // shows that its later success comes from the added authority and not from missing
    // verification.
    for (const QString& base : {caBase, selfBase}) {
        Result refused;
        client.get(QUrl(base + "/"), jsonOptions(), refused.ok(), refused.fail());
        ASSERT_TRUE(wait(refused));
        ASSERT_TRUE(refused.error) << base.toStdString();
        EXPECT_EQ(refused.error->code, kit::UrlError::ServerCertificateUntrusted);
    }

    // Set on the client that has just refused this server, so the new authority must count for its
    // later requests.
    client.setExtraCaCertificates(QSslCertificate::fromPath(dir.filePath("ca.pem")));
    Result trusted;
    client.get(QUrl(caBase + "/"), jsonOptions(), trusted.ok(), trusted.fail());
    ASSERT_TRUE(wait(trusted));
    EXPECT_TRUE(trusted.response) << (trusted.error
                                          ? trusted.error->localizedDescription.toStdString()
                                          : "");
    kit::HttpOptions following = jsonOptions();
    // Each redirect here is a single hop, so it is not this limit that stops the step down to
    // http.
    following.maxRedirects = 5;
    Result up;
    client.get(QUrl(caBase + "/to-https"), following, up.ok(), up.fail());
    ASSERT_TRUE(wait(up));
    EXPECT_TRUE(up.response);
    Result down;
    client.get(QUrl(caBase + "/to-http"), following, down.ok(), down.fail());
    ASSERT_TRUE(wait(down));
    EXPECT_TRUE(down.error);
    // The error alone could also come after the plain server was asked. The count shows that no
    // request reached it.
    EXPECT_EQ(plainRequests, 0);
    // The test authority does not make other certificates acceptable.
    Result stillRefused;
    client.get(QUrl(selfBase + "/"), jsonOptions(), stillRefused.ok(), stillRefused.fail());
    ASSERT_TRUE(wait(stillRefused));
    EXPECT_TRUE(stillRefused.error);
}

TEST(ReachabilityTest, ReportsGoToTheOneCurrentCallback) {
    auto& monitor = kit::Reachability::shared();
    std::vector<kit::Reachability::Status> first;
    std::vector<kit::Reachability::Status> second;
    // There is one callback, and setting another replaces it: the first list must get Cellular
    // only and the second None only. No events are processed in between, so a simulated report has
    // to arrive within the call.
    monitor.setStatusChangeCallback([&](kit::Reachability::Status s) { first.push_back(s); });
    monitor.simulateReport(kit::Reachability::Status::Cellular);
    monitor.setStatusChangeCallback([&](kit::Reachability::Status s) { second.push_back(s); });
    monitor.simulateReport(kit::Reachability::Status::None);
    EXPECT_EQ(first, std::vector{kit::Reachability::Status::Cellular});
    EXPECT_EQ(second, std::vector{kit::Reachability::Status::None});
    EXPECT_EQ(monitor.status(), kit::Reachability::Status::None);
    // Reads the real machine, so the test can ask only that the state is determined, not which one
    // it is.
    EXPECT_NE(kit::Reachability::readMachineStatus(), kit::Reachability::Status::Unknown);
    // The monitor is shared and outlives this test, while the callback refers to its local lists,
    // so it must be removed before they go.
    monitor.setStatusChangeCallback(nullptr);
}

TEST(ReachabilityTest, EveryStartReportsOnceAndALocalServerIsReachableWithoutANetwork) {
    using Status = kit::Reachability::Status;
    auto& monitor = kit::Reachability::shared();
    std::vector<Status> reports;
    monitor.setStatusChangeCallback([&](Status s) { reports.push_back(s); });
    // Lets reports that come through the event loop arrive. Several passes also deliver events
    // posted by other events, so a surplus report would be seen.
    auto drain = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    struct Case {
        const char* name;
        Status machine;
        bool loopbackServer;
        Status reported;
    };
    // A server on this machine turns None and Unknown into WiFi, as it needs no network. Without
    // one the machine's state is reported as it was read.
    const std::vector<Case> cases = {
        {"no interface, a remote server", Status::None, false, Status::None},
        {"no interface, a server on this machine", Status::None, true, Status::WiFi},
        {"undetermined, a server on this machine", Status::Unknown, true, Status::WiFi},
        {"a wired or wireless network", Status::WiFi, false, Status::WiFi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitor.setMachineReaderForTesting([&] { return c.machine; });
        monitor.setLoopbackServerInUse(c.loopbackServer);
        // Emptied after the setup calls, so that only what the two starts report is counted.
        reports.clear();
        monitor.startMonitoring();
        drain();
        // Started again while running: the current state once more, unchanged as it is.
        monitor.startMonitoring();
        drain();
        // One report for each start: with no interface and a local server the list must be WiFi,
        // WiFi. A second start that stayed silent would leave one entry, and a doubled report
        // would give more than two.
        EXPECT_EQ(reports, std::vector<Status>(2, c.reported));
        monitor.stopMonitoring();
    }
    // Undoes the setup on the shared monitor. The reader and the callback refer to locals of this
    // test and must not remain set after it.
    monitor.setMachineReaderForTesting({});
    monitor.setLoopbackServerInUse(false);
    monitor.setStatusChangeCallback(nullptr);
}
