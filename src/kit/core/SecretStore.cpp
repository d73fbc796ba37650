#include "kit/core/SecretStore.h"

#include "kit/core/AppPaths.h"
#include "kit/core/AtomicFile.h"
#include "kit/core/DamagedFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace kit {

namespace {
std::mutex g_standardMutex;
std::unique_ptr<SecretStore> g_standard;

// A file that is there but holds no dictionary (cut short, overwritten) is set aside before
// anything is written over it: the device id and the sign-in it held may still be recovered.
QJsonObject readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    if (!document.isObject())
        setAsideDamaged(path, QStringLiteral("not a dictionary of secrets"));
    return document.object();
}
} // namespace

SecretStore& SecretStore::standard() {
    std::lock_guard lock(g_standardMutex);
    if (!g_standard)
        g_standard = std::make_unique<SecretStore>(AppPaths::library() + "/secrets.json");
    return *g_standard;
}

void SecretStore::reloadStandard() {
    std::lock_guard lock(g_standardMutex);
    g_standard.reset();
}

SecretStore::SecretStore(QString filePath) : m_path(std::move(filePath)) {}

std::optional<QString> SecretStore::get(const QString& service, const QString& account) const {
    std::lock_guard lock(m_mutex);
    QJsonValue v = readAll(m_path).value(service).toObject().value(account);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

bool SecretStore::set(const QString& service, const QString& account, const QString& secret) {
    std::lock_guard lock(m_mutex);
    QJsonObject all = readAll(m_path);
    QJsonObject accounts = all.value(service).toObject();
    accounts.insert(account, secret);
    all.insert(service, accounts);
    QString error;
    if (!writeFileAtomically(m_path, QJsonDocument(all).toJson(QJsonDocument::Compact), &error, 0600)) {
        qWarning("secret store: %s", qPrintable(error)); // the error names the file, not the secret
        return false;
    }
    return true;
}

void SecretStore::remove(const QString& service, const QString& account) {
    std::lock_guard lock(m_mutex);
    QJsonObject all = readAll(m_path);
    QJsonObject accounts = all.value(service).toObject();
    if (!accounts.contains(account))
        return;
    accounts.remove(account);
    if (accounts.isEmpty())
        all.remove(service);
    else
        all.insert(service, accounts);
    writeFileAtomically(m_path, QJsonDocument(all).toJson(QJsonDocument::Compact), nullptr, 0600);
}

} // namespace kit
