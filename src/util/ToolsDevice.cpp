// Tools: device identity and model, interface addresses, network speed texts.
#include "util/Tools.h"

#include "kit/core/Clock.h"
#include "kit/core/SecretStore.h"

#include <QCryptographicHash>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QUrl>
#include <QUuid>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <map>

namespace {

// Identifies the installation and its hardware, and reads network state from the operating system.
// The device id lives in the secret store and is made only when a readable store holds none; the
// model name comes from uname through a fixed table. The address getters pick keys from the one
// dictionary that getIPAddresses() builds, while the byte counter walks the interface list on its
// own. The speed text keeps no state here: its caller owns the last sample and its time.
const char* const kBundleIdentifier = "com.velmora.app";

const std::map<QString, QString>& deviceModels() {
    // Built once, on the first call, and shared afterwards; C++ guarantees that this
    // initialisation is thread-safe. Several identifiers share a name, so a name cannot be mapped
    // back to one identifier.
    static const std::map<QString, QString> models = {
        {"iPhone3,1", "iPhone 4"}, {"iPhone3,2", "iPhone 4"}, {"iPhone3,3", "iPhone 4"},
        {"iPhone4,1", "iPhone 4S"},
        {"iPhone5,1", "iPhone 5"}, {"iPhone5,2", "iPhone 5 (GSM+CDMA)"},
        {"iPhone5,3", "iPhone 5c (GSM)"}, {"iPhone5,4", "iPhone 5c (GSM+CDMA)"},
        {"iPhone6,1", "iPhone 5s (GSM)"}, {"iPhone6,2", "iPhone 5s (GSM+CDMA)"},
        {"iPhone7,1", "iPhone 6 Plus"}, {"iPhone7,2", "iPhone 6"},
        {"iPhone8,1", "iPhone 6s"}, {"iPhone8,2", "iPhone 6s Plus"}, {"iPhone8,4", "iPhone SE"},
        {"iPhone9,1", "iPhone 7"}, {"iPhone9,3", "iPhone 7"},
        {"iPhone9,2", "iPhone 7 Plus"}, {"iPhone9,4", "iPhone 7 Plus"},
        {"iPhone10,1", "iPhone_8"}, {"iPhone10,4", "iPhone_8"},
        {"iPhone10,2", "iPhone_8_Plus"}, {"iPhone10,5", "iPhone_8_Plus"},
        {"iPhone10,3", "iPhone X"}, {"iPhone10,6", "iPhone X"},
        {"iPhone11,8", "iPhone XR"}, {"iPhone11,2", "iPhone XS"},
        {"iPhone11,6", "iPhone XS Max"}, {"iPhone11,4", "iPhone XS Max"},
        {"iPhone12,1", "iPhone 11"}, {"iPhone12,3", "iPhone 11 Pro"},
        {"iPhone12,5", "iPhone 11 Pro Max"},
        {"iPod1,1", "iPod Touch 1G"}, {"iPod2,1", "iPod Touch 2G"}, {"iPod3,1", "iPod Touch 3G"},
        {"iPod4,1", "iPod Touch 4G"}, {"iPod5,1", "iPod Touch (5 Gen)"},
        {"iPad1,1", "iPad"}, {"iPad1,2", "iPad 3G"},
        {"iPad2,1", "iPad 2 (WiFi)"}, {"iPad2,2", "iPad 2"}, {"iPad2,4", "iPad 2"},
        {"iPad2,3", "iPad 2 (CDMA)"},
        {"iPad2,5", "iPad Mini (WiFi)"}, {"iPad2,6", "iPad Mini"},
        {"iPad2,7", "iPad Mini (GSM+CDMA)"},
        {"iPad3,1", "iPad 3 (WiFi)"}, {"iPad3,2", "iPad 3 (GSM+CDMA)"}, {"iPad3,3", "iPad 3"},
        {"iPad3,4", "iPad 4 (WiFi)"}, {"iPad3,5", "iPad 4"}, {"iPad3,6", "iPad 4 (GSM+CDMA)"},
        {"iPad4,1", "iPad Air (WiFi)"}, {"iPad4,2", "iPad Air (Cellular)"},
        {"iPad4,4", "iPad Mini 2 (WiFi)"}, {"iPad4,5", "iPad Mini 2 (Cellular)"},
        {"iPad4,6", "iPad Mini 2"},
        {"iPad4,7", "iPad Mini 3"}, {"iPad4,8", "iPad Mini 3"}, {"iPad4,9", "iPad Mini 3"},
        {"iPad5,1", "iPad Mini 4 (WiFi)"}, {"iPad5,2", "iPad Mini 4 (LTE)"},
        {"iPad5,3", "iPad Air 2"}, {"iPad5,4", "iPad Air 2"},
        {"iPad6,3", "iPad Pro 9.7"}, {"iPad6,4", "iPad Pro 9.7"},
        {"iPad6,7", "iPad Pro 12.9"}, {"iPad6,8", "iPad Pro 12.9"},
        {"AppleTV2,1", "Apple TV 2"}, {"AppleTV3,1", "Apple TV 3"}, {"AppleTV3,2", "Apple TV 3"},
        {"AppleTV5,3", "Apple TV 4"},
        {"i386", "Simulator"}, {"x86_64", "Simulator"},
    };
    return models;
}

} // namespace

