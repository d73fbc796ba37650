// The in-player advertising records and their filling rules.
#include "promo/MediaAdModel.h"

#include "app/VazAvaVud.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"

#include <QJsonArray>

using model::ReplyValue::integer;
using model::ReplyValue::rawText;

// Turns entries of the play-advertising reply into records for one advertisement each. store keeps
// the raw entries and their presence flags on VazAvaVud, while modelFromEntry and windowsFromEntry
// convert a single entry and keep nothing. The user's token id is not written into a record: adUrl
// adds it at each read, so it follows whoever is signed in at that moment.
QString MediaAdModel::adUrl() const {
    const QString joiner =
        m_adUrl.contains(QLatin1Char('?')) ? QStringLiteral("&uid=") : QStringLiteral("?uid=");
    // Stays empty when nobody is signed in; the parameter is still added, so "x?a=1" becomes
    // "x?a=1&uid=".
    QString tokenId;
    if (auto user = model::UserModel::current())
        tokenId = user->token_id();
    return m_adUrl + joiner + tokenId;
}

namespace PlayAdvertising {

MediaAdModel modelFromEntry(const QJsonObject& entry, MediaAdModel::Kind host) {
    MediaAdModel m;
    m.setAdId(rawText(entry, QStringLiteral("id")));
    m.setAdUrl(rawText(entry, QStringLiteral("play_ad_web")));
    m.setAdUrlType(integer(entry, QStringLiteral("play_ad_show")));
    const QString media = rawText(entry, QStringLiteral("play_ad_url"));
    // Only a pre-roll host looks at "play_ad_type": 1 gives FullVideo with the media in
    // adVedioUrl, anything else FullImage with it in adImageUrl.
    if (host == MediaAdModel::FullImage || host == MediaAdModel::FullVideo) {
        const bool video = integer(entry, QStringLiteral("play_ad_type")) == 1;
        m.setAdType(video ? MediaAdModel::FullVideo : MediaAdModel::FullImage);
        if (video)
            m.setAdVedioUrl(media);
        else
            m.setAdImageUrl(media);
    } else {
        m.setAdType(host);
        m.setAdImageUrl(media);
    }
    return m;
}

std::vector<BottomAdModel> windowsFromEntry(const QJsonObject& entry) {
    std::vector<BottomAdModel> windows;
    // toArray() gives an empty array for a value of another type, so that yields no windows
    // either.
    for (const QJsonValue& v : entry.value(QStringLiteral("ad_time")).toArray()) {
        const QJsonObject w = v.toObject();
        windows.push_back({integer(w, QStringLiteral("begin")), integer(w, QStringLiteral("end"))});
    }
    return windows;
}

bool entryPresent(const QJsonObject& entry) {
    // Tests the text, not the value: type 0, a picture, has the text "0" and counts as present.
    return !rawText(entry, QStringLiteral("play_ad_type")).isEmpty();
}

void store(const QJsonObject& data) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    const QJsonObject full = data.value(QStringLiteral("ptData")).toObject();
    const QJsonObject center = data.value(QStringLiteral("ztData")).toObject();
    const QJsonObject bottom = data.value(QStringLiteral("cardData")).toObject();
    // A missing key gives an empty object, so a new reply also clears what the previous one left.
    app.setFullAdData(full);
    app.setCenterAdData(center);
    app.setBottomAdData(bottom);
    app.setHasFullAd(entryPresent(full));
    app.setHasCenterAd(entryPresent(center));
    app.setHasBottomAd(entryPresent(bottom));
}

} // namespace PlayAdvertising
