// SettingViewController: "用户设置": the four setting switches (playback and downloads over
// cellular data, the home page's continue-watching tip, the next episode automatically), the
// notification permission, the image caches' size with the clear-cache action, the version row
// with its mark and dot, and the entry to the user's own page. Pushed by the mine tab, or
// presented on its own by the download notices' "去设置", when its back button closes it.
#pragma once

#include "app/QRXBaseViewController.h"
#include "kit/core/NotificationCenter.h"

#include <QJsonObject>

#include <cstdint>
#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
class Switch;
} // namespace kit::ui

class SettingViewController : public QRXBaseViewController {
public:
    SettingViewController();
    ~SettingViewController() override;
    QString className() const override { return QStringLiteral("SettingViewController"); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void netSwitchClick();
    void indexTipSwitchClick();
    void autoPlayNextMediaClick();
    void allowCellCacheMediaClick();
    void pushNtfClick();
    void cleanSystemCacheBtnClick();
    void userInfoBtnClick();
    void checkUpdateBtnClick() { getVersionUpdate(); }
    void updateVersionBtnClick();

    void getSysCacheData();
    void getVersionUpdate();
    void appdidBecome();
    // "1023B", "1K", "1.0M", "1.0G": whole-number divisions before formatting.
    static QString fileSizeWithInterge(std::int64_t bytes);

    kit::ui::Switch& netSwitch() { return *m_netSwitch; }
    kit::ui::Switch& indexTipSwitch() { return *m_indexTipSwitch; }
    kit::ui::Switch& autoPlayNextSwitch() { return *m_autoPlayNextSwitch; }
    kit::ui::Switch& allowCellCacheSwitch() { return *m_allowCellCacheSwitch; }
    kit::ui::Switch& allowNtfSwitch() { return *m_allowNtfSwitch; }
    kit::ui::Label& systemCacheLabel() { return *m_systemCacheLabel; }
    kit::ui::Button& updateBtn() { return *m_updateBtn; }
    kit::ui::ImageView& updateVersionRightIcon() { return *m_updateVersionRightIcon; }
    double updateVersionRightIconWidth() const { return m_updateIconWidth; }
    kit::ui::View& hasUpdateIcon() { return *m_hasUpdateIcon; }
    double topLayoutConst() const { return m_topLayoutConst; }
    QJsonObject updateDic() const { return m_updateDic; }

private:
    void setUpdateIconWidth(double width);
    std::shared_ptr<kit::ui::Switch> addSwitchRow(const QString& title, double y,
                                                  void (SettingViewController::*action)());
    std::shared_ptr<kit::ui::Button> addRow(const QString& title, double y,
                                            void (SettingViewController::*action)());

    std::shared_ptr<kit::ui::Switch> m_netSwitch;
    std::shared_ptr<kit::ui::Switch> m_indexTipSwitch;
    std::shared_ptr<kit::ui::Switch> m_autoPlayNextSwitch;
    std::shared_ptr<kit::ui::Switch> m_allowCellCacheSwitch;
    std::shared_ptr<kit::ui::Switch> m_allowNtfSwitch;
    std::shared_ptr<kit::ui::Label> m_systemCacheLabel;
    std::shared_ptr<kit::ui::Button> m_updateBtn;
    std::shared_ptr<kit::ui::ImageView> m_updateVersionRightIcon;
    std::shared_ptr<kit::ui::View> m_hasUpdateIcon;
    double m_updateIconWidth = 0;
    double m_topLayoutConst = 64;
    QJsonObject m_updateDic;
    bool m_observing = false;
    kit::Observations m_observations{this};
};
