// VerLinkOptionView: the receiver list the player shows over the video in full screen: a clear
// area on the left whose tap closes it, and a 330-point dark column on the right titled
// "请选择投屏设备" with one row per receiver. A tapped row puts the progress indicator up, asks the
// glue to connect and closes the list 0.1 s later, whether or not the connection is made.
//
// The player view makes one with the screen's bounds, feeds it the receivers the glue reports
// and never makes it the glue's delegate. Main thread only.
#pragma once

#include "kit/cast/CastSender.h"
#include "kit/ui/TableView.h"

#include <memory>
#include <vector>

namespace kit {
class OneShot;
}

class LBLinkManager;

class VerLinkOptionView : public kit::ui::View,
                          private kit::ui::TableViewDataSource,
                          private kit::ui::TableViewDelegate {
public:
    static constexpr double kColumnWidth = 330;
    static constexpr const char* kReuseIdentifier = "uitableViewcell";

    explicit VerLinkOptionView(const QRectF& frame);
    ~VerLinkOptionView() override;

    const std::vector<kit::CastReceiverPtr>& linkServices() const { return m_linkServices; }
    // Replaces the receivers; the owner reloads the table.
    void setLinkServices(std::vector<kit::CastReceiverPtr> services);
    LBLinkManager& linkManager();
    bool isShow() const { return m_isShow; }
    void setIsShow(bool show) { m_isShow = show; }

    void tapGesture() { dissmissFromSubview(); }
    void dissmissFromSubview();

    kit::ui::TableView& tableView() const { return *m_tableView; }
    kit::ui::View& leftSubview() const { return *m_leftSubview; }
    kit::ui::View& rightSubview() const { return *m_rightSubview; }
    kit::ui::Label& titleLabel() const { return *m_titleLabel; }
    kit::ui::View& lineView() const { return *m_lineView; }

    void layoutSubviews() override;

protected:
    void didMoveToWindow() override;

private:
    void initUI();
    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView& table,
                                                                  kit::ui::IndexPath ip) override;
    void didSelectRowAtIndexPath(kit::ui::TableView& table, kit::ui::IndexPath ip) override;

    std::vector<kit::CastReceiverPtr> m_linkServices;
    LBLinkManager* m_linkManager = nullptr;
    bool m_isShow = false;
    std::shared_ptr<kit::ui::View> m_leftSubview, m_rightSubview, m_lineView;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
    std::shared_ptr<kit::ui::TableView> m_tableView;
    std::shared_ptr<kit::OneShot> m_dismiss;
};
