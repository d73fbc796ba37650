// The option set a movie player is created with: format options (text, such as "headers" with
// "Name: value" lines) and player options (integers, such as "framedrop"), plus TLS settings.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace kit {

class MoviePlayerOptions {
public:
    // TLS verification on; the CA file comes from the setting "media.tlsCaFile" when set.
    static MoviePlayerOptions defaultOptions();

    void setFormatOption(const QString& key, const QString& value);
    void setPlayerOption(const QString& key, qint64 value);
    QString formatOption(const QString& key) const { return m_format.value(key); }
    qint64 playerOption(const QString& key, qint64 def = 0) const {
        return m_player.value(key, def);
    }

    // The request header fields of the "headers" format option (lines "Name: value", separated
    // by CR LF or LF; the name ends at the first colon). Lines without a name are dropped.
    QList<QPair<QByteArray, QByteArray>> headerFields() const;

    QString tlsCaFile;
    bool tlsVerify = true;

private:
    QMap<QString, QString> m_format;
    QMap<QString, qint64> m_player;
};

// "Name: value\r\n" for each field, the form FFmpeg's HTTP and HLS readers take. Fields whose
// name or value hold CR or LF are dropped so that no header can be injected.
QByteArray headerBlock(const QList<QPair<QByteArray, QByteArray>>& fields);

} // namespace kit
