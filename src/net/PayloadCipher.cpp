// OpenSSL EVP under the payload cipher.
#include "net/PayloadCipher.h"

#include "net/NetConfig.h"

#include <openssl/evp.h>

#include <memory>

namespace {

// Runs AES-128-CBC in either direction through OpenSSL and layers text and hexadecimal forms on
// top. Encryption and decryption both end in run(), which creates and frees its own context per
// call, so nothing is shared between calls. Text goes from UTF-8 to cipher bytes to hex, and back
// in the reverse order. Key texts pass through keyBytes() and come out as 16 bytes, while vector
// texts are merely cut to 16, so a shorter one makes run() return nothing.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

std::optional<QByteArray> run(bool encrypt, const QByteArray& input, const QByteArray& key,
                              const QByteArray& iv) {
    // EVP takes bare pointers and reads 16 bytes from each, so a shorter array would be read past
    // its end.
    if (key.size() != 16 || iv.size() != 16)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return std::nullopt;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Padding adds between 1 and 16 bytes, hence one spare block: 15 input bytes encrypt to 16, 16
    // encrypt to 32.
    QByteArray out(input.size() + 16, Qt::Uninitialized);
    int n1 = 0;
    int n2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &n1,
                         reinterpret_cast<const unsigned char*>(input.constData()),
                         static_cast<int>(input.size())) != 1)
        return std::nullopt;
    // Writes the last padded block when encrypting; when decrypting it checks and strips the
    // padding, so a damaged text usually fails here. Output continues right after the n1 bytes
    // already written.
    if (EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1)
        return std::nullopt;
    out.truncate(n1 + n2);
    // Reached when a cipher text holds nothing but padding: empty input encrypts to 16 bytes, yet
    // those do not decrypt back to an empty result.
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QByteArray PayloadCipher::keyBytes(const QString& text) {
    // The cut counts bytes, so it can split a multi-byte character. A text such as "abc" becomes 3
    // bytes followed by 13 zeros.
    QByteArray bytes = text.toUtf8().left(16);
    bytes.append(QByteArray(16 - bytes.size(), '\0'));
    return bytes;
}

std::optional<QByteArray> PayloadCipher::encrypt(const QByteArray& plain, const QByteArray& key,
                                                 const QByteArray& iv) {
    return run(true, plain, key, iv);
}

std::optional<QByteArray> PayloadCipher::decrypt(const QByteArray& cipher, const QByteArray& key,
                                                 const QByteArray& iv) {
    return run(false, cipher, key, iv);
}

QString PayloadCipher::toHex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

QByteArray PayloadCipher::fromHex(const QString& text) {
    // Each pair reads like strtol in base 16: leading hex digits count, the rest of the pair
    // stops the number.
    QByteArray out;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hexValue(text.at(i));
        const int lo = hexValue(text.at(i + 1));
        int value = 0;
        // "4a" gives 74, "4G" gives 4 and "G4" gives 0. A bad pair still yields one byte, so later
        // bytes keep their positions.
        if (hi >= 0)
            value = lo >= 0 ? hi * 16 + lo : hi;
        out.append(static_cast<char>(value));
    }
    return out;
}

std::optional<QString> PayloadCipher::encryptText(const QString& text, const QString& keyText,
                                                  const QString& ivText) {
    const auto bytes = encrypt(text.toUtf8(), keyBytes(keyText), ivText.toLatin1().left(16));
    if (!bytes)
        return std::nullopt;
    return toHex(*bytes);
}

std::optional<QString> PayloadCipher::decryptText(const QString& hex, const QString& keyText,
                                                  const QString& ivText) {
    const auto bytes = decrypt(fromHex(hex), keyBytes(keyText), ivText.toLatin1().left(16));
    if (!bytes)
        return std::nullopt;
    // Invalid UTF-8 is replaced, not reported, so a wrong key that happens to pass the padding
    // check gives garbled text.
    return QString::fromUtf8(*bytes);
}

std::optional<QString> PayloadCipher::aes256_encrypt(const QString& text) {
    return encryptText(text, NetConfig::payloadKey(), NetConfig::payloadIv());
}

std::optional<QString> PayloadCipher::aes256_decrypt(const QString& hex) {
    return decryptText(hex, NetConfig::payloadKey(), NetConfig::payloadIv());
}

std::optional<QByteArray> PayloadCipher::aes256_encrypt(const QByteArray& data,
                                                        const QString& keyText) {
    // The key comes from the caller, but the vector is still the configured one.
    return encrypt(data, keyBytes(keyText), NetConfig::payloadIv().toLatin1().left(16));
}

std::optional<QByteArray> PayloadCipher::aes256_decrypt(const QByteArray& data,
                                                        const QString& keyText) {
    return decrypt(data, keyBytes(keyText), NetConfig::payloadIv().toLatin1().left(16));
}
