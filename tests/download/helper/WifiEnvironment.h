// The download environment of the helper processes: on Wi-Fi, with the referer they are given,
// no secret, and no one to show a toast to.
#pragma once

#include "download/DownloadEnvironment.h"

#include <QString>

class WifiEnvironment : public StoredDownloadEnvironment {
public:
    QString referer;
    int netType() const override { return WiFi; }
    QString playRef() const override { return referer; }
    QString nowSecret() const override { return {}; }
    void showToast(const QString&) override {}
};
