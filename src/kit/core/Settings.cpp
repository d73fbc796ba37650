#include "kit/core/Settings.h"

#include "kit/core/AppPaths.h"
#include "kit/core/AtomicFile.h"
#include "kit/core/Json.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <memory>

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

Settings::Settings(QString filePath) : m_path(std::move(filePath)) {
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly)) {
        QJsonValue stored = json::parse(file.readAll());
        if (stored.isObject())
            m_values = stored.toObject();
        else
            qWarning("settings: %s is not readable, starting empty", qPrintable(m_path));
    }
}

bool Settings::setValue(const QString& key, const QJsonValue& value, QString* error) {
    if (containsNull(value)) {
        if (error)
            *error = QStringLiteral("settings: the value for \"%1\" holds a null, which cannot be stored").arg(key);
        return false;
    }
    std::lock_guard lock(m_mutex);
    QJsonValue previous = m_values.value(key);
    m_values.insert(key, value);
    if (!writeLocked(error)) {
        if (previous.isUndefined())
            m_values.remove(key);
        else
            m_values.insert(key, previous);
        return false;
    }
    return true;
}

void Settings::remove(const QString& key) {
    std::lock_guard lock(m_mutex);
    if (m_values.contains(key)) {
        m_values.remove(key);
        writeLocked(nullptr);
    }
}

void Settings::removeAll() {
    std::lock_guard lock(m_mutex);
    m_values = QJsonObject();
    writeLocked(nullptr);
}

bool Settings::contains(const QString& key) const {
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

QStringList Settings::keys() const {
    std::lock_guard lock(m_mutex);
    return m_values.keys();
}

QJsonValue Settings::value(const QString& key) const {
    std::lock_guard lock(m_mutex);
    return m_values.value(key);
}

QString Settings::string(const QString& key, const QString& def) const {
    QJsonValue v = value(key);
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        double d = v.toDouble();
        return d == static_cast<double>(static_cast<qint64>(d)) ? QString::number(static_cast<qint64>(d))
                                                                : QString::number(d, 'g', 17);
    }
    if (v.isBool())
        return v.toBool() ? "1" : "0";
    return def;
}

qint64 Settings::integer(const QString& key, qint64 def) const {
    QJsonValue v = value(key);
    if (v.isDouble())
        return v.toInteger(static_cast<qint64>(v.toDouble()));
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isString()) {
        bool ok = false;
        double d = leadingNumber(v.toString(), &ok);
        return ok ? static_cast<qint64>(d) : 0;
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

QJsonArray Settings::array(const QString& key) const { return value(key).toArray(); }

QJsonObject Settings::object(const QString& key) const { return value(key).toObject(); }

bool Settings::writeLocked(QString* error) {
    return writeFileAtomically(m_path, QJsonDocument(m_values).toJson(QJsonDocument::Indented), error);
}

} // namespace kit
