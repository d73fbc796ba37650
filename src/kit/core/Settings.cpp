/*
 * Loads a JSON dictionary from a file into memory once, answers reads from that copy and writes
 * the whole of it back after changes. A setter alters the values under the state's mutex, marks
 * them dirty and asks for one delayed background write; flush() and the destructor run the same
 * write routine directly. The size of each entry is tracked beside its value, so a change that
 * would make the file too large is refused before it is made. Where both locks are needed,
 * writeMutex is taken before mutex.
 */
#include "kit/core/Settings.h"

#include "kit/core/AppPaths.h"
#include "kit/core/AtomicFile.h"
#include "kit/core/Clock.h"
#include "kit/core/DamagedFile.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Json.h"
#include "kit/core/StoredFile.h"
#include "kit/core/Timer.h"

#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace kit {

namespace {
std::mutex g_standardMutex;
std::unique_ptr<Settings> g_standard;

// The platform reads the leading number of a text ("12abc" is 12, "abc" is 0).
double leadingNumber(const QString& text, bool* ok) {
    // The match is anchored at the start and the exponent is optional as a whole: "1.5e3x" gives
    // 1500, while "1e" gives 1 and "x1" no match.
    static const QRegularExpression number(R"(^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");
    auto match = number.match(text);
    *ok = match.hasMatch();
    return *ok ? match.captured(0).trimmed().toDouble() : 0;
}

// A stored number converted as the platform does, but held within the integer's range: a
// conversion of 1e300 (or NaN) would be undefined.
qint64 clampedInteger(double d) {
    if (std::isnan(d))
        return 0;
    // The upper test is >= because 2^63 itself does not fit, and the largest qint64 has no exact
    // double to compare with. The lower test is < because -2^63 does fit.
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (d >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (d < -kLimit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

// What `"key":value` takes in the compact file.
qint64 entryBytes(const QString& key, const QJsonValue& value) {
    // Measured by writing a dictionary of this one entry and taking off its two braces: {"a":1} is
    // 7 bytes, so the entry takes 5.
    return QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact).size() - 2;
}

// The compact file of `count` entries taking `entries` bytes together: braces and commas.
qint64 fileBytes(qint64 entries, qsizetype count) {
    // Two entries of 5 bytes each give 2 + 10 + 1 = 13, the length of {"a":1,"b":2}.
    return 2 + entries + (count > 1 ? count - 1 : 0);
}

QString mebibytes(qint64 bytes) {
    return QStringLiteral("%1 MiB").arg(double(bytes) / (1024 * 1024));
}
} // namespace

// Undefined counts as null because inserting it into a QJsonObject removes the key instead, which
// would leave the recorded sizes out of step with the values.
bool containsNull(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined())
        return true;
    if (value.isArray()) {
        for (const auto& item : value.toArray())
            if (containsNull(item))
                return true;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (containsNull(it.value()))
                return true;
    }
    return false;
}

Settings& Settings::standard() {
    std::lock_guard lock(g_standardMutex);
    if (!g_standard)
        g_standard = std::make_unique<Settings>(AppPaths::preferences() + "/settings.json");
    return *g_standard;
}

// Destroys the store, which writes its unsaved changes first. References obtained from standard()
// earlier must not be used afterwards.
void Settings::reloadStandard() {
    std::lock_guard lock(g_standardMutex);
    g_standard.reset();
}

// Held by shared_ptr so that a background write that has already begun can finish after the
// Settings object is gone.
struct Settings::State {
    QString path;
    std::mutex mutex;
    QJsonObject values;
    // What each entry takes in the compact file, and all of them together: a change is judged
    // against the read bound without writing the whole file out.
    QHash<QString, qint64> entrySizes;
    qint64 entriesBytes = 0;
    bool readOnly = false; // the file was there at start but could not be read
    bool dropLogged = false;
    bool dirty = false;
    // Counts attempts to write the file, failed ones included; a call with nothing dirty or on a
    // read-only store does not count.
    int writes = 0;
    // The pending write and the clock it waits on (a test's clock may go before it fires).
    std::shared_ptr<OneShot> pending;
    const Clock* pendingClock = nullptr;
    std::uint64_t pendingClockSerial = 0;
    std::mutex writeMutex; // one write at a time, in order

    // Needs the mutex held, except in the constructor. Replacing an entry of 10 bytes with one of
    // 14 adds only 4 to the total; a new key adds its full size.
    void insertLocked(const QString& key, const QJsonValue& value, qint64 bytes) {
        entriesBytes += bytes - entrySizes.value(key, 0);
        entrySizes.insert(key, bytes);
        values.insert(key, value);
    }

