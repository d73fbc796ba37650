// Class-level helpers used across the application: clock and time texts, device identity and
// model, disk sizes, interface addresses and the download-speed text, version texts, the
// playlist fetch and the play referer, image makers, messages, alerts and permission prompts.
#pragma once

#include "net/ToolsText.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kit {
struct HttpOptions;
namespace ui {
class View;
struct ToastStyle;
} // namespace ui
} // namespace kit

class Tools {
public:
    Tools() = delete;

    // --- clock ---
    // Current Unix time in whole seconds (on the kit clock).
    static std::int64_t getNowTimestamp();
    // Hour of the day in the local time zone, "00" to "23".
    static QString getCurrentTimes();
    // "mm:ss" below one hour, else "hh:mm:ss"; hours are not limited to two digits.
    static QString timeformatFromSeconds(std::int64_t seconds);

    // --- device and network ---
    // The persisted device identifier (secret store, service "UUID", account the bundle id);
    // a new random UUID (vendorIdentifier) when missing or empty; a stored one is kept. Empty
    // while the secret store's file is there but cannot be read.
    static QString getDevice_id();
    // A new random upper-case UUID for this installation (kept by getDevice_id()).
    static QString vendorIdentifier();
    // The model name of the hardware identifier (uname's machine field) by the known-device
    // table; an unknown identifier comes back unchanged.
    static QString getCurrentDeviceModel();
    static QString deviceModelForIdentifier(const QString& identifier);
    // "name/ipv4" or "name/ipv6" to address for every interface that is up; empty when none.
    static QJsonObject getIPAddresses();
    static QString getIPAddress(bool preferIPv4);
    // The address of "en2/ipv4", or a null text when there is none.
    static QString deviceWANIPAddress();
    // Blocking IPv4 resolution of a host name; a null text on failure.
    static QString domainNameToIP(const QString& host);
    // True when the system proxy settings give a proxy for a public secure address.
    static bool getDelegateStatus();
    // Received plus sent bytes of every non-loopback interface that is up, as 32 bits.
    static std::uint32_t getInterfaceBytes();
    // The download-speed text from the download manager's counters; samples `curBytes` at most
    // once every two seconds (updates `aboveBytes` and `lastGetBytesTime`).
    static QString getByteRate(std::int64_t curBytes, std::int64_t& aboveBytes,
                               std::uint64_t& lastGetBytesTime);
    // "1023B/S", "1.0KB/S", "1.00MB/S".
    static QString formatNetWork(std::int64_t bytes);

    // --- storage and settings ---
    // Bytes at a path: a file's size, or the sum over a folder's whole tree (folders included).
    static std::int64_t getSizeAtPath(const QString& path);
    // Total and available bytes of the file system holding the application's data; -1 on failure.
    static std::int64_t getTotalDiskSize();
    static std::int64_t getAvailableDiskSize();
    // "已使用%.2fG，可用空间%.2fG".
    static QString getDiskUse();
    static void sysRomIsEnough() {}
    // Clears every persisted setting, the switches and first-use flags included, but the keys
    // declared kept (kit::KeptSetting): the signed-in user (clearing caches must not sign anybody
    // out) and the installation's configuration (backend, certificates, ports, casting), without
    // which a configured installation stops working.
    static void removeAllUDF();

    // --- version ---
    static QString getCurVersionString();
    static QString getCurBuildVersion();
    static std::int64_t getCurVersionCode();
    // True when the backend's "versions" text names a newer version than this build. A dotted
    // text ("1.4.0", "1.3.9.04") is compared part by part with the version and build
    // ("1.3.9.03"); a plain number with the version code.
    static bool isNewerVersion(const QString& versions);
    // Asks the backend for the latest version and, when it is newer, hands its "iOS"
    // dictionary to the application's new-version overlay. Silent on failure or when current.
    static void getVersion();
    // The reply step of getVersion (a reply whose "code" reads as 200 and whose
    // "data"."iOS"."versions" is newer); true when the overlay was asked for.
    static bool handleLatestVersionReply(const QJsonObject& reply);
    // Reports an analytics event; the label only when one is given.
    static void setEventWithId(const QString& eventId, const QString& title = {});

    // --- text (the pure text helpers live with the API client) ---
    static std::optional<QString> unEncodeing(const QString& text) {
        return ToolsText::unEncodeing(text);
    }
    static std::optional<QString> replaceUnicode(const QString& text) {
        return ToolsText::replaceUnicode(text);
    }
    static QString getNumberFromStr(const QString& text) {
        return ToolsText::getNumberFromStr(text);
    }

