// The persisted key-value settings (the user defaults). Values are JSON-shaped: text, integer,
// double, boolean, array and dictionary, nested. A null anywhere inside a value is refused, as
// the platform's store refuses it. Changes are written together a short time after the first
// of them (on the kit clock), atomically and compact, to a file only the user can read; flush()
// writes at once (the program calls it when it goes to the background and at exit), and so does
// the destructor. The file never grows past what a start reads back (kMaxFileBytes): a change
// that would take it there is refused. A file that is there but cannot be read at start (no free
// descriptor, an I/O error, no permission) is left as it is: the store starts empty and keeps
// this run's changes in memory only.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace kit {

class Settings {
public:
    // The store of the application root; created on first use.
    static Settings& standard();
    // Drops the standard store so the next standard() reads its file again (a restart, in tests).
    static void reloadStandard();

    // How long changes wait to be written together.
    static constexpr std::int64_t kWriteDelayMs = 500;
    // The largest file read at start; a larger one is set aside as damaged, and the store starts
    // empty. The program's own settings take a few kilobytes.
    static constexpr std::int64_t kMaxFileBytes = 4 * 1024 * 1024;
    // The most one value taken from a backend reply may take in the file (setReplyValue), so
    // that the replies the program keeps can never crowd out the user's own settings.
    static constexpr std::int64_t kMaxReplyValueBytes = 256 * 1024;

    explicit Settings(QString filePath);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Stores `value`; false (and `error` set) when it holds a null or would take the file past
    // kMaxFileBytes, which leaves the stored value unchanged (the second is logged when no
    // `error` is asked for). A file that cannot be written is reported by the write (logged) and
    // by flush().
    bool setValue(const QString& key, const QJsonValue& value, QString* error = nullptr);
    // setValue for a value taken from a backend reply: one larger than kMaxReplyValueBytes is
    // refused the same way.
    bool setReplyValue(const QString& key, const QJsonValue& value, QString* error = nullptr);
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

    QString filePath() const;
    // True when the file was there at start but could not be read: it is never written.
    bool isReadOnly() const;

    // Writes changes not yet written, now; true when nothing was left or the write succeeded.
    bool flush(QString* error = nullptr);
    // How many times the file has been written by this store.
    int writeCount() const;

private:
    struct State;
    void changedLocked();
    std::shared_ptr<State> m_state; // shared with a pending write, which holds it weakly
};

// True when `value` or anything nested in it is a JSON null (or undefined).
bool containsNull(const QJsonValue& value);

} // namespace kit
