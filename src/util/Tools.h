// Class-level helpers used across the application: clock and time texts, device identity and
// model, disk sizes, interface addresses and the download-speed text, version texts.
#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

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
    // created from the machine's per-vendor identifier when missing or empty.
    static QString getDevice_id();
    // The per-vendor identifier of this machine: a UUID stable for the machine and vendor.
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
    // Clears the persisted settings that hold cached or fetched data. The signed-in user, the
    // user's switches and first-use flags are kept: clearing caches must not sign anybody out.
    static void removeAllUDF();

    // --- version ---
    static QString getCurVersionString();
    static QString getCurBuildVersion();
    static std::int64_t getCurVersionCode();
    // True when the backend's "versions" text names a newer version than this build. A dotted
    // text ("1.4.0") is compared part by part with the version string; a plain number with the
    // version code.
    static bool isNewerVersion(const QString& versions);
};
