// The device-identifier provider: a stable id of this installation, sent at login beside the
// persisted device id (which Tools keeps in the secret store).
#pragma once

#include <QString>

#include <memory>

namespace kit {

class DeviceIdentity {
public:
    virtual ~DeviceIdentity() = default;

    static DeviceIdentity& shared();
    static void install(std::shared_ptr<DeviceIdentity> service);

    // An upper-case UUID text, stable across launches of one installation.
    virtual QString providerIdentifier() const = 0;
};

// Derived from the machine id and the application root, so that two installations (two roots)
// on one machine differ and one installation keeps its id.
class LocalDeviceIdentity : public DeviceIdentity {
public:
    QString providerIdentifier() const override;
};

// For tests: fixed texts.
class FixedDeviceIdentity : public DeviceIdentity {
public:
    explicit FixedDeviceIdentity(QString provider) : m_provider(std::move(provider)) {}
    QString providerIdentifier() const override { return m_provider; }

private:
    QString m_provider;
};

} // namespace kit