QString Tools::vendorIdentifier() {
    // A random UUID, as the platform hands out for a new installation: an identifier derived
    // from the machine would be the same for every user of the computer, who would then all
    // sign in as one backend user. getDevice_id() keeps the first one in the secret store.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString Tools::getDevice_id() {
    auto& store = kit::SecretStore::standard();
    // Tells "nothing stored" apart from "cannot be read". Only the first may lead to a new id.
    bool unreadable = false;
    auto stored = store.get("UUID", kBundleIdentifier, &unreadable);
    if (stored && !stored->isEmpty())
        return *stored;
    // The id the store cannot show now may be the one the user's account hangs on: no other
    // takes its place (the store has logged why).
    if (unreadable)
        return {};
    const QString id = vendorIdentifier();
    // Written under the same service and account as the read above, so that later calls find this
    // id instead of making another.
    store.set("UUID", kBundleIdentifier, id);
    return id;
}

QString Tools::deviceModelForIdentifier(const QString& identifier) {
    // The match is exact: "iPhone8,1" gives "iPhone 6s", while an identifier outside the table is
    // returned as it came.
    auto it = deviceModels().find(identifier);
    return it == deviceModels().end() ? identifier : it->second;
}

QString Tools::getCurrentDeviceModel() {
    // Zeroed first, so the machine field reads as an empty text should uname not fill it.
    utsname info{};
    uname(&info);
    return deviceModelForIdentifier(QString::fromLatin1(info.machine));
}

QJsonObject Tools::getIPAddresses() {
    QJsonObject addresses;
    ifaddrs* list = nullptr;
    // On success the list belongs to this function and has to be released with freeifaddrs below;
    // on failure there is nothing to release.
    if (getifaddrs(&list) != 0)
        return addresses;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // An interface may be listed without an address, so the pointer is tested before its
        // family is read.
        if (!it->ifa_addr || !(it->ifa_flags & IFF_UP))
            continue;
        // Sized for the longer IPv6 form including the terminator, so it holds either kind.
        char text[INET6_ADDRSTRLEN] = {};
        const char* kind = nullptr;
        if (it->ifa_addr->sa_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text,
                      sizeof text);
            kind = "ipv4";
        } else if (it->ifa_addr->sa_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(it->ifa_addr)->sin6_addr, text,
                      sizeof text);
            kind = "ipv6";
        }
        // Other families leave `kind` null and are skipped. Inserting replaces an equal key, so an
        // interface with two IPv6 addresses keeps the one listed last.
        if (kind)
            addresses.insert(QString("%1/%2").arg(QString::fromLocal8Bit(it->ifa_name), kind),
                             QString::fromLatin1(text));
    }
    freeifaddrs(list);
    return addresses;
}

