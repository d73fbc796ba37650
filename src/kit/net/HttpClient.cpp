// QtNetwork underneath the HTTP client; see HttpClient.h for the contract.
#include "kit/net/HttpClient.h"

#include "kit/core/Clock.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/HeaderField.h"
#include "kit/core/KeptSetting.h"
#include "kit/core/Settings.h"
#include "kit/core/WebAddress.h"

#include <QCoreApplication>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

namespace kit {

namespace {

const KeptSetting kExtraCaFile(HttpClient::kExtraCaFileKey);

bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

QByteArray percentEncode(const QString& text) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (char c : utf8) {
        if (isUnreserved(c)) {
            out.append(c);
        } else {
            const auto b = static_cast<unsigned char>(c);
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 15]);
        }
    }
    return out;
}

QString mimeTypeOf(const QNetworkReply* reply) {
    const QString header = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    return header.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}

void failLater(HttpFailure failure, int code, const QString& text) {
    onMain([failure = std::move(failure), code, text] {
        HttpError e;
        e.code = code;
        e.localizedDescription = text;
        if (failure)
            failure(e);
    });
}

bool usableUrl(const QUrl& url) {
    return kit::isWebAddress(url);
}

} // namespace

int urlErrorCodeForQtError(int networkError) {
    switch (static_cast<QNetworkReply::NetworkError>(networkError)) {
    case QNetworkReply::NoError:
        return 0;
    case QNetworkReply::ConnectionRefusedError:
        return UrlError::CannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
        return UrlError::NetworkConnectionLost;
    case QNetworkReply::HostNotFoundError:
        return UrlError::CannotFindHost;
    case QNetworkReply::TimeoutError:
        return UrlError::TimedOut;
    case QNetworkReply::OperationCanceledError:
        return UrlError::Cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return UrlError::ServerCertificateUntrusted;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return UrlError::NotConnectedToInternet;
    case QNetworkReply::ProtocolUnknownError:
        return UrlError::UnsupportedURL;
    case QNetworkReply::UnknownNetworkError:
        return UrlError::Unknown;
    default:
        return UrlError::BadServerResponse;
    }
}

HttpClient& HttpClient::shared() {
    static HttpClient* client = new HttpClient; // lives for the process, like the platform's
    return *client;
}

namespace {

// The clients that exist, on the main thread. Each one's network thread reads Qt's own state:
// it must end while the application object exists, not run on into the program's exit, where
// the libraries under it are unloaded.
std::vector<HttpClient*>& liveClients() {
    static auto* clients = new std::vector<HttpClient*>; // lives for the process
    return *clients;
}

void closeClients() {
    for (HttpClient* client : liveClients())
        client->close();
}

} // namespace

HttpClient::HttpClient() : m_nam(std::make_unique<QNetworkAccessManager>()) {
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const QString caFile = Settings::standard().string(kExtraCaFile);
    if (!caFile.isEmpty())
        m_extraCas = QSslCertificate::fromPath(caFile, QSsl::Pem);
    static const bool registered = [] {
        qAddPostRoutine(closeClients);
        return true;
    }();
    (void)registered;
    liveClients().push_back(this);
}

HttpClient::~HttpClient() {
    std::erase(liveClients(), this);
}

void HttpClient::close() {
    if (!m_nam)
        return;
    // The owners of the answers are gone by now: replies still open end without a word.
    for (QNetworkReply* reply : m_nam->findChildren<QNetworkReply*>())
        reply->disconnect();
    m_nam.reset();
    m_inFlight = 0;
}

bool HttpClient::refused(const QUrl& url, HttpFailure& failure) {
    if (!m_nam)
        failLater(std::move(failure), UrlError::Cancelled, QStringLiteral("cancelled"));
    else if (!usableUrl(url))
        failLater(std::move(failure), UrlError::UnsupportedURL, QStringLiteral("unsupported URL"));
    else
        return false;
    return true;
}

void HttpClient::setExtraCaCertificates(const QList<QSslCertificate>& certificates) {
    m_extraCas = certificates;
    // Connections made under the old trust must not be reused under the new one.
    if (m_nam)
        m_nam->clearConnectionCache();
}

std::optional<QJsonValue> HttpClient::parseJsonBody(const QByteArray& body) {
    QJsonParseError parseError{};
    // Wrap so that any JSON value (not only objects and arrays) parses.
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

QByteArray HttpClient::encodeForm(const FormFields& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body.append('&');
        body.append(percentEncode(name));
        body.append('=');
        body.append(percentEncode(value));
    }
    return body;
}

void HttpClient::prepare(QNetworkRequest& request, const QUrl& url, const HttpOptions& options) {
    request.setUrl(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (options.maxRedirects > 0) {
        // Qt follows within the same reply, so the caller's abort, the deadline and the byte
        // bound keep applying to every hop; this policy refuses other schemes and https to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(options.maxRedirects);
    }
    if (!options.acceptedContentTypes.isEmpty())
        request.setRawHeader("Accept",
                             options.acceptedContentTypes.join(QLatin1String(", ")).toUtf8());
    for (const auto& [name, value] : options.headers)
        if (isSafeHeaderField(name, value))
            request.setRawHeader(name, value);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        if (!m_extraCas.isEmpty())
            ssl.addCaCertificates(m_extraCas);
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(ssl);
    }
}

void HttpClient::postForm(const QUrl& url, const FormFields& fields, const HttpOptions& options,
                          HttpSuccess success, HttpFailure failure) {
    if (refused(url, failure))
        return;
    QNetworkRequest request;
    prepare(request, url, options);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    start(m_nam->post(request, encodeForm(fields)), options, std::move(success),
          std::move(failure));
}

