// A transport failure as the platform's URL-loading layer reports it: the NSURLError code
// (timed out -1001, cannot connect -1004, bad server response -1011, ...) plus what Qt said.
#pragma once

#include <QString>

namespace kit {

// The URL-loading error codes the HTTP client produces.
namespace UrlError {
inline constexpr int Unknown = -1;
inline constexpr int Cancelled = -999;
inline constexpr int BadURL = -1000;
inline constexpr int TimedOut = -1001;
inline constexpr int UnsupportedURL = -1002;
inline constexpr int CannotFindHost = -1003;
inline constexpr int CannotConnectToHost = -1004;
inline constexpr int NetworkConnectionLost = -1005;
inline constexpr int DNSLookupFailed = -1006;
inline constexpr int NotConnectedToInternet = -1009;
inline constexpr int BadServerResponse = -1011;
inline constexpr int CannotDecodeContentData = -1016;
inline constexpr int CannotParseResponse = -1017;
inline constexpr int FileDoesNotExist = -1100;
inline constexpr int SecureConnectionFailed = -1200;
inline constexpr int ServerCertificateUntrusted = -1202;
} // namespace UrlError

struct HttpError {
    QString domain = QStringLiteral("NSURLErrorDomain");
    int code = UrlError::Unknown;
    // What the layer below said (English, for logs); screens use QZError's texts instead.
    QString localizedDescription;
    // The HTTP status when a reply arrived (a status outside 200-299), else 0.
    int httpStatus = 0;
    // For an error derived from another one (QZError), the code it was made from.
    int underlyingCode = 0;
};

} // namespace kit
