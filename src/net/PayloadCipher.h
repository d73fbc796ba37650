// The payload cipher of the API envelope: AES-128-CBC with PKCS7 padding, cipher bytes written
// as lower-case hexadecimal. Shared by the client and the local backend. Thread-safe.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class PayloadCipher {
public:
    // The first 16 UTF-8 bytes of `text`, zero-filled when shorter.
    static QByteArray keyBytes(const QString& text);

    // Raw bytes with an explicit key and vector (16 bytes each); nothing on a cipher error
    // (bad padding, wrong length) or when the result has no bytes.
    static std::optional<QByteArray> encrypt(const QByteArray& plain, const QByteArray& key,
                                             const QByteArray& iv);
    static std::optional<QByteArray> decrypt(const QByteArray& cipher, const QByteArray& key,
                                             const QByteArray& iv);

    // Hexadecimal text: lower case out; in, pairs of either case, an odd last character ignored.
    static QString toHex(const QByteArray& bytes);
    static QByteArray fromHex(const QString& text);

    // Text to hexadecimal cipher text and back with explicit key and vector texts.
    static std::optional<QString> encryptText(const QString& text, const QString& keyText,
                                              const QString& ivText);
    static std::optional<QString> decryptText(const QString& hex, const QString& keyText,
                                              const QString& ivText);

    // The platform-extension helpers, with the configured key and vector (NetConfig).
    static std::optional<QString> aes256_encrypt(const QString& text);
    static std::optional<QString> aes256_decrypt(const QString& hex);
    static std::optional<QByteArray> aes256_encrypt(const QByteArray& data, const QString& keyText);
    static std::optional<QByteArray> aes256_decrypt(const QByteArray& data, const QString& keyText);
};
