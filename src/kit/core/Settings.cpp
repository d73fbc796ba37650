#include "kit/core/Settings.h"

#include "kit/core/AppPaths.h"
#include "kit/core/AtomicFile.h"
#include "kit/core/Clock.h"
#include "kit/core/DamagedFile.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Json.h"
#include "kit/core/Timer.h"

#include <QFile>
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
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (d >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (d < -kLimit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}
} // namespace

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

void Settings::reloadStandard() {
    std::lock_guard lock(g_standardMutex);
    g_standard.reset();
}

struct Settings::State {
    QString path;
    std::mutex mutex;
    QJsonObject values;
    bool dirty = false;
    int writes = 0;
    // The pending write and the clock it waits on (a test's clock may go before it fires).
    std::shared_ptr<OneShot> pending;
    const Clock* pendingClock = nullptr;
    std::uint64_t pendingClockSerial = 0;
    std::mutex writeMutex; // one write at a time, in order

    bool write(QString* error) {
        std::lock_guard writing(writeMutex);
        QByteArray data;
        {
            std::lock_guard lock(mutex);
            if (!dirty)
                return true;
            dirty = false;
            data = QJsonDocument(values).toJson(QJsonDocument::Indented);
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
    QFile file(m_state->path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Read no further than the bound, whatever size the file claims: it may grow while read.
    const QByteArray text =
        file.size() > kMaxFileBytes ? QByteArray() : file.read(kMaxFileBytes + 1);
    const bool tooLarge = file.size() > kMaxFileBytes || text.size() > kMaxFileBytes;
    file.close();
    // Either is kept beside the new file, which the next change writes.
    if (tooLarge) {
        setAsideDamaged(m_state->path,
                        QStringLiteral("larger than %1 MiB").arg(kMaxFileBytes / (1024 * 1024)));
        return;
    }
    QJsonValue stored = json::parse(text);
    if (stored.isObject())
        m_state->values = stored.toObject();
    else
        setAsideDamaged(m_state->path, QStringLiteral("not a settings dictionary"));
}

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
    std::lock_guard lock(m_state->mutex);
    m_state->values.insert(key, value);
    changedLocked();
    return true;
}

void Settings::remove(const QString& key) {
    std::lock_guard lock(m_state->mutex);
    if (m_state->values.contains(key)) {
        m_state->values.remove(key);
        changedLocked();
    }
}

void Settings::removeAll() {
    std::lock_guard lock(m_state->mutex);
    m_state->values = QJsonObject();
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
    if (v.isDouble())
        return v.toInteger(clampedInteger(v.toDouble()));
    if (v.isBool())
        return v.toBool() ? 1 : 0;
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