    bool write(QString* error) {
        // Taken before the values are copied, so a slow write of an older copy cannot land on top
        // of a newer one.
        std::lock_guard writing(writeMutex);
        QByteArray data;
        {
            std::lock_guard lock(mutex);
            if (!dirty)
                return true;
            // Cleared as the copy is taken, not after the disk write: a change made meanwhile sets
            // it again and is not lost.
            dirty = false;
            if (readOnly) {
                const QString why =
                    QStringLiteral("settings: %1 could not be read at start and is left as it "
                                   "is; this run's changes are not stored")
                        .arg(path);
                if (!dropLogged)
                    qWarning("%s", qPrintable(why));
                dropLogged = true;
                if (error)
                    *error = why;
                return false;
            }
            data = QJsonDocument(values).toJson(QJsonDocument::Compact);
        }
        // Written outside the values' lock: readers do not wait for the disk.
        QString why;
        const bool ok = writeFileAtomically(path, data, &why, 0600);
        std::lock_guard lock(mutex);
        ++writes;
        if (!ok) {
            dirty = true; // tried again with the next change or flush
            qWarning("settings: %s", qPrintable(why));
            if (error)
                *error = why;
        }
        return ok;
    }
};

Settings::Settings(QString filePath) : m_state(std::make_shared<State>()) {
    m_state->path = std::move(filePath);
    const StoredFile file = readStoredFile(m_state->path, kMaxFileBytes);
    switch (file.status) {
    case StoredFile::Status::Missing:
        return;
    case StoredFile::Status::Unreadable:
        // It may well hold everything the user set: never replaced by this run's store.
        m_state->readOnly = true;
        qWarning("settings: %s cannot be read (%s); left as it is, this run starts without it",
                 qPrintable(m_state->path), qPrintable(file.error));
        return;
    case StoredFile::Status::TooLarge:
        // Kept beside the new file, which the next change writes.
        setAsideDamaged(m_state->path, QStringLiteral("larger than ") + mebibytes(kMaxFileBytes));
        return;
    case StoredFile::Status::Read:
        break;
    }
    const QJsonValue stored = json::parse(file.bytes);
    if (!stored.isObject()) {
        setAsideDamaged(m_state->path, QStringLiteral("not a settings dictionary"));
        return;
    }
    // Entries go in without changedLocked(), so loading alone does not make the store dirty or
    // rewrite the file.
    const QJsonObject values = stored.toObject();
    for (auto it = values.begin(); it != values.end(); ++it)
        m_state->insertLocked(it.key(), it.value(), entryBytes(it.key(), it.value()));
}

// The lock is released before write(), which takes the same non-recursive mutex. Cancelling does
// not wait for a background write already under way; writeMutex does, and whichever write comes
// second finds nothing dirty unless the first failed.
Settings::~Settings() {
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->pending)
            m_state->pending->cancel();
    }
    m_state->write(nullptr);
}

QString Settings::filePath() const {
    return m_state->path;
}

bool Settings::isReadOnly() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->readOnly;
}

// Call with the mutex held. The first change sets the delay and later ones do not extend it:
// changes at 0, 200 and 400 ms are all written at 500 ms. If the clock behind the pending write is
// gone, that write can no longer be counted on, so a new one is scheduled on the current clock.
void Settings::changedLocked() {
    State& st = *m_state;
    st.dirty = true;
    if (st.pending && st.pending->isPending() &&
        Clock::isLive(st.pendingClock, st.pendingClockSerial))
        return; // the write already asked for takes this change too
    Clock& clock = Clock::current();
    st.pendingClock = &clock;
    st.pendingClockSerial = clock.serial();
    std::weak_ptr<State> weak = m_state;
    st.pending = OneShot::after(kWriteDelayMs, globalQueue(QueuePriority::Background), [weak] {
        if (auto state = weak.lock())
            state->write(nullptr);
    });
}

// Leaves a pending delayed write in place; when that fires with nothing dirty, it returns without
// touching the disk.
bool Settings::flush(QString* error) {
    return m_state->write(error);
}

int Settings::writeCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->writes;
}

