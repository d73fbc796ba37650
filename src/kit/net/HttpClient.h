// The HTTP client under the API client and the playlist fetch: URL-encoded form POST, raw GET
// and multipart upload over QtNetwork. Use it from the main thread; every completion runs there.
// Each instance has its own connections (six per host): a second instance keeps slow transfers
// of one kind from holding up requests of another.
// TLS certificates are always verified; extra certificate authorities (a test or a private
// deployment) come from setExtraCaCertificates() or the setting kExtraCaFileKey.
#pragma once

#include "kit/net/HttpError.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace kit {

using FormFields = std::vector<std::pair<QString, QString>>;

struct HttpOptions {
    // Whole-request time-out on the current kit::Clock (virtual in tests); <= 0 means none.
    std::int64_t timeoutMs = 60'000;
    // MIME types a non-empty reply may carry; empty accepts any.
    QStringList acceptedContentTypes;
    // Parse the body as JSON (a non-empty body that is not JSON fails with -1017).
    bool parseJson = true;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // A reply body past this many bytes is cut off as it arrives and fails as a lost connection
    // (-1005); <= 0 means no bound.
    qint64 maxReplyBytes = 16 * 1024 * 1024;
    // Redirects followed, inside the same deadline and byte bound: http and https targets only,
    // never from https to http; one more fails. 0 follows none (a redirect is then a failed
    // status).
    int maxRedirects = 0;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QString contentType; // MIME type without parameters
    // The parsed body when parseJson was asked; undefined for an empty body.
    QJsonValue json;
};

struct FilePart {
    QString name;     // form field name
    QString fileName; // file name announced to the server
    QString mimeType;
    QByteArray bytes;
};

using HttpSuccess = std::function<void(const HttpResponse&)>;
using HttpFailure = std::function<void(const HttpError&)>;

class HttpClient {
public:
    static HttpClient& shared();
    // Settings key naming a PEM file of extra certificate authorities, read at first use.
    static constexpr const char* kExtraCaFileKey = "kit.net.extraCaFile";

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // POST application/x-www-form-urlencoded with the fields in the order given.
    void postForm(const QUrl& url, const FormFields& fields, const HttpOptions& options,
                  HttpSuccess success, HttpFailure failure);
    // Returns the reply so that a caller may abort it (the failure then runs with a cancelled
    // error); null when the URL is refused (the failure runs later).
    QPointer<QNetworkReply> get(const QUrl& url, const HttpOptions& options, HttpSuccess success,
                                HttpFailure failure);
    // multipart/form-data with plain fields first, then the one file part.
    void postMultipart(const QUrl& url, const FormFields& fields, const FilePart& file,
                       const HttpOptions& options, HttpSuccess success, HttpFailure failure);

    // Body of a URL-encoded form: RFC 3986 unreserved characters stay, everything else
    // (including "+", which QUrlQuery leaves alone) is percent-encoded from UTF-8.
    static QByteArray encodeForm(const FormFields& fields);
    // The JSON value a reply body holds (any value, not only objects and arrays); nothing when
    // the body is not JSON. The caller leaves out empty bodies.
    static std::optional<QJsonValue> parseJsonBody(const QByteArray& body);

    void setExtraCaCertificates(const QList<QSslCertificate>& certificates);
    QList<QSslCertificate> extraCaCertificates() const { return m_extraCas; }
    // Requests started and not yet completed.
    int inFlight() const { return m_inFlight; }
    // Ends the client's network thread; open replies end without calling back, later requests
    // fail as cancelled. Every client is closed this way as the application object ends.
    void close();

private:
    // Whether a request cannot start (the client closed, or an address not on the web); its
    // failure then runs later.
    bool refused(const QUrl& url, HttpFailure& failure);
    void start(QNetworkReply* reply, const HttpOptions& options, HttpSuccess success,
               HttpFailure failure);
    void prepare(QNetworkRequest& request, const QUrl& url, const HttpOptions& options);

    std::unique_ptr<QNetworkAccessManager> m_nam;
    QList<QSslCertificate> m_extraCas;
    int m_inFlight = 0;
};

// Maps a finished reply's state to the URL-loading code (exposed for tests).
int urlErrorCodeForQtError(int networkError);

} // namespace kit
