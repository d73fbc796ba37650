// HTTP side of the local backend: envelope, faults, request log, host files.
#include "BackendServer.h"

#include "BackendApi.h"
#include "DemoPages.h"
#include "MediaRoutes.h"
#include "StaticPictures.h"
#include "kit/net/ExclusivePort.h"
#include "net/PayloadCipher.h"

#include <httplib.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace backend {

namespace {

QString defaultDataDir() {
#ifdef VELMORA_BACKEND_DATA_DIR
    return QStringLiteral(VELMORA_BACKEND_DATA_DIR);
#else
    return QStringLiteral("data");
#endif
}

std::string toStd(const QByteArray& bytes) {
    return std::string(bytes.constData(), bytes.size());
}

// Form fields in the order the body holds them, decoded.
std::vector<std::pair<std::string, std::string>> parseForm(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> out;
    const QUrlQuery query(QString::fromStdString(body));
    for (const auto& [k, v] : query.queryItems(QUrl::FullyDecoded))
        out.emplace_back(k.toStdString(), v.toStdString());
    return out;
}

} // namespace

struct BackendServer::Impl {
    BackendOptions options;
    MediaRoutesConfig media;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::unique_ptr<BackendApi> api;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    int holdGeneration = 0; // raised by releaseHeld()
    int held = 0;           // requests waiting on a Hold fault
    std::map<QString, Fault> faults;
    // Replies a test put in place of a path's own: the "data" to answer with (undefined: a reply
    // of code 200 without data).
    std::map<QString, QJsonValue> replacedData;
    std::vector<LoggedRequest> log;
    QStringList apiHosts;
    bool apiHostsSet = false;
    QStringList hubHosts;
    QString base;

    QString encrypt(const QString& plain) const {
        return PayloadCipher::encryptText(plain, options.payloadKey, options.payloadIv)
            .value_or(QString());
    }

    std::optional<Fault> takeFault(const QString& path) {
        std::lock_guard lock(mutex);
        auto it = faults.find(path);
        if (it == faults.end())
            return std::nullopt;
        Fault f = it->second;
        if (it->second.times > 0 && --it->second.times == 0)
            faults.erase(it);
        return f;
    }

