// LBLinkManager: the casting glue's shared instance. Here it only keeps the episode URL the next
// connection will cast; the receiver side arrives with casting.
#pragma once

#include <QString>

class LBLinkManager {
public:
    static LBLinkManager& manager();

    QString playerUrl() const { return m_playerUrl; }
    void setPlayerUrl(const QString& url) { m_playerUrl = url; }
    // Switches the receiver to another episode; nothing to switch until casting exists.
    void changeLinkPlayUrl(const QString& url);

private:
    LBLinkManager() = default;
    QString m_playerUrl;
};
