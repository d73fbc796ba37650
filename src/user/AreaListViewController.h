// AreaListViewController: the country and area picker of the phone-binding screen, filled from
// the list resource "AreaList". Choosing a row tells the delegate the entry's code, country and
// row, then goes back.
#pragma once

#include "app/QRXBaseViewController.h"
#include "user/PhoneBinding.h"

#include <memory>

namespace kit::ui {
class TableView;
}

class AreaListSelectedDelegate {
public:
    virtual ~AreaListSelectedDelegate() = default;
    virtual void areaListSelectedCountryCode(const QString& /*code*/, const QString& /*country*/,
                                             int /*index*/) {}
};

class AreaListViewController : public QRXBaseViewController, public kit::ui::TableViewDelegate {
public:
    AreaListViewController();
    ~AreaListViewController() override;
    QString className() const override { return QStringLiteral("AreaListViewController"); }

    std::weak_ptr<AreaListSelectedDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<AreaListSelectedDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    kit::ui::TableView* tableView() const { return m_tableView.get(); }
    const QJsonArray& dataArray() const { return m_rows.dataArray; }

    void viewDidLoad() override;
    void didSelectRowAtIndexPath(kit::ui::TableView& table, kit::ui::IndexPath index) override;

private:
    std::shared_ptr<kit::ui::TableView> m_tableView;
    PhoneBinding::AreaRows m_rows;
    std::weak_ptr<AreaListSelectedDelegate> m_delegate;
};