    // Sleeps up to `ms`, cut short by stop().
    void pause(int ms) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    QByteArray replyBody(int code, const QString& msg, const QJsonValue& data,
                         bool plain = false) const {
        QJsonObject reply{{"code", code}, {"msg", msg}};
        if (plain && !data.isUndefined()) {
            reply.insert(QStringLiteral("data"), data);
        } else if (code == 200 && !data.isUndefined()) {
            const QByteArray text =
                data.isArray() ? QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact)
                               : QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact);
            reply.insert(QStringLiteral("data"),
                         QJsonObject{{"response_key", encrypt(QString::fromUtf8(text))}});
        }
        return QJsonDocument(reply).toJson(QJsonDocument::Compact);
    }

    // True when a fault answered the request.
    bool applyFault(const QString& path, httplib::Response& res) {
        const auto fault = takeFault(path);
        if (!fault)
            return false;
        if (fault->delayMs > 0)
            pause(fault->delayMs);
        switch (fault->kind) {
        case Fault::Kind::DelayOnly:
            return false;
        case Fault::Kind::Hold: {
            std::unique_lock lock(mutex);
            const int generation = holdGeneration;
            ++held;
            changed.wait(lock, [&] { return stopping || holdGeneration != generation; });
            --held;
            return false;
        }
        case Fault::Kind::Code:
            res.set_content(
                toStd(replyBody(fault->code, fault->msg, QJsonValue(QJsonValue::Undefined))),
                "application/json");
            return true;
        case Fault::Kind::Body:
            res.set_content(toStd(fault->body), std::string(fault->contentType.constData()));
            return true;
        case Fault::Kind::EmptyBody:
            res.status = 200;
            res.set_content("", "application/json");
            return true;
        case Fault::Kind::NotJson:
            res.set_content("<html>upstream error</html>", "text/html");
            return true;
        case Fault::Kind::BadCipher:
            res.set_content(R"({"code":200,"msg":"ok","data":{"response_key":"00112233445566"}})",
                            "application/json");
            return true;
        case Fault::Kind::Drop:
            res.set_content_provider(256, "application/json",
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return true;
        case Fault::Kind::HttpStatus:
            res.status = fault->code;
            res.set_content(
                toStd(replyBody(fault->code, fault->msg, QJsonValue(QJsonValue::Undefined))),
                "application/json");
            return true;
        }
        return false;
    }

    RequestObserver observer;

    void record(LoggedRequest entry) {
        RequestObserver copy;
        {
            std::lock_guard lock(mutex);
            log.push_back(entry);
            copy = observer;
            changed.notify_all();
        }
        if (copy)
            copy(entry);
    }

    void handleApi(const httplib::Request& req, httplib::Response& res) {
        LoggedRequest entry;
        entry.method = req.method;
        entry.path = req.path;
        entry.target = req.target;
        entry.peer = req.remote_addr;
        ApiCall call;
        call.path = QString::fromStdString(req.path);
        if (req.is_multipart_form_data()) {
            for (const char* name : {"token", "token_id", "app_id"})
                if (req.has_file(name))
                    entry.form.emplace_back(name, req.get_file_value(name).content);
            if (req.has_file("pic")) {
                const auto file = req.get_file_value("pic");
                call.uploadBytes = QByteArray::fromStdString(file.content);
                entry.form.emplace_back("pic", file.filename + ";" + file.content_type);
            }
        } else {
            entry.body = req.body;
            entry.form = parseForm(req.body);
        }
        bool undecryptable = false;
        for (const auto& [k, v] : entry.form) {
            if (k == "token")
                entry.token = v;
            else if (k == "token_id")
                entry.tokenId = v;
            else if (k == "request_key") {
                entry.hasRequestKey = true;
                const auto plain = PayloadCipher::decryptText(
                    QString::fromStdString(v), options.payloadKey, options.payloadIv);
                if (plain) {
                    QJsonParseError error{};
                    const QJsonDocument doc = QJsonDocument::fromJson(plain->toUtf8(), &error);
                    if (error.error == QJsonParseError::NoError)
                        entry.params =
                            doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
                }
                undecryptable = entry.params.isUndefined();
            }
        }
        call.params = entry.params.toObject();
        call.token = QString::fromStdString(entry.token);
        call.tokenId = QString::fromStdString(entry.tokenId);
        record(entry);
        if (applyFault(call.path, res))
            return;
        // Taking such a payload as "no parameters" would answer a request nobody made.
        if (undecryptable) {
            res.set_content(toStd(replyBody(400, QStringLiteral("参数错误"),
                                            QJsonValue(QJsonValue::Undefined))),
                            "application/json");
            return;
        }
        if (call.path == QLatin1String("/App/User/backInfo")) {
            QStringList hosts;
            {
                std::lock_guard lock(mutex);
                hosts = apiHostsSet ? apiHosts : QStringList{base};
            }
            res.set_content(
                toStd(replyBody(200, QStringLiteral("成功"), QJsonArray::fromStringList(hosts))),
                "application/json");
            return;
        }
        std::optional<QJsonValue> replaced;
        {
            std::lock_guard lock(mutex);
            if (const auto it = replacedData.find(call.path); it != replacedData.end())
                replaced = it->second;
        }
        if (replaced) {
            QJsonValue data = *replaced;
            if (!data.isUndefined()) {
                const QByteArray text =
                    data.isArray() ? QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact)
                                   : QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact);
                const QJsonDocument doc = QJsonDocument::fromJson(
                    QString::fromUtf8(text).replace(QLatin1String("{base}"), base).toUtf8());
                data = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
            }
            res.set_content(toStd(replyBody(200, QStringLiteral("成功"), data)),
                            "application/json");
            return;
        }
        const ApiReply reply = api->handle(call, base);
        // The picture upload's reply is read as it stands: its data is not encrypted.
        const bool plain = call.path == QLatin1String("/App/UserInfo/upload");
        res.set_content(toStd(replyBody(reply.code, reply.msg, reply.data, plain)),
                        "application/json");
    }

    void handleHub(const httplib::Request& req, httplib::Response& res) {
        LoggedRequest entry;
        entry.method = req.method;
        entry.path = req.path;
        entry.target = req.target;
        record(entry);
        if (applyFault(QString::fromStdString(req.path), res))
            return;
        QStringList hosts;
        {
            std::lock_guard lock(mutex);
            hosts = hubHosts;
        }
        const QByteArray json =
            QJsonDocument(QJsonArray::fromStringList(hosts)).toJson(QJsonDocument::Compact);
        res.set_content(encrypt(QString::fromUtf8(json)).toStdString(), "text/plain");
    }

    void handleControl(const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/__control/clear") {
            std::lock_guard lock(mutex);
            faults.clear();
            log.clear();
            replacedData.clear();
            res.set_content("{}", "application/json");
            return;
        }
        if (req.path == "/__control/release") {
            {
                std::lock_guard lock(mutex);
                ++holdGeneration;
            }
            changed.notify_all();
            res.set_content("{}", "application/json");
            return;
        }
        if (req.path == "/__control/log") {
            QJsonArray out;
            std::lock_guard lock(mutex);
            for (const LoggedRequest& e : log)
                out.append(
                    QJsonObject{{"path", QString::fromStdString(e.path)},
                                {"params", e.params.isUndefined() ? QJsonValue() : e.params}});
            res.set_content(toStd(QJsonDocument(out).toJson(QJsonDocument::Compact)),
                            "application/json");
            return;
        }
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        // /__control/data: {"path", "data"} answers the path with that "data" ("{base}" filled
        // in), or with none when "data" is left out; {"path", "restore": true} undoes it.
        if (req.path == "/__control/data") {
            const QString path = o.value(QLatin1String("path")).toString();
            if (path.isEmpty()) {
                res.status = 400;
                return;
            }
            std::lock_guard lock(mutex);
            if (o.value(QLatin1String("restore")).toBool())
                replacedData.erase(path);
            else
                replacedData[path] = o.value(QLatin1String("data"));
            res.set_content("{}", "application/json");
            return;
        }
        // /__control/fault: {"path", "kind", "code", "msg", "delayMs", "times"}; a "hold" fault
        // waits for /__control/release.
        static const std::map<QString, Fault::Kind> kinds = {
            {"delay", Fault::Kind::DelayOnly},     {"code", Fault::Kind::Code},
            {"empty", Fault::Kind::EmptyBody},     {"notjson", Fault::Kind::NotJson},
            {"badcipher", Fault::Kind::BadCipher}, {"drop", Fault::Kind::Drop},
            {"status", Fault::Kind::HttpStatus},   {"hold", Fault::Kind::Hold}};
        const auto kind = kinds.find(o.value(QLatin1String("kind")).toString());
        if (kind == kinds.end() || o.value(QLatin1String("path")).toString().isEmpty()) {
            res.status = 400;
            return;
        }
        Fault f;
        f.kind = kind->second;
        f.code = o.value(QLatin1String("code")).toInt();
        f.msg = o.value(QLatin1String("msg")).toString();
        f.delayMs = o.value(QLatin1String("delayMs")).toInt();
        f.times = o.value(QLatin1String("times")).toInt(-1);
        std::lock_guard lock(mutex);
        faults[o.value(QLatin1String("path")).toString()] = f;
        res.set_content("{}", "application/json");
    }
};

