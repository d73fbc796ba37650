// Playlist text from a media server: the download parser, the local copy it writes, and the
// player's master-playlist rule.
#include "FuzzSupport.h"
#include "download/M3U8Playlist.h"
#include "util/Tools.h"

#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::useTemporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const QUrl base(QStringLiteral("http://127.0.0.1:8080/v/1/index.m3u8?key=k"));
    const ParsedM3U8 parsed = M3U8Playlist::parse(text, base);
    for (const M3U8Key& key : parsed.keys)
        (void)key.localLine(QStringLiteral("0.key"));
    (void)M3U8Playlist::localText(parsed.header, parsed.segments, parsed.keys, [](int i) {
        return QString::number(i) + QStringLiteral(".key");
    });
    (void)Tools::resolveMasterPlaylist(base.toString(), text, QStringLiteral("?key=k"));
    return 0;
}
