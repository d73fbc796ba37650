// The persisted key-value settings (the user defaults). Values are JSON-shaped: text, integer,
// double, boolean, array and dictionary, nested. A null anywhere inside a value is refused, as
// the platform's store refuses it. Every change is written at once, atomically.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <mutex>

namespace kit {

class Settings {
public:
    // The store of the application root; created on first use.
    static Settings& standard();
    // Drops the standard store so the next standard() reads its file again (a restart, in tests).
    static void reloadStandard();

    explicit Settings(QString filePath);

    // Stores `value`; false (and `error` set) when it holds a null or the file cannot be written.
    // A refused value leaves the stored one unchanged.
    bool setValue(const QString& key, const QJsonValue& value, QString* error = nullptr);
    void remove(const QString& key);
    void removeAll();

    bool contains(const QString& key) const;
    QStringList keys() const;
    // Undefined when missing.
    QJsonValue value(const QString& key) const;

    // Typed reads with the platform's lenient conversions: a numeric text reads as a number,
    // a number as text, "YES"/"true"/non-zero as true; anything unreadable gives the default.
    QString string(const QString& key, const QString& def = QString()) const;
    qint64 integer(const QString& key, qint64 def = 0) const;
    double number(const QString& key, double def = 0) const;
    bool boolean(const QString& key, bool def = false) const;
    QJsonArray array(const QString& key) const;
    QJsonObject object(const QString& key) const;

    QString filePath() const { return m_path; }

private:
    bool writeLocked(QString* error);
    QString m_path;
    mutable std::mutex m_mutex;
    QJsonObject m_values;
};

// True when `value` or anything nested in it is a JSON null (or undefined).
bool containsNull(const QJsonValue& value);

} // namespace kit
