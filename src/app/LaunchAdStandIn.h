// LaunchAdStandIn: the launch advertising screen until the real one is built. It shows the stored
// advertising picture and a skip button, and brings up the main tab bar when skipped or when
// its show time (on the kit clock) has run out.
#pragma once

#include "app/QRXBaseViewController.h"

namespace kit {
class OneShot;
}

class LaunchAdStandIn : public QRXBaseViewController {
public:
    ~LaunchAdStandIn() override;
    QString className() const override { return QStringLiteral("AdViewController"); }
    void viewDidLoad() override;
    void skip();

private:
    std::shared_ptr<kit::OneShot> m_timer;
    bool m_done = false;
};
