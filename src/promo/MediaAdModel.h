// The in-player advertising records: MediaAdModel (one advertisement: pre-roll, pause or bottom)
// and BottomAdModel (one play-time window of the bottom advertisement), and the fixed rules that
// fill them from the entries of the play-advertising reply kept on VazAvaVud.
#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <vector>

class MediaAdModel {
public:
    // The kinds (adType).
    enum Kind : std::int64_t { FullImage = 0, FullVideo = 1, Pause = 2, Bottom = 3 };

    QString adId() const { return m_adId; }
    void setAdId(const QString& id) { m_adId = id; }
    QString adImageUrl() const { return m_adImageUrl; }
    void setAdImageUrl(const QString& url) { m_adImageUrl = url; }
    QString adVedioUrl() const { return m_adVedioUrl; }
    void setAdVedioUrl(const QString& url) { m_adVedioUrl = url; }
    std::int64_t adType() const { return m_adType; }
    void setAdType(std::int64_t type) { m_adType = type; }
    // The target with the signed-in user's token id appended ("?uid=" or "&uid=" when the address
    // already has a query). The stored address is left as it is, so every read carries exactly
    // one user parameter.
    QString adUrl() const;
    QString storedAdUrl() const { return m_adUrl; }
    void setAdUrl(const QString& url) { m_adUrl = url; }
    // 1 the in-application web page, 2 the browser; anything else opens nothing.
    std::int64_t adUrlType() const { return m_adUrlType; }
    void setAdUrlType(std::int64_t type) { m_adUrlType = type; }

private:
    QString m_adId, m_adImageUrl, m_adVedioUrl, m_adUrl;
    std::int64_t m_adType = FullImage;
    std::int64_t m_adUrlType = 0;
};

// Covers play second t when startTime <= t < removeTime.
struct BottomAdModel {
    std::int64_t startTime = 0;
    std::int64_t removeTime = 0;
    bool covers(std::int64_t second) const { return startTime <= second && second < removeTime; }
    bool operator==(const BottomAdModel&) const = default;
};

namespace PlayAdvertising {

// The hosts' one filling rule. `host` is the kind of view being built: FullImage (either pre-roll
// kind; the entry's "play_ad_type" 1 makes it a video), Pause or Bottom.
MediaAdModel modelFromEntry(const QJsonObject& entry, MediaAdModel::Kind host);

// The bottom entry's "ad_time" windows, in order (none when the key is missing).
std::vector<BottomAdModel> windowsFromEntry(const QJsonObject& entry);

// An entry counts as present when its "play_ad_type" is a text (or number) of non-zero length.
bool entryPresent(const QJsonObject& entry);

// Keeps a play-advertising reply's "data" on VazAvaVud: "ptData", "ztData" and "cardData" and
// the three presence flags. The play screen calls it for replies with code 200 only.
void store(const QJsonObject& data);

} // namespace PlayAdvertising