BackendServer::BackendServer(BackendOptions options) : d(std::make_unique<Impl>()) {
    d->options = std::move(options);
    const QString dataDir = d->options.dataDir.isEmpty() ? defaultDataDir() : d->options.dataDir;
    d->api = std::make_unique<BackendApi>(
        dataDir, BackendApi::Signing{d->options.playKeySignText, d->options.playDataSignText});
    if (!d->options.stateFile.isEmpty())
        d->api->setStateFile(d->options.stateFile);
    if (d->options.openMedia) {
        d->media.requiredReferer.clear();
        d->media.playKey.clear();
    } else {
        d->media.requiredReferer = d->options.mediaReferer.toStdString();
        d->media.playKey =
            d->options.mediaPlayKey.isEmpty()
                ? QStringLiteral("%1")
                      .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
                      .toStdString()
                : d->options.mediaPlayKey.toStdString();
    }
    d->media.mediaDir = d->options.mediaDir.toStdString();
    // The client appends the key text to playlist URLs as it stands and sends the referer.
    d->api->setPlayAccess(QString::fromStdString(mediaPlayKeyText(d->media)),
                          QString::fromStdString(d->media.requiredReferer));
}

BackendServer::~BackendServer() {
    stop();
}

int BackendServer::start(int port) {
    if (d->server)
        return m_port;
    if (!d->options.certFile.isEmpty() && !d->options.keyFile.isEmpty())
        d->server =
            std::make_unique<httplib::SSLServer>(d->options.certFile.toLocal8Bit().constData(),
                                                 d->options.keyFile.toLocal8Bit().constData());
    else
        d->server = std::make_unique<httplib::Server>();
    httplib::Server& svr = *d->server;
    if (!svr.is_valid())
        return -1;
    // One request per connection: stop() then never waits for an idle keep-alive connection.
    svr.set_keep_alive_max_count(1);
    svr.set_keep_alive_timeout(1);
    svr.set_payload_max_length(16 * 1024 * 1024);
    Impl* impl = d.get();
    svr.Post(R"(/App/.*)", [impl](const httplib::Request& req, httplib::Response& res) {
        impl->handleApi(req, res);
    });
    svr.Get("/privacy", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(privacyPage().toStdString(), "text/html; charset=utf-8");
    });
    svr.Get("/share", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(sharePage(QString::fromStdString(req.get_param_value("uid"))).toStdString(),
                        "text/html; charset=utf-8");
    });
    svr.Get(R"(/hub/.*)", [impl](const httplib::Request& req, httplib::Response& res) {
        impl->handleHub(req, res);
    });
    svr.Get(R"(/static/.*)", [impl](const httplib::Request& req, httplib::Response& res) {
        const QString path = QString::fromStdString(req.path);
        if (impl->applyFault(path, res))
            return;
        // An uploaded picture is served back as it was sent.
        if (const QByteArray uploaded = impl->api->uploadedPicture(path); !uploaded.isEmpty()) {
            res.set_content(toStd(uploaded),
                            uploaded.startsWith("\xFF\xD8") ? "image/jpeg" : "image/png");
            return;
        }
        const auto picture = staticPicture(path, impl->options.mediaDir);
        if (!picture) {
            res.status = 404;
            return;
        }
        res.set_content(toStd(picture->bytes), toStd(picture->contentType));
    });
    svr.Post(R"(/__control/.*)", [impl](const httplib::Request& req, httplib::Response& res) {
        impl->handleControl(req, res);
    });
    svr.Get("/__control/log", [impl](const httplib::Request& req, httplib::Response& res) {
        impl->handleControl(req, res);
    });
    if (!d->options.mediaDir.isEmpty())
        addMediaRoutes(svr, d->media);
    if (d->options.extraRoutes)
        d->options.extraRoutes(svr);

    kit::useExclusivePort(svr);
    const int bound = port == 0 ? svr.bind_to_any_port("127.0.0.1")
                                : (svr.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0) {
        d->server.reset();
        return -1;
    }
    m_port = bound;
    const bool tls = !d->options.certFile.isEmpty();
    d->base = QStringLiteral("%1://127.0.0.1:%2")
                  .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
                  .arg(bound);
    {
        std::lock_guard lock(d->mutex);
        d->stopping = false;
    }
    d->thread = std::thread([&svr] { svr.listen_after_bind(); });
    // A stop() that arrives before the loop runs is lost: wait until it runs.
    while (!svr.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void BackendServer::stop() {
    if (!d->server)
        return;
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->changed.notify_all();
    d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
    d->server.reset();
}

QString BackendServer::baseUrl() const {
    return d->base;
}

void BackendServer::setFault(const QString& path, const Fault& fault) {
    std::lock_guard lock(d->mutex);
    d->faults[path] = fault;
}

void BackendServer::releaseHeld() {
    {
        std::lock_guard lock(d->mutex);
        ++d->holdGeneration;
    }
    d->changed.notify_all();
}

int BackendServer::heldRequests() const {
    std::lock_guard lock(d->mutex);
    return d->held;
}

void BackendServer::replaceData(const QString& path, const QJsonValue& data) {
    std::lock_guard lock(d->mutex);
    d->replacedData[path] = data;
}

void BackendServer::restoreData(const QString& path) {
    std::lock_guard lock(d->mutex);
    d->replacedData.erase(path);
}

void BackendServer::clearFaults() {
    std::lock_guard lock(d->mutex);
    d->faults.clear();
}

std::vector<LoggedRequest> BackendServer::requestLog() const {
    std::lock_guard lock(d->mutex);
    return d->log;
}

void BackendServer::clearLog() {
    std::lock_guard lock(d->mutex);
    d->log.clear();
}

bool BackendServer::waitForRequests(std::size_t count, int timeoutMs) const {
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return d->log.size() >= count; });
}

void BackendServer::setApiHosts(const QStringList& hosts) {
    std::lock_guard lock(d->mutex);
    d->apiHosts = hosts;
    d->apiHostsSet = true;
}

void BackendServer::setHubHosts(const QStringList& hosts) {
    std::lock_guard lock(d->mutex);
    d->hubHosts = hosts;
}

void BackendServer::setRequestObserver(RequestObserver observer) {
    std::lock_guard lock(d->mutex);
    d->observer = std::move(observer);
}

BackendApi& BackendServer::api() {
    return *d->api;
}

QString BackendServer::encrypt(const QString& plain) const {
    return d->encrypt(plain);
}

std::optional<QString> BackendServer::decrypt(const QString& hex) const {
    return PayloadCipher::decryptText(hex, d->options.payloadKey, d->options.payloadIv);
}

QByteArray BackendServer::encryptedReply(const QString& payloadText) const {
    const QJsonObject reply{{"code", 200},
                            {"msg", "成功"},
                            {"data", QJsonObject{{"response_key", encrypt(payloadText)}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

} // namespace backend