QString Tools::getIPAddress(bool preferIPv4) {
    // The interface outranks the family: with preferIPv4 set, "en0/ipv6" is still taken before
    // "pdp_ip0/ipv4". The flag only swaps the two families within each interface.
    const QStringList order = preferIPv4
        ? QStringList{"en0/ipv4", "en0/ipv6", "pdp_ip0/ipv4", "pdp_ip0/ipv6"}
        : QStringList{"en0/ipv6", "en0/ipv4", "pdp_ip0/ipv6", "pdp_ip0/ipv4"};
    const QJsonObject addresses = getIPAddresses();
    for (const QString& key : order)
        if (addresses.contains(key))
            return addresses.value(key).toString();
    // Callers get this text, not an empty one, when none of the four keys is present.
    return QStringLiteral("0.0.0.0");
}

QString Tools::deviceWANIPAddress() {
    const QJsonObject addresses = getIPAddresses();
    return addresses.contains("en2/ipv4") ? addresses.value("en2/ipv4").toString() : QString();
}

QString Tools::domainNameToIP(const QString& host) {
    if (host.isEmpty())
        return {};
    addrinfo hints{};
    // Restricts the answers to IPv4, which is what makes the cast to sockaddr_in in the loop
    // valid.
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &result) != 0)
        return {};
    QString last;
    // Each entry overwrites the one before, so a host with several addresses yields the last in
    // the resolver's order. Entries that repeat an address do no harm.
    for (addrinfo* it = result; it; it = it->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ai_addr)->sin_addr, text, sizeof text);
        last = QString::fromLatin1(text);
    }
    freeaddrinfo(result);
    return last;
}

bool Tools::getDelegateStatus() {
    // Reads the proxy configuration only; nothing is sent.
    const auto proxies = QNetworkProxyFactory::systemProxyForQuery(
        QNetworkProxyQuery(QUrl("https://www.example.com")));
    // Only the first entry counts, because Qt lists proxies in order of preference; NoProxy there
    // means a direct connection.
    return !proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy;
}

std::uint32_t Tools::getInterfaceBytes() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    std::uint32_t total = 0;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // On Linux the AF_PACKET entry of an interface carries its link statistics. The entries
        // for its IP addresses are passed over, so the traffic is not counted once per address.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET || !it->ifa_data)
            continue;
        if (!(it->ifa_flags & (IFF_UP | IFF_RUNNING)) || QByteArray(it->ifa_name).startsWith("lo"))
            continue;
        const auto* stats = static_cast<const rtnl_link_stats*>(it->ifa_data);
        // The sum wraps at 2^32, so two readings should be subtracted as unsigned 32-bit values:
        // from 4294967290 to 10 the difference is 16.
        total += stats->rx_bytes + stats->tx_bytes;
    }
    freeifaddrs(list);
    return total;
}

QString Tools::formatNetWork(std::int64_t bytes) {
    // The steps are powers of 1024: 1536 gives "1.5KB/S" and 1572864 gives "1.50MB/S". A negative
    // count also ends here and is printed with its sign.
    if (bytes < 1024)
        return QString::asprintf("%lldB/S", static_cast<long long>(bytes));
    if (bytes < 1024 * 1024)
        return QString::asprintf("%.1fKB/S", bytes / 1024.0);
    return QString::asprintf("%.2fMB/S", bytes / 1024.0 / 1024.0);
}

QString Tools::getByteRate(std::int64_t curBytes, std::int64_t& aboveBytes,
                           std::uint64_t& lastGetBytesTime) {
    // With the last sample at 100, a call at 101 keeps it and one at 102 replaces it. A call at 99
    // wraps to a huge difference and replaces it too.
    const auto now = static_cast<std::uint64_t>(getNowTimestamp());
    // Unsigned on purpose: a clock that went back also takes a new sample.
    if (now - lastGetBytesTime > 1) {
        // The count is stored as given, with no subtraction or division by elapsed time. Calls
        // between samples repeat the text of this stored value.
        aboveBytes = curBytes;
        lastGetBytesTime = now;
    }
    return formatNetWork(aboveBytes);
}
