// Secrets by service and account (the keychain), kept in one file that only the user can read.
// Values are never printed.
#pragma once

#include <QString>

#include <mutex>
#include <optional>

namespace kit {

class SecretStore {
public:
    static SecretStore& standard();
    static void reloadStandard();

    explicit SecretStore(QString filePath);

    std::optional<QString> get(const QString& service, const QString& account) const;
    bool set(const QString& service, const QString& account, const QString& secret);
    void remove(const QString& service, const QString& account);

    QString filePath() const { return m_path; }

private:
    QString m_path;
    mutable std::mutex m_mutex;
};

} // namespace kit
