// Identifiers of this device: the per-vendor identifier (the fallback of the persisted device
// id kept in the secret store) and the device-identifier provider's stable id sent at login.
#pragma once

#include <QString>

#include <memory>

namespace kit {

class DeviceIdentity {
public:
    virtual ~DeviceIdentity() = default;

    static DeviceIdentity& shared();
    static void install(std::shared_ptr<DeviceIdentity> service);

    // Upper-case UUID texts, stable across launches of one installation.
    virtual QString vendorIdentifier() const = 0;
    virtual QString providerIdentifier() const = 0;
};

// Both derived from the machine id and the application root, so that two installations (two
// roots) on one machine differ and one installation keeps its ids.
class LocalDeviceIdentity : public DeviceIdentity {
public:
    QString vendorIdentifier() const override;
    QString providerIdentifier() const override;
};

// For tests: fixed texts.
class FixedDeviceIdentity : public DeviceIdentity {
public:
    FixedDeviceIdentity(QString vendor, QString provider)
        : m_vendor(std::move(vendor)), m_provider(std::move(provider)) {}
    QString vendorIdentifier() const override { return m_vendor; }
    QString providerIdentifier() const override { return m_provider; }

private:
    QString m_vendor;
    QString m_provider;
};

} // namespace kit
