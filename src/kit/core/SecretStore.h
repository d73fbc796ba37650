// Secrets by service and account (the keychain), kept in one file that only the user can read.
// Values are never printed. The file is read at every call, so a file that could not be read a
// moment ago serves again once it can be. While it is there but cannot be read (no free
// descriptor, an I/O error, no permission) nothing is written over it: what it holds (the device
// id and the sign-in) may be all the user's account.
#pragma once

#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>

namespace kit {

class SecretStore {
public:
    static SecretStore& standard();
    static void reloadStandard();

    // The largest file read; a larger one is set aside as damaged. The program keeps a few ids.
    static constexpr std::int64_t kMaxFileBytes = 1024 * 1024;
    // The largest value kept (in UTF-8); a sign-in token takes well under a kilobyte.
    static constexpr std::int64_t kMaxValueBytes = 64 * 1024;

    explicit SecretStore(QString filePath);

    // No value when missing or when the file cannot be read; `unreadable` tells the second.
    std::optional<QString> get(const QString& service, const QString& account,
                               bool* unreadable = nullptr) const;
    // False (logged) when the file cannot be read or written, or when the value is larger than
    // kMaxValueBytes or would take the file past kMaxFileBytes; the file is then left as it is.
    bool set(const QString& service, const QString& account, const QString& secret);
    void remove(const QString& service, const QString& account);

    QString filePath() const { return m_path; }

private:
    struct Contents;
    Contents readAll() const;

    QString m_path;
    mutable std::mutex m_mutex;
    mutable bool m_unreadableLogged = false;
};

} // namespace kit