bool Settings::setValue(const QString& key, const QJsonValue& value, QString* error) {
    if (containsNull(value)) {
        if (error)
            *error = QStringLiteral(
                         "settings: the value for \"%1\" holds a null, which cannot be stored")
                         .arg(key);
        return false;
    }
    // Measured before the lock is taken, so other callers do not wait while a large value is
    // serialized.
    const qint64 bytes = entryBytes(key, value);
    std::lock_guard lock(m_state->mutex);
    State& st = *m_state;
    const bool had = st.values.contains(key);
    // The old entry is taken out before the new one is counted. With one entry of 5 bytes,
    // replacing it by 7 gives 2 + 7 = 9; adding 7 under a new key gives 2 + 12 + 1 = 15. A result
    // equal to the bound is accepted, as the read at start accepts it.
    const qint64 after =
        fileBytes(st.entriesBytes - st.entrySizes.value(key, 0) + bytes, st.values.size() + !had);
    if (after > kMaxFileBytes) {
        // The next start would refuse the whole file; the value held before stays.
        const QString why = QStringLiteral("settings: \"%1\" not stored: it would take the file "
                                           "to %2 bytes, past the %3 a start reads")
                                .arg(key)
                                .arg(after)
                                .arg(mebibytes(kMaxFileBytes));
        if (error)
            *error = why;
        else
            qWarning("%s", qPrintable(why));
        return false;
    }
    st.insertLocked(key, value, bytes);
    changedLocked();
    return true;
}

bool Settings::setReplyValue(const QString& key, const QJsonValue& value, QString* error) {
    // The size includes the key, its quotes and the colon, not just the value.
    const qint64 bytes = entryBytes(key, value);
    if (bytes > kMaxReplyValueBytes) {
        const QString why =
            QStringLiteral("settings: \"%1\" not stored: the reply takes %2 bytes, past the %3 "
                           "kept of one")
                .arg(key)
                .arg(bytes)
                .arg(kMaxReplyValueBytes);
        if (error)
            *error = why;
        else
            qWarning("%s", qPrintable(why));
        return false;
    }
    return setValue(key, value, error);
}

void Settings::remove(const QString& key) {
    std::lock_guard lock(m_state->mutex);
    State& st = *m_state;
    // Removing an absent key changes nothing and asks for no write.
    if (st.values.contains(key)) {
        st.values.remove(key);
        st.entriesBytes -= st.entrySizes.take(key);
        changedLocked();
    }
}

void Settings::removeAll() {
    std::lock_guard lock(m_state->mutex);
    m_state->values = QJsonObject();
    m_state->entrySizes.clear();
    m_state->entriesBytes = 0;
    changedLocked();
}

bool Settings::contains(const QString& key) const {
    std::lock_guard lock(m_state->mutex);
    return m_state->values.contains(key);
}

QStringList Settings::keys() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->values.keys();
}

QJsonValue Settings::value(const QString& key) const {
    std::lock_guard lock(m_state->mutex);
    return m_state->values.value(key);
}

QString Settings::string(const QString& key, const QString& def) const {
    QJsonValue v = value(key);
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A double that is a whole number prints without a fraction, so 3.0 gives "3". Others get
        // 17 significant digits, enough to read back the same double: 0.1 gives
        // "0.10000000000000001". For 1e300 the clamped integer differs from the value, so it
        // prints as a double too.
        const qint64 whole = clampedInteger(d);
        return std::isfinite(d) && d == static_cast<double>(whole) ? QString::number(whole)
                                                                   : QString::number(d, 'g', 17);
    }
    if (v.isBool())
        return v.toBool() ? "1" : "0";
    return def;
}

qint64 Settings::integer(const QString& key, qint64 def) const {
    QJsonValue v = value(key);
    // toInteger() returns a stored integer exactly, even one a double cannot hold; its fallback
    // serves fractions and values out of range, so 2.7 gives 2.
    if (v.isDouble())
        return v.toInteger(clampedInteger(v.toDouble()));
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    // Text never yields the default: "12.9abc" gives 12 and "abc" gives 0. The default is for a
    // missing key, a null, an array or a dictionary.
    if (v.isString()) {
        bool ok = false;
        double d = leadingNumber(v.toString(), &ok);
        return ok ? clampedInteger(d) : 0;
    }
    return def;
}

double Settings::number(const QString& key, double def) const {
    QJsonValue v = value(key);
    if (v.isDouble())
        return v.toDouble();
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isString()) {
        bool ok = false;
        double d = leadingNumber(v.toString(), &ok);
        return ok ? d : 0;
    }
    return def;
}

bool Settings::boolean(const QString& key, bool def) const {
    QJsonValue v = value(key);
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isString()) {
        QString text = v.toString().trimmed();
        if (text.startsWith('Y', Qt::CaseInsensitive) || text.startsWith('T', Qt::CaseInsensitive))
            return true;
        // The flag can be ignored because text without a leading number gives 0: "no" and "off"
        // read as false, "0.5x" as true.
        bool ok = false;
        return leadingNumber(text, &ok) != 0;
    }
    return def;
}

QJsonArray Settings::array(const QString& key) const {
    return value(key).toArray();
}

QJsonObject Settings::object(const QString& key) const {
    return value(key).toObject();
}

} // namespace kit
