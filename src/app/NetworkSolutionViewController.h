// NetworkSolutionViewController: the help page behind the no-network placeholder's link: what
// to check when the application cannot reach the network, and a button to the system settings.
#pragma once

#include "app/QRXBaseViewController.h"

class NetworkSolutionViewController : public QRXBaseViewController {
public:
    QString className() const override { return QStringLiteral("NetworkSolutionViewController"); }
    void viewDidLoad() override;
    void settingBtnClick();
};
