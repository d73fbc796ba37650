// MD5 through QCryptographicHash (the digest is not used for security, only as the signature
// the backend expects).
#include "net/QZMD5.h"

#include <QCryptographicHash>

QString QZMD5::md5(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}
