// The device identifiers and their local derivation.
#include "kit/services/DeviceIdentity.h"

#include "kit/core/AppPaths.h"
#include "kit/services/ServiceSlot.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUuid>

namespace kit {

using IdentitySlot = ServiceSlot<DeviceIdentity, LocalDeviceIdentity>;

DeviceIdentity& DeviceIdentity::shared() {
    return IdentitySlot::shared();
}
void DeviceIdentity::install(std::shared_ptr<DeviceIdentity> service) {
    IdentitySlot::install(std::move(service));
}

namespace {
QString derivedUuid(const QByteArray& purpose) {
    QByteArray machine;
    QFile file(QStringLiteral("/etc/machine-id"));
    if (file.open(QIODevice::ReadOnly))
        machine = file.readAll().trimmed();
    // A name-based UUID: the machine id itself is never sent, only this digest of it.
    QUuid id = QUuid::createUuidV5(QUuid(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}")),
                                   machine + '/' + AppPaths::root().toUtf8() + '/' + purpose);
    return id.toString(QUuid::WithoutBraces).toUpper();
}
} // namespace

QString LocalDeviceIdentity::providerIdentifier() const {
    return derivedUuid("provider");
}

} // namespace kit
