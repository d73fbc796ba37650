// The local backend: speaks the application's API envelope over HTTP on 127.0.0.1, answers
// every operation from the demo catalogue (BackendApi), serves the host list and the backup host
// file, and takes scripted faults per path for tests. Runs its listener on its own thread; all
// public members are thread-safe.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace backend {

class BackendApi;

struct BackendOptions {
    QString dataDir;  // the catalogue's JSON files; empty for the built-in data folder
    QString mediaDir; // served under /media/ when set
    // Media requests must carry this referer, and playlists the play key (random when empty);
    // the play-key operation hands both to the client. openMedia turns both checks off.
    QString mediaReferer = QStringLiteral("https://www.velmora.example/");
    QString mediaPlayKey;
    bool openMedia = false;
    QString payloadKey = QStringLiteral("Hb7RkT2wXe9LmC4j");
    QString payloadIv = QStringLiteral("3090275514460871");
    QString playKeySignText = QStringLiteral("Vm7QpK2xLs");
    QString playDataSignText = QStringLiteral("Rt4NwZ8yHc");
    // TLS when both are set (PEM files).
    QString certFile;
    QString keyFile;
    // What users did is kept in this file from run to run (BackendApi::setStateFile); empty:
    // every start begins with the demo data alone.
    QString stateFile;
    // Extra routes added before listening.
    std::function<void(httplib::Server&)> extraRoutes;
};

struct LoggedRequest;
// Called on a server thread for every request logged (the executable prints them).
using RequestObserver = std::function<void(const LoggedRequest&)>;

// A scripted answer for one path.
struct Fault {
    enum class Kind {
        DelayOnly,  // answer normally after delayMs
        Code,       // {"code": code, "msg": msg}
        Body,       // `body` as it stands, with `contentType`
        EmptyBody,  // 200 with no body
        NotJson,    // 200 with a body that is not JSON
        BadCipher,  // code 200 whose response_key does not decrypt
        Drop,       // the connection closes before the body
        HttpStatus, // an HTTP status (`code`) with a JSON body
        Hold,       // no answer until releaseHeld() (or stop), then the normal one
    };
    Kind kind = Kind::Code;
    int code = 0;
    QString msg;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;
    int times = -1; // how many requests it applies to; -1 for all
};

struct LoggedRequest {
    std::string method;
    std::string path;   // decoded path
    std::string target; // the request target as sent (percent-encoding kept)
    std::string body;   // raw body (form requests)
    std::vector<std::pair<std::string, std::string>> form; // fields as parsed, in body order
    bool hasRequestKey = false;
    QJsonValue params = QJsonValue(QJsonValue::Undefined); // decrypted request_key, if any
    std::string token;
    std::string tokenId;
    std::string peer;
};

class BackendServer {
public:
    explicit BackendServer(BackendOptions options = {});
    ~BackendServer();
    BackendServer(const BackendServer&) = delete;
    BackendServer& operator=(const BackendServer&) = delete;

    // Binds 127.0.0.1:`port` (0 for a free port) and serves on a thread; the port, or -1.
    int start(int port = 0);
    void stop();
    int port() const { return m_port; }
    QString baseUrl() const;

    // Faults apply to the API paths, the host file and the pictures under /static/ alike.
    void setFault(const QString& path, const Fault& fault);
    void clearFaults();
    // Lets every request waiting on a Hold fault go on.
    void releaseHeld();
    // How many requests are waiting on a Hold fault now.
    int heldRequests() const;
    // Answers `path` with code 200 and this "data" ("{base}" filled in; undefined: no "data"),
    // as the control request /__control/data does; restoreData undoes it.
    void replaceData(const QString& path, const QJsonValue& data);
    void restoreData(const QString& path);
    std::vector<LoggedRequest> requestLog() const;
    void clearLog();
    // Waits (really; for tests of a live server) until `count` requests are logged.
    bool waitForRequests(std::size_t count, int timeoutMs) const;

    // What the host-list operation returns (default: this server's base URL) and what the
    // backup host file holds (default: nothing).
    void setApiHosts(const QStringList& hosts);
    void setHubHosts(const QStringList& hosts);

    void setRequestObserver(RequestObserver observer);
    BackendApi& api();
    // Cipher helpers with this server's key and vector.
    QString encrypt(const QString& plain) const;
    std::optional<QString> decrypt(const QString& hex) const;
    // The ready-made body of a code-200 reply whose "data" holds `payloadText` encrypted.
    QByteArray encryptedReply(const QString& payloadText) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int m_port = -1;
};

} // namespace backend
