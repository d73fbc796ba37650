// AlertListView: the receiver list the play screen lays over itself (portrait): a dimmed
// backdrop with a card holding the title, the list of receivers the glue reports, a help button
// and a cancel button. A tapped row puts the progress indicator up, asks the glue to connect and
// stays marked; the owner removes the list once connected. Cancel stops the search and ends the
// connection (the receiver keeps playing) and removes the list; help cancels first, then tells
// the delegate.
//
// The list never makes itself the glue's delegate. Main thread only.
#pragma once

#include "kit/cast/CastSender.h"
#include "kit/core/WeakReference.h"
#include "kit/ui/TableView.h"

#include <memory>
#include <vector>

namespace kit {
class OneShot;
}
namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

class LBLinkManager;

class AlertListViewDelegate : public kit::WeaklyReferable {
public:
    virtual ~AlertListViewDelegate() = default;
    virtual void alertListViewLinkHelperBtnClick() = 0;
};

class AlertListView : public kit::ui::View,
                      private kit::ui::TableViewDataSource,
                      private kit::ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 46;
    // How long the list stays after a connection while it is the glue's delegate.
    static constexpr std::int64_t kLinkedRemovalMs = 2000;

    explicit AlertListView(const QRectF& frame);
    ~AlertListView() override;

    AlertListViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(AlertListViewDelegate* delegate) { m_delegate = delegate; }
    const std::vector<kit::CastReceiverPtr>& linkServices() const { return m_linkServices; }
    // Replaces the receivers; the owner reloads the table.
    void setLinkServices(std::vector<kit::CastReceiverPtr> services);
    // Made on first access with the size of contentView's bounds at that moment.
    kit::ui::TableView& tableView();
    LBLinkManager& linkManager();

    void linkHelpBtnClick();
    void cancelBtnCluck();
    // Removes the list 2 s later (only while it is the glue's delegate, which no screen makes it).
    void linkManagerLinkSuccess(const QString& name);

    kit::ui::Label& titleLabel() const { return *m_titleLabel; }
    kit::ui::View& contentView() const { return *m_contentView; }
    kit::ui::Button& helpBtn() const { return *m_helpBtn; }
    kit::ui::Button& cancelBtn() const { return *m_cancelBtn; }
    kit::ui::View& cardView() const { return *m_cardView; }

    void layoutSubviews() override;

private:
    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView& table,
                                                                  kit::ui::IndexPath ip) override;
    void didSelectRowAtIndexPath(kit::ui::TableView& table, kit::ui::IndexPath ip) override;
    void didDeselectRowAtIndexPath(kit::ui::TableView& table, kit::ui::IndexPath ip) override;

    kit::WeakReference<AlertListViewDelegate> m_delegate;
    std::vector<kit::CastReceiverPtr> m_linkServices;
    LBLinkManager* m_linkManager = nullptr;
    std::shared_ptr<kit::ui::View> m_cardView, m_contentView;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
    std::shared_ptr<kit::ui::Button> m_helpBtn, m_cancelBtn;
    std::shared_ptr<kit::ui::TableView> m_tableView;
    std::shared_ptr<kit::OneShot> m_removal;
};