    // --- playlist fetch and play referer ---
    // The body at the URL, fetched with one GET carrying the play referer, as UTF-8 text; the
    // calling thread waits (running its event loop) until the request ends, so work queued to
    // that thread keeps running meanwhile. Nothing when the request failed, the status was not
    // 2xx (an error page is never taken for a playlist), the body is empty or not UTF-8.
    // Callable on the main thread and on any other thread (the request itself runs on the
    // main thread, which must not be blocked waiting for the caller).
    static std::optional<QString> getM3U8WithUrl(const QString& url);
    // The same without blocking; `completion` runs on the main thread.
    static void getM3U8WithUrl(const QString& url,
                               std::function<void(std::optional<QString>)> completion);
    // A master playlist is one with a URI line (not a "#" tag or comment) that contains
    // "index.m3u8". Resolves `url` (already carrying the play key) to its variant: the last URI
    // line that contains ".m3u8", resolved against `url` as a relative reference, plus `playKey`
    // when the variant ends with ".m3u8". Any other text (a media playlist, nothing), or a
    // variant that does not resolve to an http(s) address, gives `url` unchanged. Only one level
    // is resolved.
    static QString resolveMasterPlaylist(const QString& url, const std::optional<QString>& playlist,
                                         const QString& playKey);
    // Fetches `url` (blocking, as getM3U8WithUrl) and resolves it with the current play key.
    static QString resolveMasterPlaylist(const QString& url);
    // The URL with the current play key appended, nothing between.
    static QString appendPlayKey(const QString& url);
    // The request options with the play referer added to any "referer" value already present;
    // unchanged when no play referer is known.
    static kit::HttpOptions addRefererWithRequest(kit::HttpOptions request);
    // {"referer": play referer}, or an empty dictionary when none is known.
    static QJsonObject getRefererDic();

    // --- images (each returns a new image; safe on any thread) ---
    // The scale of the main screen (device pixels per point).
    static double mainScreenScale();
    // A 15 x 15 point image filled with the colour, scale 1.
    static QImage createImageWithColor(const QColor& color);
    static QImage createImageWithColor(const QColor& color, const QSizeF& size);
    // The image cut to a circle (measured on its width) inside a ring of `borderWidth` in
    // `borderColor`, at the main screen's scale.
    static QImage circleImageWithImage(const QImage& image, double borderWidth,
                                       const QColor& borderColor);
    // The image stretched to `size` points on a transparent background, main screen's scale.
    static QImage scaleToSize(const QImage& image, const QSizeF& size);
    // The image at its size times `scale`, scale 1.
    static QImage scaleImage(const QImage& image, float scale);
    // A still of the video at about 5 s (the nearest earlier key frame will do), turned by the
    // video's display matrix and fitted inside `size` (aspect kept). A null image when no frame
    // can be made. Blocks while it decodes.
    static QImage firstFrameWithVideoURL(const QUrl& url, const QSizeF& size);
    // A grey QR code of the text's UTF-8 bytes (error correction M, a one-module quiet zone),
    // rendered sharp at 200 points. A null image when the text is too long for a QR code.
    static QImage createQRCodeImageWithUrl(const QString& text);
    // The image scaled by min(size / width, size / height) with no interpolation (each pixel
    // becomes a sharp square) into an 8-bit grey bitmap of scale 1.
    static QImage createNonInterpolatedUIImageFormCIImage(const QImage& image, double size);

    // --- messages, alerts and permission prompts ---
    // The modal progress indicator's look, applied once at launch: only a "333333" spinner on
    // a transparent box; message variants shown 15 to 30 s; no pictures on them.
    static void setHUD();
    // Shows the modal progress indicator without text; whoever shows it dismisses it through
    // kit::ui::ProgressHud::dismiss().
    static void showHUD();
    // Replaces any toast on the key window's root screen with `text`, centred, for 2 seconds.
    // Any thread. An empty text only removes the toasts on screen.
    static void showToast(const QString& text);
    static void showDropAlert(const QString& text) { showToast(text); }
    // The toast look: white 14-point text on "333333" at 0.9, centred, corner radius 10.
    static kit::ui::ToastStyle toastStyle();
    // The view toasts show on: the key window's root screen's view (nullptr when none).
    static std::shared_ptr<kit::ui::View> toastHost();
    // A system alert on the key window's root screen: a cancel button when `cancelTitle` is
    // given, then a default button when `sureTitle` is given. A tapped button lets the window
    // turn again when the play screen is on top, then runs its callback. Once shown, turning is
    // forbidden. Nothing shows while the root screen presents another screen.
    static void tipMessage(const std::optional<QString>& message,
                           const std::optional<QString>& title,
                           const std::optional<QString>& sureTitle,
                           const std::optional<QString>& cancelTitle, std::function<void()> sure,
                           std::function<void()> cancel);
    // An alert on the top-most presented screen with "去设置" (opens the application's page
    // in the system settings when it can be opened) and a cancel button that only closes.
    static void gotoSetPageWithText(const QString& text, const QString& title,
                                    const QString& cancelText);
    // Opens the application's page in the system settings when it can be opened.
    static void getoSysSetting();
    // Shows the go-to-settings alert unless photo-library access is granted.
    static void checkPHAuthorizationStatus();
    // Asks for photo-library access when never asked; the answer is not used and `callback`
    // is never called.
    static void getPhotosPermission(std::function<void()> callback);
    // False when photo-library access is restricted or denied.
    static bool assetsLibaryIsAllow();
    // Opens the text's URL in the system browser; shows "URL打开失败" when that fails. Text
    // that is not a URL does nothing. Only http and https are handed out; any other scheme
    // counts as a failure.
    static void openUrlInBrowser(const QString& text);
};
