#include "kit/core/SecretStore.h"

#include "kit/core/AppPaths.h"
#include "kit/core/AtomicFile.h"
#include "kit/core/DamagedFile.h"
#include "kit/core/StoredFile.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace kit {

namespace {
std::mutex g_standardMutex;
std::unique_ptr<SecretStore> g_standard;
} // namespace

struct SecretStore::Contents {
    QJsonObject all;
    bool unreadable = false;
};

// A file that is there but holds no dictionary (cut short, overwritten) is set aside before
// anything is written over it: the device id and the sign-in it held may still be recovered.
// One that cannot be read is no such file: it is left alone, and said once until it reads again.
SecretStore::Contents SecretStore::readAll() const {
    const StoredFile file = readStoredFile(m_path, kMaxFileBytes);
    Contents out;
    switch (file.status) {
    case StoredFile::Status::Missing:
        break;
    case StoredFile::Status::Unreadable:
        out.unreadable = true;
        if (!m_unreadableLogged)
            qWarning("secret store: %s cannot be read (%s); left as it is, nothing is written "
                     "over it",
                     qPrintable(m_path), qPrintable(file.error));
        m_unreadableLogged = true;
        return out;
    case StoredFile::Status::TooLarge:
        setAsideDamaged(m_path, QStringLiteral("larger than %1 KiB").arg(kMaxFileBytes / 1024));
        break;
    case StoredFile::Status::Read: {
        const QJsonDocument document = QJsonDocument::fromJson(file.bytes);
        if (document.isObject())
            out.all = document.object();
        else
            setAsideDamaged(m_path, QStringLiteral("not a dictionary of secrets"));
        break;
    }
    }
    m_unreadableLogged = false;
    return out;
}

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

std::optional<QString> SecretStore::get(const QString& service, const QString& account,
                                        bool* unreadable) const {
    std::lock_guard lock(m_mutex);
    const Contents contents = readAll();
    if (unreadable)
        *unreadable = contents.unreadable;
    QJsonValue v = contents.all.value(service).toObject().value(account);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

bool SecretStore::set(const QString& service, const QString& account, const QString& secret) {
    std::lock_guard lock(m_mutex);
    Contents contents = readAll();
    if (contents.unreadable) {
        qWarning("secret store: %s cannot be read: a secret is not stored", qPrintable(m_path));
        return false;
    }
    // A file past the read bound would be set aside at the next read, with every other secret
    // (the device id): such a value is refused and the one stored before stays.
    const qint64 valueBytes = secret.toUtf8().size();
    if (valueBytes > kMaxValueBytes) {
        qWarning("secret store: a value of %lld bytes for %s is not stored (more than the %lld "
                 "kept of one); the one stored before stays",
                 static_cast<long long>(valueBytes), qPrintable(account),
                 static_cast<long long>(kMaxValueBytes));
        return false;
    }
    QJsonObject& all = contents.all;
    QJsonObject accounts = all.value(service).toObject();
    accounts.insert(account, secret);
    all.insert(service, accounts);
    const QByteArray data = QJsonDocument(all).toJson(QJsonDocument::Compact);
    if (data.size() > kMaxFileBytes) {
        qWarning("secret store: a value for %s is not stored: it would take %s to %lld bytes, "
                 "past the %lld KiB read back; the one stored before stays",
                 qPrintable(account), qPrintable(m_path), static_cast<long long>(data.size()),
                 static_cast<long long>(kMaxFileBytes / 1024));
        return false;
    }
    QString error;
    if (!writeFileAtomically(m_path, data, &error, 0600)) {
        qWarning("secret store: %s", qPrintable(error)); // the error names the file, not the secret
        return false;
    }
    return true;
}

void SecretStore::remove(const QString& service, const QString& account) {
    std::lock_guard lock(m_mutex);
    Contents contents = readAll();
    if (contents.unreadable) {
        qWarning("secret store: %s cannot be read: a secret is not removed", qPrintable(m_path));
        return;
    }
    QJsonObject& all = contents.all;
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
