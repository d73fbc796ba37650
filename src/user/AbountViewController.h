// AbountViewController: "关于我们": the version line and the label-value rows the backend hands
// out ("/App/Config/Business"), 58 points each; a control shows the build details.
#pragma once

#include "app/QRXBaseViewController.h"

#include <QJsonArray>

#include <memory>

namespace kit::ui {
class Label;
} // namespace kit::ui

class AbountViewController : public QRXBaseViewController {
public:
    QString className() const override { return QStringLiteral("AbountViewController"); }
    void viewDidLoad() override;

    void initNetData();
    void initWithData(const QJsonArray& rows);
    void showDebugVersions();
    // The build-details text of showDebugVersions.
    static QString debugVersionsText();

    kit::ui::Label& versionLabel() { return *m_versionLabel; }
    kit::ui::View& infoSubView() { return *m_infoSubView; }
    double topLayoutConst() const { return m_topLayoutConst; }

private:
    std::shared_ptr<kit::ui::Label> m_versionLabel;
    std::shared_ptr<kit::ui::View> m_infoSubView;
    double m_topLayoutConst = 65;
};