QPointer<QNetworkReply> HttpClient::get(const QUrl& url, const HttpOptions& options,
                                        HttpSuccess success, HttpFailure failure) {
    if (refused(url, failure))
        return {};
    QNetworkRequest request;
    prepare(request, url, options);
    QNetworkReply* reply = m_nam->get(request);
    start(reply, options, std::move(success), std::move(failure));
    return reply;
}

void HttpClient::postMultipart(const QUrl& url, const FormFields& fields, const FilePart& file,
                               const HttpOptions& options, HttpSuccess success,
                               HttpFailure failure) {
    if (refused(url, failure))
        return;
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(name));
        part.setBody(value.toUtf8());
        multi->append(part);
    }
    QHttpPart filePart;
    filePart.setHeader(
        QNetworkRequest::ContentDispositionHeader,
        QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(file.name, file.fileName));
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, file.mimeType);
    filePart.setBody(file.bytes);
    multi->append(filePart);
    QNetworkRequest request;
    prepare(request, url, options);
    QNetworkReply* reply = m_nam->post(request, multi);
    multi->setParent(reply);
    start(reply, options, std::move(success), std::move(failure));
}

void HttpClient::start(QNetworkReply* reply, const HttpOptions& options, HttpSuccess success,
                       HttpFailure failure) {
    ++m_inFlight;
    // The time-out runs on kit::Clock so that tests drive it with the virtual clock.
    auto timedOut = std::make_shared<bool>(false);
    TimerId timer = 0;
    if (options.timeoutMs > 0) {
        QPointer<QNetworkReply> guard(reply);
        timer = Clock::current().schedule(options.timeoutMs, mainQueue(), [guard, timedOut] {
            if (guard && guard->isRunning()) {
                *timedOut = true;
                guard->abort();
            }
        });
    }
    // A reply past the bound is aborted as soon as it is announced or arrives, so that a hostile
    // or broken server cannot make the program hold it.
    auto tooLarge = std::make_shared<bool>(false);
    if (options.maxReplyBytes > 0) {
        const qint64 bound = options.maxReplyBytes;
        // Qt's network thread reads no further than this buffer, a mebibyte past the bound (it
        // stops before a piece that would not fit: one byte past the bound stalls the reply),
        // and the check below then aborts. Without it the thread reads on for as long as a busy
        // main thread, where the check runs, takes to get to it.
        reply->setReadBufferSize(bound + 1024 * 1024);
        auto check = [reply, bound, tooLarge] {
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            if (*tooLarge || !reply->isRunning())
                return;
            if ((announced.isValid() && announced.toLongLong() > bound) ||
                reply->bytesAvailable() > bound) {
                *tooLarge = true;
                reply->abort();
            }
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
    }
    Clock* clock = &Clock::current();
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [this, reply, options, timedOut, tooLarge, timer, clock, success = std::move(success),
         failure = std::move(failure)] {
            --m_inFlight;
            if (timer && &Clock::current() == clock) // a test may have replaced its clock since
                clock->cancel(timer);
            reply->deleteLater();
            HttpError error;
            const auto qtError = reply->error();
            const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
            error.httpStatus = status;
            // Errors below 200 are the connection's own; above, Qt only restates the HTTP status.
            if (*timedOut) {
                error.code = UrlError::TimedOut;
                error.localizedDescription = QStringLiteral("The request timed out.");
                return failure ? failure(error) : void();
            }
            if (*tooLarge) {
                error.code = UrlError::NetworkConnectionLost;
                error.httpStatus = 0;
                error.localizedDescription = QStringLiteral("The network connection was lost.");
                return failure ? failure(error) : void();
            }
            if (qtError != QNetworkReply::NoError && (qtError < 200 || status == 0)) {
                error.code = urlErrorCodeForQtError(qtError);
                error.localizedDescription = reply->errorString();
                return failure ? failure(error) : void();
            }
            if (status < 200 || status > 299) {
                error.code = UrlError::BadServerResponse;
                error.localizedDescription =
                    QStringLiteral("Request failed: status %1").arg(status);
                return failure ? failure(error) : void();
            }
            HttpResponse response;
            response.status = status;
            response.body = reply->readAll();
            // A connection that closes before the announced length has arrived is a lost
            // connection, not a short reply (Qt may report such a reply as finished).
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            if (announced.isValid() && !reply->hasRawHeader("Content-Encoding") &&
                response.body.size() < announced.toLongLong()) {
                error.code = UrlError::NetworkConnectionLost;
                error.localizedDescription = QStringLiteral("The network connection was lost.");
                return failure ? failure(error) : void();
            }
            response.contentType = mimeTypeOf(reply);
            if (!options.acceptedContentTypes.isEmpty() && !response.body.isEmpty() &&
                !options.acceptedContentTypes.contains(response.contentType)) {
                error.code = UrlError::CannotDecodeContentData;
                error.localizedDescription =
                    QStringLiteral("unacceptable content type: %1").arg(response.contentType);
                return failure ? failure(error) : void();
            }
            if (options.parseJson && !response.body.trimmed().isEmpty()) {
                auto json = parseJsonBody(response.body);
                if (!json) {
                    error.code = UrlError::CannotParseResponse;
                    error.localizedDescription = QStringLiteral("reply is not JSON");
                    return failure ? failure(error) : void();
                }
                response.json = *json;
            }
            if (success)
                success(response);
        });
}

} // namespace kit
