// Measures the request and reply payload path (JSON writing + AES-128-CBC + hexadecimal text,
// and back: hexadecimal + AES + JSON reading) for 1 KB and 64 KB payloads, in MB/s of JSON text,
// next to raw AES-128-CBC of the same OpenSSL on the same machine, and prints the ratio.
#include "net/PayloadCipher.h"
#include "net/QZRequestManager.h"
#include "net/ToolsText.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

// MB/s of `fn` given `bytesPerRun`: the best of several short trials, so that a machine shared
// with other work reports what the code can do rather than what the neighbours left over.
double throughput(const std::function<void()>& fn, double bytesPerRun, int trials = 7,
                  double seconds = 0.15) {
    // Runs once untimed, so that first-use costs stay out of the trials.
    fn(); // warm-up
    double best = 0;
    for (int t = 0; t < trials; ++t) {
        long runs = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        // Runs at least once and stops after the first run that reaches `seconds`, so `elapsed` is
        // never 0 in the division below.
        do {
            fn();
            ++runs;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < seconds);
        // For example, 30,000 runs of 1024 bytes in 0.15 s give 204.8 MB/s; only the fastest trial
        // is kept.
        best = std::max(best, bytesPerRun * runs / elapsed / 1e6);
    }
    return best;
}

// Adds list entries until the JSON text holds at least `bytes` bytes, so the result is usually a
// little larger than asked. Callers therefore compute with the real length of the text.
QJsonObject payloadOfSize(int bytes) {
    QJsonArray list;
    QJsonObject obj;
    int i = 0;
    while (ToolsText::convertToJsonData(obj).value_or(QByteArray()).size() < bytes) {
        list.append(QJsonObject{
            {"vod_id", QString::number(1000 + i)},
            {"vod_name", QStringLiteral("长河落日 第%1集").arg(i)},
            {"vod_pic", QStringLiteral("http://127.0.0.1:8360/static/cover/%1.png").arg(i)},
            {"vod_scroe", "8.1"}});
        // The object is rebuilt because it holds its own copy of the list. `i` is raised here,
        // after the entry used it, so listCount equals the list's length: 1 after the first entry.
        obj = QJsonObject{{"list", list}, {"listCount", ++i}};
    }
    return obj;
}

// Gives the baseline: the cipher alone on `size` bytes, without JSON or hexadecimal text. Both
// directions are rated by plain text length, which keeps them comparable with the payload figures.
double rawAes(bool encrypt, int size) {
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const unsigned char iv[16] = {0};
    std::vector<unsigned char> in(size + 16, 0x5a);
    // Padding adds up to 16 bytes, and decrypting may need one more block of room in the output.
    // For 1024 bytes the cipher text is 1040 and the output must hold 1056, which is size + 32.
    std::vector<unsigned char> out(size + 32);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int cipherLen = size;
    // Decryption checks the padding at the end, so its input has to come from a real encryption
    // with the same key and vector.
    if (!encrypt) { // a valid cipher text to decrypt
        int n1 = 0, n2 = 0;
        EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv, 1);
        EVP_CipherUpdate(ctx, out.data(), &n1, in.data(), size);
        EVP_CipherFinal_ex(ctx, out.data() + n1, &n2);
        cipherLen = n1 + n2;
        std::copy(out.begin(), out.begin() + cipherLen, in.begin());
    }
    const double mbps = throughput(
        [&] {
            int n1 = 0, n2 = 0;
            // Set up again in each run because the final call ends the operation; the key setup is
            // thus part of the measured cost, once per message.
            EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
            EVP_CipherUpdate(ctx, out.data(), &n1, in.data(), encrypt ? size : cipherLen);
            EVP_CipherFinal_ex(ctx, out.data() + n1, &n2);
        },
        size);
    EVP_CIPHER_CTX_free(ctx);
    return mbps;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8()); // the cipher's settings come from here
    QCoreApplication app(argc, argv);

    std::printf("%-28s %10s %12s %12s %8s\n", "case", "size", "payload MB/s", "raw AES MB/s",
                "ratio");
    for (int size : {1024, 64 * 1024}) {
        const QJsonObject payload = payloadOfSize(size);
        const QByteArray json = ToolsText::convertToJsonData(payload).value();
        // Prepared outside the timed code, so the decrypt measurement starts from a finished
        // reply.
        const QString hex = PayloadCipher::aes256_encrypt(QString::fromUtf8(json)).value();
        const QJsonObject reply{{"response_key", hex}};

        // Volatile, so each result must be stored and the measured work cannot be dropped as
        // unused.
        volatile qsizetype sink = 0;
        // Times the whole outgoing path, JSON writing included; the throughputs after the decrypt
        // case time single steps to show where the time goes.
        const double encryptMbps = throughput(
            [&] {
                const auto text = ToolsText::convertToJsonData(payload);
                sink = PayloadCipher::aes256_encrypt(QString::fromUtf8(*text))->size();
            },
            json.size());
        const double decryptMbps = throughput(
            [&] { sink = QZRequestManager::manger().aesdDecryptWithDic(reply).toObject().size(); },
            json.size());
        const double writeOnly =
            throughput([&] { sink = ToolsText::convertToJsonData(payload)->size(); }, json.size());
        const double cipherOnly = throughput(
            [&] { sink = PayloadCipher::aes256_encrypt(QString::fromUtf8(json))->size(); },
            json.size());
        const double readOnly = throughput(
            [&] {
                sink =
                    ToolsText::dictionaryWithJsonString(QString::fromUtf8(json)).toObject().size();
            },
            json.size());
        std::printf("  parts: JSON write %.1f MB/s, encrypt+hex %.1f MB/s, JSON read %.1f MB/s\n",
                    writeOnly, cipherOnly, readOnly);
        // The raw cipher gets the same number of bytes as the JSON text, so a ratio compares equal
        // amounts: 40 MB/s against 800 MB/s prints 0.050.
        const double rawEnc = rawAes(true, json.size());
        const double rawDec = rawAes(false, json.size());
        std::printf("%-28s %10lld %12.1f %12.1f %8.3f\n", "encrypt (JSON write + hex)",
                    static_cast<long long>(json.size()), encryptMbps, rawEnc, encryptMbps / rawEnc);
        std::printf("%-28s %10lld %12.1f %12.1f %8.3f\n", "decrypt (hex + JSON read)",
                    static_cast<long long>(json.size()), decryptMbps, rawDec, decryptMbps / rawDec);
    }
    return 0;
}
