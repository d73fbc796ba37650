// A playlist the casting relay rewrites: every address it names, in a URI line or a URI="…"
// attribute, comes out as the relay's answer for it, and nothing else of an address survives.
#include "FuzzSupport.h"
#include "kit/cast/CastRelay.h"

#include <QString>
#include <QUrl>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::useTemporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QUrl base(QStringLiteral("https://media.example/t/1/index.m3u8?key=k"));
    int mapped = 0;
    const QByteArray out = kit::CastRelay::rewritePlaylist(
        fuzz::bytes(data, size), base, [&mapped](const QUrl& url) {
            (void)url.host();
            ++mapped;
            return QStringLiteral("/cast/t/%1.ts").arg(mapped);
        });
    // Every line that is not a tag or blank is one of ours.
    for (const QString& line : QString::fromUtf8(out).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char('#')))
            continue;
        if (!t.startsWith(QLatin1String("/cast/t/")))
            std::abort();
    }
    return 0;
}
