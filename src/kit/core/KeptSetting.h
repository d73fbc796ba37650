// KeptSetting: a settings key that clearing the application's settings keeps, because it is the
// installation's configuration (backend, certificates, ports, casting, service ids) or the
// signed-in user rather than a record of the application's use. Each such key is declared once,
// at namespace scope in the file that reads it,
//     const kit::KeptSetting kInterfacesKey("cast.interfaces");
// and the declaration registers the key before main() runs. Clearing keeps exactly the declared
// keys: a key is kept while the code that reads it is part of the program, and no other.
#pragma once

#include <QString>
#include <QStringList>

namespace kit {

class KeptSetting {
public:
    explicit KeptSetting(const char* key);
    KeptSetting(const KeptSetting&) = delete;
    KeptSetting& operator=(const KeptSetting&) = delete;

    const QString& key() const { return m_key; }
    operator const QString&() const { return m_key; }

    // Every key declared so far, sorted.
    static QStringList all();
    static bool isKept(const QString& key);

private:
    QString m_key;
};

} // namespace kit
