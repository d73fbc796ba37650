// MediaPlayerBottomSelectAreaView: the binding sheet's country and area panel: a list of the
// list resource "AreaList", 60 points a row. Choosing a row tells the delegate the entry's code,
// country and row and removes the panel; the back button removes it, the close button closes the
// whole sheet.
#pragma once

#include "kit/core/NotificationCenter.h"
#include "kit/ui/TableView.h"
#include "user/PhoneBinding.h"

#include <memory>

namespace kit::ui {
class Button;
}

class MediaPlayerBottomSelectAreaDelegate {
public:
    virtual ~MediaPlayerBottomSelectAreaDelegate() = default;
    virtual void meidaPlayerBottomSelectedCountryCode(const QString& /*code*/,
                                                      const QString& /*country*/, int /*index*/) {}
};

class MediaPlayerBottomSelectAreaView : public kit::ui::View, public kit::ui::TableViewDelegate {
public:
    explicit MediaPlayerBottomSelectAreaView(const QRectF& frame);
    ~MediaPlayerBottomSelectAreaView() override;

    void setDelegate(std::weak_ptr<MediaPlayerBottomSelectAreaDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    kit::ui::View* contentView() const { return m_contentView.get(); }
    // Created on first use.
    kit::ui::TableView& tableView();
    const QJsonArray& dataArray() const { return m_rows.dataArray; }
    kit::ui::Button* backBtn() const { return m_backBtn.get(); }
    kit::ui::Button* closeBtn() const { return m_closeBtn.get(); }

    void leftBtnClick();
    void closeBtnClick();
    void didSelectRowAtIndexPath(kit::ui::TableView& table, kit::ui::IndexPath index) override;

private:
    void removePanel();

    kit::Observations m_observations{&m_observations};
    std::shared_ptr<kit::ui::View> m_contentView;
    std::shared_ptr<kit::ui::TableView> m_tableView;
    std::shared_ptr<kit::ui::Button> m_backBtn;
    std::shared_ptr<kit::ui::Button> m_closeBtn;
    PhoneBinding::AreaRows m_rows;
    std::weak_ptr<MediaPlayerBottomSelectAreaDelegate> m_delegate;
};
